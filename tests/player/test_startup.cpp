// Starting the player as a desktop program does: the command line (parsed, and the real program
// started with a file), files dropped on the window, File > Recent, the window title, and what the
// player remembers from one run to the next.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "CommandLine.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "vorlabutton.h"

using namespace PlayerFixture;

Q_DECLARE_METATYPE(OpenLayout)

class TestStartup : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(makeSharedClips(clips));
    }

    void parse_data();
    void parse();
    void programAnswersWithoutDisplay_data();
    void programAnswersWithoutDisplay();
    void openAs_data();
    void openAs();
    void programPlaysFileGiven();
    void dropOpensFile();
    void titleNamesWhatPlays();
    void recentFiles();
    void rememberedAcrossStarts();
    void unusableMemoryReadsAsDefaults();

private:
    QStringList sentBetweenCreateAndPlay() const
    {
        QStringList out;
        for (const RecordedCall &c : rec->calls)
            if (c.name != QLatin1String("ChannelGetState") && c.name != QLatin1String("ChannelGetPosition") &&
                c.name != QLatin1String("ChannelGetStream"))
                out << c.name;
        return out;
    }

    QTemporaryDir dir;
    QHash<QString, QString> clips;
};

void TestStartup::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<OpenLayout>("layout");
    QTest::addColumn<bool>("fullScreen");
    const OpenLayout A = OpenLayout::Auto;
    QTest::newRow("nothing") << QStringList{} << -1 << QStringList{} << A << false;
    QTest::newRow("a file") << QStringList{"film.mkv"} << -1 << QStringList{"film.mkv"} << A << false;
    QTest::newRow("--3d=sbs") << QStringList{"--3d=sbs", "a b.mkv"} << -1 << QStringList{"a b.mkv"} << OpenLayout::LeftRight << false;
    QTest::newRow("--3d tb") << QStringList{"--3d", "tb", "x.mp4"} << -1 << QStringList{"x.mp4"} << OpenLayout::TopBottom << false;
    QTest::newRow("--3d=2d") << QStringList{"--3d=2d", "x.mp4"} << -1 << QStringList{"x.mp4"} << OpenLayout::Flat << false;
    QTest::newRow("--3d=auto") << QStringList{"--3d=auto"} << -1 << QStringList{} << A << false;
    QTest::newRow("upper case") << QStringList{"--3d=SBS"} << -1 << QStringList{} << OpenLayout::LeftRight << false;
    QTest::newRow("--fullscreen") << QStringList{"--fullscreen", "f.mkv"} << -1 << QStringList{"f.mkv"} << A << true;
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QStringList{} << A << false;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{} << A << false;
    QTest::newRow("unknown layout") << QStringList{"--3d=3d"} << 2 << QStringList{} << A << false;
    QTest::newRow("unknown option") << QStringList{"--loop"} << 2 << QStringList{} << A << false;
    QTest::newRow("two files") << QStringList{"a.mkv", "b.mkv"} << -1 << QStringList{"a.mkv", "b.mkv"} << A << false;
    QTest::newRow("files and a folder") << QStringList{"--3d=tb", "a.mkv", "season", "b.mkv"} << -1
                                        << QStringList{"a.mkv", "season", "b.mkv"} << OpenLayout::TopBottom << false;
    QTest::newRow("file after --") << QStringList{"--", "--odd.mkv"} << -1 << QStringList{"--odd.mkv"} << A << false;
}

void TestStartup::parse()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, files);
    QFETCH(OpenLayout, layout);
    QFETCH(bool, fullScreen);
    const CommandLineResult r = ParseCommandLine(QStringList{QStringLiteral("kestrivo")} + args);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 2)
        QVERIFY(!r.error.isEmpty());
    if (exitCode >= 0)
        return;
    QCOMPARE(r.options.files, files);
    QCOMPARE(r.options.layout, layout);
    QCOMPARE(r.options.fullScreen, fullScreen);
}

// The real program answers --help, --version and mistakes at once, even without a display.
void TestStartup::programAnswersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "--3d <auto|2d|sbs|tb>" << "";
    QTest::newRow("--help names it") << QStringList{"--help"} << 0 << "Usage: kestrivo [options] [FILE|FOLDER...]\n" << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "kestrivo 1.3" << "";
    QTest::newRow("bad layout") << QStringList{"--3d=left"} << 2 << "" << "--3d";
}

void TestStartup::programAnswersWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KESTRIVO_PROGRAM), args);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(QString::fromLocal8Bit(program.readAllStandardOutput()).contains(stdoutHas), qPrintable(stdoutHas));
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardError()).contains(stderrHas));
}

// A file opened from outside the menus, with each layout, makes the calls of the menu command that
// opens that layout, in the same order.
void TestStartup::openAs_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<OpenLayout>("layout");
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<bool>("threeD");
    QTest::addColumn<int>("xmode");
    QTest::addColumn<QString>("name");  // the name the file is opened under ("" its own)
    QTest::newRow("2d") << "2d" << OpenLayout::Flat << QStringList{"5=5", "7=0", "10=0", "11=0", "12=1", "1=100"} << false << 0 << "";
    QTest::newRow("sbs") << "lr" << OpenLayout::LeftRight << QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"} << true << 0 << "";
    QTest::newRow("tb") << "tb" << OpenLayout::TopBottom << QStringList{"5=2", "7=0", "10=0", "11=0", "12=1", "1=100"} << true << 1 << "";
    // Auto: Core tells the layout from the name at once, as the 3D commands would open it.
    QTest::newRow("auto, named sbs") << "lr" << OpenLayout::Auto << QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"} << true << 0
                                     << "holiday.sbs.mkv";
    QTest::newRow("auto, named TAB") << "tb" << OpenLayout::Auto << QStringList{"5=2", "7=0", "10=0", "11=0", "12=1", "1=100"} << true << 1
                                     << "holiday-TAB.mkv";
    // Nothing in the name: not known at the open, so it starts as 2D.
    QTest::newRow("auto, no tag") << "2d" << OpenLayout::Auto << QStringList{"5=5", "7=0", "10=0", "11=0", "12=1", "1=100"} << false << 0
                                  << "";
}

void TestStartup::openAs()
{
    QFETCH(QString, medium);
    QFETCH(OpenLayout, layout);
    QFETCH(QStringList, attributes);
    QFETCH(bool, threeD);
    QFETCH(int, xmode);
    QFETCH(QString, name);

    QString file = clips.value(medium);
    if (!name.isEmpty()) {
        file = dir.filePath(name);
        QVERIFY(QFile::exists(file) || QFile::link(clips.value(medium), file));
    }
    rec->clear();
    QVERIFY(player()->OpenPath(file, layout));
    QCOMPARE(rec->lastFileName, file);
    QCOMPARE(rec->attributes(), attributes);
    QCOMPARE(sentBetweenCreateAndPlay(),
             (QStringList{"StreamCreateFile", "ChannelGetLength", "ChannelSetWindow", "ChannelStreamsCount",
                          "ChannelSetAttributes", "ChannelSetAttribute", "ChannelPlay"}));
    QCOMPARE(layoutColumn(), xmode);
    QCOMPARE(menuNamed("N31")->menuAction()->isEnabled(), threeD);
    QCOMPARE(menuNamed("N2D1")->menuAction()->isEnabled(), !threeD);
    QCOMPARE(player()->playButton()->GetState(), 2);

    // The same file as a URL.
    rec->clear();
    QVERIFY(player()->OpenPath(QUrl::fromLocalFile(file).toString(), layout));
    QCOMPARE(rec->lastFileName, file);
}

// The real program, started as a desktop launcher would start it, plays the file full screen.
void TestStartup::programPlaysFileGiven()
{
    destroyPlayer();  // only the started program on the screen
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("program-config")));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KESTRIVO_PROGRAM),
                  {QStringLiteral("--fullscreen"), QStringLiteral("--3d=sbs"), clips.value(QStringLiteral("lr"))});
    QVERIFY(program.waitForStarted(10000));
    // Full screen, the left/right clip (white left view, black right) as a blue/yellow anaglyph,
    // at its proportions ("Keep aspect ratio" is on at first): the 160 x 120 views shown at 8:3
    // (squeezed half-width views) fill the screen's width with black bars above and below, at
    // 4:3 its height with bars left and right.
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto fullScreenYellow = [screen] {
        const QImage shot = screen->grabWindow(0).toImage();
        const QColor yellow(255, 255, 0), black(0, 0, 0);
        for (const QPointF f : {QPointF(0.5, 0.4), QPointF(0.4, 0.5), QPointF(0.6, 0.6)})
            if (!near(at(shot, f.x(), f.y()), yellow))
                return false;
        const bool wide = near(at(shot, 0.02, 0.5), yellow) && near(at(shot, 0.98, 0.45), yellow) &&
                          near(at(shot, 0.5, 0.02), black);
        const bool narrow = near(at(shot, 0.5, 0.02), yellow) && near(at(shot, 0.02, 0.5), black) &&
                            near(at(shot, 0.98, 0.45), black);
        return wide || narrow;
    };
    // The picture may change shape once more when Core finds the views squeezed: the test waits
    // for one that holds over two looks 300 ms apart.
    const auto settled = [&] {
        if (!fullScreenYellow()) return false;
        QTest::qWait(300);
        return fullScreenYellow();
    };
    QElapsedTimer waited;
    waited.start();
    bool shown = false;
    while (!(shown = settled()) && waited.elapsed() < 15000)
        QTest::qWait(100);
    QVERIFY2(shown, qPrintable(QStringLiteral("after %1 ms").arg(waited.elapsed())));
    qInfo("started to a full-screen picture in %lld ms", static_cast<long long>(waited.elapsed()));
    keep(screen->grabWindow(0).toImage(), QStringLiteral("program-full-screen"));
    QCOMPARE(program.state(), QProcess::Running);
    // Its window is named after the file.
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    QVERIFY(tree.waitForFinished(10000));
    const QString name = QFileInfo(clips.value(QStringLiteral("lr"))).fileName();
    QVERIFY2(QString::fromLocal8Bit(tree.readAllStandardOutput()).contains(name + QStringLiteral(" - Kestrivo")),
             "no window named after the file");
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    createPlayer();  // for cleanup()
}

void TestStartup::dropOpensFile()
{
    const QString file = clips.value(QStringLiteral("2d"));
    for (QWidget *target : {static_cast<QWidget *>(player()), static_cast<QWidget *>(player()->fullScreenWindow())}) {
        if (target == player()->fullScreenWindow()) {
            itemNamed("CloseCurrentvideo1")->trigger();
            player()->ToggleFullScreen();
            QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
        }
        rec->clear();
        QVERIFY(dropOnPlayer({QUrl::fromLocalFile(file)}, target));
        QTRY_VERIFY_WITH_TIMEOUT(player()->session().channel() != 0, 10000);
        QCOMPARE(rec->lastFileName, file);
        QCOMPARE(rec->attributes(), (QStringList{"5=5", "7=0", "10=0", "11=0", "12=1", "1=100"}));
    }
    player()->ToggleFullScreen();

    // Text or a remote address is refused.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent refuse(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refuse.setAccepted(false);
    QApplication::sendEvent(player(), &refuse);
    QVERIFY(!refuse.isAccepted());
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.test/film.mkv"))});
    QDragEnterEvent refuse2(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    refuse2.setAccepted(false);
    QApplication::sendEvent(player(), &refuse2);
    QVERIFY(!refuse2.isAccepted());
}

void TestStartup::titleNamesWhatPlays()
{
    QCOMPARE(player()->windowTitle(), QStringLiteral("Kestrivo"));
    answerFileDialog(clips.value(QStringLiteral("lr")));
    itemNamed("Openafile1")->trigger();
    QVERIFY(player()->session().channel() != 0);
    const QString name = QFileInfo(clips.value(QStringLiteral("lr"))).fileName();
    QCOMPARE(player()->windowTitle(), name + QStringLiteral(" - Kestrivo"));
    itemNamed("CloseCurrentvideo1")->trigger();
    QCOMPARE(player()->windowTitle(), QStringLiteral("Kestrivo"));
    // A file that does not open leaves the player idle and the title plain.
    QVERIFY(!player()->OpenPath(dir.filePath(QStringLiteral("missing.mkv")), OpenLayout::Auto));
    QCOMPARE(player()->windowTitle(), QStringLiteral("Kestrivo"));
}

void TestStartup::recentFiles()
{
    QVERIFY(menuNamed("Recent1"));
    QVERIFY(!itemNamed("ClearRecent1")->isEnabled());  // nothing yet
    auto files = [] {
        QStringList out;
        for (QAction *a : menuNamed("Recent1")->actions())
            if (!a->isSeparator() && a != itemNamed("ClearRecent1"))
                out << a->data().toString();
        return out;
    };
    // Twelve different names for the same clip: the menu keeps the last ten, newest first.
    QStringList opened;
    for (int i = 0; i < 12; ++i) {
        const QString link = dir.filePath(QStringLiteral("recent-%1.mkv").arg(i));
        QVERIFY(QFile::link(clips.value(QStringLiteral("2d")), link) || QFile::exists(link));
        QVERIFY(player()->OpenPath(link, OpenLayout::Flat));
        opened.prepend(QFileInfo(link).absoluteFilePath());
    }
    QCOMPARE(files(), opened.mid(0, 10));
    QCOMPARE(menuNamed("Recent1")->actions().first()->text(), QStringLiteral("recent-11.mkv"));
    // Opening one again moves it to the top, once.
    QVERIFY(player()->OpenPath(opened[4], OpenLayout::Flat));
    QCOMPARE(files().first(), opened[4]);
    QCOMPARE(files().size(), 10);
    QCOMPARE(files().count(opened[4]), 1);

    // Choosing an item opens that file.
    rec->clear();
    menuNamed("Recent1")->actions().at(2)->trigger();
    QCOMPARE(rec->lastFileName, files().first());
    QVERIFY(player()->session().channel() != 0);

    // The list outlives the program.
    const QStringList kept = files();
    destroyPlayer();
    createPlayer();
    QCOMPARE(files(), kept);
    itemNamed("ClearRecent1")->trigger();
    QVERIFY(files().isEmpty());
    destroyPlayer();
    createPlayer();
    QVERIFY(files().isEmpty());
}

// Window position, volume, last folder and the 2D and 3D choices outlive the program.
void TestStartup::rememberedAcrossStarts()
{
    player()->move(120, 90);
    QTRY_COMPARE_WITH_TIMEOUT(player()->pos(), QPoint(120, 90), 3000);
    player()->session().setVolume(37);
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("2d")), OpenLayout::Flat));
    player()->viewItem(ViewChoice::GreenMagenta2D)->trigger();
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("lr")), OpenLayout::LeftRight));
    player()->viewItem(ViewChoice::RedCyan3D)->trigger();
    destroyPlayer();

    rec->clear();
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    QCOMPARE(player()->pos(), QPoint(120, 90));
    QCOMPARE(player()->session().volume(), int64_t(37));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::GreenMagenta2D)));
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::BlueYellow2D)));
    QCOMPARE(player()->session().memory().lastFolder, QFileInfo(clips.value(QStringLiteral("lr"))).absolutePath());
    // Start-up makes the same library calls as before; nothing is sent without a channel.
    QCOMPARE(rec->commands().size(), 4);

    // A 2D file opens with the remembered glasses and volume.
    rec->clear();
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("2d")), OpenLayout::Flat));
    QCOMPARE(rec->attributes(), (QStringList{"5=5", "7=2", "10=0", "11=0", "12=1", "1=37"}));
    // A 3D file opened from outside the menus takes the 3D choice made last; the menu's "Open 3D"
    // commands start with blue/yellow glasses as they always did.
    rec->clear();
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("tb")), OpenLayout::TopBottom));
    QCOMPARE(rec->attributes(), (QStringList{"5=2", "7=1", "10=0", "11=0", "12=1", "1=37"}));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::RedCyan3D)));
    rec->clear();
    answerFileDialog(clips.value(QStringLiteral("tb")));
    itemNamed("Open3DTopBottomvideofile1")->trigger();
    QCOMPARE(rec->attributes(), (QStringList{"5=2", "7=0", "10=0", "11=0", "12=1", "1=37"}));

    // The file is ~/.config/Kestrivo/Kestrivo.conf under the (temporary) configuration folder.
    const QString conf = QSettings(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo")).fileName();
    QVERIFY2(conf.endsWith(QLatin1String("/Kestrivo/Kestrivo.conf")), qPrintable(conf));
    QVERIFY(!qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty() && conf.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

void TestStartup::unusableMemoryReadsAsDefaults()
{
    destroyPlayer();
    {
        QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
        store.setValue(QStringLiteral("Playback/Volume"), QStringLiteral("loud"));
        store.setValue(QStringLiteral("View/Glasses2D"), 9);
        store.setValue(QStringLiteral("Window/Position"), QPoint(-50000, -50000));  // no screen there
        store.setValue(QStringLiteral("View/View3D"), QStringLiteral("Exit1"));
    }
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    QCOMPARE(player()->session().volume(), int64_t(100));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::BlueYellow2D)));
    QVERIFY(QGuiApplication::screenAt(player()->geometry().center()));
    rec->clear();
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("lr")), OpenLayout::LeftRight));
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"}));

    destroyPlayer();
    {
        QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
        store.setValue(QStringLiteral("Playback/Volume"), 900);
    }
    createPlayer();
    QCOMPARE(player()->session().volume(), int64_t(100));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
