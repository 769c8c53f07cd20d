// The video panels on the X server: black wherever no frame covers them, so nothing that closed
// over them stays behind; a paused picture that takes new glasses shows them at once; the message
// of a failed open drawn over the idle picture.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "media_fixtures.h"

using namespace PlayerFixture;

namespace {

const QColor black(0, 0, 0), white(255, 255, 255), yellow(255, 255, 0), red(255, 0, 0);

// A window of another program's kind: a plain top-level with a loud colour, shown over the panel
// and closed again.
void coverAndUncover(QWidget *over, QColor colour)
{
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    QPalette p = cover.palette();
    p.setColor(QPalette::Window, colour);
    cover.setPalette(p);
    const QRect area(over->mapToGlobal(QPoint(0, 0)), over->size());
    cover.setGeometry(area.adjusted(area.width() / 6, area.height() / 6, -area.width() / 6, -area.height() / 6));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(150);
}

}  // namespace

class TestPanels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        lr = leftRightClip();
        audio = audioOnlyClip();
        // One second of the left/right clip's views, to see its end.
        strevo::test::ClipSpec spec;
        spec.name = "kestrivo-left-right-1s";
        spec.width = 320;
        spec.height = 120;
        spec.frames = 25;
        spec.layout = strevo::test::Layout::SideBySide;
        spec.first = {255, 255, 255};
        spec.second = {0, 0, 0};
        ended = QString::fromStdString(strevo::test::MakeClip(spec));
        QVERIFY(QFile::exists(lr) && QFile::exists(audio) && QFile::exists(ended));
    }
    void init()
    {
        QVERIFY(startPlayer());
        // The shares are of the whole panel: the picture stretched over it, as "Keep aspect
        // ratio" off shows it.
        player()->viewItem(ViewChoice::KeepAspect)->trigger();
        QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::KeepAspect)));
    }
    void cleanup() { destroyPlayer(); }

    void blackWithoutFrame();
    void noGhostOverPausedOrEndedVideo();
    void glassesChangeWhilePausedShows();
    void failedOpenMessageIsDrawn();

private:
    QString lr, audio, ended;
};

// Sound only: Core draws no frame, and the panel is black, not what was on the screen before.
void TestPanels::blackWithoutFrame()
{
    // Something colourful on the screen where the panel will be.
    coverAndUncover(player()->videoPanel(), red);
    QVERIFY(player()->OpenPath(audio, OpenLayout::Flat));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->idlePicture()->isVisible(), 3000);
    QTest::qWait(200);
    QImage shot = panelShot();
    QVERIFY2(share(shot, black) > 0.99, qPrintable(QString::number(share(shot, black))));
    // A window that covered it and closed leaves nothing behind.
    coverAndUncover(player()->videoPanel(), red);
    QTest::qWait(200);
    shot = panelShot();
    QVERIFY2(share(shot, black) > 0.99, qPrintable(QString::number(share(shot, black))));
}

// A menu that opens over a paused or ended video and closes leaves no image of itself.
void TestPanels::noGhostOverPausedOrEndedVideo()
{
    for (const QString &file : {lr, ended}) {
        QVERIFY(player()->OpenPath(file, OpenLayout::LeftRight));
        player()->viewItem(ViewChoice::FirstView3D)->trigger();  // white
        QVERIFY(waitUntil([&] { return share(panelShot(), white) > 0.95; }, 5000));
        if (file == lr)
            player()->PlayButtonClick();  // paused
        else
            QTRY_COMPARE_WITH_TIMEOUT(player()->session().playState(), PlayerSession::PlayState::Ended, 6000);
        QTest::qWait(150);

        // The Options menu and its "3D Video" sub-menu drop down over the picture and close.
        menuNamed("Options1")->popup(player()->videoPanel()->mapToGlobal(QPoint(40, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menuNamed("Options1")));
        menuNamed("N31")->popup(player()->videoPanel()->mapToGlobal(QPoint(150, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(menuNamed("N31")));
        QTest::qWait(150);
        menuNamed("N31")->close();
        menuNamed("Options1")->close();
        coverAndUncover(player()->videoPanel(), red);
        QTest::qWait(300);
        const QImage shot = panelShot();
        keep(shot, file == lr ? QStringLiteral("paused-after-menu") : QStringLiteral("ended-after-menu"));
        // The picture, or black where it could not be drawn again; never the menu or the window.
        QVERIFY2(share(shot, white) + share(shot, black) > 0.99,
                 qPrintable(QStringLiteral("white %1 black %2").arg(share(shot, white)).arg(share(shot, black))));
        QVERIFY(share(shot, red) < 0.001);
    }
}

// New glasses chosen while paused show at once: Core draws its last frame again for them.
void TestPanels::glassesChangeWhilePausedShows()
{
    QVERIFY(player()->OpenPath(lr, OpenLayout::LeftRight));
    QVERIFY(waitUntil([&] { return share(panelShot(), yellow) > 0.95; }, 5000));
    player()->PlayButtonClick();
    QTest::qWait(200);
    QCOMPARE(Strevo::library().ChannelGetState(player()->session().channel()), int32_t(STREVO_STATE_PAUSED));
    struct Step {
        QAction *item;
        QColor colour;
    } steps[] = {{player()->viewItem(ViewChoice::RedCyan3D), red},
                 {player()->viewItem(ViewChoice::FirstView3D), white},
                 {player()->viewItem(ViewChoice::SecondView3D), black},
                 {player()->viewItem(ViewChoice::BlueYellow3D), yellow}};
    for (const Step &s : steps) {
        s.item->trigger();
        QVERIFY2(waitUntil([&] { return share(panelShot(), s.colour) > 0.95; }, 2000),
                 qPrintable(s.item->text()));
    }
    // A display arrangement too: side by side shows the white and the black view next to each other.
    player()->viewItem(ViewChoice::SideBySideDisplay)->trigger();
    QVERIFY(waitUntil(
        [&] {
            const QImage shot = panelShot();
            return near(at(shot, 0.25, 0.5), white) && near(at(shot, 0.75, 0.5), black);
        },
        2000));
    QCOMPARE(Strevo::library().ChannelGetState(player()->session().channel()), int32_t(STREVO_STATE_PAUSED));
}

void TestPanels::failedOpenMessageIsDrawn()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone.mkv"));
    QVERIFY(!player()->OpenPath(missing, OpenLayout::Auto));
    QCOMPARE(player()->Message(), QStringLiteral("Cannot open gone.mkv\nFile not found"));
    QCOMPARE(visibleDialogs(), 0);  // said in the window, not in a box
    QTest::qWait(100);
    const QImage shot = grabWindow(player()->idlePicture());
    keep(shot, QStringLiteral("failed-open"));
    // A dark box across the lower part of the light idle picture, with light text in it.
    const QColor box = at(shot, 0.05, 0.86);
    QVERIFY2(box.lightness() < 60, qPrintable(box.name()));
    QVERIFY(at(shot, 0.5, 0.1).lightness() > 200);
    int light = 0;
    for (int x = 0; x < shot.width(); ++x)
        light += shot.pixelColor(x, int(shot.height() * 0.86)).lightness() > 180 ? 1 : 0;
    QVERIFY(light > 5);
    // A file that opens takes it away at once.
    QVERIFY(!player()->OpenPath(missing, OpenLayout::Auto));
    QVERIFY(player()->OpenPath(lr, OpenLayout::LeftRight));
    QCOMPARE(player()->Message(), QString());
}

QTEST_MAIN(TestPanels)
#include "test_panels.moc"
