// The window sized to the film at each open: a 2D picture and one view of a 3D file at their own
// size, a display output's whole arrangement, at most 80% of the screen, never below the form's
// own size, never while full screen; the setting that turns it off; the window keeps its centre
// and stays wholly on its screen.
#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QtTest>

#include "fullscreen_window.h"
#include "main_window.h"
#include "media_fixtures.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "vorlabutton.h"

using namespace PlayerFixture;

namespace {

QString clip(const char *name, int width, int height, strevo::test::Layout layout = strevo::test::Layout::Flat)
{
    strevo::test::ClipSpec spec;
    spec.name = name;
    spec.width = width;
    spec.height = height;
    spec.frames = 75;
    spec.layout = layout;
    spec.first = {230, 30, 30};
    spec.second = {230, 30, 30};
    return QString::fromStdString(strevo::test::MakeClip(spec));
}

}  // namespace

class TestWindowSize : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        wide = clip("window-800x450", 800, 450);
        pair = clip("window-sbs-1280x360", 1280, 360, strevo::test::Layout::SideBySide);
        huge = clip("window-2400x1200", 2400, 1200);
        small = plainClip();
        for (const QString &c : {wide, pair, huge, small})
            QVERIFY(QFile::exists(c));
    }

    void fitsThePicture_data();
    void fitsThePicture();
    void settingTurnsItOff();
    void notWhileFullScreen();
    void placeOnScreen_data();
    void placeOnScreen();
    void keepsItsCentre_data();
    void keepsItsCentre();
    void viewChoiceIsOneTurn();

private:
    // The panel the picture shows in, once the window settled.
    QSize panel() const { return player()->videoPanel()->size(); }
    // The picture's size at 100 % as Core gives it for the open channel.
    QSize naturalSize() const
    {
        int32_t w = 0, h = 0;
        if (Strevo_ChannelGetNaturalSize(player()->session().channel(), &w, &h) != 1)
            return {};
        return QSize(w, h);
    }

    QString wide, pair, huge, small;
};

void TestWindowSize::fitsThePicture_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<OpenLayout>("layout");
    QTest::addColumn<int>("choice");  // a ViewChoice made after the open, or -1
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("filled");  // the picture fills the panel: checked on the screen
    const int none = -1;
    // 80% of the 1920 x 1080 screen, less the menu bar and the transport bar: 2:1 at full width.
    QTest::newRow("2D at its size") << "wide" << OpenLayout::Auto << none << QSize(800, 450) << true;
    QTest::newRow("3D anaglyph: one view") << "pair" << OpenLayout::LeftRight << none << QSize(640, 360) << true;
    QTest::newRow("3D one view alone") << "pair" << OpenLayout::LeftRight << int(ViewChoice::FirstView3D)
                                      << QSize(640, 360) << false;
    // The re-arranged views take one view's shape, as a 3D TV stretches each half back; the
    // window has that shape at a size that shrinks neither side, and the picture fills it.
    QTest::newRow("3D side-by-side display") << "pair" << OpenLayout::LeftRight << int(ViewChoice::SideBySideDisplay)
                                            << QSize(1280, 720) << true;
    QTest::newRow("3D top/bottom display") << "pair" << OpenLayout::LeftRight << int(ViewChoice::TopBottomDisplay)
                                          << QSize(1280, 720) << true;
    // 3D displays: the picture of one view for the interleaved monitors and the 3D TV halves,
    // the frame-packed arrangement for HDMI 1.4.
    QTest::newRow("3D TV side by side half") << "pair" << OpenLayout::LeftRight << int(ViewChoice::SideBySideHalf)
                                            << QSize(640, 360) << true;
    QTest::newRow("3D monitor line interleaved") << "pair" << OpenLayout::LeftRight
                                                << int(ViewChoice::LineInterleaved) << QSize(640, 360) << true;
    QTest::newRow("HDMI frame packing") << "pair" << OpenLayout::LeftRight << int(ViewChoice::FramePacking)
                                       << QSize(640, 735) << false;
    QTest::newRow("at most 80% of the screen") << "huge" << OpenLayout::Auto << none << QSize(1536, 768) << true;
    QTest::newRow("small: the form's size") << "small" << OpenLayout::Auto << none << QSize(505, 288) << false;
}

void TestWindowSize::fitsThePicture()
{
    QFETCH(QString, which);
    QFETCH(OpenLayout, layout);
    QFETCH(int, choice);
    QFETCH(QSize, expected);
    QFETCH(bool, filled);
    const QString file = which == "wide" ? wide : which == "pair" ? pair : which == "huge" ? huge : small;
    QVERIFY(player()->OpenPath(file, layout));
    if (choice >= 0)
        player()->viewItem(ViewChoice(choice))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(panel(), expected, 5000);
    // The size is Core's: the player keeps no geometry of its own.
    if (which == "wide" || which == "pair")
        QCOMPARE(panel(), naturalSize());
    // The whole window stays within 80% of the screen and on it; the bar spans its width.
    const QRect screen = player()->screen()->geometry();
    QVERIFY(player()->frameGeometry().width() <= screen.width() * 8 / 10 + 1);
    QVERIFY(player()->frameGeometry().height() <= screen.height() * 8 / 10 + 1);
    QVERIFY(screen.contains(player()->frameGeometry()));
    QCOMPARE(player()->transportBar()->geometry(), QRect(0, expected.height(), expected.width(), 41));
    QCOMPARE(player()->minimumSize(), player()->maximumSize());
    // The controls keep together in the bar's middle.
    QCOMPARE(player()->playButton()->x(), 8 + (expected.width() - 505) / 2);
    QCOMPARE(player()->fullScreenButton()->x(), 480 + (expected.width() - 505) / 2);
    // The picture fills the panel where it is as large as the panel: no bars.
    if (filled) {
        QTest::qWait(300);
        // Both views of the 3D clip are the same red, so the anaglyph shows that red too.
        QVERIFY(waitUntil([&] { return share(panelShot(), QColor(230, 30, 30)) > 0.97; }, 5000));
        keep(grabWindow(player()), QStringLiteral("window-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    }
    // Closing keeps the size; the next open sizes it again.
    itemNamed("CloseCurrentvideo1")->trigger();
    QCOMPARE(panel(), expected);
    QVERIFY(player()->OpenPath(small, OpenLayout::Auto));
    QTRY_COMPARE_WITH_TIMEOUT(panel(), QSize(505, 288), 5000);
    QCOMPARE(player()->transportBar()->geometry(), QRect(0, 288, 505, 41));
    QCOMPARE(player()->playButton()->pos(), QPoint(8, 14));
}

// Options > "Window fits the video" off: the form's size whatever plays; remembered.
void TestWindowSize::settingTurnsItOff()
{
    QVERIFY(itemNamed("FitWindowToVideo1"));
    QVERIFY(MainWindow::Checked(itemNamed("FitWindowToVideo1")));
    QCOMPARE(menuNamed("Options1")->actions().last(), itemNamed("FitWindowToVideo1"));
    QVERIFY(player()->OpenPath(wide, OpenLayout::Auto));
    QTRY_COMPARE_WITH_TIMEOUT(panel(), QSize(800, 450), 5000);
    itemNamed("FitWindowToVideo1")->trigger();
    QVERIFY(!MainWindow::Checked(itemNamed("FitWindowToVideo1")));
    QCOMPARE(panel(), QSize(505, 288));
    QVERIFY(player()->OpenPath(huge, OpenLayout::Auto));
    QTest::qWait(500);
    QCOMPARE(panel(), QSize(505, 288));
    QVERIFY(!readPlayerMemory().fitWindow);
    // A new run keeps it off; turned on again, the open video is fitted at once.
    destroyPlayer();
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    QVERIFY(!MainWindow::Checked(itemNamed("FitWindowToVideo1")));
    QVERIFY(player()->OpenPath(wide, OpenLayout::Auto));
    QTest::qWait(300);
    QCOMPARE(panel(), QSize(505, 288));
    itemNamed("FitWindowToVideo1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(panel(), QSize(800, 450), 5000);
}

// Opened while full screen, the main window keeps its size until the picture comes back to it.
void TestWindowSize::notWhileFullScreen()
{
    player()->ToggleFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    QVERIFY(player()->OpenPath(wide, OpenLayout::Auto));
    QTest::qWait(500);
    QCOMPARE(panel(), QSize(505, 288));
    QCOMPARE(player()->fullScreenWindow()->geometry(), player()->screen()->geometry());
    player()->ToggleFullScreen();
    QTRY_COMPARE_WITH_TIMEOUT(panel(), QSize(800, 450), 5000);
    QCOMPARE(player()->transportBar()->geometry(), QRect(0, 450, 800, 41));
}

void TestWindowSize::placeOnScreen_data()
{
    QTest::addColumn<QRect>("before");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("room");
    QTest::addColumn<bool>("keepCentre");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1920, 1080);
    // The issue users met: a window in the middle that grew to 1434 x 864 kept its top-left corner
    // and ended flush with the right and bottom edges.
    QTest::newRow("grows about its centre") << QRect(700, 370, 520, 340) << QSize(1434, 864) << screen << true
                                            << QPoint(243, 108);
    QTest::newRow("shrinks about its centre") << QRect(243, 108, 1434, 864) << QSize(520, 340) << screen << true
                                              << QPoint(700, 370);
    QTest::newRow("near the right and bottom edges") << QRect(1390, 730, 520, 340) << QSize(800, 500) << screen
                                                     << true << QPoint(1120, 580);
    QTest::newRow("near the left and top edges") << QRect(0, 0, 520, 340) << QSize(800, 500) << screen << true
                                                 << QPoint(0, 0);
    QTest::newRow("a screen smaller than the window") << QRect(100, 100, 520, 340) << QSize(1600, 900)
                                                      << QRect(0, 0, 1024, 768) << true << QPoint(0, 0);
    // A second monitor to the right of the first: the window stays on the one it is on.
    QTest::newRow("second monitor, near its left edge") << QRect(1930, 200, 520, 340) << QSize(1200, 700)
                                                        << QRect(1920, 0, 1280, 1024) << true << QPoint(1920, 20);
    QTest::newRow("panel at the top of the screen") << QRect(700, 40, 520, 340) << QSize(800, 500)
                                                    << QRect(0, 32, 1920, 1048) << true << QPoint(560, 32);
    QTest::newRow("hidden: top-left corner kept") << QRect(700, 370, 520, 340) << QSize(800, 500) << screen << false
                                                  << QPoint(700, 370);
}

void TestWindowSize::placeOnScreen()
{
    QFETCH(QRect, before);
    QFETCH(QSize, frame);
    QFETCH(QRect, room);
    QFETCH(bool, keepCentre);
    QFETCH(QPoint, expected);
    const QPoint at = MainWindow::PlaceOnScreen(before, frame, room, keepCentre);
    QCOMPARE(at, expected);
    if (frame.width() <= room.width() && frame.height() <= room.height())
        QVERIFY(room.contains(QRect(at, frame)));
}

// The real window: moved to a place, then fitted to a film; it keeps its centre where the screen
// allows and never leaves the screen.
void TestWindowSize::keepsItsCentre_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QPoint>("start");  // the window's frame centre before the open
    QTest::addColumn<QSize>("expected");  // the panel after the open
    QTest::newRow("in the middle") << "wide" << QPoint(960, 540) << QSize(800, 450);
    QTest::newRow("off the middle") << "wide" << QPoint(700, 400) << QSize(800, 450);
    QTest::newRow("near the bottom-right corner") << "wide" << QPoint(1650, 900) << QSize(800, 450);
    QTest::newRow("near the top-left corner") << "wide" << QPoint(270, 190) << QSize(800, 450);
    QTest::newRow("a film larger than the screen") << "huge" << QPoint(960, 540) << QSize(1536, 768);
    QTest::newRow("larger film near an edge") << "huge" << QPoint(1600, 300) << QSize(1536, 768);
}

void TestWindowSize::keepsItsCentre()
{
    QFETCH(QString, which);
    QFETCH(QPoint, start);
    QFETCH(QSize, expected);
    MainWindow *window = player();
    const QRect room = window->screen()->availableGeometry();
    const QSize startSize = window->frameGeometry().size();
    window->move(start - QPoint(startSize.width() / 2, startSize.height() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry().center(), start, 5000);
    QVERIFY(window->OpenPath(which == "wide" ? wide : huge, OpenLayout::Auto));
    QTRY_COMPARE_WITH_TIMEOUT(panel(), expected, 5000);
    // Where the centre can stay, it does (within the pixel a halving rounds off); where it cannot,
    // the window lies against the edge it would have crossed. Always wholly on the screen.
    const auto settled = [&] {
        const QRect frame = window->frameGeometry();
        if (!room.contains(frame))
            return false;
        const auto axis = [](int centre, int was, int lo, int hi, int low, int high) {
            if (std::abs(centre - was) <= 1)
                return true;
            return (was < centre && lo == low) || (was > centre && hi == high);
        };
        return axis(frame.center().x(), start.x(), frame.left(), frame.right(), room.left(), room.right()) &&
               axis(frame.center().y(), start.y(), frame.top(), frame.bottom(), room.top(), room.bottom());
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
    // The window really moved: its centre is where it was, or as near as the screen allows.
    const QRect frame = window->frameGeometry();
    const QPoint nearest(std::clamp(start.x(), room.left() + frame.width() / 2, room.right() - frame.width() / 2),
                         std::clamp(start.y(), room.top() + frame.height() / 2, room.bottom() - frame.height() / 2));
    QVERIFY2((frame.center() - nearest).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2, nearest %3,%4")
                            .arg(frame.center().x())
                            .arg(frame.center().y())
                            .arg(nearest.x())
                            .arg(nearest.y())));
}

// A view choice on a paused film is one turn of Core: its attributes in one call, which presents
// the paused picture once, and no repaint after it where the window keeps its size; a choice that
// changes the size refits the window to the size Core then reports.
void TestWindowSize::viewChoiceIsOneTurn()
{
    QVERIFY(player()->OpenPath(pair, OpenLayout::LeftRight));
    QTRY_COMPARE_WITH_TIMEOUT(panel(), QSize(640, 360), 5000);
    player()->session().pause();
    QTRY_COMPARE_WITH_TIMEOUT(player()->session().playState(), PlayerSession::PlayState::Paused, 3000);
    const int32_t h = player()->session().channel();
    // The pause's own repaints are over before the first choice.
    QVERIFY(waitUntil([&] {
        rec->clear();
        QTest::qWait(300);
        return rec->named(QStringLiteral("ChannelRepaint")).isEmpty();
    }, 5000));

    struct Step {
        ViewChoice choice;
        QString sent;
        QSize size;
    };
    const Step steps[] = {
        {ViewChoice::RedCyan3D, QStringLiteral("ChannelSetAttributes(%1, 5, 1, 7, 1)").arg(h), QSize(640, 360)},
        {ViewChoice::FramePacking, QStringLiteral("ChannelSetAttributes(%1, 5, 1, 14, 6)").arg(h), QSize(640, 735)},
        // Leaving the display output: output off, mode and view, still in one call.
        {ViewChoice::GreenMagenta3D, QStringLiteral("ChannelSetAttributes(%1, 14, 0, 5, 1, 7, 2)").arg(h), QSize(640, 360)},
    };
    for (const Step &step : steps) {
        const QSize before = panel();
        rec->clear();
        player()->viewItem(step.choice)->trigger();
        QVERIFY(waitUntil([&] { return panel() == step.size; }, 5000));
        QTest::qWait(400);  // a few polls: a refit, and any repaint it would ask for
        QCOMPARE(rec->named(QStringLiteral("ChannelSetAttributes")), QStringList{step.sent});
        QCOMPARE(rec->named(QStringLiteral("ChannelSetAttribute")), QStringList());
        if (before == step.size)
            QVERIFY2(rec->named(QStringLiteral("ChannelRepaint")).isEmpty(), qPrintable(rec->commands().join(QLatin1Char(' '))));
        QCOMPARE(panel(), naturalSize());
    }
}

QTEST_MAIN(TestWindowSize)
#include "test_windowsize.moc"
