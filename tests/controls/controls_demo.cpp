// A window with the idle picture and the transport bar laid out as in the main window, for looking
// at the skin. Options: --playing (pause icon, bar half way, preview handle shown),
// --shot <file.png> (save a picture of the window and quit).
#include "kestrivo_resources.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace {

// The parent owns the returned panel and deletes it, so callers keep only a plain pointer.
QWidget *BlackPanel(QWidget *parent, QRect geometry)
{
    auto *panel = new QWidget(parent);
    panel->setGeometry(geometry);
    // A plain child widget does not fill its own background by default; without this the black set
    // in the palette below would not be painted.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::black);
    panel->setPalette(pal);
    return panel;
}

QLabel *TimeLabel(QWidget *parent, QRect geometry, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// The strip is set while the button still counts four frames, so the `Paint()` at the end is what
// takes up `states` and corrects the width: the 78-pixel play strip goes from 20 to 13 pixels. The
// size in `geometry` therefore gives way to the frame's size, and only its position lasts.
TVorlaButton *Button(QWidget *parent, QRect geometry, const char *strip, bool six, const QString &hint)
{
    auto *b = new TVorlaButton(parent);
    b->setGeometry(geometry);
    b->setPngImg(kestrivo::ResourceImage(QString::fromLatin1(strip)));
    b->states = six;
    b->setToolTip(hint);
    b->Paint();
    return b;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool playing = args.contains(QStringLiteral("--playing"));
    // A missing option gives -1 and index 0 is the program's own name, so one test against 0
    // covers both. When `--shot` comes last without a file name, `shot` stays empty and the window
    // just stays open.
    const int shotAt = static_cast<int>(args.indexOf(QStringLiteral("--shot")));
    const QString shot = shotAt > 0 && shotAt + 1 < args.size() ? args.at(shotAt + 1) : QString();

    QWidget form;
    form.setWindowTitle(QStringLiteral("Kestrivo"));
    form.setWindowIcon(QIcon(kestrivo::ResourcePath(QString::fromLatin1(kestrivo::art::kWindowIcon))));
    form.setFixedSize(505, 329);

    QWidget *panel1 = BlackPanel(&form, QRect(0, 0, 505, 288));
    auto *image1 = new QLabel(panel1);
    image1->setGeometry(0, 0, 505, 288);
    image1->setPixmap(QPixmap::fromImage(kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kIdlePicture))));

    QWidget *panel2 = BlackPanel(&form, QRect(0, 288, 505, 41));
    auto *bar = new TPNGSlider(panel2);
    bar->setObjectName(QStringLiteral("Bar"));
    bar->setGeometry(60, 16, 200, 30);
    bar->LoadBitmaps(kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kRuler)),
                     kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kThumb)),
                     kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kFill)));
    bar->thumb2 = kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kPreviewThumb));
    bar->sec = true;
    // The numbers are seconds and agree with the time labels below: 5025 is 83:45 and 2111 is
    // 35:11.
    bar->maxvalue = playing ? 5025 : 0;
    bar->minvalue = 0;
    bar->setValue(playing ? 2111 : 0);

    TVorlaButton *play = Button(panel2, QRect(8, 14, 20, 14), kestrivo::art::kPlayButton, true, QStringLiteral("Play/Pause"));
    // In a six-frame strip state 2 selects the pause icons, and state 0 the play icons.
    play->SetState(playing ? 2 : 0);
    Button(panel2, QRect(480, 15, 12, 14), kestrivo::art::kFullscreenButton, false, QStringLiteral("Fullscreen"));
    Button(panel2, QRect(456, 15, 15, 15), kestrivo::art::kVolumeButton, false, QString());
    TimeLabel(panel2, QRect(27, 14, 28, 13), playing ? QStringLiteral("35:11") : QStringLiteral("00:00"));
    TimeLabel(panel2, QRect(419, 14, 28, 13), playing ? QStringLiteral("83:45") : QStringLiteral("00:00"));
    image1->setVisible(!playing);

    form.show();
    if (!shot.isEmpty()) {
        // The delay lets the window be shown and laid out first. Capturing by reference holds
        // because `main` stays in `exec()`, with its locals alive, until the lambda quits the
        // application.
        QTimer::singleShot(500, &form, [&] {
            if (playing) {
                // Show a preview drag in progress at three quarters of the bar.
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(267, 5), bar->mapToGlobal(QPointF(267, 5)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                // The event goes straight to the bar, and no release follows, so the drag is still
                // under way when the picture is taken. 267 is three quarters of the ruler's 356
                // pixels.
                QApplication::sendEvent(bar, &press);
            }
            form.grab().save(shot);
            app.quit();
        });
    }
    return app.exec();
}
