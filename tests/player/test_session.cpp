// The player's session without its windows: what a 3D file's open sends to Core and in which
// order, the view choices of both packings, the switches, and the end of a file as Core reports it
// (the state, the play button's meaning, playing again from the start).
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "player_session.h"

using namespace PlayerFixture;

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        lr = leftRightClip();
        shortFile = shortClip(2);
        QVERIFY(QFile::exists(lr));
        QVERIFY(QFile::exists(shortFile));
    }
    void init()
    {
        freshSettings();
        rec = std::make_unique<RecordingLibrary>();
        session = std::make_unique<PlayerSession>();
        session->start(0, 0);
    }
    void cleanup()
    {
        session.reset();  // frees the channel and Core
        rec.reset();
    }

    void threeDFileOpens();
    void choiceSends_data();
    void choiceSends();
    void switchesFollowTheFile();
    void depthIsRememberedAndSent();
    void endOfMediaComesFromCore();
    void failedOpenSaysWhy();

private:
    std::unique_ptr<RecordingLibrary> rec;
    std::unique_ptr<PlayerSession> session;
    QString lr, shortFile;
};

// A side-by-side file opened as such: one sequence of calls, then the session's state and news.
void TestSession::threeDFileOpens()
{
    QSignalSpy media(session.get(), &PlayerSession::mediaChanged);
    QSignalSpy playing(session.get(), &PlayerSession::playingChanged);
    rec->clear();
    QVERIFY(session->openPath(lr, OpenLayout::LeftRight));
    const int32_t h = session->channel();
    QVERIFY(h != 0);

    QStringList order;
    for (const RecordedCall &c : rec->calls)
        if (c.name != QLatin1String("ChannelGetStream"))
            order << c.text();
    const QStringList expected = {
        QStringLiteral("StreamCreateFile(0, 0, 2147483648, %1)").arg(h),
        QStringLiteral("ChannelGetLength(%1, 0)").arg(h),
        QStringLiteral("ChannelSetWindow(%1, 0, 0)").arg(h),
        QStringLiteral("ChannelStreamsCount(%1)").arg(h),
        // In one turn: left/right, blue/yellow, channel-copy colours, views as stored, keep
        // aspect (on at first).
        QStringLiteral("ChannelSetAttributes(%1, 5, 1, 7, 0, 10, 0, 11, 0, 12, 1)").arg(h),
        QStringLiteral("ChannelSetAttribute(%1, 1, 100)").arg(h),
        QStringLiteral("ChannelPlay(%1)").arg(h),
    };
    QCOMPARE(order, expected);
    QCOMPARE(rec->lastFileName, lr);

    QVERIFY(session->shownAs3D());
    QVERIFY(!session->rightViewFirst());
    QCOMPARE(session->packing(), FramePacking::LeftRight);
    QCOMPARE(session->marked3D(), ViewChoice::BlueYellow3D);
    QCOMPARE(session->mediaTitle(), QFileInfo(lr).fileName());
    QCOMPARE(session->lengthSeconds(), 10.0);
    QVERIFY(!media.isEmpty());
    QCOMPARE(playing.last().first().toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(session->playState(), PlayerSession::PlayState::Playing, 5000);

    // Closing frees the channel and says so.
    rec->clear();
    session->close();
    QCOMPARE(rec->commands(), QStringList{QStringLiteral("StreamFree(%1)").arg(h)});
    QCOMPARE(session->channel(), 0);
    QVERIFY(!session->shownAs3D());
    QCOMPARE(session->mediaTitle(), QString());
    QCOMPARE(session->playState(), PlayerSession::PlayState::Idle);
}

// What a choice sends, by the packing of the file: attribute=value in order.
void TestSession::choiceSends_data()
{
    QTest::addColumn<int>("packing");  // 0 left/right, 1 top/bottom
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<QStringList>("sent");  // for the last choice

    using C = ViewChoice;
    auto row = [](const char *name, int packing, QList<C> choices, QStringList sent) {
        QList<int> ids;
        for (C c : choices)
            ids << static_cast<int>(c);
        QTest::newRow(name) << packing << ids << sent;
    };
    row("red/cyan, left/right", 0, {C::RedCyan3D}, {"5=1", "7=1"});
    row("red/cyan, top/bottom", 1, {C::RedCyan3D}, {"5=2", "7=1"});
    row("second view, top/bottom", 1, {C::SecondView3D}, {"5=2", "7=4"});
    // A side-by-side display: a left/right file flat as it is, a top/bottom one re-arranged.
    row("side-by-side display, left/right", 0, {C::SideBySideDisplay}, {"5=0"});
    row("side-by-side display, top/bottom", 1, {C::SideBySideDisplay}, {"5=3"});
    row("top/bottom display, left/right", 0, {C::TopBottomDisplay}, {"5=4"});
    row("top/bottom display, top/bottom", 1, {C::TopBottomDisplay}, {"5=2", "7=5"});
    // A 3D display: the file's own mode, then the output.
    row("line interleaved, left/right", 0, {C::LineInterleaved}, {"5=1", "14=1"});
    row("frame packing, top/bottom", 1, {C::FramePacking}, {"5=2", "14=6"});
    // Leaving a 3D display: the output goes first, once.
    row("glasses after checkerboard", 0, {C::Checkerboard, C::GreenMagenta3D}, {"14=0", "5=1", "7=2"});
    row("display after display", 0, {C::ColumnInterleaved, C::SideBySideHalf}, {"5=1", "14=4"});
    row("glasses after glasses", 0, {C::Checkerboard, C::BlueYellow3D, C::RedCyan3D}, {"5=1", "7=1"});
    // "2D Video" glasses send the view only.
    row("2D green/magenta", 0, {C::GreenMagenta2D}, {"7=2"});
}

void TestSession::choiceSends()
{
    QFETCH(int, packing);
    QFETCH(QList<int>, choices);
    QFETCH(QStringList, sent);

    QVERIFY(session->openPath(lr, packing == 0 ? OpenLayout::LeftRight : OpenLayout::TopBottom));
    QSignalSpy view(session.get(), &PlayerSession::viewChanged);
    for (int i = 0; i < choices.size(); ++i) {
        rec->clear();
        session->choose(static_cast<ViewChoice>(choices[i]));
    }
    QCOMPARE(rec->attributes(), sent);
    const auto last = static_cast<ViewChoice>(choices.last());
    if (viewChoiceRow(last).menu == ViewMenu::TwoD)
        QCOMPARE(session->glasses2D(), viewChoiceRow(last).tag);
    else
        QCOMPARE(session->marked3D(), last);
    QCOMPARE(view.size(), choices.size());
}

// Dubois colours and swapped views belong to 3D files; keep aspect to every file. A file Core found
// stored right view first is exchanged already, and "Swap left/right" exchanges it back.
void TestSession::switchesFollowTheFile()
{
    // No file: the switch flips and is remembered, nothing is sent.
    rec->clear();
    session->choose(ViewChoice::SwapViews);
    QVERIFY(session->switchOn(ViewChoice::SwapViews));
    QVERIFY(session->memory().swapViews);
    QCOMPARE(rec->attributes(), QStringList());

    // A 2D file: the 3D switches send nothing, keep aspect does; the open sends them all as 0 but
    // keep aspect.
    rec->clear();
    QVERIFY(session->openPath(lr, OpenLayout::Flat));
    QCOMPARE(rec->attributes(), (QStringList{"5=5", "7=0", "10=0", "11=0", "12=1", "1=100"}));
    rec->clear();
    session->choose(ViewChoice::DuboisColours);
    QCOMPARE(rec->attributes(), QStringList());
    session->choose(ViewChoice::KeepAspect);
    QCOMPARE(rec->attributes(), QStringList{"12=0"});

    // The same file as 3D: the switches as they are now.
    rec->clear();
    QVERIFY(session->openPath(lr, OpenLayout::LeftRight));
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=0", "10=1", "11=1", "12=0", "1=100"}));
    rec->clear();
    session->choose(ViewChoice::SwapViews);
    QCOMPARE(rec->attributes(), QStringList{"11=0"});
    QVERIFY(!session->memory().swapViews);
}

// Depth: steps and the reset are sent to a 3D channel at once and remembered; a 2D picture waits
// for the next 3D file; an open sends only what is not 0, so a fresh player's calls are as before.
void TestSession::depthIsRememberedAndSent()
{
    QSignalSpy notes(session.get(), &PlayerSession::note);
    QVERIFY(session->openPath(lr, OpenLayout::LeftRight));
    rec->clear();
    notes.clear();
    session->adjustDepth(1, 0);
    session->adjustDepth(10, 0);
    session->adjustDepth(0, -1);
    QCOMPARE(rec->attributes(), (QStringList{"15=1", "16=0", "17=0", "18=0", "15=11", "16=0", "17=0", "18=0", "15=11",
                                             "16=-1", "17=0", "18=0"}));
    QCOMPARE(notes.last().first().toString(), QStringLiteral("Vertical shift -1 px"));
    QCOMPARE(notes.at(1).first().toString(), QStringLiteral("Parallax 11 px"));
    session->setAutoAlign(true);
    QCOMPARE(rec->attributes().mid(rec->attributes().size() - 2), (QStringList{"17=1", "18=0"}));
    session->setSubtitleDepth(true);
    QCOMPARE(rec->attributes().last(), QStringLiteral("18=1"));
    QCOMPARE(notes.last().first().toString(), QStringLiteral("Subtitles follow depth"));

    // Remembered across restarts, and sent with the next 3D open after the switches.
    session.reset();
    session = std::make_unique<PlayerSession>();
    session->start(0, 0);
    session->restoreMemory(readPlayerMemory());  // as the program does at its start
    QCOMPARE(session->parallax(), 11);
    QCOMPARE(session->verticalShift(), -1);
    QVERIFY(session->autoAlign());
    QVERIFY(session->subtitleDepth());
    rec->clear();
    QVERIFY(session->openPath(lr, OpenLayout::LeftRight));
    QCOMPARE(rec->attributes(),
             (QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "15=11", "16=-1", "17=1", "18=1", "1=100"}));

    // A 2D file: nothing sent, the steps are still remembered.
    QVERIFY(session->openPath(lr, OpenLayout::Flat));
    rec->clear();
    session->adjustDepth(-2, 0);
    QCOMPARE(rec->attributes(), QStringList());
    QCOMPARE(session->parallax(), 9);
    session->resetDepth();
    QCOMPARE(session->parallax(), 0);
    QCOMPARE(session->verticalShift(), 0);
    // Held within the limit however long the key is held.
    for (int i = 0; i < 30; ++i)
        session->adjustDepth(10, 0);
    QCOMPARE(session->parallax(), PlayerMemory::kDepthLimit);
}

// The end comes from Core: the session says Ended, the button shows "play", and play starts over.
void TestSession::endOfMediaComesFromCore()
{
    QSignalSpy ended(session.get(), &PlayerSession::ended);
    QSignalSpy playing(session.get(), &PlayerSession::playingChanged);
    QVERIFY(session->openPath(shortFile, OpenLayout::Flat));
    const int32_t h = session->channel();
    QTRY_COMPARE_WITH_TIMEOUT(session->playState(), PlayerSession::PlayState::Ended, 15000);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(playing.last().first().toBool(), false);
    // Core still says "playing"; the end is its own answer.
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PLAYING));
    QCOMPARE(Strevo::library().ChannelHasEnded(h), 1);
    QVERIFY(!rec->named(QStringLiteral("ChannelHasEnded")).isEmpty());

    // Polls at the end say it once.
    QTest::qWait(200);
    QCOMPARE(ended.size(), 1);

    // The play button after the end: from the start again.
    rec->clear();
    session->togglePlay();
    QCOMPARE(rec->commands(), (QStringList{QStringLiteral("ChannelSetPosition(%1, 0, 2)").arg(h),
                                           QStringLiteral("ChannelPlay(%1)").arg(h)}));
    QCOMPARE(playing.last().first().toBool(), true);
    QCOMPARE(session->playState(), PlayerSession::PlayState::Playing);
    QTRY_COMPARE_WITH_TIMEOUT(session->playState(), PlayerSession::PlayState::Ended, 15000);
    QCOMPARE(ended.size(), 2);

    // A seek back leaves the end: the button shows "pause" again.
    session->seekTo(0.5);
    QCOMPARE(session->playState(), PlayerSession::PlayState::Playing);
    QCOMPARE(playing.last().first().toBool(), true);
}

void TestSession::failedOpenSaysWhy()
{
    QSignalSpy message(session.get(), &PlayerSession::message);
    const QString missing = QDir::temp().filePath(QStringLiteral("kestrivo-no-such-file.mkv"));
    QVERIFY(!session->openPath(missing, OpenLayout::Auto));
    QCOMPARE(session->channel(), 0);
    QCOMPARE(message.size(), 1);
    QVERIFY(message.first().first().toString().startsWith(QStringLiteral("Cannot open kestrivo-no-such-file.mkv")));
    QCOMPARE(session->playState(), PlayerSession::PlayState::Idle);
}

QTEST_MAIN(TestSession)
#include "test_session.moc"
