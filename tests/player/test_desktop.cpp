// The player on a private session bus (ctest starts it with dbus-run-session): the MPRIS2 service
// as media keys and desktop widgets use it, and the screensaver held off while a video plays,
// against a screensaver service of the test's own on the same bus.
#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLabel>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include "desktop_integration.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "vorlabutton.h"

using namespace PlayerFixture;

// org.freedesktop.ScreenSaver as a desktop offers it: hands out cookies, takes them back. It runs
// on a thread of its own, as another process would, so it answers while the player waits.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // The test thread reads what the D-Bus slots write on saverThread, so each accessor takes the
    // lock and returns a copy.
    QStringList log() const  // "Inhibit Kestrivo 1", "UnInhibit 1"
    {
        QMutexLocker lock(&mutex_);
        return log_;
    }
    int heldCount() const
    {
        QMutexLocker lock(&mutex_);
        return int(held_.size());
    }
    // Returns 0 when nothing is held, which no early cookie can be mistaken for, since numbering
    // starts at 1. A QSet has no fixed order, so the answer is only definite while a single cookie
    // is held.
    uint firstHeld() const
    {
        QMutexLocker lock(&mutex_);
        return held_.isEmpty() ? 0 : *held_.begin();
    }
    QStringList reasons() const
    {
        QMutexLocker lock(&mutex_);
        return reasons_;
    }
    void clearLog()
    {
        QMutexLocker lock(&mutex_);
        log_.clear();
    }

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        QMutexLocker lock(&mutex_);
        // Incrementing before use makes the first cookie 1. Numbers are not reused after a
        // release, so a log entry such as "UnInhibit 2" points to one particular Inhibit.
        const uint cookie = ++next_;
        held_.insert(cookie);
        log_ << QStringLiteral("Inhibit %1 %2").arg(application).arg(cookie);
        reasons_ << reason;
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&mutex_);
        // Removing a cookie that is not held changes nothing in the set, but the call is still
        // logged.
        held_.remove(cookie);
        log_ << QStringLiteral("UnInhibit %1").arg(cookie);
    }

private:
    // Mutable so that the const accessors can lock it.
    mutable QMutex mutex_;
    QStringList log_, reasons_;
    QSet<uint> held_;
    uint next_ = 0;
};

// Qt Test runs the private slots as tests, apart from the set-up and clean-up names it knows, so
// the D-Bus signal handlers are public slots to keep them from being run as tests. The player and
// its service live on the test's thread, the fake screensaver on saverThread, and saverBus and
// client are separate bus connections that stand in for other programs.
class TestDesktop : public PlayerTest {
    Q_OBJECT

public slots:
    // What clients hear: the player's signals, as a widget receives them.
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // PropertiesChanged is shared by every interface on the object, so changes to the root
        // interface are dropped here.
        if (interface != QLatin1String("org.mpris.MediaPlayer2.Player"))
            return;
        if (changed.contains(QStringLiteral("PlaybackStatus")))
            statuses << changed.value(QStringLiteral("PlaybackStatus")).toString();
        if (changed.contains(QStringLiteral("Metadata"))) {
            // A map nested in a variant arrives still marshalled as a QDBusArgument, and has to be
            // demarshalled before its keys can be read.
            const QVariantMap m = qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")).value<QDBusArgument>());
            titles << m.value(QStringLiteral("xesam:title")).toString();
        }
    }
    void onSeeked(qlonglong position) { seeked << position; }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run through ctest (dbus-run-session)");
        clip = plainClip();
        audio = audioOnlyClip();
        QVERIFY(QFile::exists(clip) && QFile::exists(audio));
        // A named connection of its own gives the screensaver a bus identity apart from the
        // player's, so calls between them really travel over the bus.
        saverBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver")));
        QVERIFY(saverBus->isConnected());
        saverThread.start();
        // Qt runs exported slots in the thread the object lives in. If the saver stayed on the
        // test thread, a player blocked there waiting for a cookie would keep the answer from ever
        // being made.
        saver.moveToThread(&saverThread);
        QVERIFY(saverBus->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                         QDBusConnection::ExportAllSlots));
        // The name is claimed after the object is registered, so whoever finds the service on the
        // bus also finds the object behind it.
        QVERIFY(saverBus->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-client")));
        QVERIFY(client->isConnected());
    }
    void cleanupTestCase()
    {
        // The object leaves the bus first, so no new call is directed at a thread that is
        // stopping. The wait matters as well: destroying a QThread that is still running aborts
        // the program.
        saverBus->unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        saverThread.quit();
        saverThread.wait();
    }
    void init()
    {
        // Every test gets a new player, with rec recording its library calls. The doubled
        // parentheses keep the assignment a single macro argument and mark it as intended.
        QVERIFY((rec = startRecordedPlayer()));
        // What the player before handed back may still be on its way.
        QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 0, 3000);
        // A zero count may be seen while an Inhibit and its release are still to come, so late
        // messages get a moment to arrive before the log is emptied for the test.
        QTest::qWait(100);
        saver.clearLog();
    }

    void serviceOnTheBus();
    void controlsPlayback();
    void tellsWhatChanged();
    void volumeAndFullScreen();
    void screensaverWhileVideoPlays();
    void endsWithThePlayer();

private:
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        // The message is addressed to the player's well-known name, so each call takes the same
        // route as one from a desktop widget.
        QDBusMessage m = QDBusMessage::createMethodCall(DesktopIntegration::kServiceName,
                                                        DesktopIntegration::kObjectPath, interface, method);
        m.setArguments(args);
        // The player answers on this thread: wait with the event loop running.
        return client->call(m, QDBus::BlockWithGui, 10000);
    }
    // This overload hides the fixture's function of the same name inside the class, which is why
    // the tests write PlayerFixture::player() when they mean the window.
    QDBusMessage player(const QString &method, const QVariantList &args = {})
    {
        return call(QStringLiteral("org.mpris.MediaPlayer2.Player"), method, args);
    }
    QVariant property(const QString &interface, const QString &name)
    {
        const QDBusMessage r = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {interface, name});
        // An error reply or an empty one gives an invalid QVariant, which converts to an empty
        // string, false or 0.
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return QVariant();
        // Get returns its value wrapped in a D-Bus variant, so there are two layers to take off:
        // the QVariant of the argument and the QDBusVariant inside it.
        return r.arguments().first().value<QDBusVariant>().variant();
    }
    QVariant playerProperty(const QString &name) { return property(QStringLiteral("org.mpris.MediaPlayer2.Player"), name); }
    QVariantMap metadata()
    {
        const QVariant v = playerProperty(QStringLiteral("Metadata"));
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    }
    QString status() { return playerProperty(QStringLiteral("PlaybackStatus")).toString(); }
    int64_t position() { return playerProperty(QStringLiteral("Position")).toLongLong(); }

    QString clip, audio;
    // Filled by onPropertiesChanged in order of arrival, so last() is the newest status a client
    // has heard.
    QStringList statuses, titles;
    QList<qlonglong> seeked;
    QThread saverThread;
    // Declared after saverThread and therefore destroyed before it. By then cleanupTestCase has
    // ended the thread, so the saver is not destroyed while its thread may still be running slots.
    FakeScreenSaver saver;
    std::unique_ptr<QDBusConnection> saverBus, client;
};

void TestDesktop::serviceOnTheBus()
{
    QVERIFY(PlayerFixture::player()->desktop()->registered());
    // Asked through the client's connection, so this shows the name as another program on the bus
    // sees it.
    QVERIFY(client->interface()->isServiceRegistered(DesktopIntegration::kServiceName));
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    QCOMPARE(property(root, QStringLiteral("Identity")).toString(), QStringLiteral("Kestrivo"));
    QCOMPARE(property(root, QStringLiteral("DesktopEntry")).toString(), QStringLiteral(KESTRIVO_APP_ID));
    QCOMPARE(property(root, QStringLiteral("CanQuit")).toBool(), true);
    QCOMPARE(property(root, QStringLiteral("CanRaise")).toBool(), true);
    QCOMPARE(property(root, QStringLiteral("HasTrackList")).toBool(), false);
    QVERIFY(property(root, QStringLiteral("SupportedMimeTypes")).toStringList().contains(QStringLiteral("video/x-matroska")));
    QCOMPARE(property(root, QStringLiteral("SupportedUriSchemes")).toStringList(), QStringList{QStringLiteral("file")});
    // Idle: stopped, nothing to tell about, nothing to play.
    QCOMPARE(status(), QStringLiteral("Stopped"));
    QVERIFY(metadata().isEmpty());
    QCOMPARE(playerProperty(QStringLiteral("CanPlay")).toBool(), false);
    QCOMPARE(playerProperty(QStringLiteral("CanControl")).toBool(), true);
    // Play and PlayPause with nothing open do nothing.
    rec->clear();
    // A normal reply shows that the method was accepted without an error, while the empty command
    // list below shows that it reached no channel.
    QCOMPARE(player(QStringLiteral("Play")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(player(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(rec->commands(), QStringList());
    QCOMPARE(status(), QStringLiteral("Stopped"));
}

void TestDesktop::controlsPlayback()
{
    QVERIFY(PlayerFixture::player()->OpenPath(clip, OpenLayout::Flat));
    // The channel number is also the last part of the MPRIS track id, so it is kept for building
    // the expected ids below.
    const int32_t h = PlayerFixture::player()->session().channel();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 3000);
    const QVariantMap m = metadata();
    QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QFileInfo(clip).fileName());
    // MPRIS counts in microseconds: the clip of 15 seconds gives 15 * 1000000 = 15000000.
    QCOMPARE(m.value(QStringLiteral("mpris:length")).toLongLong(), qlonglong(15000000));
    QCOMPARE(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
             QStringLiteral("/org/kestrivo/Track/%1").arg(h));
    QCOMPARE(m.value(QStringLiteral("xesam:url")).toString(), QUrl::fromLocalFile(clip).toString());
    QCOMPARE(playerProperty(QStringLiteral("CanSeek")).toBool(), true);

    // The media keys: play/pause, pause, play.
    player(QStringLiteral("PlayPause"));
    // Each key is checked in several places: the library's channel state, the status on the bus
    // and the play button, which shows 0 while paused and 2 while playing.
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PAUSED));
    QCOMPARE(status(), QStringLiteral("Paused"));
    QCOMPARE(PlayerFixture::player()->playButton()->GetState(), 0);
    player(QStringLiteral("Play"));
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PLAYING));
    QCOMPARE(PlayerFixture::player()->playButton()->GetState(), 2);
    player(QStringLiteral("Play"));  // already playing: stays so
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PLAYING));
    player(QStringLiteral("Pause"));
    QCOMPARE(status(), QStringLiteral("Paused"));
    // Pause must not act as a toggle. This second call also leaves the file paused for the
    // position checks that follow, so the position does not run on while it is polled.
    player(QStringLiteral("Pause"));  // already paused: stays so
    QCOMPARE(status(), QStringLiteral("Paused"));

    // Positions in microseconds.
    const QDBusObjectPath track(QStringLiteral("/org/kestrivo/Track/%1").arg(h));
    player(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(7000000)});
    // Integer division drops the fraction, so a reading from 7000000 up to 7999999 passes as 7.
    // That leaves room for a seek that lands slightly after the target.
    QTRY_COMPARE_WITH_TIMEOUT(position() / 1000000, qlonglong(7), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerFixture::player()->positionLabel()->text(), QStringLiteral("00:07"), 2000);
    // Seek takes an offset from the current position, unlike SetPosition: 7 s + 3 s = 10 s.
    player(QStringLiteral("Seek"), {qlonglong(3000000)});
    QTRY_COMPARE_WITH_TIMEOUT(position() / 1000000, qlonglong(10), 3000);
    player(QStringLiteral("Seek"), {qlonglong(-4500000)});
    // 10 s - 4.5 s = 5.5 s, compared in tenths of a second because whole seconds would lose the
    // half: 5500000 / 100000 = 55.
    QTRY_COMPARE_WITH_TIMEOUT(position() / 100000, qlonglong(55), 3000);
    // Another track's id, or a position past the end, is ignored.
    rec->clear();
    // The position of 2 s lies within the clip, so only the foreign track id can be the reason for
    // ignoring this call.
    player(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/kestrivo/Track/1"))),
                                           qlonglong(2000000)});
    // Here the track id is right and the position is not: 16000000 is one second past the length
    // of 15000000.
    player(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(16000000)});
    QCOMPARE(rec->named(QStringLiteral("ChannelSetPosition")), QStringList());

    // Stop closes the file, as "Close Current video" does.
    player(QStringLiteral("Stop"));
    // Channel 0 means that no file is open.
    QCOMPARE(PlayerFixture::player()->session().channel(), 0);
    QCOMPARE(status(), QStringLiteral("Stopped"));
    QVERIFY(metadata().isEmpty());

    // OpenUri opens a local file.
    player(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(clip).toString()});
    QVERIFY(PlayerFixture::player()->session().channel() != 0);
    QCOMPARE(rec->lastFileName, clip);
}

// Clients are told of changes as they happen (PropertiesChanged), and of seeks (Seeked).
void TestDesktop::tellsWhatChanged()
{
    // The string-based connect matches by signature, so the parameter types named in SLOT have to
    // agree with both the handler and the D-Bus signal.
    QVERIFY(client->connect(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                            this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(client->connect(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"), this,
                            SLOT(onSeeked(qlonglong))));
    QVERIFY(PlayerFixture::player()->OpenPath(clip, OpenLayout::Flat));
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(QStringLiteral("Playing")), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(titles.contains(QFileInfo(clip).fileName()), 3000);
    PlayerFixture::player()->PlayButtonClick();
    // Both lists are filled only as the event loop delivers signals, so they are polled rather
    // than compared straight after the action.
    QTRY_COMPARE_WITH_TIMEOUT(statuses.last(), QStringLiteral("Paused"), 3000);
    QTest::keyClick(PlayerFixture::player(), Qt::Key_Right);
    // Exactly one Seeked is expected in all, so opening and pausing the file must not have sent
    // one.
    QTRY_COMPARE_WITH_TIMEOUT(seeked.size(), 1, 3000);
    PlayerFixture::itemNamed("CloseCurrentvideo1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(statuses.last(), QStringLiteral("Stopped"), 3000);
    // The test object outlives this test, so the handlers are taken off again. Otherwise the
    // players of later tests would go on adding to the lists. The arguments have to match those of
    // connect.
    client->disconnect(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                       SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    client->disconnect(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                       QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"), this,
                       SLOT(onSeeked(qlonglong)));
}

void TestDesktop::volumeAndFullScreen()
{
    QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), 1.0);
    // The session counts volume from 0 to 100 and MPRIS from 0.0 to 1.0, so 40 reads as 0.4 on the
    // bus, and 0.25 written below arrives as 25.
    PlayerFixture::player()->session().setVolume(40);
    QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), 0.4);
    const QDBusMessage set = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                  {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Volume"),
                                   QVariant::fromValue(QDBusVariant(0.25))});
    QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(PlayerFixture::player()->session().volume(), int64_t(25));
    call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
         {QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Fullscreen"), QVariant::fromValue(QDBusVariant(true))});
    // The call can return before the window has changed its state, so the result is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerFixture::player()->IsFullScreen(), 3000);
    QCOMPARE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Fullscreen")).toBool(), true);
    call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
         {QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Fullscreen"), QVariant::fromValue(QDBusVariant(false))});
    QTRY_VERIFY_WITH_TIMEOUT(!PlayerFixture::player()->IsFullScreen(), 3000);
}

void TestDesktop::screensaverWhileVideoPlays()
{
    QVERIFY(PlayerFixture::player()->OpenPath(clip, OpenLayout::Flat));
    QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 1, 3000);
    QVERIFY(saver.log().first().startsWith(QLatin1String("Inhibit Kestrivo ")));
    QVERIFY(!saver.reasons().last().isEmpty());
    // Kept so that the release can be matched to the cookie handed out, not merely counted.
    const uint first = saver.firstHeld();
    // Paused: the screensaver may come again.
    PlayerFixture::player()->PlayButtonClick();
    QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 0, 3000);
    // The player has to give back the very cookie it received, since a desktop identifies an
    // inhibition by nothing else.
    QCOMPARE(saver.log().last(), QStringLiteral("UnInhibit %1").arg(first));
    // Playing again, then closed.
    PlayerFixture::player()->PlayButtonClick();
    QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 1, 3000);
    PlayerFixture::itemNamed("CloseCurrentvideo1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 0, 3000);
    // Sound alone does not keep the screen on.
    saver.clearLog();
    QVERIFY(PlayerFixture::player()->OpenPath(audio, OpenLayout::Flat));
    // That nothing happens cannot be polled for, so the test allows half a second in which a wrong
    // Inhibit would reach the log.
    QTest::qWait(500);
    QCOMPARE(saver.log(), QStringList());
    // Nor does a file that played to its end.
    QVERIFY(PlayerFixture::player()->OpenPath(shortClip(1), OpenLayout::Flat));
    // The count must first rise to 1. Without this step, the zero at the end would also be met by
    // a player that never held the screensaver off.
    QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerFixture::player()->session().playState(), PlayerSession::PlayState::Ended, 6000);
    QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 0, 3000);
}

// The service leaves the bus with the player, and an inhibition with it, also one whose cookie is
// still on its way.
void TestDesktop::endsWithThePlayer()
{
    // Each round ends by creating a new player, so the second round starts from the same state as
    // the first, and the last one leaves a player in place.
    for (const bool waitForCookie : {true, false}) {
        QVERIFY(PlayerFixture::player()->OpenPath(clip, OpenLayout::Flat));
        if (waitForCookie) {
            QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 1, 3000);
        } else {
            // One tick asks for the cookie; the player goes before the answer is read.
            QTest::qWait(40);
        }
        destroyPlayer();
        // This screensaver does not watch for clients leaving the bus, so a held cookie goes only
        // through an explicit UnInhibit. The player therefore has to send one even while it is
        // being destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(saver.heldCount(), 0, 3000);
        // The name must be free before the next player is created, or that player could not
        // register the service.
        QTRY_VERIFY_WITH_TIMEOUT(!client->interface()->isServiceRegistered(DesktopIntegration::kServiceName), 3000);
        createPlayer();  // the next player takes the name again
        QVERIFY(PlayerFixture::player()->desktop()->registered());
    }
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
