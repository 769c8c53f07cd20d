// The keys of the common players, muting, the end of a file, seeks made while paused, and the
// full-screen window hiding its pointer and bar when the mouse rests.
#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QImage>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "player_session.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "vorlabutton.h"
#include "vorlaslider.h"
#include "kestrivo_resources.h"

using namespace PlayerFixture;

class TestKeys : public PlayerTest {
    Q_OBJECT
public:
    TestKeys() : PlayerTest(true) {}

private slots:
    void initTestCase()
    {
        clip = plainClip();  // 15 s
        endClip = shortClip(2);
        QVERIFY(QFile::exists(clip) && QFile::exists(endClip));
    }

    void seekKeys_data();
    void seekKeys();
    void keysInFullScreen();
    void keysWithoutChannel();
    void openAndQuitKeys();
    void mute();
    void playsAgainAfterTheEnd();
    void seekWhilePausedShows();
    void fullScreenHidesPointerAndBar();
    void depthKeys();
    void savesThePictureAsShown();

private:
    bool open(const QString &file)
    {
        return player()->OpenPath(file, OpenLayout::Flat);
    }
    // The position Core plays, in whole seconds.
    int position() { return int(Strevo::library().ChannelGetPosition(player()->session().channel(), STREVO_MODE_SECONDS)); }
    QStringList seeks() const
    {
        QStringList out;
        for (const RecordedCall &c : rec->calls)
            if (c.name == QLatin1String("ChannelSetPosition"))
                out << QStringLiteral("%1 %2").arg(c.args[1]).arg(c.args[2]);
        return out;
    }

    QString clip, endClip;
};

// mpv's keys: Left/Right 5 s, Up/Down 60 s, limited to the file.
void TestKeys::seekKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("Right") << 4 << int(Qt::Key_Right) << 9;
    QTest::newRow("Left") << 8 << int(Qt::Key_Left) << 3;
    QTest::newRow("Left at the start") << 2 << int(Qt::Key_Left) << 0;
    QTest::newRow("Up past the end") << 4 << int(Qt::Key_Up) << 15;
    QTest::newRow("Down") << 10 << int(Qt::Key_Down) << 0;
}

void TestKeys::seekKeys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    QVERIFY(open(clip));
    player()->PlayButtonClick();  // paused, so the position stays where the test puts it
    QVERIFY(Strevo::library().ChannelSetPosition(player()->session().channel(), from, STREVO_MODE_SECONDS));
    QTRY_COMPARE_WITH_TIMEOUT(position(), from, 3000);
    rec->clear();
    QTest::keyClick(player(), Qt::Key(key));
    QCOMPARE(seeks(), QStringList{QStringLiteral("%1 2").arg(to * 1000)});
    // The time shows it at once although paused, and Core is there.
    QCOMPARE(player()->positionLabel()->text(), FormatTime(to));
    QCOMPARE(player()->seekBar()->Value(), int64_t(to));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(position() - to) <= 1, 3000);
}

void TestKeys::keysInFullScreen()
{
    QVERIFY(open(clip));
    player()->ToggleFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    const int32_t h = player()->session().channel();
    rec->clear();
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Space);
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PAUSED));
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Right);
    QCOMPARE(seeks().size(), 1);
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_M);
    QVERIFY(player()->session().muted());
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_M);
    QVERIFY(!player()->session().muted());
    // F and F11 leave full screen as Escape does; from the main window they enter it.
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_F);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 3000);
    QCOMPARE(player()->transportBar()->parentWidget(), player()->clientArea());
    QTest::keyClick(player(), Qt::Key_F11);
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_F11);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 3000);
    QTest::keyClick(player(), Qt::Key_F);
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 3000);
    QCOMPARE(player()->transportBar()->pos(), QPoint(0, 288));
}

void TestKeys::keysWithoutChannel()
{
    rec->clear();
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(player(), key);
    QVERIFY(seeks().isEmpty());
    QTest::keyClick(player(), Qt::Key_M);
    QVERIFY(player()->session().muted());
    QVERIFY(rec->commands().isEmpty());  // nothing to send without a channel
}

void TestKeys::openAndQuitKeys()
{
    // Ctrl+O is "Open 2D file...": the dialog comes up and opens the file chosen.
    rec->clear();
    answerFileDialog(clip);
    QTest::keyClick(player(), Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(player()->session().channel() != 0, 10000);
    QCOMPARE(rec->lastFileName, clip);
    QCOMPARE(rec->attributes().first(), QStringLiteral("5=5"));
    QCOMPARE(itemNamed("Open2Dfile1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    // Ctrl+Q closes the window: the program ends.
    QSignalSpy closed(player(), &MainWindow::closed);
    QTest::keyClick(player(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!player()->isVisible());
}

void TestKeys::mute()
{
    QVERIFY(open(clip));
    const int32_t h = player()->session().channel();
    const QImage speaker = player()->volumeButton()->PngImg();
    player()->session().setVolume(60);
    rec->clear();
    QTest::keyClick(player(), Qt::Key_M);
    QVERIFY(player()->session().muted());
    QCOMPARE(rec->attributes(), QStringList{"1=0"});
    QCOMPARE(player()->session().volume(), int64_t(60));  // kept for unmuting
    // The speaker shows it: another strip of the same size.
    QVERIFY(player()->volumeButton()->PngImg() != speaker);
    QCOMPARE(player()->volumeButton()->PngImg().convertToFormat(QImage::Format_ARGB32),
             kestrivo::ResourceImage(QLatin1String(kestrivo::art::kVolumeMutedButton)).convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(player()->volumeButton()->size(), QSize(15, 15));
    // The wheel moves the level but the sound stays off.
    rec->clear();
    QWheelEvent wheel(QPointF(10, 10), player()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(player(), &wheel);
    QCOMPARE(player()->session().volume(), int64_t(63));
    QCOMPARE(rec->attributes(), QStringList{"1=0"});
    // A click on the speaker unmutes at the level set meanwhile.
    rec->clear();
    QTest::mouseClick(player()->volumeButton(), Qt::LeftButton, {}, QPoint(7, 7));
    QVERIFY(!player()->session().muted());
    QCOMPARE(rec->named(QStringLiteral("ChannelSetAttribute")),
             QStringList{QStringLiteral("ChannelSetAttribute(%1, 1, 63)").arg(h)});
    QCOMPARE(player()->volumeButton()->PngImg(), speaker);

    // Muted, the next file opens silent.
    QTest::keyClick(player(), Qt::Key_M);
    rec->clear();
    QVERIFY(open(clip));
    QCOMPARE(rec->attributes().last(), QStringLiteral("1=0"));
}

// At the end the button shows play; play starts the file from the beginning.
void TestKeys::playsAgainAfterTheEnd()
{
    QElapsedTimer playing;
    playing.start();
    QVERIFY(open(endClip));
    QCOMPARE(player()->seekBar()->maxvalue, int64_t(2));
    QTRY_COMPARE_WITH_TIMEOUT(player()->session().playState(), PlayerSession::PlayState::Ended, 8000);
    qInfo("a 2 s file seen ended %lld ms after its open began", static_cast<long long>(playing.elapsed()));
    QCOMPARE(player()->playButton()->GetState(), 0);
    QCOMPARE(player()->positionLabel()->text(), QStringLiteral("00:02"));
    rec->clear();
    QTest::keyClick(player(), Qt::Key_Space);
    QCOMPARE(seeks(), QStringList{QStringLiteral("0 2")});
    QVERIFY(rec->named(QStringLiteral("ChannelPause")).isEmpty());
    QCOMPARE(player()->playButton()->GetState(), 2);
    QCOMPARE(player()->session().playState(), PlayerSession::PlayState::Playing);
    QCOMPARE(player()->positionLabel()->text(), QStringLiteral("00:00"));
    // It plays through once more, and ends again.
    QTRY_COMPARE_WITH_TIMEOUT(player()->positionLabel()->text(), QStringLiteral("00:01"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(player()->session().playState(), PlayerSession::PlayState::Ended, 8000);
    // The button's own click does the same.
    QTest::mouseClick(player()->playButton(), Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(player()->session().playState(), PlayerSession::PlayState::Playing);
    QCOMPARE(player()->playButton()->GetState(), 2);
    // A seek back after the end plays on from there.
    QTRY_COMPARE_WITH_TIMEOUT(player()->session().playState(), PlayerSession::PlayState::Ended, 8000);
    QTest::keyClick(player(), Qt::Key_Left);
    QCOMPARE(player()->session().playState(), PlayerSession::PlayState::Playing);
    QCOMPARE(player()->playButton()->GetState(), 2);
    QCOMPARE(player()->positionLabel()->text(), QStringLiteral("00:00"));
}

void TestKeys::seekWhilePausedShows()
{
    QVERIFY(open(clip));
    QTRY_COMPARE_WITH_TIMEOUT(player()->positionLabel()->text(), QStringLiteral("00:01"), 5000);
    player()->PlayButtonClick();
    TPNGSlider *bar = player()->seekBar();
    const int x = bar->width() * 12 / 15;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(player()->positionLabel()->text(), QStringLiteral("00:12"), 3000);
    QCOMPARE(bar->Value(), int64_t(12));
    QCOMPARE(Strevo::library().ChannelGetState(player()->session().channel()), int32_t(STREVO_STATE_PAUSED));
    // And it stays there while paused.
    QTest::qWait(600);
    QCOMPARE(player()->positionLabel()->text(), QStringLiteral("00:12"));
}

void TestKeys::fullScreenHidesPointerAndBar()
{
    QVERIFY(open(clip));
    player()->ToggleFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    const QRect screen = player()->fullScreenWindow()->geometry();
    QCursor::setPos(screen.center());
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), screen.center(), 2000);
    QVERIFY(player()->transportBar()->isVisible());
    // Still for two seconds: both hide. Not much sooner.
    QElapsedTimer still;
    still.start();
    QTRY_VERIFY_WITH_TIMEOUT(player()->fullScreenWindow()->ControlsHidden(), 4000);
    QVERIFY2(still.elapsed() >= 1700, qPrintable(QString::number(still.elapsed())));
    qInfo("pointer and bar hidden after %lld ms without movement", static_cast<long long>(still.elapsed()));
    QVERIFY(!player()->transportBar()->isVisible());
    QCOMPARE(player()->fullScreenWindow()->cursor().shape(), Qt::BlankCursor);
    // Moving the mouse brings them back.
    QCursor::setPos(screen.center() + QPoint(40, 25));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->ControlsHidden(), 2000);
    QVERIFY(player()->transportBar()->isVisible());
    QVERIFY(player()->fullScreenWindow()->cursor().shape() != Qt::BlankCursor);
    // Hidden again, then the window closes: the bar is back in the main window, visible.
    QTRY_VERIFY_WITH_TIMEOUT(player()->fullScreenWindow()->ControlsHidden(), 4000);
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 3000);
    QVERIFY(player()->transportBar()->isVisible());
    QCOMPARE(player()->transportBar()->parentWidget(), player()->clientArea());
    QVERIFY(player()->fullScreenWindow()->cursor().shape() != Qt::BlankCursor);
}

// Depth: Ctrl and the arrows move the views a pixel (with Shift ten), Ctrl+0 puts them back, in
// the main window and in full screen; "Align views automatically" is a check item.
void TestKeys::depthKeys()
{
    const QString lr = leftRightClip();
    QVERIFY(player()->OpenPath(lr, OpenLayout::LeftRight));
    rec->clear();
    QTest::keyClick(player(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(player(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(player()->session().parallax(), 1);
    QCOMPARE(player()->session().verticalShift(), -10);
    QCOMPARE(rec->attributes(), (QStringList{"15=1", "16=0", "17=0", "18=0", "15=1", "16=-10", "17=0", "18=0"}));
    QCOMPARE(seeks(), QStringList());  // the arrows with Ctrl do not seek

    player()->ToggleFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(player()->session().parallax(), -9);
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(player()->session().parallax(), 0);
    QCOMPARE(player()->session().verticalShift(), 0);
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 3000);

    auto *align = player()->findChild<QAction *>(QStringLiteral("AutoAlign1"));
    QVERIFY(align);
    QCOMPARE(align->text(), QStringLiteral("Align views automatically"));
    QVERIFY(!align->isChecked());
    rec->clear();
    align->trigger();
    QVERIFY(align->isChecked());
    QCOMPARE(rec->attributes().mid(rec->attributes().size() - 2), (QStringList{"17=1", "18=0"}));
    align->trigger();
    QVERIFY(!align->isChecked());
    QCOMPARE(rec->attributes().mid(rec->attributes().size() - 2), (QStringList{"17=0", "18=0"}));

    auto *subtitles = player()->findChild<QAction *>(QStringLiteral("SubtitleDepth1"));
    QVERIFY(subtitles);
    QVERIFY(!subtitles->isChecked());
    subtitles->trigger();
    QVERIFY(subtitles->isChecked());
    QCOMPARE(rec->attributes().last(), QStringLiteral("18=1"));
    subtitles->trigger();
    QVERIFY(!subtitles->isChecked());
    QCOMPARE(rec->attributes().last(), QStringLiteral("18=0"));
}

// S saves the picture as shown: the composed 3D picture (here one view's size of a blue/yellow
// anaglyph of a white left view and a black right one), as PNG under Pictures/Kestrivo, named
// after the file and the position; a note says where.
void TestKeys::savesThePictureAsShown()
{
    const QString lr = leftRightClip();  // 320 x 120, left half white, right half black
    QVERIFY(player()->OpenPath(lr, OpenLayout::LeftRight));
    player()->PlayButtonClick();  // paused
    QVERIFY(Strevo::library().ChannelSetPosition(player()->session().channel(), 1000, STREVO_MODE_MILLISECONDS));
    QTRY_COMPARE_WITH_TIMEOUT(position(), 1, 3000);
    QSignalSpy notes(&player()->session(), &PlayerSession::note);
    QTest::keyClick(player(), Qt::Key_S);
    QCOMPARE(notes.size(), 1);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Kestrivo");
    const QString path = folder + QLatin1Char('/') + QFileInfo(lr).completeBaseName() + QStringLiteral(" 0-00-01.000.png");
    QCOMPARE(notes.first().first().toString(), QStringLiteral("Picture saved: %1").arg(path));
    QImage image(path);
    QFile::remove(path);
    QCOMPARE(image.size(), QSize(160, 120));
    const QRgb middle = image.pixel(80, 60);
    QVERIFY2(qRed(middle) > 240 && qGreen(middle) > 240 && qBlue(middle) < 15,
             qPrintable(QStringLiteral("%1 %2 %3").arg(qRed(middle)).arg(qGreen(middle)).arg(qBlue(middle))));
}

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
