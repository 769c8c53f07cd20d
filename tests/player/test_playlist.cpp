// Several files played one after another: a folder expanded in natural order, the list played
// through to its end, the keys and the File menu's Next/Previous, a file that fails on the way,
// a dropped folder, "Open..." with several files chosen, and MPRIS2's Next/Previous on a private
// session bus (ctest starts the program with dbus-run-session).
#include <QAction>
#include <QMenu>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest>

#include "desktop_integration.h"
#include "main_window.h"
#include "media_fixtures.h"
#include "play_list.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"

using namespace PlayerFixture;

namespace {

// A flat clip of one colour, `seconds` long.
QString colourClip(const char *name, strevo::test::Rgb colour, int seconds)
{
    strevo::test::ClipSpec spec;
    spec.name = name;
    spec.width = 160;
    spec.height = 120;
    spec.frames = seconds * 25;
    spec.first = colour;
    return QString::fromStdString(strevo::test::MakeClip(spec));
}

}  // namespace

class TestPlayList : public PlayerTest {
    Q_OBJECT

public slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player") && changed.contains(QStringLiteral("CanGoNext")))
            canGoNextHeard << changed.value(QStringLiteral("CanGoNext")).toBool();
    }

private slots:
    void initTestCase()
    {
        red = colourClip("playlist-red", {255, 0, 0}, 2);
        blue = colourClip("playlist-blue", {0, 0, 255}, 2);
        QVERIFY(QFile::exists(red) && QFile::exists(blue));
        QVERIFY(dir.isValid());
    }

    void folderInNaturalOrder();
    void playsThroughToTheEnd();
    void keysAndMenuMoveAlong();
    void failedFileShowsAndMovesOn();
    void droppedFolderAndOpenWithSeveral();
    void mprisNextAndPrevious();

private:
    // The colour most of the video panel shows: 'r', 'b', or '?' for neither.
    char shown()
    {
        const QImage panel = panelShot();
        if (share(panel, QColor(255, 0, 0)) > 0.5)
            return 'r';
        if (share(panel, QColor(0, 0, 255)) > 0.5)
            return 'b';
        return '?';
    }
    QString title() const { return player()->session().mediaTitle(); }
    // A folder of the test's own holding `names`, each a copy of `source`.
    QString folderWith(const QString &name, const QStringList &names, const QString &source)
    {
        QDir(dir.path()).mkpath(name);
        const QString folder = dir.filePath(name);
        for (const QString &file : names)
            QFile::copy(source, folder + QLatin1Char('/') + file);
        return folder;
    }

    QTemporaryDir dir;
    QString red, blue;
    QList<bool> canGoNextHeard;
};

// A folder stands for its video files in the order people count; named files keep their order.
void TestPlayList::folderInNaturalOrder()
{
    const QString folder = folderWith(QStringLiteral("season"),
                                      {"Ep10.mkv", "ep2.mp4", "ep1.webm", "notes.txt", "cover.jpg", "ep1b.avi"}, red);
    QDir(folder).mkpath(QStringLiteral("extras.mkv"));  // a folder, however it is named, is left out
    const QStringList expanded = ExpandPlayList({blue, folder, QUrl::fromLocalFile(red).toString()});
    QStringList names;
    for (const QString &path : expanded)
        names << QFileInfo(path).fileName();
    QCOMPARE(names, (QStringList{QFileInfo(blue).fileName(), "ep1.webm", "ep1b.avi", "ep2.mp4", "Ep10.mkv",
                                 QFileInfo(red).fileName()}));
    QCOMPARE(expanded.at(1), folder + QStringLiteral("/ep1.webm"));
    // A folder without videos and a missing path stay, so their opens can say what is wrong.
    QDir(dir.path()).mkpath(QStringLiteral("empty"));
    QCOMPARE(ExpandPlayList({dir.filePath(QStringLiteral("empty"))}), QStringList{dir.filePath(QStringLiteral("empty"))});
    QCOMPARE(ExpandPlayList({dir.filePath(QStringLiteral("gone.mkv"))}), QStringList{dir.filePath(QStringLiteral("gone.mkv"))});
}

// Two files as the command line gives them: the first plays, the second follows at its end and
// the last one ends as a single file does (the player stays on its last picture, "ended").
void TestPlayList::playsThroughToTheEnd()
{
    PlayerSession &session = player()->session();
    QVERIFY(session.openList({red, blue}, OpenLayout::Auto));
    QCOMPARE(session.playList().size(), 2);
    QCOMPARE(title(), QFileInfo(red).fileName());
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'r', 10000);
    keep(grabWindow(player()), QStringLiteral("playlist-first"));
    QVERIFY(itemNamed("Next1")->isEnabled());
    QVERIFY(!itemNamed("Previous1")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(title(), QFileInfo(blue).fileName(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'b', 10000);
    keep(grabWindow(player()), QStringLiteral("playlist-second"));
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFile")).size(), 2);
    QVERIFY(!itemNamed("Next1")->isEnabled());
    QVERIFY(itemNamed("Previous1")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(session.playState(), PlayerSession::PlayState::Ended, 15000);
    QTest::qWait(500);
    QCOMPARE(title(), QFileInfo(blue).fileName());
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFile")).size(), 2);
    QCOMPARE(shown(), 'b');
}

// mpv's keys: > and Enter next, < previous (with or without the Shift a keyboard needs for them);
// File > Next and Previous do the same; at the ends nothing happens.
void TestPlayList::keysAndMenuMoveAlong()
{
    PlayerSession &session = player()->session();
    const QString third = dir.filePath(QStringLiteral("third.mkv"));
    QFile::copy(red, third);
    QVERIFY(session.openList({red, blue, third}, OpenLayout::Auto));
    struct Step {
        const char *what;
        std::function<void()> act;
        int index;
    };
    const Step steps[] = {
        {"<  at the start", [] { QTest::keyClick(player(), Qt::Key_Less, Qt::ShiftModifier); }, 0},
        {">", [] { QTest::keyClick(player(), Qt::Key_Greater, Qt::ShiftModifier); }, 1},
        {"Enter", [] { QTest::keyClick(player(), Qt::Key_Return); }, 2},
        {"> at the end", [] { QTest::keyClick(player(), Qt::Key_Greater); }, 2},
        {"<", [] { QTest::keyClick(player(), Qt::Key_Less); }, 1},
        {"File > Previous", [] { itemNamed("Previous1")->trigger(); }, 0},
        {"File > Next", [] { itemNamed("Next1")->trigger(); }, 1},
    };
    const QStringList files{red, blue, third};
    for (const Step &step : steps) {
        step.act();
        QCOMPARE(session.playList().current(), step.index);
        QVERIFY2(session.channel() != 0, step.what);
        QCOMPARE(session.mediaPath(), QFileInfo(files.at(step.index)).absoluteFilePath());
        QCOMPARE(itemNamed("Next1")->isEnabled(), step.index < 2);
        QCOMPARE(itemNamed("Previous1")->isEnabled(), step.index > 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'b', 10000);
    // The items sit after every item the File menu had, in this order.
    const QList<QAction *> items = menuNamed("File1")->actions();
    QCOMPARE(items.at(items.size() - 2), itemNamed("Next1"));
    QCOMPARE(items.last(), itemNamed("Previous1"));
    QCOMPARE(items.at(items.size() - 3), itemNamed("Open3DLeftRightFiles1"));
    QCOMPARE(items.at(items.size() - 4), itemNamed("Open1"));
    // A single file is a list of one: nothing to move to.
    QVERIFY(player()->OpenPath(red, OpenLayout::Auto));
    QVERIFY(!itemNamed("Next1")->isEnabled() && !itemNamed("Previous1")->isEnabled());
    QTest::keyClick(player(), Qt::Key_Greater);
    QCOMPARE(session.mediaPath(), QFileInfo(red).absoluteFilePath());
}

// A file of the list that does not open shows its message, and the list goes on to the next.
void TestPlayList::failedFileShowsAndMovesOn()
{
    PlayerSession &session = player()->session();
    const QString broken = dir.filePath(QStringLiteral("broken.mkv"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    QVERIFY(session.openList({red, broken, blue}, OpenLayout::Auto));
    QTRY_COMPARE_WITH_TIMEOUT(session.playList().current(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(player()->Message().contains(QStringLiteral("broken.mkv")), 5000);
    QCOMPARE(session.channel(), 0);
    keep(grabWindow(player()), QStringLiteral("playlist-failed"));
    QTRY_COMPARE_WITH_TIMEOUT(session.playList().current(), 2, 10000);
    QVERIFY(session.channel() != 0);
    QCOMPARE(title(), QFileInfo(blue).fileName());
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'b', 10000);

    // A first file that fails does the same; a list of one failed file stays put.
    QVERIFY(!session.openList({broken, red}, OpenLayout::Auto));
    QTRY_COMPARE_WITH_TIMEOUT(title(), QFileInfo(red).fileName(), 10000);
    QVERIFY(!session.openList({broken}, OpenLayout::Auto));
    QTest::qWait(2500);
    QCOMPARE(session.channel(), 0);
    QVERIFY(player()->Message().contains(QStringLiteral("broken.mkv")));
}

// A dropped folder plays its video files; "Open..." takes several files at once.
void TestPlayList::droppedFolderAndOpenWithSeveral()
{
    PlayerSession &session = player()->session();
    const QString folder = folderWith(QStringLiteral("dropped"), {"b 10.mkv", "b 9.mkv", "readme.txt"}, blue);
    QVERIFY(dropOnPlayer({QUrl::fromLocalFile(folder)}));
    QTRY_VERIFY_WITH_TIMEOUT(session.channel() != 0, 10000);
    QCOMPARE(session.playList().size(), 2);
    QCOMPARE(title(), QStringLiteral("b 9.mkv"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'b', 10000);

    // The dialog with two names typed, as a user selects two files.
    auto *poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, poll, [poll, this] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            dialog->setDirectory(QFileInfo(red).absolutePath());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (edit)
                edit->setText(QStringLiteral("\"%1\" \"%2\"").arg(QFileInfo(blue).fileName(), QFileInfo(red).fileName()));
            static_cast<QDialog *>(dialog)->accept();
            poll->deleteLater();
            return;
        }
    });
    poll->start();
    QTimer::singleShot(15000, poll, [poll] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                dialog->reject();
        poll->deleteLater();
    });
    itemNamed("Open1")->trigger();
    QCOMPARE(session.playList().size(), 2);
    QCOMPARE(title(), QFileInfo(blue).fileName());
    QVERIFY(itemNamed("Next1")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'b', 10000);
    QTest::keyClick(player(), Qt::Key_Greater);
    QCOMPARE(title(), QFileInfo(red).fileName());
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'r', 10000);
}

// A desktop's widget steps through the list: CanGoNext/CanGoPrevious follow it (and are
// announced), Next/Previous move, Metadata names the file playing.
void TestPlayList::mprisNextAndPrevious()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run through ctest (dbus-run-session)");
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("playlist-client"));
    QVERIFY(client.isConnected());
    QVERIFY(player()->desktop()->registered());
    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    QVERIFY(client.connect(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                           SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    const auto call = [&](const QString &interface, const QString &method, const QVariantList &args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                                                        interface, method);
        m.setArguments(args);
        return client.call(m, QDBus::BlockWithGui, 10000);
    };
    const auto property = [&](const QString &name) {
        const QDBusMessage r = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {playerInterface, name});
        return r.arguments().isEmpty() ? QVariant() : r.arguments().first().value<QDBusVariant>().variant();
    };
    const auto playingTitle = [&] {
        return qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata")).value<QDBusArgument>())
            .value(QStringLiteral("xesam:title"))
            .toString();
    };
    QCOMPARE(property(QStringLiteral("CanGoNext")).toBool(), false);
    canGoNextHeard.clear();

    QVERIFY(player()->session().openList({red, blue}, OpenLayout::Auto));
    QCOMPARE(property(QStringLiteral("CanGoNext")).toBool(), true);
    QCOMPARE(property(QStringLiteral("CanGoPrevious")).toBool(), false);
    QCOMPARE(playingTitle(), QFileInfo(red).fileName());
    QTRY_VERIFY_WITH_TIMEOUT(canGoNextHeard.contains(true), 5000);

    call(playerInterface, QStringLiteral("Next"));
    QCOMPARE(playingTitle(), QFileInfo(blue).fileName());
    QCOMPARE(property(QStringLiteral("CanGoNext")).toBool(), false);
    QCOMPARE(property(QStringLiteral("CanGoPrevious")).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!canGoNextHeard.isEmpty() && !canGoNextHeard.last(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'b', 10000);
    call(playerInterface, QStringLiteral("Next"));  // at the end: nothing
    QCOMPARE(playingTitle(), QFileInfo(blue).fileName());
    call(playerInterface, QStringLiteral("Previous"));
    QCOMPARE(playingTitle(), QFileInfo(red).fileName());
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 'r', 10000);
    call(playerInterface, QStringLiteral("Previous"));  // at the start: nothing
    QCOMPARE(playingTitle(), QFileInfo(red).fileName());
    QCOMPARE(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
}

QTEST_MAIN(TestPlayList)
#include "test_playlist.moc"
