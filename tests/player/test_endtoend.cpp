// End to end on the X server: 3D clips opened through the real dialog, every glasses and display
// choice, and the pixels Core draws into the video panel.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"

using namespace PlayerFixture;

namespace {

// A colour expected at a point of the panel, the point given as fractions of its size.
struct Probe {
    double fx, fy;
    QColor colour;
};

const QColor white(255, 255, 255), black(0, 0, 0), yellow(255, 255, 0), red(255, 0, 0), green(0, 255, 0);

}  // namespace

Q_DECLARE_METATYPE(QList<Probe>)

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(makeSharedClips(clips, {QStringLiteral("lr"), QStringLiteral("tb")}));
    }
    void init()
    {
        PlayerFixture::freshSettings();
        // The probes read the whole panel: the picture stretched over it, as "Keep aspect ratio"
        // off shows it (test_stereo_options covers the letterboxed picture).
        QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
        store.setValue(QStringLiteral("View/KeepAspect"), false);
        store.sync();
        createPlayer();
        player()->show();
        QVERIFY(QTest::qWaitForWindowExposed(player()));
    }
    void cleanup() { destroyPlayer(); }

    void picture_data();
    void picture();
    void fullScreenPicture();

private:
    bool open(const QString &medium)
    {
        answerFileDialog(clips.value(medium));
        (medium == QLatin1String("lr") ? itemNamed("Openafile1") : itemNamed("Open3DTopBottomvideofile1"))->trigger();
        return player()->session().channel() != 0;
    }
    bool shows(QWidget *window, const QList<Probe> &probes, QImage *shot)
    {
        *shot = grabWindow(window);
        for (const Probe &p : probes)
            if (!near(at(*shot, p.fx, p.fy), p.colour))
                return false;
        return true;
    }
    void keep(QWidget *window, const QString &name)
    {
        // KESTRIVO_SHOT_DIR keeps pictures of the whole window for a person to look at.
        const QString keepDir = qEnvironmentVariable("KESTRIVO_SHOT_DIR");
        if (!keepDir.isEmpty())
            grabWindow(window).save(QDir(keepDir).filePath(name + QStringLiteral(".png")));
    }

    QHash<QString, QString> clips;
};

// The left/right clip has a white left and a black right view; the top/bottom clip a white upper
// and a black lower view. The anaglyphs take red and green from the first view and the other
// channels from the second.
void TestEndToEnd::picture_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<Probe>>("probes");
    const QList<Probe> allYellow{{0.5, 0.5, yellow}, {0.1, 0.1, yellow}, {0.9, 0.9, yellow}};
    const QList<Probe> allRed{{0.5, 0.5, red}, {0.1, 0.9, red}};
    const QList<Probe> allGreen{{0.5, 0.5, green}, {0.9, 0.1, green}};
    const QList<Probe> allWhite{{0.5, 0.5, white}, {0.1, 0.1, white}, {0.9, 0.9, white}};
    const QList<Probe> allBlack{{0.5, 0.5, black}, {0.1, 0.1, black}, {0.9, 0.9, black}};
    const QList<Probe> leftWhite{{0.25, 0.5, white}, {0.75, 0.5, black}};
    const QList<Probe> topWhite{{0.5, 0.25, white}, {0.5, 0.75, black}};
    for (const char *m : {"lr", "tb"}) {
        const QString medium = QLatin1String(m);
        QTest::addRow("%s Blue/Yellow", m) << medium << "BlueYellowGlasses2" << allYellow;
        QTest::addRow("%s Red/Cyan", m) << medium << "RedCyanGlasses2" << allRed;
        QTest::addRow("%s Green/Magenta", m) << medium << "GreenMagentaGlasses2" << allGreen;
        QTest::addRow("%s First Part", m) << medium << "NoGlassesLeftPart2" << allWhite;
        QTest::addRow("%s 2nd Part", m) << medium << "NoGlasses2ndPart1" << allBlack;
        QTest::addRow("%s Side by Side display", m) << medium << "SidebySidedisplay1" << leftWhite;
        QTest::addRow("%s Top/Bottom Display", m) << medium << "opBottomDisplay1" << topWhite;
    }
}

void TestEndToEnd::picture()
{
    QFETCH(QString, medium);
    QFETCH(QString, item);
    QFETCH(QList<Probe>, probes);

    QVERIFY2(open(medium), "the clip did not open");
    // Opening shows blue/yellow at once.
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(shows(player()->videoPanel(), {{0.5, 0.5, yellow}}, &shot), 5000);
    QVERIFY(!player()->idlePicture()->isVisible());

    player()->findChild<QAction *>(item)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shows(player()->videoPanel(), probes, &shot), 5000);
    keep(player(), medium + QLatin1Char('-') + item);

    // Qt never paints over the playing video: a repaint of the panel leaves the picture alone.
    player()->videoPanel()->repaint();
    player()->repaint();
    QVERIFY(shows(player()->videoPanel(), probes, &shot));
}

void TestEndToEnd::fullScreenPicture()
{
    QVERIFY2(open(QStringLiteral("lr")), "the clip did not open");
    player()->viewItem(ViewChoice::FirstView3D)->trigger();  // the white view
    player()->ToggleFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->idlePicture()->isVisible(), 2000);
    QImage shot;
    // The video fills the full-screen window; the transport bar stays on top of it.
    QTRY_VERIFY_WITH_TIMEOUT(shows(player()->fullScreenWindow(), {{0.5, 0.3, white}, {0.02, 0.02, white}, {0.98, 0.5, white}}, &shot),
                             5000);
    player()->viewItem(ViewChoice::SecondView3D)->trigger();  // the black view
    QTRY_VERIFY_WITH_TIMEOUT(shows(player()->fullScreenWindow(), {{0.5, 0.3, black}, {0.02, 0.02, black}}, &shot), 5000);
    player()->viewItem(ViewChoice::FirstView3D)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shows(player()->fullScreenWindow(), {{0.5, 0.3, white}}, &shot), 5000);
    QTest::qWait(200);
    shot = grabWindow(player()->fullScreenWindow());
    keep(player()->fullScreenWindow(), QStringLiteral("fullscreen"));
    const QRect bar = player()->transportBar()->geometry();
    QVERIFY(near(shot.pixelColor(bar.left() + 150, bar.top() + 3), black, 10));  // the bar's black panel

    QTest::keyClick(player()->fullScreenWindow(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!player()->fullScreenWindow()->isVisible(), 3000);
    player()->viewItem(ViewChoice::SecondView3D)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shows(player()->videoPanel(), {{0.5, 0.5, black}, {0.1, 0.1, black}}, &shot), 5000);
}

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
