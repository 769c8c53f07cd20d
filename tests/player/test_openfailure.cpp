// A failed open says why, in the window: file not found, not a media file, no decoder for its
// video (with the format's name), damaged. The program runs with GStreamer's H.264 decoders
// switched off (GST_PLUGIN_FEATURE_RANK, set by the test's registration) so a real H.264 clip has
// no decoder.
#include <QAction>
#include <QtTest>

#include <gst/gst.h>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "media_fixtures.h"

using namespace PlayerFixture;

class TestOpenFailure : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(qEnvironmentVariable("GST_PLUGIN_FEATURE_RANK").contains(QLatin1String("avdec_h264")),
                 "run through ctest: the H.264 decoders must be off");
        gst_init(nullptr, nullptr);
        for (const char *decoder : {"avdec_h264", "openh264dec"}) {
            GstPluginFeature *f = gst_registry_lookup_feature(gst_registry_get(), decoder);
            if (f) {
                QCOMPARE(gst_plugin_feature_get_rank(f), guint(GST_RANK_NONE));
                gst_object_unref(f);
            }
        }
        h264 = shortClip(1);  // encoded with x264enc: an encoder, not switched off
        QVERIFY(QFile::exists(h264));
        // A Matroska file cut short after its header.
        truncated = QString::fromStdString(
            strevo::test::TruncatedCopy(h264.toStdString(), "kestrivo-truncated.mkv", 300));
        junk = dir.filePath(QStringLiteral("notes.mkv"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("These are notes, not a film.\n").repeated(200));
    }

    void reason_data();
    void reason();
    void fromTheMenuAndFullScreen();
    void diagnosisLeavesNothingBehind();

private:
    QTemporaryDir dir;
    QString h264, truncated, junk;
};

void TestOpenFailure::reason_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");  // the second line, or its start
    QTest::newRow("not found") << "missing" << "File not found";
    QTest::newRow("a folder") << "folder" << "File not found";
    QTest::newRow("not media") << "junk" << "Not a media file";
    QTest::newRow("no decoder") << "h264" << "No decoder for its video: H.264";
    QTest::newRow("cut short") << "truncated" << "";
}

void TestOpenFailure::reason()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QHash<QString, QString> paths{{QStringLiteral("missing"), dir.filePath(QStringLiteral("none.mkv"))},
                                        {QStringLiteral("folder"), dir.path()},
                                        {QStringLiteral("junk"), junk},
                                        {QStringLiteral("h264"), h264},
                                        {QStringLiteral("truncated"), truncated}};
    const QString path = paths.value(file);
    QElapsedTimer took;
    took.start();
    QVERIFY(!player()->OpenPath(path, OpenLayout::Auto));
    QVERIFY2(took.elapsed() < 20000, "the diagnosis is bounded");
    qInfo("failed open and diagnosis: %lld ms", static_cast<long long>(took.elapsed()));
    QCOMPARE(player()->session().channel(), 0);
    const QStringList lines = player()->Message().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Cannot open ") + QFileInfo(path).fileName());
    if (!expected.isEmpty())
        QVERIFY2(lines[1].startsWith(expected), qPrintable(lines[1]));
    else
        QVERIFY2(lines[1] == QLatin1String("Not a media file") ||
                     lines[1] == QLatin1String("The file is damaged or cannot be played"),
                 qPrintable(lines[1]));
    // Shown over the idle picture; no box to click away.
    QVERIFY(player()->idlePicture()->isVisible());
    QCOMPARE(player()->idlePicture()->Message(), player()->Message());
    QCOMPARE(visibleDialogs(), 0);
    QCOMPARE(player()->windowTitle(), QStringLiteral("Kestrivo"));
}

// From the File menu as well, and in full screen the message shows there.
void TestOpenFailure::fromTheMenuAndFullScreen()
{
    player()->ToggleFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
    answerFileDialog(h264);
    itemNamed("Openafile1")->trigger();
    QCOMPARE(player()->session().channel(), 0);
    QVERIFY(player()->fullScreenWindow()->idlePicture()->Message().startsWith(QStringLiteral("Cannot open ")));
    QVERIFY(player()->fullScreenWindow()->idlePicture()->Message().contains(QStringLiteral("No decoder for its video")));
    QCOMPARE(visibleDialogs(), 0);
    // The menu's failed open still makes no call after the create.
    QCOMPARE(rec->named(QStringLiteral("ChannelPlay")), QStringList());
}

namespace {

int entries(const char *dir) { return int(QDir(QLatin1String(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

}  // namespace

// Every diagnosis runs a GStreamer discoverer with threads and files of its own: after many, the
// process holds no more of either than after the first.
void TestOpenFailure::diagnosisLeavesNothingBehind()
{
    const QStringList files{h264, junk, truncated};
    for (const QString &f : files)
        QVERIFY(!player()->OpenPath(f, OpenLayout::Auto));  // warm-up: plug-ins loaded once
    QTest::qWait(300);
    const int threads = entries("/proc/self/task"), fds = entries("/proc/self/fd");
    for (int round = 0; round < 5; ++round)
        for (const QString &f : files)
            QVERIFY(!player()->OpenPath(f, OpenLayout::Auto));
    QTRY_VERIFY_WITH_TIMEOUT(entries("/proc/self/task") <= threads, 5000);
    QVERIFY2(entries("/proc/self/fd") <= fds, qPrintable(QStringLiteral("%1 -> %2").arg(fds).arg(entries("/proc/self/fd"))));
}

QTEST_MAIN(TestOpenFailure)
#include "test_openfailure.moc"
