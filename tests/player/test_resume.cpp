// Films resumed where they were left: which places are worth it, the store's limit and keys, and
// the real player opening a 40-s clip again by every path, after a move, a replacement and a
// restart, with the note it shows and Home back to the start.
#include <QAction>
#include <QMenu>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include "main_window.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "resume_store.h"

using namespace PlayerFixture;

class TestResume : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        film = dir.filePath(QStringLiteral("film.mkv"));
        QVERIFY(QFile::copy(shortClip(40), film));
        other = shortClip(36);
        QVERIFY(QFile::exists(other));
    }

    void worthResuming_data();
    void worthResuming();
    void storeKeepsTheNewest();
    void formatsPlaces();
    void resumesByEveryPath();
    void placesNotWorthKeeping();
    void movedAndReplacedFiles();

private:
    PlayerSession &session() { return player()->session(); }
    // Opens, goes to `seconds`, lets it play a moment and closes.
    void leaveAt(const QString &path, double seconds)
    {
        QVERIFY(player()->OpenPath(path, OpenLayout::Auto));
        session().seekTo(seconds);
        QTest::qWait(300);
        itemNamed("CloseCurrentvideo1")->trigger();
        QCOMPARE(session().channel(), 0);
    }
    double positionSeconds() { return static_cast<double>(session().positionMs()) / 1000.0; }

    QTemporaryDir dir;
    QString film, other;
};

void TestResume::worthResuming_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("length");
    QTest::addColumn<bool>("worth");
    QTest::newRow("middle") << 50.0 << 100.0 << true;
    QTest::newRow("at 5%") << 5.0 << 100.0 << true;
    QTest::newRow("just before 5%") << 4.9 << 100.0 << false;
    QTest::newRow("at 95%") << 95.0 << 100.0 << true;
    QTest::newRow("after 95%") << 95.1 << 100.0 << false;
    QTest::newRow("30 s film") << 15.0 << 30.0 << false;
    QTest::newRow("31 s film") << 15.0 << 31.0 << true;
    QTest::newRow("no length") << 15.0 << 0.0 << false;
    QTest::newRow("NaN place") << qQNaN() << 100.0 << false;
    QTest::newRow("infinite length") << 15.0 << qInf() << false;
}

void TestResume::worthResuming()
{
    QFETCH(double, position);
    QFETCH(double, length);
    QFETCH(bool, worth);
    QCOMPARE(ResumeStore::worthResuming(position, length), worth);
}

// 200 films at most, the newest kept; a film written again moves to the front; a place not worth
// keeping forgets the film.
void TestResume::storeKeepsTheNewest()
{
    freshSettings();
    const auto key = [](int i) { return QByteArray("film-") + QByteArray::number(i); };
    for (int i = 0; i < ResumeStore::kLimit + 5; ++i)
        ResumeStore::remember(key(i), 10.0 + i % 50, 100.0);
    for (int i = 0; i < 5; ++i)
        QVERIFY2(!ResumeStore::recall(key(i), 100.0), key(i).constData());
    QCOMPARE(ResumeStore::recall(key(5), 100.0).value_or(-1), 15.0);
    QCOMPARE(ResumeStore::recall(key(204), 100.0).value_or(-1), 10.0 + 204 % 50);
    ResumeStore::remember(key(5), 42.0, 100.0);   // the oldest is now the newest
    ResumeStore::remember(key(300), 42.0, 100.0);  // and key(6) goes instead of it
    QCOMPARE(ResumeStore::recall(key(5), 100.0).value_or(-1), 42.0);
    QVERIFY(!ResumeStore::recall(key(6), 100.0));
    ResumeStore::remember(key(5), 99.0, 100.0);  // watched to the end: forgotten
    QVERIFY(!ResumeStore::recall(key(5), 100.0));
    // A film whose length now differs so that the place is no longer inside it is not resumed.
    QVERIFY(!ResumeStore::recall(key(300), 40.0));
    // A store that is not JSON reads as empty and is written fresh.
    {
        QFile file(ResumeStore::storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{not json");
    }
    QVERIFY(!ResumeStore::recall(key(300), 100.0));
    ResumeStore::remember(key(1), 50.0, 100.0);
    QCOMPARE(ResumeStore::recall(key(1), 100.0).value_or(-1), 50.0);
}

void TestResume::formatsPlaces()
{
    QCOMPARE(FormatResumeTime(21.7), QStringLiteral("0:21"));
    QCOMPARE(FormatResumeTime(725), QStringLiteral("12:05"));
    QCOMPARE(FormatResumeTime(3723), QStringLiteral("1:02:03"));
    QCOMPARE(FormatResumeTime(-3), QStringLiteral("0:00"));
}

// Left at 0:21, the film starts there again from the command line's path, "Open...", Recent, a
// play list and after the player was restarted; the note says so, the time label shows it and
// Home goes back to the start.
void TestResume::resumesByEveryPath()
{
    leaveAt(film, 21.0);
    const std::function<void()> opens[] = {
        [this] { QVERIFY(player()->OpenPath(film, OpenLayout::Auto)); },
        [this] {
            answerFileDialog(film);
            itemNamed("Open1")->trigger();
        },
        [this] {
            QAction *recent = menuNamed("Recent1")->actions().value(0);
            QVERIFY(recent && recent->data().toString() == QFileInfo(film).absoluteFilePath());
            recent->trigger();
        },
        [this] { QVERIFY(session().openList({other, film}, OpenLayout::Auto) && session().next()); },
        [this] {
            // A new run of the player: the store outlives it.
            destroyPlayer();
            createPlayer();
            player()->show();
            QVERIFY(QTest::qWaitForWindowExposed(player()));
            QVERIFY(player()->OpenPath(film, OpenLayout::Auto));
        },
    };
    int path = 0;
    for (const auto &open : opens) {
        open();
        QVERIFY2(session().channel() != 0, qPrintable(QString::number(path)));
        QCOMPARE(session().mediaPath(), QFileInfo(film).absoluteFilePath());
        QVERIFY2(std::abs(positionSeconds() - 21.0) < 1.5, qPrintable(QStringLiteral("path %1 at %2 s").arg(path).arg(positionSeconds())));
        QCOMPARE(player()->Note(), QStringLiteral("Resumed at 0:21"));
        QTRY_COMPARE_WITH_TIMEOUT(player()->positionLabel()->text(), QStringLiteral("00:21"), 3000);
        if (path == 0) {
            // The note shows over the video: Core's pictures leave its window alone.
            QVERIFY(waitUntil([&] { return near(panelShot().pixelColor(14, 14), QColor(0x20, 0x20, 0x20), 12); }, 3000));
            keep(grabWindow(player()), QStringLiteral("resumed"));
        }
        session().seekTo(21.0);  // left at 0:21 again
        itemNamed("CloseCurrentvideo1")->trigger();
        ++path;
    }
    QVERIFY(player()->OpenPath(film, OpenLayout::Auto));
    QVERIFY(std::abs(positionSeconds() - 21.0) < 1.5);
    QTest::keyClick(player(), Qt::Key_Home);
    QVERIFY2(positionSeconds() < 1.0, qPrintable(QString::number(positionSeconds())));
    QTRY_COMPARE_WITH_TIMEOUT(player()->positionLabel()->text(), QStringLiteral("00:00"), 3000);
    // Closed near the start: the next open starts at the start, without a note.
    itemNamed("CloseCurrentvideo1")->trigger();
    QVERIFY(player()->OpenPath(film, OpenLayout::Auto));
    QVERIFY(positionSeconds() < 1.0);
    QCOMPARE(player()->Note(), QString());
}

// Hardly begun, nearly finished, played to the end, or too short: the film starts at the start.
void TestResume::placesNotWorthKeeping()
{
    struct Case {
        const char *what;
        QString path;
        double at;
    };
    const Case cases[] = {
        {"under 5%", film, 1.0},
        {"over 95%", film, 39.2},
        {"a 15-s film", plainClip(), 7.0},
    };
    for (const Case &c : cases) {
        leaveAt(c.path, c.at);
        QVERIFY(player()->OpenPath(c.path, OpenLayout::Auto));
        QVERIFY2(positionSeconds() < 1.0, qPrintable(QStringLiteral("%1: at %2 s").arg(c.what).arg(positionSeconds())));
        QCOMPARE(player()->Note(), QString());
        itemNamed("CloseCurrentvideo1")->trigger();
    }
    // Played to its end after resuming near it: the end forgets the place.
    leaveAt(film, 36.0);
    QVERIFY(player()->OpenPath(film, OpenLayout::Auto));
    QVERIFY(positionSeconds() > 35.0);
    QTRY_COMPARE_WITH_TIMEOUT(session().playState(), PlayerSession::PlayState::Ended, 15000);
    itemNamed("CloseCurrentvideo1")->trigger();
    QVERIFY(player()->OpenPath(film, OpenLayout::Auto));
    QVERIFY(positionSeconds() < 1.0);
}

// A film moved elsewhere is still known; another film put where it was is not taken for it.
void TestResume::movedAndReplacedFiles()
{
    const QString moved = dir.filePath(QStringLiteral("moved/Film (2024).mkv"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("moved")));
    const QString original = dir.filePath(QStringLiteral("original.mkv"));
    QVERIFY(QFile::copy(film, original));
    leaveAt(original, 21.0);
    QVERIFY(QFile::rename(original, moved));
    QVERIFY(QFile::copy(other, original));  // another film where the first one was
    QVERIFY(player()->OpenPath(original, OpenLayout::Auto));
    QVERIFY2(positionSeconds() < 1.0, qPrintable(QString::number(positionSeconds())));
    itemNamed("CloseCurrentvideo1")->trigger();
    QVERIFY(player()->OpenPath(moved, OpenLayout::Auto));
    QVERIFY2(std::abs(positionSeconds() - 21.0) < 1.5, qPrintable(QString::number(positionSeconds())));
}

QTEST_MAIN(TestResume)
#include "test_resume.moc"
