// file_info_window.cpp: the file information window.
#include "file_info_window.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include "Widgets.h"
#include "player_session.h"

namespace {

// Fills a small tool window with facts about the session's channel. The constructor builds the
// labels and calls ShowInfo once; after that the session's viewChanged signal refreshes the
// projection row, and a 30 ms timer refreshes the current frame and the pair rows. ShowProjection
// ends in ShowPair, which counts the rows showing and sets the window's height. The frame rate
// travels through its label: FloatToStr writes the text and StrToFloat reads it back, so both must
// use this one locale.
QLocale numberLocale()
{
    QLocale locale;
    // Frame numbers soon pass a thousand: an English locale would otherwise write 1234.5 as
    // 1,234.5.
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

    // A width of 0 stretches the label to 4 pixels short of the group's right edge: from left 72
    // it gets 258 - 4 - 72 = 182.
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
    // The pair rows' tops are starting places only, the first being the projection row's own;
    // ShowPair moves them on each call.
    pairLeftCaption = label("PairLeftCaption", QStringLiteral("Left file:"), 3, 119, 60);
    pairLeftValue = label("PairLeftValue", QString(), 72, 119, 0);
    pairRightCaption = label("PairRightCaption", QStringLiteral("Right file:"), 3, 138, 60);
    pairRightValue = label("PairRightValue", QString(), 72, 138, 0);
    pairOffsetCaption = label("PairOffsetCaption", QStringLiteral("Right view:"), 3, 157, 60);
    pairOffsetValue = label("PairOffsetValue", QString(), 72, 157, 0);

    frameTimer = new QTimer(this);
    frameTimer->setObjectName(QStringLiteral("Timer1"));
    frameTimer->setInterval(30);
    connect(frameTimer, &QTimer::timeout, this, &FileInfoWindow::ShowCurrentFrame);
    // No signal connected here reports a new pair offset, so it is polled.
    connect(frameTimer, &QTimer::timeout, this, &FileInfoWindow::ShowPair);

    ShowInfo();
    // The window keeps a reference to the session, which must outlive it.
    connect(&session_, &PlayerSession::viewChanged, this, &FileInfoWindow::ShowProjection);
    frameTimer->start();
}

// Whole rates stay short (25 gives "25"), while a float 23.976 widened to double shows as
// 23.9759998321533.
QString FileInfoWindow::FloatToStr(double value) { return numberLocale().toString(value, 'g', 15); }

// Text that is no number, an empty label included, counts as 0.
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
    // Reads like "2 Chans, 48000 Hz, 16 Bits ".
    audioValue->setText(QString::number(info_.audioChannels) + QStringLiteral(" Chans, ") +
                        QString::number(static_cast<uint32_t>(info_.sampleRate)) + QStringLiteral(" Hz, ") +
                        QString::number(static_cast<uint32_t>(info_.bitsPerSample)) + QStringLiteral(" Bits "));
    ShowProjection();
}

void FileInfoWindow::ShowProjection()
{
    const SphereView &sphere = session_.sphere();
    const bool shown = session_.channel() != 0 && sphere.on();
    // The leading :: is needed: the label member projectionCaption hides the free function of that
    // name.
    QString text = ::projectionCaption(sphere.projection);
    if (session_.sphereSource() == STREVO_LAYOUT_SOURCE_METADATA)
        text += QStringLiteral(" (from the file's metadata)");
    else if (session_.sphereSource() == STREVO_LAYOUT_SOURCE_NAME)
        text += QStringLiteral(" (from the file name)");
    projectionValue->setText(shown ? text : QString());
    projectionCaption->setVisible(shown);
    projectionValue->setVisible(shown);
    // Comes last because ShowPair reads the visibility just set.
    ShowPair();
}

void FileInfoWindow::ShowPair()
{
    const bool pair = session_.channel() != 0 && session_.isPair();
    // isVisibleTo, not isVisible: the constructor gets here before the window is shown, when
    // isVisible would be false for every child.
    const int projectionRows = projectionCaption->isVisibleTo(this) ? 1 : 0;
    if (pair) {
        pairLeftValue->setText(QFileInfo(session_.mediaPath()).fileName());
        pairRightValue->setText(QFileInfo(session_.pairRightPath()).fileName());
        pairLeftValue->setToolTip(session_.mediaPath());
        pairRightValue->setToolTip(session_.pairRightPath());
        float offset = 0;
        if (Strevo::library().ChannelGetPairOffset(session_.channel(), &offset, nullptr) != 0) {
            // Rounded to whole milliseconds: 41.7 shows as "+42 ms", -41.7 as "-42 ms" with the
            // number's own sign, and 0 without one.
            const qint64 ms = qRound64(static_cast<double>(offset));
            pairOffsetValue->setText(QStringLiteral("%1%2 ms").arg(ms > 0 ? QStringLiteral("+") : QString()).arg(ms));
        } else {
            pairOffsetValue->clear();
        }
    }
    const QList<QLabel *> rows[] = {{pairLeftCaption, pairLeftValue},
                                    {pairRightCaption, pairRightValue},
                                    {pairOffsetCaption, pairOffsetValue}};
    int row = 0;
    for (const QList<QLabel *> &labels : rows) {
        // Tops are 119, 138 and 157, or 138, 157 and 176 below a projection row.
        const int top = 119 + 19 * (projectionRows + row++);
        for (QLabel *l : labels) {
            l->move(l->x(), top);
            l->setVisible(pair);
        }
    }
    // Each row makes room for itself; a flat film keeps the window as it always was.
    const int extra = 19 * (projectionRows + (pair ? 3 : 0));
    // The timer comes through here every 30 ms, so the layout is touched only when the row count
    // changes. All four rows add 76, making the window 230 high.
    if (height() != 154 + extra) {
        setFixedSize(274, 154 + extra);
        infoGroup->setGeometry(8, 8, 258, 143 + extra);
    }
}

void FileInfoWindow::ShowCurrentFrame()
{
    Strevo::Library &core = Strevo::library();
    // When playback pauses or stops, the last estimate stays on show.
    if (core.ChannelGetState(session_.channel()) != STREVO_STATE_PLAYING)
        return;
    const double rate = StrToFloat(frameRateValue->text());
    // Not rounded: 25 frames a second at 12.5 s shows 312.5.
    frameValue->setText(FloatToStr(rate * core.ChannelGetPosition(session_.channel(), STREVO_MODE_SECONDS)));
}
