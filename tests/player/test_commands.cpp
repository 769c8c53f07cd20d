// The calls the player makes to Core for every open command and every "2D Video" and "3D Video"
// item, recorded on their way to the real library and compared with the command table; the menus'
// enabled states and check marks that go with them; the stream menus.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

using namespace PlayerFixture;

class TestCommands : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(makeSharedClips(clips));
    }

    void openSequence_data();
    void openSequence();
    void menuItem_data();
    void menuItem();
    void glassesSurviveReopen();
    void cancelledOpenLeavesIdle();
    void unreadableFileLeavesIdle();
    void streamsMenu();

private:
    QAction *item(const QString &name) { return player()->findChild<QAction *>(name); }
    // Opens `medium` ("2d", "lr", "tb") through its File-menu command and the real dialog.
    bool open(const QString &medium)
    {
        const QString command = medium == QLatin1String("2d")   ? QStringLiteral("Open2Dfile1")
                                : medium == QLatin1String("lr") ? QStringLiteral("Openafile1")
                                                                : QStringLiteral("Open3DTopBottomvideofile1");
        answerFileDialog(clips.value(medium));
        item(command)->trigger();
        return player()->session().channel() != 0;
    }

    QTemporaryDir dir;
    QHash<QString, QString> clips;
};

// Opening each kind of file: the whole sequence of calls, in order.
void TestCommands::openSequence_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<int>("xmodeBefore");
    QTest::addColumn<int>("xmode");  // after the open: only the 3D commands write it
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<bool>("enabled2D");
    QTest::newRow("Open 2D file...") << "2d" << 1 << 1 << QStringList{"5=5", "7=0", "10=0", "11=0", "12=1", "1=100"} << true;
    QTest::newRow("Open 3D Left/Right video file...") << "lr" << 1 << 0 << QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"} << false;
    QTest::newRow("Open 3D Top/Bottom video file...") << "tb" << 0 << 1 << QStringList{"5=2", "7=0", "10=0", "11=0", "12=1", "1=100"} << false;
}

void TestCommands::openSequence()
{
    QFETCH(QString, medium);
    QFETCH(int, xmodeBefore);
    QFETCH(int, xmode);
    QFETCH(QStringList, attributes);
    QFETCH(bool, enabled2D);

    setLayoutColumn(xmodeBefore);
    rec->clear();
    QVERIFY2(open(medium), "the clip did not open");
    const int32_t h = player()->session().channel();
    const QString panel = QString::number(player()->videoPanel()->winId());

    QCOMPARE(layoutColumn(), xmode);
    QCOMPARE(rec->attributes(), attributes);
    QCOMPARE(rec->lastFileName, clips.value(medium));

    // The order of the calls: create, length, attach, streams, attributes, play.
    QStringList order;
    for (const RecordedCall &c : rec->calls) {
        if (c.name == QLatin1String("ChannelGetState") || c.name == QLatin1String("ChannelGetPosition") ||
            c.name == QLatin1String("ChannelGetStream"))
            continue;
        order << c.text();
    }
    const QStringList expected = [&] {
        QStringList e;
        e << QStringLiteral("StreamCreateFile(0, %1, 2147483648, %2)").arg(panel).arg(h)
          << QStringLiteral("ChannelGetLength(%1, 0)").arg(h)
          << QStringLiteral("ChannelSetWindow(%1, 0, %2)").arg(h).arg(panel)
          << QStringLiteral("ChannelStreamsCount(%1)").arg(h);
        // The view's attributes in one turn, then the volume (attribute 1) alone.
        QStringList view, volume;
        for (const QString &a : attributes) {
            const QStringList kv = a.split(QLatin1Char('='));
            (kv[0] == QLatin1String("1") ? volume : view) << kv[0] << kv[1];
        }
        e << QStringLiteral("ChannelSetAttributes(%1, %2)").arg(h).arg(view.join(QStringLiteral(", ")));
        if (!volume.isEmpty())
            e << QStringLiteral("ChannelSetAttribute(%1, %2)").arg(h).arg(volume.join(QStringLiteral(", ")));
        e << QStringLiteral("ChannelPlay(%1)").arg(h);
        return e;
    }();
    QCOMPARE(order, expected);

    QVERIFY(menuNamed("Streams3")->menuAction()->isEnabled());
    QCOMPARE(menuNamed("N2D1")->menuAction()->isEnabled(), enabled2D);
    QCOMPARE(menuNamed("N31")->menuAction()->isEnabled(), !enabled2D);
    QCOMPARE(player()->playButton()->GetState(), 2);
    QCOMPARE(player()->lengthLabel()->text(), medium == QLatin1String("2d") ? QStringLiteral("00:15") : QStringLiteral("00:10"));
    if (!enabled2D) {
        // A 3D file starts with blue/yellow glasses, and that item carries the check mark.
        for (QAction *a : menuNamed("N31")->actions())
            QCOMPARE(MainWindow::Checked(a), a == player()->viewItem(ViewChoice::BlueYellow3D));
    }
}

// Every "2D Video" and "3D Video" item, for both layouts.
void TestCommands::menuItem_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("attributes");
    const char *glasses2D[] = {"BlueYellowGlasses1", "RedCyanGlasses1", "GreenMagentaGlasses1",
                               "NoGlassesLeftPart1", "NoGlassesRightPart1"};
    for (int t = 0; t < 5; ++t)
        QTest::addRow("2D %s", glasses2D[t]) << "2d" << glasses2D[t] << QStringList{QStringLiteral("7=%1").arg(t)};
    const char *glasses3D[] = {"BlueYellowGlasses2", "RedCyanGlasses2", "GreenMagentaGlasses2",
                               "NoGlassesLeftPart2", "NoGlasses2ndPart1"};
    for (int t = 0; t < 5; ++t) {
        QTest::addRow("LR %s", glasses3D[t]) << "lr" << glasses3D[t]
                                              << QStringList{"5=1", QStringLiteral("7=%1").arg(t)};
        QTest::addRow("TB %s", glasses3D[t]) << "tb" << glasses3D[t]
                                              << QStringList{"5=2", QStringLiteral("7=%1").arg(t)};
    }
    QTest::newRow("LR Side by Side display") << "lr" << "SidebySidedisplay1" << QStringList{"5=0"};
    QTest::newRow("TB Side by Side display") << "tb" << "SidebySidedisplay1" << QStringList{"5=3"};
    QTest::newRow("LR Top/Bottom Display") << "lr" << "opBottomDisplay1" << QStringList{"5=4"};
    QTest::newRow("TB Top/Bottom Display") << "tb" << "opBottomDisplay1" << QStringList{"5=2", "7=5"};
}

void TestCommands::menuItem()
{
    QFETCH(QString, medium);
    QFETCH(QString, name);
    QFETCH(QStringList, attributes);

    QVERIFY2(open(medium), "the clip did not open");
    QAction *chosen = item(name);
    QVERIFY(chosen);
    rec->clear();
    chosen->trigger();
    QCOMPARE(rec->attributes(), attributes);
    // One turn for the whole choice, on the open channel.
    QCOMPARE(rec->named(QStringLiteral("ChannelSetAttribute")), QStringList());
    QCOMPARE(rec->named(QStringLiteral("ChannelSetAttributes")).size(), 1);
    for (const QString &c : rec->named(QStringLiteral("ChannelSetAttributes")))
        QVERIFY2(c.startsWith(QStringLiteral("ChannelSetAttributes(%1,").arg(player()->session().channel())), qPrintable(c));

    // One check mark in the menu the item belongs to, on the item chosen; a second choice moves it.
    QMenu *menu = medium == QLatin1String("2d") ? menuNamed("N2D1") : menuNamed("N31");
    QVERIFY(menu->menuAction()->isEnabled());
    for (QAction *a : menu->actions())
        QCOMPARE(MainWindow::Checked(a), a == chosen);
    QAction *other = menu->actions().at(chosen == menu->actions().first() ? 1 : 0);
    other->trigger();
    for (QAction *a : menu->actions())
        QCOMPARE(MainWindow::Checked(a), a == other);
}

// The "2D Video" choice is kept: every later 2D file opens with it.
void TestCommands::glassesSurviveReopen()
{
    QVERIFY2(open(QStringLiteral("2d")), "the clip did not open");
    player()->viewItem(ViewChoice::RedCyan2D)->trigger();
    itemNamed("CloseCurrentvideo1")->trigger();
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::RedCyan2D)));
    rec->clear();
    QVERIFY2(open(QStringLiteral("2d")), "the clip did not open");
    QCOMPARE(rec->attributes(), (QStringList{"5=5", "7=1", "10=0", "11=0", "12=1", "1=100"}));

    // A top/bottom file starts blue/yellow whatever glasses were chosen for the file before.
    QVERIFY2(open(QStringLiteral("lr")), "the clip did not open");
    player()->viewItem(ViewChoice::GreenMagenta3D)->trigger();
    rec->clear();
    QVERIFY2(open(QStringLiteral("tb")), "the clip did not open");
    QCOMPARE(rec->attributes(), (QStringList{"5=2", "7=0", "10=0", "11=0", "12=1", "1=100"}));

    // The wheel volume applies to the next file opened.
    itemNamed("CloseCurrentvideo1")->trigger();
    player()->session().setVolume(40);
    rec->clear();
    QVERIFY2(open(QStringLiteral("2d")), "the clip did not open");
    QCOMPARE(rec->attributes().last(), QStringLiteral("1=40"));
}

void TestCommands::cancelledOpenLeavesIdle()
{
    QVERIFY2(open(QStringLiteral("lr")), "the clip did not open");
    const int32_t h = player()->session().channel();
    rec->clear();
    answerFileDialog(QString());  // cancel
    itemNamed("Open2Dfile1")->trigger();
    QCOMPARE(player()->session().channel(), 0);
    QCOMPARE(rec->commands(), QStringList{QStringLiteral("StreamFree(%1)").arg(h)});
    QVERIFY(!menuNamed("Streams3")->menuAction()->isEnabled());
    QVERIFY(!menuNamed("N2D1")->menuAction()->isEnabled());
    QVERIFY(!menuNamed("N31")->menuAction()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(player()->idlePicture()->isVisible(), 1000);
    QCOMPARE(player()->lengthLabel()->text(), QStringLiteral("00:00"));
}

void TestCommands::unreadableFileLeavesIdle()
{
    const QString junk = dir.filePath(QStringLiteral("junk.avi"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    rec->clear();
    answerFileDialog(junk);
    itemNamed("Open2Dfile1")->trigger();
    QCOMPARE(player()->session().channel(), 0);
    // Nothing follows the failed create but the question why it failed: no attributes, no play.
    QCOMPARE(rec->commands().size(), 2);
    QVERIFY(rec->commands().first().startsWith(QLatin1String("StreamCreateFile(")));
    QVERIFY(rec->commands().last().startsWith(QLatin1String("GetLastOpenError(")));
    QVERIFY(!menuNamed("N2D1")->menuAction()->isEnabled());
}

void TestCommands::streamsMenu()
{
    const QString path = streamsClip(dir);
    QVERIFY(QFile::exists(path));
    answerFileDialog(path);
    itemNamed("Open2Dfile1")->trigger();
    QVERIFY(player()->session().channel() != 0);
    const int32_t h = player()->session().channel();

    // Items filed by kind, in index order, the stream index as Tag; one video, two audio, one text.
    QMenu *kinds[] = {menuNamed("Video2"), menuNamed("Audio2"), menuNamed("Subtitles2")};
    const int counts[] = {1, 2, 1};
    for (int k = 0; k < 3; ++k) {
        const QList<QAction *> items = kinds[k]->actions();
        QCOMPARE(items.size(), counts[k]);
        int lastTag = -1;
        for (QAction *a : items) {
            StrevoStreamInfo info{};
            QVERIFY(Strevo_ChannelGetStream(h, a->data().toInt(), &info));
            QCOMPARE(info.kind, k + 1);
            QCOMPARE(MainWindow::Checked(a), info.enabled != 0);
            QVERIFY(a->data().toInt() > lastTag);
            QVERIFY(!a->text().isEmpty());
            lastTag = a->data().toInt();
        }
    }
    // The audio tags count over all streams, so they are two different indexes above the video's.
    QAction *first = menuNamed("Audio2")->actions().at(0);
    QAction *second = menuNamed("Audio2")->actions().at(1);
    QVERIFY(MainWindow::Checked(first) != MainWindow::Checked(second));
    QAction *other = MainWindow::Checked(first) ? second : first;

    rec->clear();
    other->trigger();
    QCOMPARE(rec->commands(), QStringList{QStringLiteral("ChannelEnableStream(%1, %2)").arg(h).arg(other->data().toInt())});
    // The library plays the other audio stream now; the check marks keep what was read at open.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            StrevoStreamInfo info{};
            return Strevo_ChannelGetStream(h, other->data().toInt(), &info) && info.enabled;
        }(),
        5000);
    QVERIFY(!MainWindow::Checked(other));

    // The subtitle stream on screen chosen again turns subtitles off; chosen once more, they are
    // back. Its check mark follows.
    QAction *text = menuNamed("Subtitles2")->actions().at(0);
    const int32_t textIndex = text->data().toInt();
    const auto textOn = [&] {
        StrevoStreamInfo info{};
        return Strevo_ChannelGetStream(h, textIndex, &info) && info.enabled;
    };
    QVERIFY(textOn());
    rec->clear();
    text->trigger();
    QCOMPARE(rec->attributes(), QStringList{QStringLiteral("%1=0").arg(STREVO_ATTRIB_SUBTITLES)});
    QVERIFY(!rec->commands().join(' ').contains(QLatin1String("ChannelEnableStream")));
    QVERIFY(!textOn());
    QVERIFY(!MainWindow::Checked(text));
    rec->clear();
    text->trigger();
    QVERIFY(rec->commands().contains(QStringLiteral("ChannelEnableStream(%1, %2)").arg(h).arg(textIndex)));
    QVERIFY(textOn());
    QVERIFY(MainWindow::Checked(text));

    // Opening another file replaces the items.
    QVERIFY2(open(QStringLiteral("2d")), "the clip did not open");
    QCOMPARE(menuNamed("Audio2")->actions().size(), 0);
    QCOMPARE(menuNamed("Video2")->actions().size(), 1);
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
