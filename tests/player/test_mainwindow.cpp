// The main window without media: start-up calls, geometry, the menu tree, the time format, the
// volume, the space bar with nothing open, and switching to full screen and back.
#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

using namespace PlayerFixture;

// Drives a real main window with no media open and checks it from two sides: the state of its
// widgets, and the text of the library calls that the recorder collected. The fixture supplies the
// window through player() and the recorder through rec. A typical check clears the recorder,
// performs one action with a synthetic event, a menu trigger or a direct call, and then compares
// both sides. Clearing comes after any set-up, so that calls made while preparing are not counted.
// With nothing open the channel is 0, and that 0 appears in the expected calls.
class TestMainWindow : public PlayerTest {
    Q_OBJECT

private slots:

    // Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without
    // the suffix then runs once for each row. Renaming one of the two breaks the pairing. The
    // tests run in the order declared here.
    void formatTime_data();
    void formatTime();
    void startUpCallsAndState();
    void windowGeometry();
    void menuTree_data();
    void menuTree();
    void volume_data();
    void volume();
    void spaceWithoutChannel();
    void fullScreenAndBack();
    void exitFreesLibrary();

private:
};

void TestMainWindow::formatTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("59") << 59 << "00:59";
    QTest::newRow("60") << 60 << "01:00";
    QTest::newRow("61") << 61 << "01:01";
    QTest::newRow("3599") << 3599 << "59:59";
    QTest::newRow("hour does not wrap") << 3600 << "60:00";
    // Minutes are the whole quotient by 60 and are never carried into hours: 3725 = 62 * 60 + 5,
    // hence 62:05.
    QTest::newRow("3725") << 3725 << "62:05";
    QTest::newRow("three digits") << 6000 << "100:00";
    // The top of the int range must not overflow on the way: 2147483647 = 35791394 * 60 + 7.
    QTest::newRow("largest") << INT32_MAX << "35791394:07";
}

void TestMainWindow::formatTime()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatTime(seconds), text);
}

void TestMainWindow::startUpCallsAndState()
{
    // The window ids are read from the live widgets because they differ from run to run. The
    // panel's id has to be the one the library was given, so a panel whose native window was
    // re-created after start-up would fail here.
    const QStringList expected = {
        QStringLiteral("Init(%1, 0)").arg(player()->winId()),
        QStringLiteral("SetConfig(4097, %1)").arg(player()->videoPanel()->winId()),
        QStringLiteral("SetConfig(4096, 7)"),
        QStringLiteral("CaptureGetDevices(65664, 0)"),
    };
    // Only the first four calls are compared, in order, so start-up may add calls after them but
    // not before or between them.
    QCOMPARE(rec->commands().mid(0, 4), expected);
    // The panel handed to Core is a window of its own.
    QVERIFY(player()->videoPanel()->testAttribute(Qt::WA_NativeWindow));
    QCOMPARE(player()->session().volume(), int64_t(100));
    QCOMPARE(layoutColumn(), 0);
    QCOMPARE(player()->session().channel(), 0);
    QCOMPARE(player()->seekBar()->maxvalue, int64_t(0));
    QCOMPARE(player()->seekBar()->minvalue, int64_t(0));
    QCOMPARE(player()->seekBar()->Value(), int64_t(0));
    QVERIFY(player()->seekBar()->sec);
    QVERIFY(player()->playButton()->states);
    QVERIFY(!player()->fullScreenWindow()->isVisible());
#if defined(__i386__) || defined(__x86_64__)
    // The mask leaves out bits 6, 7 and 13 to 15, so their values cannot fail the comparison. The
    // control word belongs to the x87 unit, hence the x86 guard.
    QCOMPARE(Strevo::fpuControlWord() & 0x1F3F, 0x133F);
#endif
}

void TestMainWindow::windowGeometry()
{
    MainWindow *f = player();
    QCOMPARE(f->windowTitle(), QStringLiteral("Kestrivo"));
    // The client height is the sum of the two areas placed below: 288 for the picture and 41 for
    // the transport bar.
    QCOMPARE(f->clientArea()->size(), QSize(505, 329));
    QCOMPARE(f->minimumSize(), f->maximumSize());  // not resizable
    QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f->windowFlags() & Qt::WindowMinimizeButtonHint);
    // family() returns the name that was asked for, even where the system substitutes another
    // font, so this passes without Tahoma installed.
    QCOMPARE(f->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(f->font().pixelSize(), 11);

    struct Place {
        QWidget *widget;
        QRect rect;
    };
    // Each rectangle is relative to the widget's own parent. The idle picture is a child of the
    // video panel, so equal numbers mean that it covers the panel completely.
    const Place places[] = {
        {f->videoPanel(), {0, 0, 505, 288}},
        {f->idlePicture(), {0, 0, 505, 288}},
        {f->transportBar(), {0, 288, 505, 41}},
    };
    for (const Place &p : places)
        QCOMPARE(p.widget->geometry(), p.rect);
    QCOMPARE(f->idlePicture()->parentWidget(), f->videoPanel());
    QCOMPARE(f->seekBar()->parentWidget(), f->transportBar());

    // The buttons keep their places; their sizes come from their strips (one frame each).
    QCOMPARE(f->seekBar()->pos(), QPoint(60, 16));
    // The bar takes its size from its ruler image, and 200 x 30 is the size expected when that
    // image is null.
    QCOMPARE(f->seekBar()->size(), f->seekBar()->ImgRuler().isNull() ? QSize(200, 30) : f->seekBar()->ImgRuler().size());
    QCOMPARE(f->playButton()->pos(), QPoint(8, 14));
    QCOMPARE(f->fullScreenButton()->pos(), QPoint(480, 15));
    QCOMPARE(f->volumeButton()->pos(), QPoint(456, 15));
    QCOMPARE(f->playButton()->toolTip(), QStringLiteral("Play/Pause"));
    QCOMPARE(f->fullScreenButton()->toolTip(), QStringLiteral("Fullscreen"));
    for (TVorlaButton *b : {f->playButton(), f->fullScreenButton(), f->volumeButton()}) {
        QCOMPARE(b->Tag, 1);
        QVERIFY(!b->wtext());
        QCOMPARE(b->ColorNormal(), QColor(Qt::white));
    }
    QCOMPARE(f->positionLabel()->text(), QStringLiteral("00:00"));
    QCOMPARE(f->lengthLabel()->text(), QStringLiteral("00:00"));
    // The labels fit their text: 28 x 13 for "00:00" in Tahoma.
    const int textWidth = f->positionLabel()->fontMetrics().horizontalAdvance(QStringLiteral("00:00"));
    // QFontInfo reports the font really in use, unlike family() above, so the fixed width of 28 is
    // required only where Tahoma was found.
    if (QFontInfo(f->positionLabel()->font()).family() == QLatin1String("Tahoma"))
        QCOMPARE(textWidth, 28);
    // Position and height are fixed, but the width is the one just measured, so the check also
    // holds with a substituted font.
    QCOMPARE(f->positionLabel()->geometry(), QRect(27, 14, textWidth, 13));
    QCOMPARE(f->lengthLabel()->geometry(), QRect(419, 14, textWidth, 13));
    QCOMPARE(f->positionLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The poll timer already runs at its 30 ms interval with nothing open.
    QVERIFY(f->session().pollTimer()->isActive());
    QCOMPARE(f->session().pollTimer()->interval(), 30);
    QVERIFY(f->idlePicture()->isVisible());
}

// Each row names an item by its position, as the handlers reach sub-menus: "1/2/0" is item 0 of
// item 2 of main-menu item 1.
void TestMainWindow::menuTree_data()
{
    // The order of the columns must match the order of the values streamed for each row at the end
    // of this function, as Qt Test checks the types but not the meaning.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    struct Row {
        const char *path, *name, *caption;
        int tag;
        bool enabled, checked;
    };
    // Separators take a position too, so the gaps in the numbering are deliberate: 7, 14, 17 and
    // 19 in "3D Video", and 9 in "Depth...". Inserting an item shifts the paths of those after it.
    // The enabled column is the item's own state: "Video" under "Streams" is enabled although its
    // parent is not. Captions are compared exactly, including the space at the end of the first
    // one under "2D Video".
    const Row rows[] = {
        {"0", "File1", "File", 0, true, false},
        {"0/0", "Open3D1", "Open 3D", 0, true, false},
        {"0/0/0", "Open3DTopBottomvideofile1", "Open 3D Top/Bottom video file...", 0, true, false},
        {"0/0/1", "Openafile1", "Open 3D Left/Right video file...", 0, true, false},
        {"0/1", "Open2Dfile1", "Open 2D file...", 0, true, false},
        {"0/2", "OpenFirstVideoCaptureDevice1", "Open Video Device", 0, true, false},
        {"0/3", "CloseCurrentvideo1", "Close Current video", 0, true, false},
        {"0/4", "Exit1", "Exit Kestrivo", 0, true, false},
        {"0/5", "Recent1", "Recent", 0, true, false},
        {"0/6", "Open1", "Open...", 0, true, false},
        {"0/7", "Open3DLeftRightFiles1", "Open 3D Left + Right files...", 0, true, false},
        {"0/8", "Next1", "Next", 0, false, false},
        {"0/9", "Previous1", "Previous", 0, false, false},
        {"1", "Options1", "Options", 0, true, false},
        {"1/0", "FileInfo1", "File Info", 0, true, false},
        {"1/1", "Streams3", "Streams", 0, false, false},
        {"1/1/0", "Video2", "Video", 0, true, false},
        {"1/1/1", "Audio2", "Audio", 0, true, false},
        {"1/1/2", "Subtitles2", "Subtitles", 0, true, false},
        {"1/2", "N2D1", "2D Video", 0, false, false},
        {"1/2/0", "BlueYellowGlasses1", "Blue/Yellow Glasses ", 0, true, true},
        {"1/2/1", "RedCyanGlasses1", "Red/Cyan Glasses", 1, true, false},
        {"1/2/2", "GreenMagentaGlasses1", "Green/Magenta Glasses", 2, true, false},
        {"1/2/3", "NoGlassesLeftPart1", "No Glasses Left Part", 3, true, false},
        {"1/2/4", "NoGlassesRightPart1", "No Glasses Right Part", 4, true, false},
        {"1/3", "N31", "3D Video", 0, false, false},
        {"1/3/0", "BlueYellowGlasses2", "Blue/Yellow Glasses", 0, true, false},
        {"1/3/1", "RedCyanGlasses2", "Red/Cyan Glasses", 1, true, false},
        {"1/3/2", "GreenMagentaGlasses2", "Green/Magenta Glasses", 2, true, false},
        {"1/3/3", "NoGlassesLeftPart2", "No Glasses First Part", 3, true, false},
        {"1/3/4", "NoGlasses2ndPart1", "No Glasses 2nd Part", 4, true, false},
        {"1/3/5", "SidebySidedisplay1", "Side by Side display", 0, true, false},
        {"1/3/6", "opBottomDisplay1", "Top/Bottom Display", 0, true, false},
        {"1/3/8", "LineInterleaved1", "Line interleaved (passive 3D monitor)", 0, true, false},
        {"1/3/9", "ColumnInterleaved1", "Column interleaved", 0, true, false},
        {"1/3/10", "Checkerboard1", "Checkerboard (DLP projector)", 0, true, false},
        {"1/3/11", "SideBySideHalf1", "Side by Side half (3D TV)", 0, true, false},
        {"1/3/12", "TopBottomHalf1", "Top/Bottom half (3D TV)", 0, true, false},
        {"1/3/13", "FramePacking1", "HDMI frame packing", 0, true, false},
        {"1/3/15", "DuboisColours1", "Dubois colours", 0, true, false},
        {"1/3/16", "SwapLeftRight1", "Swap left/right", 0, true, false},
        {"1/3/18", "Depth1", "Depth...", 0, true, false},
        {"1/3/18/0", "DepthApart1", "Views further apart", 0, true, false},
        {"1/3/18/1", "DepthCloser1", "Views closer together", 0, true, false},
        {"1/3/18/2", "DepthApart10", "Views 10 further apart", 0, true, false},
        {"1/3/18/3", "DepthCloser10", "Views 10 closer together", 0, true, false},
        {"1/3/18/4", "DepthRightDown1", "Right view down", 0, true, false},
        {"1/3/18/5", "DepthRightUp1", "Right view up", 0, true, false},
        {"1/3/18/6", "DepthRightDown10", "Right view 10 down", 0, true, false},
        {"1/3/18/7", "DepthRightUp10", "Right view 10 up", 0, true, false},
        {"1/3/18/8", "DepthReset1", "Back to screen depth", 0, true, false},
        {"1/3/18/10", "AutoAlign1", "Align views automatically", 0, true, false},
        {"1/3/18/11", "SubtitleDepth1", "Subtitles follow depth", 0, true, false},
        {"1/4", "KeepAspectRatio1", "Keep aspect ratio", 0, true, true},
        {"1/5", "Sphere1", "360 / 180", 0, false, false},
        {"1/5/0", "ProjectionFlat1", "Flat", 0, true, true},
        {"1/5/1", "Projection3601", "360 sphere", 1, true, false},
        {"1/5/2", "Projection1801", "180 (VR180)", 2, true, false},
        {"1/5/3", "ProjectionFisheye1", "180 fisheye", 3, true, false},
        {"1/6", "FitWindowToVideo1", "Window fits the video", 0, true, true},
        {"2", "About1", "About", 0, true, false},
    };
    // The path doubles as the row's name, so a failure report points straight at the item.
    for (const Row &r : rows)
        QTest::newRow(r.path) << r.path << r.name << r.caption << r.tag << r.enabled << r.checked;
}

void TestMainWindow::menuTree()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, tag);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);

    // Walks down one level for each number in the path. For "1/3/18/2" it takes Options, then "3D
    // Video", then "Depth...", then its third item.
    QList<QAction *> level = player()->menuBar()->actions();
    QAction *item = nullptr;
    for (const QString &step : path.split(QLatin1Char('/'))) {
        const int index = step.toInt();
        // Must come before the indexing below, since a list index out of range is undefined
        // behaviour. It also catches a path that goes on past an item without a sub-menu, because
        // the level is then empty.
        QVERIFY2(index < level.size(), qPrintable(path));
        item = level[index];
        level = item->menu() ? item->menu()->actions() : QList<QAction *>();
    }
    QCOMPARE(item->objectName(), name);
    QCOMPARE(item->text(), caption);
    // An item with no data set also yields 0 here, so a tag of 0 does not tell the two apart.
    QCOMPARE(item->data().toInt(), tag);
    QCOMPARE(item->isEnabled(), enabled);
    // The window's own notion of a checked item and Qt's flag are tested separately, so they
    // cannot drift apart.
    QCOMPARE(MainWindow::Checked(item), checked);
    QCOMPARE(item->isChecked(), checked);

    // No more items than the tree names, apart from the run-time device, stream and recent items.
    const QList<QAction *> top = player()->menuBar()->actions();
    // These counts do not depend on the row. They catch an added item, which the paths alone would
    // miss if it stood last in its menu.
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->menu()->actions().size(), 10);
    // Options: its five items, "360 / 180" (Flat, 360 sphere, 180 (VR180), 180 fisheye) and
    // "Window fits the video" last.
    QCOMPARE(top[1]->menu()->actions().size(), 7);
    QCOMPARE(menuNamed("Sphere1")->actions().size(), 4);
    // The seven choices of "3D Video", the "3D display" heading and its six choices, a separator,
    // its two switches, a separator and "Depth...", a separator and "Test pattern".
    QCOMPARE(menuNamed("N31")->actions().size(), 21);
    QCOMPARE(menuNamed("N31")->actions().last(), itemNamed("TestPattern1"));
    // The heading is itself a separator that carries text, so it takes index 7 and the six display
    // choices start at 8.
    QVERIFY(menuNamed("N31")->actions().at(7)->isSeparator());
    QCOMPARE(menuNamed("N31")->actions().at(7)->text(), QStringLiteral("3D display"));
    QVERIFY(menuNamed("N31")->actions().at(14)->isSeparator());
    QCOMPARE(menuNamed("N2D1")->actions().size(), 5);
}

void TestMainWindow::volume_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("notches");  // + away from the user, - towards
    QTest::addColumn<qint64>("expected");
    // One notch is a step of 3, and the result is held between 0 and 100: 2 - 3 = -1 becomes 0, 98
    // + 3 = 101 becomes 100, and 50 with two notches down gives 44.
    QTest::newRow("100 up stays 100") << false << qint64(100) << 1 << qint64(100);
    QTest::newRow("2 down stops at 0") << false << qint64(2) << -1 << qint64(0);
    QTest::newRow("50 down twice") << false << qint64(50) << -2 << qint64(44);
    QTest::newRow("98 up clamps") << false << qint64(98) << 1 << qint64(100);
    QTest::newRow("full screen down") << true << qint64(60) << -1 << qint64(57);
    QTest::newRow("full screen up clamps") << true << qint64(99) << 1 << qint64(100);
}

void TestMainWindow::volume()
{
    QFETCH(bool, fullScreen);
    QFETCH(qint64, start);
    QFETCH(int, notches);
    QFETCH(qint64, expected);

    if (fullScreen)
        player()->ToggleFullScreen();
    // The wheel is sent to the window the user would be looking at, so both windows' handlers are
    // covered by the same table.
    QWidget *target = fullScreen ? static_cast<QWidget *>(player()->fullScreenWindow()) : player();
    player()->session().setVolume(start);
    // Comes after the switch to full screen and the starting volume, so that only calls caused by
    // the wheel are counted below.
    rec->clear();
    const QPoint at = target->rect().center();
    for (int i = 0; i < std::abs(notches); ++i) {
        // Qt counts wheel movement in eighths of a degree, and 120 is one notch of an ordinary
        // mouse. Two notches are sent as two events rather than as one of 240, since the number of
        // calls is checked.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    QCOMPARE(player()->session().volume(), expected);
    // Every notch sends the clamped volume as attribute 1, on the (absent) channel 0.
    const QStringList sent = rec->named(QStringLiteral("ChannelSetAttribute"));
    // A notch that changes nothing is still sent: the row that stays at 100 expects one call as
    // well.
    QCOMPARE(sent.size(), std::abs(notches));
    // Only the last call's value is compared; for 50 down twice that is 44, and the 47 in between
    // is not looked at.
    QCOMPARE(sent.last(), QStringLiteral("ChannelSetAttribute(0, 1, %1)").arg(expected));

    // Limits are signed 64-bit comparisons.
    player()->session().setVolume(-9223372036854775807LL);
    QCOMPARE(player()->session().volume(), int64_t(0));
    player()->session().setVolume(9223372036854775807LL);
    QCOMPARE(player()->session().volume(), int64_t(100));
}

void TestMainWindow::spaceWithoutChannel()
{
    // Starts from a state other than the expected one, so that the 0 below proves the key did
    // something.
    player()->playButton()->SetState(2);
    rec->clear();
    QTest::keyClick(player(), Qt::Key_Space);
    QCOMPARE(player()->playButton()->GetState(), 0);
    QVERIFY(rec->named(QStringLiteral("ChannelPlay")).isEmpty());
    QVERIFY(rec->named(QStringLiteral("ChannelPause")).isEmpty());
}

void TestMainWindow::fullScreenAndBack()
{
    QScreen *first = QGuiApplication::screens().first();
    rec->clear();
    QTest::mouseDClick(player()->idlePicture(), Qt::LeftButton);  // double click on the idle picture
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    // A window can be exposed before the window system has given it its final size, so the
    // geometry is polled for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(player()->fullScreenWindow()->geometry(), first->geometry(), 5000);
    QVERIFY(player()->fullScreenWindow()->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(player()->transportBar()->parentWidget(), static_cast<QWidget *>(player()->fullScreenWindow()));
    const QRect screen = first->geometry();
    // Bottom centre, relative to the full-screen window, so the screen's own origin plays no part.
    // Each half is rounded down separately: 1920 / 2 - 505 / 2 = 960 - 252 = 708, whereas (1920 -
    // 505) / 2 would give 707.
    const QPoint barAt(screen.width() / 2 - 505 / 2, screen.height() - 41);
    QCOMPARE(player()->transportBar()->pos(), barAt);
    if (screen.size() == QSize(1920, 1080))
        QCOMPARE(barAt, QPoint(708, 1039));
    // Qt hides a widget when it gets a new parent, so the bar has to be shown again after each
    // move between the windows.
    QVERIFY(player()->transportBar()->isVisible());
    // Comparing the whole list also proves that the output window was switched exactly once, even
    // with no channel open.
    QCOMPARE(rec->named(QStringLiteral("ChannelSetWindow")),
             QStringList{QStringLiteral("ChannelSetWindow(0, 0, %1)").arg(player()->fullScreenWindow()->winId())});

    // Space in full screen is the play button: with nothing open it only shows the play image.
    player()->playButton()->SetState(2);
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Space);
    QCOMPARE(player()->playButton()->GetState(), 0);

    // Drops the call made on entering, so that the list below holds only the one made on leaving.
    rec->clear();
    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 5000);
    QCOMPARE(player()->transportBar()->parentWidget(), player()->clientArea());
    // The same place as in the window's first layout; the full-screen position must not stick.
    QCOMPARE(player()->transportBar()->pos(), QPoint(0, 288));
    QVERIFY(player()->transportBar()->isVisible());
    QCOMPARE(rec->named(QStringLiteral("ChannelSetWindow")),
             QStringList{QStringLiteral("ChannelSetWindow(0, 0, %1)").arg(player()->videoPanel()->winId())});

    // The full-screen button opens it again, a double click on its picture closes it.
    player()->ToggleFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    QTRY_COMPARE_WITH_TIMEOUT(player()->fullScreenWindow()->geometry(), first->geometry(), 5000);
    // The full-screen window has an idle picture of its own, separate from the one double-clicked
    // at the start.
    QTest::mouseDClick(player()->fullScreenWindow()->idlePicture(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 5000);
    QCOMPARE(player()->transportBar()->pos(), QPoint(0, 288));
}

void TestMainWindow::exitFreesLibrary()
{
    // Start-up calls are dropped because the whole list is compared at the end.
    rec->clear();
    itemNamed("Exit1")->trigger();
    QVERIFY(!player()->isVisible());
    // The recorder is read after the player is gone, so it has to outlive it. The calls may come
    // from the exit item or from the destruction; only their order is fixed, the stream before the
    // library.
    destroyPlayer();
    QCOMPARE(rec->commands(), (QStringList{QStringLiteral("StreamFree(0)"), QStringLiteral("Free()")}));
    createPlayer();  // for cleanup()
}

// Supplies main() with the application object that widgets need. The generated moc file is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
