// "3D Video" > "Test pattern": the pattern shown through Core's path for films with the view in
// force, ghost-busting changed with Ctrl+G / Ctrl+Shift+G while it shows, Escape back to the film
// where it stood, the strength remembered, and the pattern read back on a line-interleaved output
// at an even and an odd window position.
#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QtTest>

#include <cmath>

#include <gst/gst.h>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "player_session.h"
#include "test_devices.h"
#include "test_pattern.h"

using namespace PlayerFixture;

namespace {

// The picture Core shows for the channel (composed, before it is scaled to the window).
QImage shownByCore(int32_t channel)
{
    int32_t w = 0, h = 0;
    if (!Strevo::library().ChannelGetShownPicture(channel, nullptr, 0, &w, &h) || w <= 0 || h <= 0)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    if (!Strevo::library().ChannelGetShownPicture(channel, image.bits(), uint32_t(image.sizeInBytes()), &w, &h))
        return {};
    return image;
}

// Whether two pictures hold the same colours (the unused byte aside).
bool samePicture(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF))
                return false;
    }
    return true;
}

// The colour of `view` at (x, y) when the square `reach` pixels around it holds that colour alone
// (where scaling the view to the window cannot mix in a neighbour); invalid otherwise.
QColor flatColour(const QImage &view, int x, int y, int reach)
{
    if (x - reach < 0 || y - reach < 0 || x + reach >= view.width() || y + reach >= view.height())
        return {};
    const QRgb c = view.pixel(x, y);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (view.pixel(x + dx, y + dy) != c)
                return {};
    return QColor(c);
}

// Of the window's pixels where the pattern's two views show clearly different flat colours, the
// share that shows the left view on even screen lines and the right view on odd ones (the
// line-interleaved output, picture stretched over the window). `points` receives how many counted.
double rowsShare(const QImage &shot, const QImage &pattern, QPoint origin, int *points)
{
    const QImage left = TestPattern::view(pattern, true), right = TestPattern::view(pattern, false);
    const int w = shot.width(), h = shot.height();
    const int reach = int(std::ceil(double(left.width()) / w)) + int(std::ceil(double(left.height()) / h)) + 2;
    int good = 0, all = 0;
    for (int y = 1; y < h - 1; y += 2)
        for (int x = 1; x < w - 1; x += 3) {
            // Two neighbouring lines: one of each parity.
            for (const int sy : {y, y + 1}) {
                const int vx = int((x + 0.5) * left.width() / w), vy = int((sy + 0.5) * left.height() / h);
                const QColor l = flatColour(left, vx, vy, reach), r = flatColour(right, vx, vy, reach);
                if (!l.isValid() || !r.isValid() || near(l, r, 60))
                    continue;
                ++all;
                const bool even = (origin.y() + sy) % 2 == 0;
                good += near(shot.pixelColor(x, sy), even ? l : r, 12) ? 1 : 0;
            }
        }
    *points = all;
    return all ? double(good) / all : 0.0;
}

}  // namespace

class TestTestPattern : public PlayerTest {
    Q_OBJECT
public:
    TestTestPattern() : PlayerTest(true) {}

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(strevo_test_devices_register());
        film = shortClip(12);
        QVERIFY(QFile::exists(film) && QFile::exists(leftRightClip()));
    }

    void itemShowsThePatternWithTheViewInForce_data();
    void itemShowsThePatternWithTheViewInForce();
    void ghostBustingKeys();
    void escapeGoesBackToTheFilm_data();
    void escapeGoesBackToTheFilm();
    void patternRefusedKeepsTheFilm();
    void strengthIsRemembered();
    void rowsOutputShowsTheLeftViewOnEvenLines();

private:
    // The pattern shown with the "3D Video" choice `choice` (made over the pattern); its channel.
    int32_t showPatternWith(ViewChoice choice)
    {
        itemNamed("TestPattern1")->trigger();
        if (!player()->session().testPatternShown())
            return 0;
        player()->viewItem(choice)->trigger();
        return player()->session().channel();
    }

    QString film;
};

// Over a 3D film: the film goes, a picture channel of the pattern's size comes into the panel
// with the film's "3D Video" choice (left/right mode), the switches, and it plays; the item is
// marked and "3D Video" stays open to choices.
void TestTestPattern::itemShowsThePatternWithTheViewInForce_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("attributes");  // the first ones sent to the pattern's channel
    QTest::newRow("red/cyan") << int(ViewChoice::RedCyan3D) << QStringList{"5=1", "7=1"};
    QTest::newRow("line interleaved") << int(ViewChoice::LineInterleaved) << QStringList{"5=1", "14=1"};
    QTest::newRow("second view") << int(ViewChoice::SecondView3D) << QStringList{"5=1", "7=4"};
}

void TestTestPattern::itemShowsThePatternWithTheViewInForce()
{
    QFETCH(int, choice);
    QFETCH(QStringList, attributes);
    QVERIFY(player()->OpenPath(leftRightClip(), OpenLayout::LeftRight));
    player()->viewItem(ViewChoice(choice))->trigger();
    const int32_t filmChannel = player()->session().channel();
    rec->clear();
    itemNamed("TestPattern1")->trigger();
    QVERIFY(player()->session().testPatternShown());
    const int32_t h = player()->session().channel();
    QVERIFY(h != 0 && h != filmChannel);
    const QStringList created = rec->named(QStringLiteral("StreamCreatePicture"));
    QCOMPARE(created.size(), 1);
    const QString panel = QString::number(player()->videoPanel()->winId());
    QCOMPARE(created[0], QStringLiteral("StreamCreatePicture(2560, 720, 10240, %1, 0, %2)").arg(panel).arg(h));
    QCOMPARE(rec->named(QStringLiteral("StreamFree")), QStringList{QStringLiteral("StreamFree(%1)").arg(filmChannel)});
    QCOMPARE(rec->attributes().mid(0, attributes.size()), attributes);
    QVERIFY(rec->commands().contains(QStringLiteral("ChannelPlay(%1)").arg(h)));
    QVERIFY(MainWindow::Checked(itemNamed("TestPattern1")));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice(choice))));
    QVERIFY(menuNamed("N31")->menuAction()->isEnabled());
    // What Core shows is the pattern as drawn, composed as the choice says.
    if (ViewChoice(choice) == ViewChoice::SecondView3D)
        QTRY_VERIFY_WITH_TIMEOUT(samePicture(shownByCore(h), TestPattern::view(TestPattern::draw(0), false)), 3000);
}

// Ctrl+G raises ghost-busting by a percent and Ctrl+Shift+G lowers it, within 0..30, while the
// pattern shows: attribute 25 is sent, the pattern's strip says the new value (the picture Core
// shows changes) and a note says it. Without the pattern the keys do nothing.
void TestTestPattern::ghostBustingKeys()
{
    const int32_t h = showPatternWith(ViewChoice::FirstView3D);
    QVERIFY(h != 0);
    QTRY_VERIFY_WITH_TIMEOUT(samePicture(shownByCore(h), TestPattern::view(TestPattern::draw(0), true)), 3000);
    struct Press {
        bool raise;
        int expected;
    };
    const Press presses[] = {{true, 1}, {true, 2}, {false, 1}, {false, 0}, {false, 0}};
    for (const Press &press : presses) {
        rec->clear();
        QTest::keyClick(player(), Qt::Key_G, press.raise ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(player()->session().crosstalk(), press.expected);
        QCOMPARE(rec->attributes(), QStringList{QStringLiteral("25=%1").arg(press.expected)});
        QCOMPARE(rec->named(QStringLiteral("ChannelSetPicture")).size(), 1);
        QCOMPARE(player()->Note(), QStringLiteral("Ghost-busting %1 %").arg(press.expected));
        // Shown at once: the strip's figure is part of the picture Core shows.
        QVERIFY(samePicture(shownByCore(h), TestPattern::view(TestPattern::draw(press.expected), true)));
    }
    QVERIFY(!samePicture(TestPattern::draw(0), TestPattern::draw(1)));
    // The top of the range.
    player()->session().memory().crosstalk = PlayerMemory::kCrosstalkLimit - 1;
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(player(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(player()->session().crosstalk(), PlayerMemory::kCrosstalkLimit);
    QCOMPARE(rec->attributes().last(), QStringLiteral("25=30"));
    // Gone, the keys leave the setting alone.
    QTest::keyClick(player(), Qt::Key_Escape);
    QVERIFY(!player()->session().testPatternShown());
    rec->clear();
    QTest::keyClick(player(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(player()->session().crosstalk(), PlayerMemory::kCrosstalkLimit);
    QVERIFY(rec->attributes().isEmpty());
}

// Escape leaves the pattern: the film open before opens again where it stood, playing or paused
// as it was, with the "3D Video" choice made over the pattern; with nothing open before, the
// player is idle again.
void TestTestPattern::escapeGoesBackToTheFilm_data()
{
    QTest::addColumn<QString>("medium");  // "2d", "3d", "device" (a test camera) or "" (nothing open)
    QTest::addColumn<bool>("paused");
    QTest::newRow("2D film playing") << "2d" << false;
    QTest::newRow("2D film paused") << "2d" << true;
    QTest::newRow("3D film paused") << "3d" << true;
    QTest::newRow("capture device") << "device" << false;
    QTest::newRow("nothing open") << "" << false;
}

void TestTestPattern::escapeGoesBackToTheFilm()
{
    QFETCH(QString, medium);
    QFETCH(bool, paused);
    PlayerSession &session = player()->session();
    const QString path = medium == QLatin1String("3d") ? leftRightClip() : film;
    int device = 0;
    if (medium == QLatin1String("device")) {
        for (QAction *item : menuNamed("OpenFirstVideoCaptureDevice1")->actions())
            if (item->text() == QLatin1String("Strevo Test Camera A")) {
                device = item->data().toInt();
                item->trigger();
            }
        QVERIFY2(device != 0 && session.isDevice(), "the test camera did not open");
    } else if (!medium.isEmpty()) {
        QVERIFY(player()->OpenPath(path, medium == QLatin1String("3d") ? OpenLayout::LeftRight : OpenLayout::Flat));
        session.seekTo(5);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(session.positionMs() - 5000) < 1000, 3000);
        if (paused) {
            session.pause();
            QTRY_COMPARE_WITH_TIMEOUT(session.playState(), PlayerSession::PlayState::Paused, 2000);
        }
    }
    const int64_t before = medium.isEmpty() || device != 0 ? 0 : session.positionMs();
    // Ctrl+T from anywhere.
    QTest::keyClick(player(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(session.testPatternShown());
    if (medium == QLatin1String("3d"))
        player()->viewItem(ViewChoice::GreenMagenta3D)->trigger();
    rec->clear();
    QTest::keyClick(player(), Qt::Key_Escape);
    QVERIFY(!session.testPatternShown());
    QVERIFY(!MainWindow::Checked(itemNamed("TestPattern1")));
    if (medium.isEmpty()) {
        QCOMPARE(session.channel(), 0);
        QVERIFY(rec->named(QStringLiteral("StreamCreateFile")).isEmpty());
        return;
    }
    QVERIFY(session.channel() != 0);
    if (device != 0) {
        // The same camera again, live: its colour bars reach the panel.
        const QStringList opens = rec->named(QStringLiteral("CaptureCreate"));
        QCOMPARE(opens.size(), 1);
        QVERIFY2(opens.first().startsWith(QStringLiteral("CaptureCreate(-1, %1, ").arg(device)), qPrintable(opens.first()));
        QVERIFY(session.isDevice());
        QCOMPARE(session.mediaTitle(), QStringLiteral("Strevo Test Camera A"));
        QVERIFY(rec->named(QStringLiteral("StreamCreateFile")).isEmpty());
        QVERIFY(waitUntil([&] { return near(at(panelShot(), 0.5, 0.3), QColor(0, 255, 0)); },
                          15000));
        return;
    }
    QCOMPARE(rec->lastFileName, path);
    QCOMPARE(session.mediaPath(), QFileInfo(path).absoluteFilePath());
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(session.positionMs() - before) < 1000, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(session.playState(),
                              paused ? PlayerSession::PlayState::Paused : PlayerSession::PlayState::Playing, 3000);
    QCOMPARE(session.shownAs3D(), medium == QLatin1String("3d"));
    if (medium == QLatin1String("3d")) {
        QCOMPARE(rec->attributes().mid(0, 2), (QStringList{"5=1", "7=2"}));
        QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::GreenMagenta3D)));
    }
}

// Core refuses the pattern's channel: the film that was open plays on where it stood, and a note
// says why nothing changed.
void TestTestPattern::patternRefusedKeepsTheFilm()
{
    // Core as bound, but a picture channel cannot be had.
    struct RefusingPictures : Strevo::Library {
        int32_t StreamCreatePicture(const void *, int32_t, int32_t, int32_t, StrevoWindow, uint32_t) override
        {
            return 0;
        }
    } refusing;
    PlayerSession &session = player()->session();
    QVERIFY(player()->OpenPath(film, OpenLayout::Flat));
    session.seekTo(5);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(session.positionMs() - 5000) < 1000, 3000);
    Strevo::Library *bound = Strevo::setLibrary(&refusing);
    itemNamed("TestPattern1")->trigger();
    Strevo::setLibrary(bound);
    QVERIFY(!session.testPatternShown());
    QVERIFY(!MainWindow::Checked(itemNamed("TestPattern1")));
    QVERIFY(session.channel() != 0);
    QCOMPARE(session.mediaPath(), QFileInfo(film).absoluteFilePath());
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(session.positionMs() - 5000) < 1000, 3000);
    QCOMPARE(session.playState(), PlayerSession::PlayState::Playing);
    QCOMPARE(player()->Note(), QStringLiteral("Cannot show the test pattern"));
}

// The strength is remembered with the display choice: after a restart the pattern says it, and
// every 3D film gets it with its other 3D settings at the open (a 2D film has no views to mend).
void TestTestPattern::strengthIsRemembered()
{
    QVERIFY(showPatternWith(ViewChoice::LineInterleaved) != 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(player(), Qt::Key_G, Qt::ControlModifier);
    destroyPlayer();
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    QCOMPARE(player()->session().crosstalk(), 3);
    rec->clear();
    QVERIFY(player()->OpenPath(leftRightClip(), OpenLayout::LeftRight));
    const QStringList sent = rec->attributes();
    QCOMPARE(sent.mid(0, 2), (QStringList{"5=1", "14=1"}));
    QVERIFY2(sent.contains(QStringLiteral("25=3")), qPrintable(sent.join(QLatin1Char(' '))));
    QVERIFY(rec->commands().indexOf(QRegularExpression(QStringLiteral("ChannelSetAttribute\\(\\d+, 25, 3\\)"))) <
            rec->commands().indexOf(QRegularExpression(QStringLiteral("ChannelPlay.*"))));
    rec->clear();
    QVERIFY(player()->OpenPath(film, OpenLayout::Flat));
    QVERIFY(!rec->attributes().join(QLatin1Char(' ')).contains(QStringLiteral("25=")));
    rec->clear();
    itemNamed("TestPattern1")->trigger();
    QVERIFY(rec->attributes().contains(QStringLiteral("25=3")));
    QVERIFY(samePicture(player()->session().testPatternPicture(), TestPattern::draw(3)));
}

// The pattern on a line-interleaved (passive) monitor: the window read back at an even and an odd
// screen position shows the left view on the even screen lines and the right view on the odd
// ones, as the player's pattern code draws them. Screenshots with anaglyph glasses and the rows
// output are kept.
void TestTestPattern::rowsOutputShowsTheLeftViewOnEvenLines()
{
    // The picture stretched over the panel: every window pixel has its place in the views.
    if (player()->session().switchOn(ViewChoice::KeepAspect))
        player()->viewItem(ViewChoice::KeepAspect)->trigger();
    const int32_t h = showPatternWith(ViewChoice::RedCyan3D);
    QVERIFY(h != 0);
    QWidget *panel = player()->videoPanel();
    QTest::qWait(300);
    keep(grabWindow(panel), QStringLiteral("test-pattern-red-cyan"));
    player()->viewItem(ViewChoice::LineInterleaved)->trigger();
    const QImage pattern = player()->session().testPatternPicture();
    for (const int parity : {0, 1}) {
        const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
        if (origin.y() % 2 != parity) {
            player()->move(player()->pos() + QPoint(0, 1));
            QTRY_VERIFY_WITH_TIMEOUT(panel->mapToGlobal(QPoint(0, 0)).y() % 2 == parity, 3000);
        }
        int points = 0;
        double seen = 0;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (seen = rowsShare(grabWindow(panel), pattern, panel->mapToGlobal(QPoint(0, 0)), &points)) > 0.97,
            qPrintable(QStringLiteral("window at an %1 line: %2 of %3 points right")
                           .arg(parity ? QStringLiteral("odd") : QStringLiteral("even"))
                           .arg(seen)
                           .arg(points)),
            4000);
        QVERIFY2(points > 500, qPrintable(QString::number(points)));
        keep(grabWindow(panel), QStringLiteral("test-pattern-rows-%1").arg(parity ? "odd" : "even"));
    }
}

QTEST_MAIN(TestTestPattern)
#include "test_testpattern.moc"
