// File > "Open..." with the layout Core finds (stream metadata, a tag in the name, the pictures),
// right-first files shown with their views exchanged, the "Dubois colours", "Swap left/right" and
// "Keep aspect ratio" switches: the calls they make, their check marks, what is remembered, and
// what the panel and the full-screen window show for them.
#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QtTest>

#include <algorithm>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "media_fixtures.h"
#include "stereo_layout.h"
#include "vorlabutton.h"

using namespace PlayerFixture;

namespace {

constexpr strevo::test::Rgb kLeft{200, 100, 50}, kRight{10, 20, 240};

// 320 x 120 frames of two solid views, left kLeft and right kRight, 10 s: side by side (views
// 160 x 120) or one above the other (320 x 60), stored right view first when `rightFirst`.
strevo::test::ClipSpec ViewsClip(const char *name, bool sideBySide, bool rightFirst)
{
    strevo::test::ClipSpec spec;
    spec.name = name;
    spec.width = 320;
    spec.height = 120;
    spec.frames = 250;
    spec.layout = sideBySide ? strevo::test::Layout::SideBySide : strevo::test::Layout::TopBottom;
    spec.first = rightFirst ? kRight : kLeft;
    spec.second = rightFirst ? kLeft : kRight;
    return spec;
}

// The same frames with the stream saying how its views lie ("side-by-side" or "top-bottom", and
// whether the right view comes first), as Matroska's StereoMode carries it.
std::string MetadataScene(bool sideBySide, bool rightFirst)
{
    const int w = sideBySide ? 160 : 320, h = sideBySide ? 120 : 60;
    auto solid = [&](strevo::test::Rgb c) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0xFF%02X%02X%02X", c.r, c.g, c.b);
        return std::string("videotestsrc num-buffers=250 pattern=solid-color foreground-color=") + colour +
               " ! video/x-raw,format=BGRx,width=" + std::to_string(w) + ",height=" + std::to_string(h) +
               ",framerate=25/1";
    };
    return solid(rightFirst ? kRight : kLeft) + " ! comp.sink_0 " + solid(rightFirst ? kLeft : kRight) +
           " ! comp.sink_1 compositor name=comp background=black sink_1::" + (sideBySide ? "xpos=160" : "ypos=60") +
           " ! video/x-raw,format=BGRx,width=320,height=120,framerate=25/1 ! videoconvert ! "
           "video/x-raw,format=I420 ! capssetter caps=\"video/x-raw,multiview-mode=" +
           (sideBySide ? "side-by-side" : "top-bottom") + ",multiview-flags=(GstVideoMultiviewFlagsSet)" +
           (rightFirst ? "1" : "0") + ":ffffffff\"";
}

// Two views of one detailed scene, the second moved 6 pixels: the pictures alone say "side by side".
std::string PairScene()
{
    const std::string view = "videotestsrc num-buffers=100 pattern=pinwheel ! video/x-raw,width=328,height=180,"
                             "framerate=25/1";
    return view + " ! videocrop right=8 ! comp.sink_0 " + view + " ! videocrop left=6 right=2 ! comp.sink_1 " +
           "compositor name=comp max-threads=1 sink_1::xpos=320 ! video/x-raw,width=640,height=180";
}

// Dubois's mix of two view colours, as Core's table of matrices gives it.
QColor Dubois(const strevo::DuboisMatrix &m, QColor first, QColor second)
{
    const int in[6] = {first.red(), first.green(), first.blue(), second.red(), second.green(), second.blue()};
    int out[3];
    for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int i = 0; i < 6; ++i)
            sum += int64_t(m[c][i]) * in[i];
        out[c] = int(std::clamp<int64_t>(sum >> 16, 0, 255));
    }
    return QColor(out[0], out[1], out[2]);
}

QString text(QColor c) { return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

// The part of `image` that is not black, found along its middle row and the column a third of the
// way across (clear of the full-screen window's transport bar).
QRect pictureRect(const QImage &image)
{
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, image.height() / 2).lightness() > 30) {
            left = left < 0 ? x : left;
            right = x;
        }
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(image.width() / 3, y).lightness() > 30) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    return left < 0 || top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Within `slack` pixels on every side.
bool sameRect(const QRect &a, const QRect &b, int slack = 2)
{
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.right() - b.right()) <= slack &&
           std::abs(a.top() - b.top()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class TestStereoOptions : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        clips[QStringLiteral("flat")] = plainClip();
        clips[QStringLiteral("lr")] = made(ViewsClip("kestrivo-views-lr", true, false));
        clips[QStringLiteral("tb")] = made(ViewsClip("kestrivo-views-tb", false, false));
        clips[QStringLiteral("stored-rl")] = made(ViewsClip("kestrivo-views-rl", true, true));
        clips[QStringLiteral("meta-lr")] = madeScene("kestrivo-meta-lr", MetadataScene(true, false));
        clips[QStringLiteral("meta-rl")] = madeScene("kestrivo-meta-rl", MetadataScene(true, true));
        clips[QStringLiteral("meta-tb-rl")] = madeScene("kestrivo-meta-tb-rl", MetadataScene(false, true));
        strevo::test::ClipSpec pair;
        pair.name = "kestrivo-pair";
        const std::string scene = PairScene();
        pair.scene = scene.c_str();
        pair.encoder = "jpegenc quality=95";
        pair.parser = "";
        clips[QStringLiteral("pair")] = QString::fromStdString(strevo::test::MakeClip(pair));
        for (const QString &c : clips)
            QVERIFY2(QFile::exists(c), qPrintable(c));
    }

    void openFound_data();
    void openFound();
    void openFoundFromPictures();
    void otherWaysInShareTheLayout();
    void switches_data();
    void switches();
    void rememberedAcrossStarts();
    void picture();
    void displayChoices();
    void displayPicture();

private:
    static QString made(const strevo::test::ClipSpec &spec)
    {
        return QString::fromStdString(strevo::test::MakeClip(spec));
    }
    static QString madeScene(const char *name, const std::string &scene)
    {
        strevo::test::ClipSpec spec;
        spec.name = name;
        spec.scene = scene.c_str();
        return made(spec);
    }
    // `medium` under `name` in the test's folder ("" its own name).
    QString named(const QString &medium, const QString &name)
    {
        if (name.isEmpty())
            return clips.value(medium);
        const QString file = dir.filePath(name);
        if (!QFile::exists(file))
            QFile::link(clips.value(medium), file);
        return file;
    }
    // "Open..." through the real dialog, answered from a timer.
    bool openFromMenu(const QString &file)
    {
        answerFileDialog(file);
        itemNamed("Open1")->trigger();
        return player()->session().channel() != 0 && visibleDialogs() == 0;
    }
    void setSwitch(QAction *item, bool on)
    {
        if (MainWindow::Checked(item) != on)
            item->trigger();
        QCOMPARE(MainWindow::Checked(item), on);
    }

    QTemporaryDir dir;
    QHash<QString, QString> clips;
};

// "Open..." on each kind of file: the calls it makes, in order, with the switches as set before.
void TestStereoOptions::openFound_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QString>("name");  // the name the file is opened under ("" its own)
    QTest::addColumn<bool>("dubois");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<bool>("threeD");
    QTest::addColumn<int>("xmode");
    QTest::addColumn<bool>("rightFirst");

    // A flat file opens as "Open 2D file..." would; the 3D switches leave its picture alone.
    QTest::newRow("flat") << "flat" << "" << false << false << true
                          << QStringList{"5=5", "7=0", "10=0", "11=0", "12=1", "1=100"} << false << 0 << false;
    QTest::newRow("flat, Dubois and swap on") << "flat" << "" << true << true << false
                                              << QStringList{"5=5", "7=0", "10=0", "11=0", "12=0", "1=100"}
                                              << false << 0 << false;
    // Side by side or top/bottom from a tag in the name: blue/yellow, as the "Open 3D" commands.
    QTest::newRow("name sbs") << "lr" << "film.sbs.mkv" << false << false << true
                              << QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"} << true << 0 << false;
    QTest::newRow("name TAB") << "tb" << "film-TAB.mkv" << false << false << true
                              << QStringList{"5=2", "7=0", "10=0", "11=0", "12=1", "1=100"} << true << 1 << false;
    QTest::newRow("name sbs, Dubois, stretched") << "lr" << "film.sbs.mkv" << true << false << false
                                                 << QStringList{"5=1", "7=0", "10=1", "11=0", "12=0", "1=100"}
                                                 << true << 0 << false;
    // From the stream's own metadata.
    QTest::newRow("metadata sbs") << "meta-lr" << "" << false << false << true
                                  << QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"} << true << 0 << false;
    // Stored right view first: the views are exchanged, so the left eye sees the left view...
    QTest::newRow("metadata sbs right first") << "meta-rl" << "" << false << false << true
                                              << QStringList{"5=1", "7=0", "10=0", "11=1", "12=1", "1=100"}
                                              << true << 0 << true;
    QTest::newRow("metadata tb right first") << "meta-tb-rl" << "" << false << false << true
                                             << QStringList{"5=2", "7=0", "10=0", "11=1", "12=1", "1=100"}
                                             << true << 1 << true;
    QTest::newRow("name RL") << "stored-rl" << "holiday [RL].mkv" << false << false << true
                             << QStringList{"5=1", "7=0", "10=0", "11=1", "12=1", "1=100"} << true << 0 << true;
    // ... unless "Swap left/right" asks for them the other way round.
    QTest::newRow("metadata sbs right first, swapped") << "meta-rl" << "" << false << true << true
                                                       << QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"}
                                                       << true << 0 << true;
    QTest::newRow("metadata sbs, swapped") << "meta-lr" << "" << false << true << true
                                           << QStringList{"5=1", "7=0", "10=0", "11=1", "12=1", "1=100"} << true
                                           << 0 << false;
}

void TestStereoOptions::openFound()
{
    QFETCH(QString, medium);
    QFETCH(QString, name);
    QFETCH(bool, dubois);
    QFETCH(bool, swap);
    QFETCH(bool, keep);
    QFETCH(QStringList, attributes);
    QFETCH(bool, threeD);
    QFETCH(int, xmode);
    QFETCH(bool, rightFirst);

    setSwitch(player()->viewItem(ViewChoice::DuboisColours), dubois);
    setSwitch(player()->viewItem(ViewChoice::SwapViews), swap);
    setSwitch(player()->viewItem(ViewChoice::KeepAspect), keep);
    setLayoutColumn(1 - xmode);
    const QString file = named(medium, name);
    rec->clear();
    QVERIFY2(openFromMenu(file), "the clip did not open");
    const int32_t h = player()->session().channel();
    QCOMPARE(rec->lastFileName, file);
    QCOMPARE(rec->attributes(), attributes);

    // Create, length, attach, streams, attributes, play: the order of every open command.
    QStringList order;
    for (const RecordedCall &c : rec->calls)
        if (c.name != QLatin1String("ChannelGetState") && c.name != QLatin1String("ChannelGetPosition") &&
            c.name != QLatin1String("ChannelGetStream"))
            order << c.name;
    // The view's attributes in one turn, the volume alone.
    QStringList expected{"StreamCreateFile", "ChannelGetLength", "ChannelSetWindow", "ChannelStreamsCount",
                         "ChannelSetAttributes", "ChannelSetAttribute", "ChannelPlay"};
    QCOMPARE(order, expected);
    QCOMPARE(rec->named(QStringLiteral("ChannelSetAttribute")), QStringList{QStringLiteral("ChannelSetAttribute(%1, 1, 100)").arg(h)});
    for (const QString &c : rec->named(QStringLiteral("ChannelSetAttributes")))
        QVERIFY2(c.startsWith(QStringLiteral("ChannelSetAttributes(%1,").arg(h)), qPrintable(c));

    QCOMPARE(menuNamed("N31")->menuAction()->isEnabled(), threeD);
    QCOMPARE(menuNamed("N2D1")->menuAction()->isEnabled(), !threeD);
    QCOMPARE(player()->session().shownAs3D(), threeD);
    QCOMPARE(player()->session().rightViewFirst(), rightFirst);
    if (threeD) {
        QCOMPARE(layoutColumn(), xmode);
        QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::BlueYellow3D)));
    }
    // The switches keep their marks; the open changes none of them.
    QCOMPARE(MainWindow::Checked(player()->viewItem(ViewChoice::DuboisColours)), dubois);
    QCOMPARE(MainWindow::Checked(player()->viewItem(ViewChoice::SwapViews)), swap);
    QCOMPARE(MainWindow::Checked(player()->viewItem(ViewChoice::KeepAspect)), keep);
    QCOMPARE(player()->playButton()->GetState(), 2);
}

// A file whose name and stream say nothing: it plays as 2D, and once Core has seen two views in
// its first pictures the "3D Video" menu takes over, with blue/yellow glasses.
void TestStereoOptions::openFoundFromPictures()
{
    setSwitch(player()->viewItem(ViewChoice::DuboisColours), true);
    rec->clear();
    QVERIFY2(openFromMenu(clips.value(QStringLiteral("pair"))), "the clip did not open");
    QCOMPARE(rec->attributes(), (QStringList{"5=5", "7=0", "10=0", "11=0", "12=1", "1=100"}));
    QVERIFY(!player()->session().shownAs3D());
    rec->clear();
    QTRY_VERIFY_WITH_TIMEOUT(player()->session().shownAs3D(), 8000);
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=0", "10=1", "11=0", "12=1"}));
    QCOMPARE(layoutColumn(), 0);
    QVERIFY(menuNamed("N31")->menuAction()->isEnabled());
    QVERIFY(!menuNamed("N2D1")->menuAction()->isEnabled());
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::BlueYellow3D)));
}

// The command line, a drop and File > Recent find the layout the same way, right-first views
// included; they start with the 3D choice made last, where "Open..." starts with blue/yellow.
void TestStereoOptions::otherWaysInShareTheLayout()
{
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("lr")), OpenLayout::LeftRight));
    player()->viewItem(ViewChoice::RedCyan3D)->trigger();
    const QString file = clips.value(QStringLiteral("meta-rl"));

    rec->clear();
    QVERIFY(openFromMenu(file));
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=0", "10=0", "11=1", "12=1", "1=100"}));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::BlueYellow3D)));
    player()->viewItem(ViewChoice::RedCyan3D)->trigger();  // the 3D choice made last, again

    rec->clear();
    QVERIFY(player()->OpenPath(file, OpenLayout::Auto));  // the command line's --3d=auto
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=1", "10=0", "11=1", "12=1", "1=100"}));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::RedCyan3D)));

    // --3d=sbs names the layout: left first, nothing exchanged.
    rec->clear();
    QVERIFY(player()->OpenPath(file, OpenLayout::LeftRight));
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=1", "10=0", "11=0", "12=1", "1=100"}));
    QVERIFY(!player()->session().rightViewFirst());

    itemNamed("CloseCurrentvideo1")->trigger();
    rec->clear();
    QVERIFY(dropOnPlayer({QUrl::fromLocalFile(file)}));
    QTRY_VERIFY_WITH_TIMEOUT(player()->session().channel() != 0, 10000);
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=1", "10=0", "11=1", "12=1", "1=100"}));

    rec->clear();
    menuNamed("Recent1")->actions().first()->trigger();
    QVERIFY(player()->session().channel() != 0);
    QCOMPARE(rec->lastFileName, file);
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=1", "10=0", "11=1", "12=1", "1=100"}));
}

// Each switch, on an open file of each kind: the call it makes on and off again, and the marks.
void TestStereoOptions::switches_data()
{
    QTest::addColumn<QString>("medium");  // "" nothing open
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("on");   // the calls made when the switch goes on ...
    QTest::addColumn<QStringList>("off");  // ... and off again

    QTest::newRow("LR Dubois colours") << "lr" << "DuboisColours1" << QStringList{"10=1"} << QStringList{"10=0"};
    QTest::newRow("TB Dubois colours") << "tb" << "DuboisColours1" << QStringList{"10=1"} << QStringList{"10=0"};
    QTest::newRow("LR Swap left/right") << "lr" << "SwapLeftRight1" << QStringList{"11=1"} << QStringList{"11=0"};
    QTest::newRow("TB Swap left/right") << "tb" << "SwapLeftRight1" << QStringList{"11=1"} << QStringList{"11=0"};
    // A right-first file has its views exchanged already: the switch puts them back.
    QTest::newRow("right first Swap left/right") << "meta-rl" << "SwapLeftRight1" << QStringList{"11=0"}
                                                 << QStringList{"11=1"};
    QTest::newRow("LR Keep aspect ratio") << "lr" << "KeepAspectRatio1" << QStringList{"12=1"} << QStringList{"12=0"};
    QTest::newRow("2D Keep aspect ratio") << "flat" << "KeepAspectRatio1" << QStringList{"12=1"}
                                          << QStringList{"12=0"};
    // A 2D picture has no views to mix or exchange: nothing is sent, the mark still changes.
    QTest::newRow("2D Dubois colours") << "flat" << "DuboisColours1" << QStringList{} << QStringList{};
    QTest::newRow("2D Swap left/right") << "flat" << "SwapLeftRight1" << QStringList{} << QStringList{};
    QTest::newRow("idle Keep aspect ratio") << "" << "KeepAspectRatio1" << QStringList{} << QStringList{};
}

void TestStereoOptions::switches()
{
    QFETCH(QString, medium);
    QFETCH(QString, name);
    QFETCH(QStringList, on);
    QFETCH(QStringList, off);

    QAction *item = player()->findChild<QAction *>(name);
    QVERIFY(item);
    setSwitch(item, false);
    if (!medium.isEmpty()) {
        const OpenLayout layout = medium == QLatin1String("flat")  ? OpenLayout::Flat
                                  : medium == QLatin1String("tb")  ? OpenLayout::TopBottom
                                  : medium == QLatin1String("lr")  ? OpenLayout::LeftRight
                                                                   : OpenLayout::Auto;
        QVERIFY(player()->OpenPath(clips.value(medium), layout));
    }
    const QString channel = QString::number(player()->session().channel());
    QAction *choice = player()->session().shownAs3D() ? player()->viewItem(ViewChoice::BlueYellow3D) : player()->viewItem(ViewChoice::BlueYellow2D);

    rec->clear();
    item->trigger();
    QCOMPARE(rec->commands().size(), on.size());
    QCOMPARE(rec->attributes(), on);
    for (const QString &c : rec->commands())
        QVERIFY2(c.startsWith(QStringLiteral("ChannelSetAttributes(%1,").arg(channel)), qPrintable(c));
    QVERIFY(MainWindow::Checked(item));
    QVERIFY(item->isChecked());
    // Remembered at once, in the settings store.
    const QString key = name == QLatin1String("DuboisColours1")   ? QStringLiteral("View/DuboisColours")
                        : name == QLatin1String("SwapLeftRight1") ? QStringLiteral("View/SwapViews")
                                                                  : QStringLiteral("View/KeepAspect");
    QCOMPARE(QSettings(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo")).value(key).toBool(), true);
    // The glasses choice keeps its mark beside the switch, and a new choice leaves the switch on.
    if (!medium.isEmpty())
        QVERIFY(MainWindow::Checked(choice));
    if (player()->session().shownAs3D()) {
        rec->clear();
        player()->viewItem(ViewChoice::RedCyan3D)->trigger();
        QCOMPARE(rec->attributes(), (QStringList{QStringLiteral("5=%1").arg(layoutColumn() + 1), "7=1"}));
        QVERIFY(MainWindow::Checked(item));
        QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::RedCyan3D)));
    }

    rec->clear();
    item->trigger();
    QCOMPARE(rec->commands().size(), off.size());
    QCOMPARE(rec->attributes(), off);
    QVERIFY(!MainWindow::Checked(item));
    QVERIFY(!item->isChecked());
    QCOMPARE(QSettings(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo")).value(key).toBool(), false);
}

// The three switches outlive the program, and the next file opens with them; values the store
// cannot mean read as the defaults.
void TestStereoOptions::rememberedAcrossStarts()
{
    // The defaults: Dubois and swap off, proportions kept.
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::DuboisColours)));
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::SwapViews)));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::KeepAspect)));
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("lr")), OpenLayout::LeftRight));
    player()->viewItem(ViewChoice::DuboisColours)->trigger();
    player()->viewItem(ViewChoice::SwapViews)->trigger();
    player()->viewItem(ViewChoice::KeepAspect)->trigger();
    destroyPlayer();

    rec->clear();
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::DuboisColours)));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::SwapViews)));
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::KeepAspect)));
    QVERIFY(player()->viewItem(ViewChoice::DuboisColours)->isChecked() && !player()->viewItem(ViewChoice::KeepAspect)->isChecked());
    // Nothing is sent without a channel.
    QVERIFY(rec->attributes().isEmpty());
    rec->clear();
    answerFileDialog(clips.value(QStringLiteral("tb")));
    itemNamed("Open3DTopBottomvideofile1")->trigger();
    QVERIFY(player()->session().channel() != 0);
    QCOMPARE(rec->attributes(), (QStringList{"5=2", "7=0", "10=1", "11=1", "12=0", "1=100"}));
    // The "3D Video" radio group still has its one mark, beside the two switches.
    int marks = 0;
    for (QAction *a : menuNamed("N31")->actions())
        marks += MainWindow::Checked(a) ? 1 : 0;
    QCOMPARE(marks, 3);
    destroyPlayer();

    {
        QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
        store.setValue(QStringLiteral("View/DuboisColours"), QStringLiteral("maybe"));
        store.setValue(QStringLiteral("View/SwapViews"), 7);
        store.setValue(QStringLiteral("View/KeepAspect"), QString());
        // A switch's name is no 3D choice to start with.
        store.setValue(QStringLiteral("View/View3D"), QStringLiteral("DuboisColours1"));
    }
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::DuboisColours)));
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::SwapViews)));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::KeepAspect)));
    rec->clear();
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("lr")), OpenLayout::LeftRight));
    QCOMPARE(rec->attributes(), (QStringList{"5=1", "7=0", "10=0", "11=0", "12=1", "1=100"}));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::BlueYellow3D)));
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::DuboisColours)));
}

// What the panel shows: Dubois's mix against the copied channels, the views exchanged, and the
// picture letterboxed at its proportions in the panel and in the full-screen window.
void TestStereoOptions::picture()
{
    setSwitch(player()->viewItem(ViewChoice::KeepAspect), false);
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("lr")), OpenLayout::LeftRight));
    QWidget *panel = player()->videoPanel();
    auto centre = [panel] { return at(grabWindow(panel), 0.5, 0.5); };
    auto fills = [panel](QColor c) { return share(grabWindow(panel), c) > 0.95; };

    // Each view alone, as decoded: the colours the mixes start from.
    player()->viewItem(ViewChoice::FirstView3D)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(near(centre(), QColor(kLeft.r, kLeft.g, kLeft.b), 6), 5000);
    const QColor left = centre();
    player()->viewItem(ViewChoice::SecondView3D)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(near(centre(), QColor(kRight.r, kRight.g, kRight.b), 6), 5000);
    const QColor right = centre();
    // Exchanged, the first part shows the right view, and back.
    player()->viewItem(ViewChoice::SwapViews)->trigger();
    player()->viewItem(ViewChoice::FirstView3D)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fills(right), 3000);
    player()->viewItem(ViewChoice::SwapViews)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fills(left), 3000);

    // Red/cyan: copied channels, then Dubois's mix; paused, so the change must show at once.
    player()->viewItem(ViewChoice::RedCyan3D)->trigger();
    const QColor copy(left.red(), right.green(), right.blue());
    QTRY_VERIFY2_WITH_TIMEOUT(fills(copy), qPrintable(text(centre())), 3000);
    player()->PlayButtonClick();
    QTRY_COMPARE_WITH_TIMEOUT(Strevo::library().ChannelGetState(player()->session().channel()), int32_t(STREVO_STATE_PAUSED), 2000);
    const QColor dubois = Dubois(strevo::kDuboisRedCyan, left, right);
    QVERIFY2(!near(dubois, copy, 30), qPrintable(text(dubois) + text(copy)));
    player()->viewItem(ViewChoice::DuboisColours)->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(fills(dubois) && near(centre(), dubois, 3), qPrintable(text(centre()) + text(dubois)),
                              2000);
    keep(grabWindow(panel), QStringLiteral("dubois-red-cyan"));
    // Swapped, Dubois mixes the views the other way round.
    player()->viewItem(ViewChoice::SwapViews)->trigger();
    const QColor duboisSwapped = Dubois(strevo::kDuboisRedCyan, right, left);
    QTRY_VERIFY2_WITH_TIMEOUT(near(centre(), duboisSwapped, 3), qPrintable(text(centre()) + text(duboisSwapped)),
                              2000);
    player()->viewItem(ViewChoice::SwapViews)->trigger();
    player()->PlayButtonClick();

    // Kept proportions: the views of the 320 x 120 frame are 160 x 120, so the picture shows at
    // 4:3, or at 8:3 if Core takes them for squeezed half-width views; letterboxed with black bars
    // in the 505 x 288 panel and in the 16:9 full-screen window.
    const int32_t viewSize = Strevo_ChannelGetStereoViewSize(player()->session().channel());
    QVERIFY(viewSize == 0 || viewSize == 1);
    const QSizeF aspect(viewSize == 1 ? 320 : 160, 120);
    for (QWidget *window : {static_cast<QWidget *>(panel), static_cast<QWidget *>(player()->fullScreenWindow())}) {
        if (window == player()->fullScreenWindow()) {
            player()->ToggleFullScreen();
            QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
            QTRY_COMPARE_WITH_TIMEOUT(player()->fullScreenWindow()->size(), player()->fullScreenWindow()->screen()->size(), 5000);
        }
        const QSize fitted = aspect.scaled(QSizeF(window->size()), Qt::KeepAspectRatio).toSize();
        const QRect expected(QPoint((window->width() - fitted.width()) / 2, (window->height() - fitted.height()) / 2),
                             fitted);
        QVERIFY(expected.left() > 20 || expected.top() > 20);  // a window of another shape
        player()->viewItem(ViewChoice::KeepAspect)->trigger();  // on
        QRect shown;
        QVERIFY2(waitUntil([&] { return sameRect(shown = pictureRect(grabWindow(window)), expected); }, 3000),
                 qPrintable(text(shown) + QStringLiteral(" expected ") + text(expected)));
        const QImage kept = grabWindow(window);
        keep(kept, window == panel ? QStringLiteral("kept-aspect-panel") : QStringLiteral("kept-aspect-full-screen"));
        QVERIFY(near(at(kept, 0.5, 0.5), dubois, 3));
        // The bars are black, all along.
        const QPoint inBar = expected.left() > 20 ? QPoint(expected.left() / 2, window->height() / 3)
                                                  : QPoint(window->width() / 3, expected.top() / 2);
        QCOMPARE(kept.pixelColor(inBar), QColor(0, 0, 0));
        player()->viewItem(ViewChoice::KeepAspect)->trigger();  // off: the picture fills the window again
        QVERIFY(waitUntil([&] { return sameRect(pictureRect(grabWindow(window)), window->rect(), 0); }, 3000));
        QVERIFY(near(grabWindow(window).pixelColor(inBar), dubois, 3));
    }
    player()->ToggleFullScreen();
}

namespace {

// What a 3D display's picture shows at window pixel (x, y) of a w x h window whose top-left lies
// at screen position `origin`, for a file of a left view kLeft and a right view kRight.
QColor displayed(int output, int x, int y, int w, int h, QPoint origin)
{
    const QColor left(kLeft.r, kLeft.g, kLeft.b), right(kRight.r, kRight.g, kRight.b);
    const int sx = origin.x() + x, sy = origin.y() + y;
    switch (output) {
    case STREVO_DISPLAY_ROWS: return sy % 2 == 0 ? left : right;
    case STREVO_DISPLAY_COLUMNS: return sx % 2 == 0 ? left : right;
    case STREVO_DISPLAY_CHECKERBOARD: return (sx + sy) % 2 == 0 ? left : right;
    case STREVO_DISPLAY_SIDE_BY_SIDE_HALF: return x < w / 2 ? left : right;
    case STREVO_DISPLAY_TOP_BOTTOM_HALF: return y < h / 2 ? left : right;
    default: {
        const int vh = h * 24 / 49;  // frame packing: view, band of vh / 24, view
        return y < vh ? left : y >= h - vh ? right : QColor(0, 0, 0);
    }
    }
}

// The share of pixels of the image's upper `rows` (clear of the full-screen bar) that show what
// `output` should, away from the edges of halves and band, where scaling mixes neighbours.
double displayedShare(const QImage &image, int output, QPoint origin, double rows)
{
    int good = 0, all = 0;
    const int w = image.width(), h = image.height();
    for (int y = 2; y < int(h * rows) - 2; y += 3)
        for (int x = 2; x < w - 2; x += 5) {
            const QColor want = displayed(output, x, y, w, h, origin);
            if (output > STREVO_DISPLAY_CHECKERBOARD &&
                (displayed(output, x - 2, y, w, h, origin) != want || displayed(output, x + 2, y, w, h, origin) != want ||
                 displayed(output, x, y - 2, w, h, origin) != want || displayed(output, x, y + 2, w, h, origin) != want))
                continue;
            ++all;
            good += near(image.pixelColor(x, y), want, 8) ? 1 : 0;
        }
    return all == 0 ? 0.0 : double(good) / all;
}

}  // namespace

// The "3D display" group: its items after the glasses, the calls they make for each layout, one
// mark in the radio group, glasses leaving the group, and the choice remembered for the next file.
void TestStereoOptions::displayChoices()
{
    QAction *const items[] = {player()->viewItem(ViewChoice::LineInterleaved), player()->viewItem(ViewChoice::ColumnInterleaved), player()->viewItem(ViewChoice::Checkerboard),
                              player()->viewItem(ViewChoice::SideBySideHalf), player()->viewItem(ViewChoice::TopBottomHalf), player()->viewItem(ViewChoice::FramePacking)};
    // In the menu: the seven choices as before, then the heading and the six displays, then the
    // switches; captions as Core's table of outputs names them.
    const QList<QAction *> menu = menuNamed("N31")->actions();
    const int heading = int(menu.indexOf(player()->viewItem(ViewChoice::TopBottomDisplay))) + 1;
    QVERIFY(heading > 0 && heading + 6 < menu.size());
    QCOMPARE(menu[heading]->text(), QStringLiteral("3D display"));
    QVERIFY(menu[heading]->isSeparator());
    QCOMPARE(menu.indexOf(player()->viewItem(ViewChoice::BlueYellow3D)), 0);
    QCOMPARE(menu.indexOf(player()->viewItem(ViewChoice::SideBySideDisplay)), 5);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(menu[heading + 1 + i], items[i]);
        QCOMPARE(items[i]->text(), QString::fromLatin1(strevo::kDisplayOutputs[i + 1].caption));
    }
    QVERIFY(menu.indexOf(player()->viewItem(ViewChoice::DuboisColours)) > heading + 6);

    for (const char *medium : {"lr", "tb"}) {
        const bool lr = QLatin1String(medium) == QLatin1String("lr");
        QVERIFY(player()->OpenPath(clips.value(QLatin1String(medium)), lr ? OpenLayout::LeftRight : OpenLayout::TopBottom));
        const QString mode = lr ? QStringLiteral("5=1") : QStringLiteral("5=2");
        for (int i = 0; i < 6; ++i) {
            rec->clear();
            items[i]->trigger();
            QCOMPARE(rec->attributes(), (QStringList{mode, QStringLiteral("14=%1").arg(i + 1)}));
            int marks = 0;
            for (QAction *a : menuNamed("N31")->actions())
                marks += MainWindow::Checked(a) && a != player()->viewItem(ViewChoice::DuboisColours) && a != player()->viewItem(ViewChoice::SwapViews) ? 1 : 0;
            QCOMPARE(marks, 1);
            QVERIFY(MainWindow::Checked(items[i]) && items[i]->isChecked());
        }
        // Glasses again: the output goes off first, then the calls the glasses always made.
        rec->clear();
        player()->viewItem(ViewChoice::RedCyan3D)->trigger();
        QCOMPARE(rec->attributes(), (QStringList{"14=0", mode, "7=1"}));
        QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::FramePacking)));
        rec->clear();
        player()->viewItem(ViewChoice::GreenMagenta3D)->trigger();
        QCOMPARE(rec->attributes(), (QStringList{mode, "7=2"}));  // nothing more once out of the group
        // The old displays leave it too.
        player()->viewItem(ViewChoice::Checkerboard)->trigger();
        rec->clear();
        player()->viewItem(ViewChoice::SideBySideDisplay)->trigger();
        QCOMPARE(rec->attributes().first(), QStringLiteral("14=0"));
    }

    // Remembered: the next start opens a 3D file with the display chosen last.
    player()->viewItem(ViewChoice::ColumnInterleaved)->trigger();
    destroyPlayer();
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    rec->clear();
    QVERIFY(player()->OpenPath(clips.value(QStringLiteral("lr")), OpenLayout::LeftRight));
    QCOMPARE(rec->attributes().mid(0, 2), (QStringList{"5=1", "14=2"}));
    QVERIFY(MainWindow::Checked(player()->viewItem(ViewChoice::ColumnInterleaved)));
    QVERIFY(!MainWindow::Checked(player()->viewItem(ViewChoice::BlueYellow3D)));
}

// What each display choice shows, in the panel and full screen: interleaved lines and columns in
// step with the screen's, halves, and the frame-packing band; screenshots kept.
void TestStereoOptions::displayPicture()
{
    setSwitch(player()->viewItem(ViewChoice::KeepAspect), false);
    QAction *const items[] = {player()->viewItem(ViewChoice::LineInterleaved), player()->viewItem(ViewChoice::ColumnInterleaved), player()->viewItem(ViewChoice::Checkerboard),
                              player()->viewItem(ViewChoice::SideBySideHalf), player()->viewItem(ViewChoice::TopBottomHalf), player()->viewItem(ViewChoice::FramePacking)};
    const char *const names[] = {"rows", "columns", "checkerboard", "sbs-half", "tb-half", "frame-packing"};
    for (const char *medium : {"lr", "tb"}) {
        const bool lr = QLatin1String(medium) == QLatin1String("lr");
        QVERIFY(player()->OpenPath(clips.value(QLatin1String(medium)), lr ? OpenLayout::LeftRight : OpenLayout::TopBottom));
        // Playing (the idle picture leaves), then paused: every change must show at once.
        QTRY_VERIFY_WITH_TIMEOUT(!player()->videoPanel()->findChild<QWidget *>(QStringLiteral("Image1"))->isVisible(), 5000);
        player()->PlayButtonClick();
        QTRY_COMPARE_WITH_TIMEOUT(Strevo::library().ChannelGetState(player()->session().channel()), int32_t(STREVO_STATE_PAUSED), 2000);
        for (QWidget *window : {static_cast<QWidget *>(player()->videoPanel()), static_cast<QWidget *>(player()->fullScreenWindow())}) {
            if (window == player()->fullScreenWindow()) {
                player()->ToggleFullScreen();
                QVERIFY(QTest::qWaitForWindowExposed(player()->fullScreenWindow()));
                QTRY_COMPARE_WITH_TIMEOUT(player()->fullScreenWindow()->size(), player()->fullScreenWindow()->screen()->size(), 5000);
            }
            const double rows = window == player()->fullScreenWindow() ? 0.7 : 1.0;
            for (int i = 0; i < 6; ++i) {
                items[i]->trigger();
                const QPoint origin = window->mapToGlobal(QPoint(0, 0));
                double seen = 0;
                QVERIFY2(waitUntil([&] { return (seen = displayedShare(grabWindow(window), i + 1, origin, rows)) > 0.99; },
                                   3000),
                         qPrintable(QStringLiteral("%1 %2: %3 of the pixels right")
                                        .arg(QLatin1String(medium), QLatin1String(names[i]))
                                        .arg(seen)));
                if (lr)
                    keep(grabWindow(window), QStringLiteral("display-%1-%2").arg(QLatin1String(names[i]),
                                                                                  window == player()->fullScreenWindow()
                                                                                      ? QStringLiteral("full-screen")
                                                                                      : QStringLiteral("panel")));
            }
            if (window == player()->fullScreenWindow())
                player()->ToggleFullScreen();
        }
        // The main window moved by one line while paused: the lines follow the screen.
        player()->viewItem(ViewChoice::LineInterleaved)->trigger();
        player()->move(player()->pos() + QPoint(0, 1));
        QWidget *panel = player()->videoPanel();
        QVERIFY(waitUntil(
            [&] {
                return displayedShare(grabWindow(panel), STREVO_DISPLAY_ROWS, panel->mapToGlobal(QPoint(0, 0)), 1.0) >
                       0.99;
            },
            3000));
        player()->viewItem(ViewChoice::BlueYellow3D)->trigger();
    }
}

QTEST_MAIN(TestStereoOptions)
#include "test_stereo_options.moc"
