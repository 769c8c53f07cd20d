// file_info_window.cpp: the file information window.
#include "file_info_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include "Widgets.h"
#include "player_session.h"

namespace {

QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

FileInfoWindow::FileInfoWindow(PlayerSession &session, QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint), session_(session)
{
    setObjectName(QStringLiteral("FInfo"));
    setWindowTitle(QStringLiteral("File Info"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing the window destroys it
    setModal(false);
    setFixedSize(274, 154);
    setFont(FormFont());
    if (owner) {
        // Centre of the desktop.
        const QRect desk = owner->screen() ? owner->screen()->availableGeometry() : QRect();
        if (desk.isValid())
            move(desk.center() - rect().center());
    }

    infoGroup = new QGroupBox(QStringLiteral("File Info"), this);
    infoGroup->setObjectName(QStringLiteral("GroupBox6"));
    infoGroup->setGeometry(8, 8, 258, 143);

    auto label = [this](const char *name, const QString &caption, int left, int top, int width) {
        auto *l = new QLabel(caption, infoGroup);
        l->setObjectName(QLatin1String(name));
        if (width > 0)
            l->setGeometry(left, top, width, 13);
        else
            l->setGeometry(left, top, 258 - 4 - left, 13);
        return l;
    };
    widthCaption = label("Label10", QStringLiteral("Width:"), 3, 22, 32);
    widthValue = label("Label12", QString(), 72, 22, 0);
    heightCaption = label("Label11", QStringLiteral("Height:"), 3, 41, 35);
    heightValue = label("Label2", QString(), 72, 41, 0);
    frameRateCaption = label("Label3", QStringLiteral("AvgFrame:"), 3, 62, 53);
    frameRateValue = label("Label6", QString(), 72, 62, 0);
    audioCaption = label("Label14", QStringLiteral("Audio Info:"), 3, 81, 54);
    audioValue = label("Label15", QString(), 101, 81, 0);
    frameCaption = label("Label17", QStringLiteral("Current Frame:"), 3, 100, 74);
    frameValue = label("Label16", QString(), 92, 100, 0);
    projectionCaption = label("ProjectionCaption", QStringLiteral("Projection:"), 3, 119, 60);
    projectionValue = label("ProjectionValue", QString(), 72, 119, 0);

    frameTimer = new QTimer(this);
    frameTimer->setObjectName(QStringLiteral("Timer1"));
    frameTimer->setInterval(30);
    connect(frameTimer, &QTimer::timeout, this, &FileInfoWindow::ShowCurrentFrame);

    ShowInfo();
    connect(&session_, &PlayerSession::viewChanged, this, &FileInfoWindow::ShowProjection);
    frameTimer->start();
}

QString FileInfoWindow::FloatToStr(double value) { return numberLocale().toString(value, 'g', 15); }

double FileInfoWindow::StrToFloat(const QString &text)
{
    bool ok = false;
    const double value = numberLocale().toDouble(text, &ok);
    return ok ? value : 0.0;
}

void FileInfoWindow::ShowInfo()
{
    Strevo::library().ChannelGetInfo(session_.channel(), &info_);
    widthValue->setText(QString::number(info_.width));
    heightValue->setText(QString::number(info_.height));
    frameRateValue->setText(FloatToStr(static_cast<double>(info_.frameRate)));
    audioValue->setText(QString::number(info_.audioChannels) + QStringLiteral(" Chans, ") +
                        QString::number(static_cast<uint32_t>(info_.sampleRate)) + QStringLiteral(" Hz, ") +
                        QString::number(static_cast<uint32_t>(info_.bitsPerSample)) + QStringLiteral(" Bits "));
    ShowProjection();
}

void FileInfoWindow::ShowProjection()
{
    const SphereView &sphere = session_.sphere();
    const bool shown = session_.channel() != 0 && sphere.on();
    QString text = ::projectionCaption(sphere.projection);
    if (session_.sphereSource() == STREVO_LAYOUT_SOURCE_METADATA)
        text += QStringLiteral(" (from the file's metadata)");
    else if (session_.sphereSource() == STREVO_LAYOUT_SOURCE_NAME)
        text += QStringLiteral(" (from the file name)");
    projectionValue->setText(shown ? text : QString());
    projectionCaption->setVisible(shown);
    projectionValue->setVisible(shown);
    // The row makes room for itself; a flat film keeps the window as it always was.
    const int extra = shown ? 19 : 0;
    setFixedSize(274, 154 + extra);
    infoGroup->setGeometry(8, 8, 258, 143 + extra);
}

void FileInfoWindow::ShowCurrentFrame()
{
    Strevo::Library &core = Strevo::library();
    if (core.ChannelGetState(session_.channel()) != STREVO_STATE_PLAYING)
        return;
    const double rate = StrToFloat(frameRateValue->text());
    frameValue->setText(FloatToStr(rate * core.ChannelGetPosition(session_.channel(), STREVO_MODE_SECONDS)));
}
