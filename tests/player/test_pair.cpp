// Films from two cameras in the player: two files of one scene, the right camera started 0.4 s
// later, both with the same soundtrack (a bright bar moves with the scene's time, 12 px further
// right in the right view). Opened from the menu, by their names' tags and from the command line;
// read back from the panel through the side-by-side display; the offset measured, moved a frame
// with the keys and brought back by the resume records; missing and broken files refused.
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <cmath>

#include "CommandLine.h"
#include "file_info_window.h"
#include "main_window.h"
#include "pair_clips.h"
#include "pair_names.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "resume_store.h"

using namespace PlayerFixture;

namespace {

// Where the bar is in each view of the side-by-side picture on the panel, in the view's own
// pixels (the picture may be scaled and letterboxed in the panel).
struct ShownBars {
    double left = -1, right = -1;
    bool found() const { return left >= 0 && right >= 0; }
    double gap() const { return right - left; }
};

ShownBars FindBars(const QImage &shot)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    if (w < 8 || h < 8)
        return {};
    // Column brightness over the middle rows.
    std::vector<double> column(static_cast<size_t>(w), 0.0);
    const int y0 = h / 4, y1 = 3 * h / 4;
    for (int y = y0; y < y1; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            column[static_cast<size_t>(x)] += qGray(row[x]);
    }
    for (double &c : column)
        c /= (y1 - y0);
    // The picture's extent: the letterbox is black, the scene never is over a whole column.
    int x0 = 0, x1 = w - 1;
    while (x0 < w && column[static_cast<size_t>(x0)] < 8)
        ++x0;
    while (x1 > x0 && column[static_cast<size_t>(x1)] < 8)
        --x1;
    const double viewWidth = (x1 - x0 + 1) / 2.0;
    if (viewWidth < 16)
        return {};
    const double scale = viewWidth / strevo::test::kViewWidth;
    // The bar is brighter than anything of the scene (at most 150).
    auto brightest = [&](int from, int to) {
        int best = -1;
        double bestValue = 200;
        for (int x = from; x < to; ++x)
            if (column[static_cast<size_t>(x)] > bestValue)
                bestValue = column[static_cast<size_t>(x)], best = x;
        return best;
    };
    const int middle = x0 + static_cast<int>(std::lround(viewWidth));
    const int l = brightest(x0, middle), r = brightest(middle, x1 + 1);
    if (l < 0 || r < 0)
        return {};
    return {(l - x0) / scale, (r - middle) / scale};
}

// The offset a note says, NaN when it says none.
double NotedOffset(const QString &note, const QString &how)
{
    static const QRegularExpression said(QStringLiteral("Right view ([+-]?\\d+) ms(?: \\((\\w+)\\))?"));
    const QRegularExpressionMatch m = said.match(note);
    if (!m.hasMatch() || m.captured(2) != how)
        return std::nan("");
    return m.captured(1).toDouble();
}

}  // namespace

class TestPair : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // 32 s, so that the resume records keep the place too.
        strevo::test::CameraSpec left{"player_pair_L", 0.0, 32.0};
        strevo::test::CameraSpec right{"player_pair_R", 0.4, 32.0};
        right.right = true;
        left_ = QString::fromStdString(strevo::test::MakeCamera(left));
        right_ = QString::fromStdString(strevo::test::MakeCamera(right));
        QVERIFY(!left_.isEmpty() && !right_.isEmpty());
    }

    void namesTellPairs_data();
    void namesTellPairs();
    void commandLine_data();
    void commandLine();
    void programRefusesHalfAPair();
    void menuOpensPair_data();
    void menuOpensPair();
    void taggedFilesGivenTogether();
    void keysMoveTheRightView();
    void refusedFiles_data();
    void refusedFiles();
    void storeKeepsPairOffsets();
    void recentEntries_data();
    void recentEntries();
    void recentReopensThePair();
    void fileInfoShowsBothFiles();
    void soundtracksThatDoNotMatch();
    void resumeBringsBackPlaceAndOffset();

private:
    PlayerSession &session() { return player()->session(); }
    float coreOffset()
    {
        float offset = std::nanf("");
        Strevo::library().ChannelGetPairOffset(session().channel(), &offset, nullptr);
        return offset;
    }
    // Waits for the note of the measured offset; NaN when it did not come.
    double waitForMeasure()
    {
        double measured = std::nan("");
        waitUntil([&] { return !std::isnan(measured = NotedOffset(player()->Note(), QStringLiteral("measured"))); },
                  10000);
        return measured;
    }

    QString left_, right_;
};

void TestPair::namesTellPairs_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("left");  // empty: no pair
    QTest::newRow("_L/_R") << "/v/dive_L.mp4" << "/v/dive_R.mp4" << "/v/dive_L.mp4";
    QTest::newRow("right given first") << "/v/dive_R.mp4" << "/v/dive_L.mp4" << "/v/dive_L.mp4";
    QTest::newRow("-left/-right") << "/v/dive-left.mkv" << "/v/dive-right.mkv" << "/v/dive-left.mkv";
    QTest::newRow("space l/r") << "/v/dive l.mp4" << "/v/dive r.mp4" << "/v/dive l.mp4";
    QTest::newRow("dot, any case") << "/v/Dive.RIGHT.MOV" << "/v/Dive.Left.mov" << "/v/Dive.Left.mov";
    QTest::newRow("_l/_r") << "dive_l.mp4" << "dive_r.mp4" << "dive_l.mp4";
    QTest::newRow("the tag alone") << "/v/right.mp4" << "/v/left.mp4" << "/v/left.mp4";
    QTest::newRow("tag not a word") << "/v/hall.mp4" << "/v/halr.mp4" << "";
    QTest::newRow("word ends in a tag") << "/v/bleft.mp4" << "/v/bright.mp4" << "";
    QTest::newRow("both left") << "/v/dive_L.mp4" << "/v/dive_L.mp4" << "";
    QTest::newRow("other extension") << "/v/dive_L.mp4" << "/v/dive_R.mkv" << "";
    QTest::newRow("other name") << "/v/dive_L.mp4" << "/v/dove_R.mp4" << "";
    QTest::newRow("other separator") << "/v/dive_L.mp4" << "/v/dive-R.mp4" << "";
    QTest::newRow("letter and word") << "/v/dive_L.mp4" << "/v/dive_right.mp4" << "";
    QTest::newRow("other folders") << "/a/dive_L.mp4" << "/b/dive_R.mp4" << "";
    QTest::newRow("tag not last") << "/v/dive_L_1.mp4" << "/v/dive_R_1.mp4" << "";
    QTest::newRow("no tags") << "/v/film.mp4" << "/v/other.mp4" << "";
}

void TestPair::namesTellPairs()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, left);
    const std::optional<FilePair> pair = MatchPairNames(a, b);
    QCOMPARE(pair.has_value(), !left.isEmpty());
    if (pair) {
        QCOMPARE(pair->left, left);
        QCOMPARE(pair->right, left == a ? b : a);
    }
}

void TestPair::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("both") << QStringList{"--left=a_L.mp4", "--right=b.mp4"} << -1 << "a_L.mp4" << "b.mp4";
    QTest::newRow("both, spaced") << QStringList{"--right", "r.mkv", "--left", "l.mkv"} << -1 << "l.mkv" << "r.mkv";
    QTest::newRow("left alone") << QStringList{"--left=a.mp4"} << 2 << "" << "";
    QTest::newRow("right alone") << QStringList{"--right=b.mp4"} << 2 << "" << "";
    QTest::newRow("empty left") << QStringList{"--left=", "--right=b.mp4"} << 2 << "" << "";
    QTest::newRow("with files") << QStringList{"--left=a.mp4", "--right=b.mp4", "c.mp4"} << 2 << "" << "";
}

void TestPair::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, left);
    QFETCH(QString, right);
    const CommandLineResult result = ParseCommandLine(QStringList{QStringLiteral("kestrivo")} + args);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.error.isEmpty(), exitCode != 2);
    QCOMPARE(result.options.left, left);
    QCOMPARE(result.options.right, right);
}

// The program itself: half a pair is a bad option, said on standard error, before any window.
void TestPair::programRefusesHalfAPair()
{
    QProcess program;
    program.start(QStringLiteral(KESTRIVO_PROGRAM), {QStringLiteral("--left=") + left_});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(program.readAllStandardError().contains("--right"), "the message names the missing option");
}

void TestPair::menuOpensPair_data()
{
    QTest::addColumn<bool>("oneDialog");
    QTest::newRow("both files in one dialog") << true;
    QTest::newRow("left, then right") << false;
}

// File > "Open 3D Left + Right files...": Core gets both files, the measure is asked for at once,
// the panel shows the two views, and once the measure lands they show the same moment.
void TestPair::menuOpensPair()
{
    QFETCH(bool, oneDialog);
    QAction *item = itemNamed("Open3DLeftRightFiles1");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Open 3D Left + Right files..."));
    // After the other open items of the File menu.
    const QList<QAction *> items = menuNamed("File1")->actions();
    QCOMPARE(items.indexOf(item), items.indexOf(itemNamed("Open1")) + 1);

    if (oneDialog) {
        // Right chosen first: the names' tags put the left file first.
        answerFileDialog(QStringLiteral("\"%1\" \"%2\"").arg(right_, left_));
    } else {
        answerFileDialog(left_);
        // The second question, once the first is answered (answerFileDialog answers whatever
        // dialog shows, so the second answer waits for its dialog).
        auto *second = new QTimer(this);
        second->setInterval(20);
        connect(second, &QTimer::timeout, this, [this, second] {
            QFileDialog *dialog = player() ? player()->openDialog() : nullptr;
            if (!dialog || !dialog->isVisible() || !dialog->windowTitle().contains(QLatin1String("right camera")))
                return;
            second->stop();
            second->deleteLater();
            answerFileDialog(right_);
        });
        QTimer::singleShot(20000, second, &QObject::deleteLater);
        second->start();
    }
    item->trigger();
    QCOMPARE(visibleDialogs(), 0);

    QCOMPARE(rec->named(QStringLiteral("StreamCreateFilePair")).size(), 1);
    QCOMPARE(rec->lastLeftName, QFileInfo(left_).absoluteFilePath());
    QCOMPARE(rec->lastRightName, QFileInfo(right_).absoluteFilePath());
    QVERIFY(session().channel() != 0);
    QVERIFY(session().isPair());
    QVERIFY(session().shownAs3D());
    // The measure is the first thing asked of the new channel.
    const QStringList commands = rec->commands();
    const qsizetype opened = commands.indexOf(QRegularExpression(QStringLiteral("^StreamCreateFilePair\\(.*")));
    QVERIFY(opened >= 0 && opened + 1 < commands.size());
    QCOMPARE(commands[opened + 1], QStringLiteral("ChannelSetAttribute(%1, %2, 1)")
                                       .arg(session().channel())
                                       .arg(STREVO_ATTRIB_PAIR_SYNC));
    QVERIFY(!rec->attributes().contains(QStringLiteral("%1=0").arg(STREVO_ATTRIB_PAIR_OFFSET)));

    // The whole picture, both views side by side.
    session().choose(ViewChoice::SideBySideDisplay);
    const double measured = waitForMeasure();
    QVERIFY2(std::abs(measured - 400.0) <= 40.0, qPrintable(player()->Note()));
    QVERIFY(std::abs(coreOffset() - 400.0f) <= 40.0f);
    ShownBars bars;
    const bool inStep = waitUntil(
        [&] {
            bars = FindBars(panelShot());
            return bars.found() && std::abs(bars.gap() - strevo::test::kViewShift) <= 4.0;
        },
        5000);
    keep(panelShot(), QStringLiteral("pair-side-by-side"));
    QVERIFY2(inStep, qPrintable(QStringLiteral("bars at %1 and %2 on a %3x%4 panel")
                                    .arg(bars.left)
                                    .arg(bars.right)
                                    .arg(player()->videoPanel()->width())
                                    .arg(player()->videoPanel()->height())));
}

// Two files given together (command line, drop) whose names differ by a left/right tag open as a
// pair, left first; other pairs of files still make a play list.
void TestPair::taggedFilesGivenTogether()
{
    QVERIFY(session().openList({right_, left_}, OpenLayout::Auto));
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFilePair")).size(), 1);
    QCOMPARE(rec->lastLeftName, QFileInfo(left_).absoluteFilePath());
    QCOMPARE(session().pairRightPath(), QFileInfo(right_).absoluteFilePath());
    QCOMPARE(session().playList().size(), 0);

    // Dropped together on the window.
    session().close();
    rec->clear();
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(right_), QUrl::fromLocalFile(left_)});
    QVERIFY(player()->Drop(&dropped));
    QVERIFY(waitUntil([this] { return session().isPair(); }, 5000));
    QCOMPARE(rec->lastLeftName, QFileInfo(left_).absoluteFilePath());

    rec->clear();
    QVERIFY(session().openList({left_, plainClip()}, OpenLayout::Auto));
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFilePair")).size(), 0);
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFile")).size(), 1);
    QVERIFY(!session().isPair());
    QCOMPARE(session().playList().size(), 2);
}

// Ctrl+] a frame later, Ctrl+[ a frame earlier (25 fps: 40 ms), read back from Core, with the note;
// on a film that is no pair the keys send nothing and leave the speed alone.
void TestPair::keysMoveTheRightView()
{
    QVERIFY(session().openPair(left_, right_));
    // Pressed before the player heard the measure land: the offset chosen stays, whenever Core's
    // measure comes.
    QTest::keyClick(player(), Qt::Key_BracketRight, Qt::ControlModifier);
    const float start = coreOffset();
    QCOMPARE(NotedOffset(player()->Note(), QString()), std::round(double(start)));
    float sure = 0;
    QVERIFY(waitUntil(
        [&] { return Strevo::library().ChannelGetPairOffset(session().channel(), nullptr, &sure) && sure > 0.15f; },
        10000));
    QTest::qWait(1000);
    QCOMPARE(coreOffset(), start);
    struct Press {
        Qt::Key key;
        int frames;
    };
    const Press presses[] = {{Qt::Key_BracketRight, 1}, {Qt::Key_BracketRight, 2}, {Qt::Key_BracketLeft, 1},
                             {Qt::Key_BracketLeft, 0}, {Qt::Key_BracketLeft, -1}, {Qt::Key_BracketLeft, -2}};
    for (const Press &press : presses) {
        QTest::keyClick(player(), press.key, Qt::ControlModifier);
        const float expected = start + 40.0f * static_cast<float>(press.frames);
        QVERIFY2(std::abs(coreOffset() - expected) < 0.5f, qPrintable(QString::number(coreOffset())));
        QCOMPARE(NotedOffset(player()->Note(), QString()), std::round(double(expected)));
    }
    QCOMPARE(session().rate(), 1.0);

    QVERIFY(session().openPath(shortClip(4), OpenLayout::Auto));
    rec->clear();
    QTest::keyClick(player(), Qt::Key_BracketRight, Qt::ControlModifier);
    QTest::keyClick(player(), Qt::Key_BracketLeft, Qt::ControlModifier);
    QVERIFY(rec->attributes().isEmpty());
    QCOMPARE(session().rate(), 1.0);
}

void TestPair::refusedFiles_data()
{
    QTest::addColumn<QString>("rightHolds");  // "": missing; "junk": not media; "sound": no pictures
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("coreAsked");
    QTest::newRow("missing right file") << "" << "File not found" << 0;
    QTest::newRow("broken right file") << "junk" << "Not a media file" << 1;
    QTest::newRow("right file of sound only")
        << "sound" << "It has no pictures: a film from two cameras needs them on both sides" << 1;
}

// A right file that is missing is named before Core is asked; one Core refuses is named after a
// look at it. Either way nothing is left open and the pair's message shows.
void TestPair::refusedFiles()
{
    QFETCH(QString, rightHolds);
    QFETCH(QString, reason);
    QFETCH(int, coreAsked);
    QTemporaryDir dir;
    const QString right = dir.filePath(QStringLiteral("dive_R.mkv"));
    if (rightHolds == QLatin1String("junk")) {
        QFile file(right);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else if (rightHolds == QLatin1String("sound")) {
        QVERIFY(QFile::copy(audioOnlyClip(), right));
    }
    QVERIFY(!session().openPair(left_, right));
    QCOMPARE(session().channel(), 0);
    QVERIFY(!session().isPair());
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFilePair")).size(), coreAsked);
    QCOMPARE(player()->Message(), QStringLiteral("Cannot open dive_R.mkv\n%1").arg(reason));
    QCOMPARE(visibleDialogs(), 0);
}

// The records: a pair is its two files in order, and its offset is kept even where its place is
// not worth keeping; an offset the player could not have written is not taken.
void TestPair::storeKeepsPairOffsets()
{
    freshSettings();
    const QByteArray pair = ResumeStore::keyOfPair(left_, right_);
    QVERIFY(!pair.isEmpty());
    QVERIFY(pair != ResumeStore::keyOfPair(right_, left_));
    QVERIFY(pair != ResumeStore::keyOf(left_));
    QVERIFY(ResumeStore::keyOfPair(left_, QStringLiteral("/nonexistent/dive_R.mkv")).isEmpty());

    ResumeStore::remember(pair, 1.0, 10.0, 440.0);  // a short pair: no place, the offset
    QCOMPARE(ResumeStore::recallPairOffset(pair).value_or(-1), 440.0);
    QVERIFY(!ResumeStore::recall(pair, 10.0));
    ResumeStore::remember(pair, 1.0, 10.0);  // closed with no offset worth keeping: forgotten
    QVERIFY(!ResumeStore::recallPairOffset(pair));

    const struct {
        const char *offset;
        bool taken;
    } stored[] = {{"-60000", true}, {"60001", false}, {"\"400\"", false}, {"null", false}};
    for (const auto &row : stored) {
        QFile file(ResumeStore::storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[{\"key\":\"" + pair + "\",\"offset\":" + row.offset + "}]");
        file.close();
        QVERIFY2(ResumeStore::recallPairOffset(pair).has_value() == row.taken, row.offset);
    }
}

// Left at 0:12 with the offset moved a frame past the measure, the same pair comes back there with
// that offset, set by hand, and is not measured again.
void TestPair::resumeBringsBackPlaceAndOffset()
{
    QVERIFY(session().openPair(left_, right_));
    QVERIFY(!std::isnan(waitForMeasure()));
    QTest::keyClick(player(), Qt::Key_BracketRight, Qt::ControlModifier);
    const float kept = coreOffset();
    session().seekTo(12.0);
    itemNamed("CloseCurrentvideo1")->trigger();
    QCOMPARE(session().channel(), 0);

    rec->clear();
    QVERIFY(session().openPair(left_, right_));
    const QStringList attributes = rec->attributes();
    QVERIFY(!attributes.contains(QStringLiteral("%1=1").arg(STREVO_ATTRIB_PAIR_SYNC)));
    QVERIFY2(attributes.contains(QStringLiteral("%1=%2").arg(STREVO_ATTRIB_PAIR_OFFSET).arg(double(kept))),
             qPrintable(attributes.join(QLatin1Char(' '))));
    QVERIFY(std::abs(coreOffset() - kept) < 0.5f);
    const double at = static_cast<double>(session().positionMs()) / 1000.0;
    QVERIFY2(at >= 11.5 && at < 14.0, qPrintable(QStringLiteral("at %1 of %2").arg(at).arg(session().lengthSeconds())));
    QVERIFY2(player()->Note().startsWith(QStringLiteral("Resumed at 0:12, right view +")), qPrintable(player()->Note()));
    // No measure comes to replace it.
    QTest::qWait(1500);
    QVERIFY(std::abs(coreOffset() - kept) < 0.5f);
}

void TestPair::recentEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("left");  // empty: not a pair
    QTest::addColumn<QString>("right");
    QTest::newRow("plain") << RecentEntryOfPair("/v/a_L.mp4", "/v/a_R.mp4") << "/v/a_L.mp4" << "/v/a_R.mp4";
    QTest::newRow("spaces, percent, plus")
        << RecentEntryOfPair("/v/my dive 100%_L.mp4", "/v/b+c d_R.mp4") << "/v/my dive 100%_L.mp4" << "/v/b+c d_R.mp4";
    QTest::newRow("not Latin") << RecentEntryOfPair(QStringLiteral("/v/погружение_L.mp4"), QStringLiteral("/v/潜水_R.mp4"))
                               << QStringLiteral("/v/погружение_L.mp4") << QStringLiteral("/v/潜水_R.mp4");
    QTest::newRow("a file's path") << "/v/pair: a b.mp4" << "" << "";
    QTest::newRow("one side") << "pair:%2Fv%2Fa.mp4" << "" << "";
    QTest::newRow("empty side") << "pair: %2Fv%2Fa.mp4" << "" << "";
    QTest::newRow("three parts") << "pair:a b c" << "" << "";
}

// A pair's Recent entry brings back both paths exactly; a file's path and a broken entry are no pair.
void TestPair::recentEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, left);
    QFETCH(QString, right);
    const std::optional<FilePair> pair = PairOfRecentEntry(entry);
    QCOMPARE(pair.has_value(), !left.isEmpty());
    if (pair) {
        QCOMPARE(pair->left, left);
        QCOMPARE(pair->right, right);
    }
}

// A pair opened goes to the top of File > Recent as one item naming both files, survives the
// settings, and reopens as the pair (not as its left file).
void TestPair::recentReopensThePair()
{
    freshSettings();
    QVERIFY(session().openPair(left_, right_));
    const QString leftName = QFileInfo(left_).absoluteFilePath(), rightName = QFileInfo(right_).absoluteFilePath();
    QCOMPARE(session().memory().recentFiles.value(0), RecentEntryOfPair(leftName, rightName));
    QVERIFY(!session().memory().recentFiles.contains(leftName));
    QCOMPARE(readPlayerMemory().recentFiles.value(0), RecentEntryOfPair(leftName, rightName));
    QVERIFY(session().openPath(plainClip(), OpenLayout::Auto));
    QVERIFY(!session().isPair());

    QAction *item = nullptr;
    waitUntil(
        [&] {
            const QList<QAction *> items = menuNamed("Recent1")->actions();
            item = items.size() > 1 ? items[1] : nullptr;
            return item != nullptr;
        },
        2000);
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("%1 + %2").arg(QFileInfo(left_).fileName(), QFileInfo(right_).fileName()));
    rec->clear();
    item->trigger();
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFilePair")).size(), 1);
    QCOMPARE(rec->named(QStringLiteral("StreamCreateFile")).size(), 0);
    QCOMPARE(rec->lastLeftName, leftName);
    QCOMPARE(rec->lastRightName, rightName);
    QVERIFY(session().isPair());
    // Reopened, it is the newest entry once, not twice.
    QCOMPARE(session().memory().recentFiles.count(RecentEntryOfPair(leftName, rightName)), 1);
    QCOMPARE(session().memory().recentFiles.value(0), RecentEntryOfPair(leftName, rightName));
}

// Options > File Info names both files and the offset in use, which follows the keys; a film that
// is no pair has none of these rows.
void TestPair::fileInfoShowsBothFiles()
{
    QVERIFY(session().openPair(left_, right_));
    Strevo::library().ChannelSetAttribute(session().channel(), STREVO_ATTRIB_PAIR_OFFSET, 400.0f);
    itemNamed("FileInfo1")->trigger();
    QPointer<FileInfoWindow> info = player()->fileInfoWindow();
    QVERIFY(info);
    QVERIFY(QTest::qWaitForWindowExposed(info));
    QVERIFY(info->pairLeftValue->isVisible());
    QCOMPARE(info->pairLeftValue->text(), QFileInfo(left_).fileName());
    QCOMPARE(info->pairRightValue->text(), QFileInfo(right_).fileName());
    QVERIFY(waitUntil([&] { return info->pairOffsetValue->text() == QStringLiteral("+400 ms"); }, 2000));
    QCOMPARE(info->size(), QSize(274, 154 + 3 * 19));
    // The three rows one below the other, inside the window.
    QVERIFY(info->pairLeftValue->y() < info->pairRightValue->y());
    QVERIFY(info->pairRightValue->y() < info->pairOffsetValue->y());
    QVERIFY(info->pairOffsetValue->geometry().bottom() < info->infoGroup->height());
    QTest::keyClick(player(), Qt::Key_BracketRight, Qt::ControlModifier);
    QVERIFY2(waitUntil([&] { return info->pairOffsetValue->text() == QStringLiteral("+440 ms"); }, 2000),
             qPrintable(info->pairOffsetValue->text()));

    QVERIFY(session().openPath(plainClip(), OpenLayout::Auto));
    QVERIFY(waitUntil([&] { return info && !info->pairLeftValue->isVisible(); }, 2000));
    QCOMPARE(info->size(), QSize(274, 154));
    info->close();
}

// A pair whose right file has no sound: the measure ends with nothing, and the player says so with
// the keys that line it up, rather than waiting and giving up silently.
void TestPair::soundtracksThatDoNotMatch()
{
    strevo::test::CameraSpec mute{"player_pair_mute_R", 0.4, 4.0};
    mute.right = true;
    mute.audio = false;
    const QString right = QString::fromStdString(strevo::test::MakeCamera(mute));
    QVERIFY(!right.isEmpty());
    QVERIFY(session().openPair(left_, right));
    const QString said = QStringLiteral("Right view: the two soundtracks did not match; Ctrl+[ / Ctrl+] line it up");
    QVERIFY2(waitUntil([&] { return player()->Note() == said; }, 10000), qPrintable(player()->Note()));
    float offset = 1;
    QVERIFY(Strevo::library().ChannelGetPairOffset(session().channel(), &offset, nullptr));
    QCOMPARE(offset, 0.0f);
}

QTEST_MAIN(TestPair)
#include "test_pair.moc"
