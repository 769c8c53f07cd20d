// Unit2.cpp: the file information window.
#include "Unit2.h"

#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include "Unit1.h"
#include "Widgets.h"

namespace {

// One record serves the whole program.
StrevoChannelInfo channelInfo{};

// Both converters below use this locale, so text written with the user's decimal separator parses
// back under the same rules. Digits stay ungrouped: 1234.5 gets no thousands mark.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

TFInfo::TFInfo(QWidget *owner) : QDialog(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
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
        // The fixed size is already set, so rect() is final: on a 1920 by 1080 desktop at the
        // origin the window goes to (959, 539) - (136, 76) = (823, 463).
        if (desk.isValid())
            move(desk.center() - rect().center());
    }

    GroupBox6 = new QGroupBox(QStringLiteral("File Info"), this);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    GroupBox6->setGeometry(8, 8, 258, 143);

    // A width of 0 marks a value label, which runs to 4 pixels short of the group box's right
    // edge: left 72 gives 258 - 4 - 72 = 182.
    auto label = [this](const char *name, const QString &caption, int left, int top, int width) {
        auto *l = new QLabel(caption, GroupBox6);
        l->setObjectName(QLatin1String(name));
        if (width > 0)
            l->setGeometry(left, top, width, 13);
        else
            l->setGeometry(left, top, 258 - 4 - left, 13);
        return l;
    };
    Label10 = label("Label10", QStringLiteral("Width:"), 3, 22, 32);
    Label12 = label("Label12", QString(), 72, 22, 0);
    Label11 = label("Label11", QStringLiteral("Height:"), 3, 41, 35);
    Label2 = label("Label2", QString(), 72, 41, 0);
    Label3 = label("Label3", QStringLiteral("AvgFrame:"), 3, 62, 53);
    Label6 = label("Label6", QString(), 72, 62, 0);
    Label14 = label("Label14", QStringLiteral("Audio Info:"), 3, 81, 54);
    Label15 = label("Label15", QString(), 101, 81, 0);
    Label17 = label("Label17", QStringLiteral("Current Frame:"), 3, 100, 74);
    Label16 = label("Label16", QString(), 92, 100, 0);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30);
    connect(Timer1, &QTimer::timeout, this, &TFInfo::Timer1Timer);

    // This comes last because it writes to the labels and starts the timer made above.
    FormCreate();
}

TFInfo::~TFInfo() { FormDestroy(); }

void TFInfo::FormCreate()
{
    FillVideoInfo();
    Timer1->start();
}

void TFInfo::FormDestroy()
{
    // The shared pointer is cleared only while it refers to this window, so the end of an older
    // window does not wipe the pointer to a newer one.
    if (FInfo == this)
        FInfo = nullptr;
}

QString TFInfo::FloatToStr(double value) { return numberLocale().toString(value, 'g', 15); }

// Text that does not parse, an empty label included, counts as 0.
double TFInfo::StrToFloat(const QString &text)
{
    bool ok = false;
    const double value = numberLocale().toDouble(text, &ok);
    return ok ? value : 0.0;
}

void TFInfo::FillVideoInfo()
{
    Strevo::library().ChannelGetInfo(CurrentChannel, &channelInfo);
    Label12->setText(QString::number(channelInfo.width));
    Label2->setText(QString::number(channelInfo.height));
    Label6->setText(FloatToStr(static_cast<double>(channelInfo.frameRate)));
    // Two channels at 44100 Hz and 16 bits read "2 Chans, 44100 Hz, 16 Bits "; the casts drop any
    // fraction.
    Label15->setText(QString::number(channelInfo.audioChannels) + QStringLiteral(" Chans, ") +
                     QString::number(static_cast<uint32_t>(channelInfo.sampleRate)) +
                     QStringLiteral(" Hz, ") +
                     QString::number(static_cast<uint32_t>(channelInfo.bitsPerSample)) +
                     QStringLiteral(" Bits "));
}

// Multiplies the rate read back from Label6 by the position in seconds, so FillVideoInfo must have
// run first. A rate of 25 at 12.5 s shows 312.5, not rounded to a whole frame. In any state but
// playing the label keeps its last text.
void TFInfo::Timer1Timer()
{
    Strevo::Library &core = Strevo::library();
    if (core.ChannelGetState(CurrentChannel) != STREVO_STATE_PLAYING)
        return;
    const double rate = StrToFloat(Label6->text());
    Label16->setText(FloatToStr(rate * core.ChannelGetPosition(CurrentChannel, STREVO_MODE_SECONDS)));
}
