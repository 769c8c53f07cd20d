// Speed and frame steps as a user drives them: ] [ Backspace and MPRIS2's Rate (on a private
// session bus; ctest starts the program with dbus-run-session), the position running at the
// speed chosen, and . , stepping a paused film 40 ms at a time with the picture following.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

#include "desktop_integration.h"
#include "main_window.h"
#include "media_fixtures.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"

using namespace PlayerFixture;

class TestSpeedSteps : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // 25 fps, 10 s; the ball moves every frame, so each step shows another picture.
        strevo::test::ClipSpec spec;
        spec.name = "speedsteps-ball";
        spec.scene = "videotestsrc num-buffers=250 pattern=ball ! video/x-raw,width=160,height=120,framerate=25/1";
        spec.encoder = "x264enc pass=quant quantizer=0 speed-preset=ultrafast key-int-max=50";
        ball = QString::fromStdString(strevo::test::MakeClip(spec));
        QVERIFY(QFile::exists(ball));
    }

    void speedKeys();
    void playsAtTheSpeedChosen();
    void mprisRate();
    void frameSteps();

private:
    PlayerSession &session() { return player()->session(); }
    QStringList rateCalls() const
    {
        QStringList out;
        for (const RecordedCall &c : rec->calls)
            if (c.name == QLatin1String("ChannelSetAttribute") && c.args.size() == 3 && c.args[1] == double(STREVO_ATTRIB_RATE))
                out << QString::number(c.args[2], 'f', 3);
        return out;
    }
    QVariant mprisGet(QDBusConnection &client, const QString &name)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m.setArguments({QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
        const QDBusMessage r = client.call(m, QDBus::BlockWithGui, 10000);
        return r.arguments().isEmpty() ? QVariant() : r.arguments().first().value<QDBusVariant>().variant();
    }
    void mprisSet(QDBusConnection &client, const QString &name, const QVariant &value)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(DesktopIntegration::kServiceName, DesktopIntegration::kObjectPath,
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Set"));
        m.setArguments({QStringLiteral("org.mpris.MediaPlayer2.Player"), name, QVariant::fromValue(QDBusVariant(value))});
        client.call(m, QDBus::BlockWithGui, 10000);
    }

    QString ball;
};

// ] and [ by 10%, Backspace back to 1, limited to 0.25..4; each sent to Core and shown in a note;
// the speed goes on with the next file.
void TestSpeedSteps::speedKeys()
{
    QVERIFY(player()->OpenPath(ball, OpenLayout::Auto));
    rec->clear();
    struct Step {
        Qt::Key key;
        int times;
        double rate;
        const char *note;
    };
    const Step steps[] = {
        {Qt::Key_BracketRight, 1, 1.1, "Speed 1.10x"},
        {Qt::Key_BracketRight, 2, 1.331, "Speed 1.33x"},
        {Qt::Key_BracketLeft, 3, 1.0, "Speed 1.00x"},
        {Qt::Key_BracketLeft, 1, 1 / 1.1, "Speed 0.91x"},
        {Qt::Key_Backspace, 1, 1.0, "Speed 1.00x"},
        {Qt::Key_BracketRight, 20, 4.0, "Speed 4.00x"},
        {Qt::Key_BracketLeft, 40, 0.25, "Speed 0.25x"},
    };
    for (const Step &step : steps) {
        for (int i = 0; i < step.times; ++i)
            QTest::keyClick(player(), step.key);
        QVERIFY2(std::abs(session().rate() - step.rate) < 1e-9, step.note);
        QCOMPARE(player()->Note(), QString::fromLatin1(step.note));
    }
    QCOMPARE(session().rate(), 0.25);
    QCOMPARE(rateCalls().first(), QStringLiteral("1.100"));
    QCOMPARE(rateCalls().last(), QStringLiteral("0.250"));
    // A press at the limit sends nothing new.
    const qsizetype sent = rateCalls().size();
    QTest::keyClick(player(), Qt::Key_BracketLeft);
    QCOMPARE(rateCalls().size(), sent);
    // The next file plays at the speed chosen.
    rec->clear();
    QVERIFY(player()->OpenPath(ball, OpenLayout::Auto));
    QCOMPARE(rateCalls(), QStringList{QStringLiteral("0.250")});
    QTest::keyClick(player(), Qt::Key_Backspace);
    rec->clear();
    QVERIFY(player()->OpenPath(ball, OpenLayout::Auto));
    QCOMPARE(rateCalls(), QStringList());
}

// The position runs at the speed chosen: about twice as fast at 2, half as fast at 0.5.
void TestSpeedSteps::playsAtTheSpeedChosen()
{
    for (const double rate : {2.0, 0.5}) {
        QVERIFY(player()->OpenPath(plainClip(), OpenLayout::Auto));
        session().setRate(rate);
        QTest::qWait(500);
        const double from = double(session().positionMs());
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(2000);
        const double ratio = (double(session().positionMs()) - from) / double(clock.elapsed());
        qInfo("rate %.2f: position ran %.2f times the clock", rate, ratio);
        QVERIFY2(ratio > rate * 0.75 && ratio < rate * 1.25, qPrintable(QString::number(ratio)));
    }
}

// MPRIS2 reads and sets the speed within 0.25..4; a rate of 0 pauses.
void TestSpeedSteps::mprisRate()
{
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rate-client"));
    QVERIFY(client.isConnected());
    QVERIFY(player()->desktop()->registered());
    QCOMPARE(mprisGet(client, QStringLiteral("MinimumRate")).toDouble(), 0.25);
    QCOMPARE(mprisGet(client, QStringLiteral("MaximumRate")).toDouble(), 4.0);
    QCOMPARE(mprisGet(client, QStringLiteral("Rate")).toDouble(), 1.0);
    QVERIFY(player()->OpenPath(ball, OpenLayout::Auto));
    rec->clear();
    mprisSet(client, QStringLiteral("Rate"), 1.5);
    QCOMPARE(session().rate(), 1.5);
    QCOMPARE(mprisGet(client, QStringLiteral("Rate")).toDouble(), 1.5);
    QCOMPARE(player()->Note(), QStringLiteral("Speed 1.50x"));
    mprisSet(client, QStringLiteral("Rate"), 9.0);
    QCOMPARE(mprisGet(client, QStringLiteral("Rate")).toDouble(), 4.0);
    QTest::keyClick(player(), Qt::Key_BracketLeft);
    QVERIFY(std::abs(mprisGet(client, QStringLiteral("Rate")).toDouble() - 4.0 / 1.1) < 1e-9);
    QCOMPARE(rateCalls(), (QStringList{"1.500", "4.000", QString::number(4.0 / 1.1, 'f', 3)}));
    mprisSet(client, QStringLiteral("Rate"), 0.0);
    QCOMPARE(session().playState(), PlayerSession::PlayState::Paused);
    QVERIFY(std::abs(session().rate() - 4.0 / 1.1) < 1e-9);
}

// . pauses and shows the next frame, , the one before: 40 ms a step at 25 fps in the position,
// MPRIS2's Position and the picture; a step back costs a seek (measured).
void TestSpeedSteps::frameSteps()
{
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("step-client"));
    QVERIFY(player()->OpenPath(ball, OpenLayout::Auto));
    QTest::qWait(300);
    session().seekTo(2.0);
    QTest::keyClick(player(), Qt::Key_Period);  // pauses on the frame after 2.00
    QCOMPARE(session().playState(), PlayerSession::PlayState::Paused);
    const int64_t start = session().positionMs();
    QVERIFY2(start >= 2000 && start <= 2100, qPrintable(QString::number(start)));
    QTest::qWait(200);
    QImage before = panelShot();

    struct Step {
        Qt::Key key;
        int64_t offset;  // from `start`, in ms
    };
    const Step steps[] = {{Qt::Key_Period, 40}, {Qt::Key_Period, 80}, {Qt::Key_Period, 120},
                          {Qt::Key_Comma, 80},  {Qt::Key_Comma, 40},  {Qt::Key_Comma, 0}};
    QElapsedTimer clock;
    qint64 forwardMs = 0, backMs = 0;
    for (const Step &step : steps) {
        clock.start();
        QTest::keyClick(player(), step.key);
        (step.key == Qt::Key_Period ? forwardMs : backMs) += clock.elapsed();
        const int64_t at = session().positionMs();
        QVERIFY2(std::abs(at - (start + step.offset)) <= 2,
                 qPrintable(QStringLiteral("expected %1 ms, at %2 ms").arg(start + step.offset).arg(at)));
        QCOMPARE(mprisGet(client, QStringLiteral("Position")).toLongLong() / 1000, at);
        QCOMPARE(session().playState(), PlayerSession::PlayState::Paused);
        // The moving ball shows another picture at every step.
        QImage now;
        QVERIFY(waitUntil([&] { return (now = panelShot()) != before; }, 3000));
        before = now;
    }
    QCOMPARE(player()->positionLabel()->text(), QStringLiteral("00:02"));
    qInfo("a step forward took %lld ms, a step back %lld ms (each, on average)",
          static_cast<long long>(forwardMs / 3), static_cast<long long>(backMs / 3));
    // Space plays on from there.
    QTest::keyClick(player(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(session().positionMs() > start + 500, 5000);
}

QTEST_MAIN(TestSpeedSteps)
#include "test_speedsteps.moc"
