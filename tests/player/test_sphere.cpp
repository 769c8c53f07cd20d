// 360 and 180 degree films: the Options > "360 / 180" group, chosen by itself from what Core finds
// at an open, File Info's projection row, and looking around by dragging, Ctrl and the wheel,
// Shift and the arrows and 0, in the main window and full screen; the field of view remembered
// across a restart, and every file of a play list shown as Core finds it.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "Widgets.h"
#include "file_info_window.h"
#include "fullscreen_window.h"
#include "main_window.h"
#include "player_session.h"
#include "sphere_view.h"

using namespace PlayerFixture;

class TestSphere : public PlayerTest {
    Q_OBJECT
public:
    TestSphere() : PlayerTest(true) {}

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The shared clips under names that carry (or lack) a sphere tag.
        auto copy = [this](const QString &from, const char *name) {
            const QString to = dir.filePath(QLatin1String(name));
            QVERIFY(QFile::copy(from, to));
            files.insert(QLatin1String(name), to);
        };
        QVERIFY(QFile::exists(plainClip()) && QFile::exists(leftRightClip()));
        copy(plainClip(), "dive 360.mkv");
        copy(plainClip(), "hike.VR180.mkv");
        copy(plainClip(), "my360film.mkv");
        copy(leftRightClip(), "pair 360.mkv");
    }

    void foundAtOpen_data();
    void foundAtOpen();
    void itemsSendTheProjection();
    void dragKeepsThePointUnderThePointer_data();
    void dragKeepsThePointUnderThePointer();
    void dragInFullScreen();
    void wheelChangesTheField();
    void keysTurnAndLookAhead();
    void flatFilmsKeepTheirKeysAndWheel();
    void turnsWrapAndStop();
    void fieldRememberedAcrossARestart();
    void playListShowsEachFileAsFound();
    void fileInfoShowsTheProjection();

private:
    // The last value sent for `attribute` since the recording was cleared; NaN when none was.
    double sent(int attribute) const
    {
        double value = qQNaN();
        for (const RecordedCall &c : rec->calls)
            for (size_t i = 1; sets(c) && i + 1 < c.args.size(); i += 2)
                if (int(c.args[i]) == attribute)
                    value = c.args[i + 1];
        return value;
    }
    int sentCount(int attribute) const
    {
        int n = 0;
        for (const RecordedCall &c : rec->calls)
            for (size_t i = 1; sets(c) && i + 1 < c.args.size(); i += 2)
                n += int(c.args[i]) == attribute;
        return n;
    }
    // A call that sets attributes: one, or several in one turn.
    static bool sets(const RecordedCall &c)
    {
        return c.name == QLatin1String("ChannelSetAttribute") || c.name == QLatin1String("ChannelSetAttributes");
    }
    static bool setsAttribute(const RecordedCall &c, int attribute)
    {
        for (size_t i = 1; sets(c) && i + 1 < c.args.size(); i += 2)
            if (int(c.args[i]) == attribute)
                return true;
        return false;
    }
    int marked() const
    {
        for (int p = 0; p < 4; ++p)
            if (MainWindow::Checked(player()->projectionItem(p)))
                return p;
        return -1;
    }
    bool openSphere(const char *name = "dive 360.mkv", OpenLayout layout = OpenLayout::Flat)
    {
        return player()->OpenPath(files.value(QLatin1String(name)), layout) &&
               player()->session().sphere().on();
    }
    static void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    static void drag(QWidget *w, QPoint from, QPoint to)
    {
        mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Two steps: the turns add up to the whole drag.
        mouse(w, QEvent::MouseMove, from + (to - from) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    static void wheel(QWidget *w, int notches, Qt::KeyboardModifiers mods)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    QTemporaryDir dir;
    QHash<QString, QString> files;
};

// What Core finds for the name chooses the group's item and is sent before the film plays; a
// film Core finds flat sends nothing of it.
void TestSphere::foundAtOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("projection");
    QTest::newRow("360") << "dive 360.mkv" << 1;
    QTest::newRow("VR180") << "hike.VR180.mkv" << 2;
    QTest::newRow("tag inside a word") << "my360film.mkv" << 0;
}

void TestSphere::foundAtOpen()
{
    QFETCH(QString, name);
    QFETCH(int, projection);
    QVERIFY(player()->OpenPath(files.value(name), OpenLayout::Auto));
    QCOMPARE(player()->session().sphere().projection, projection);
    QCOMPARE(marked(), projection);
    QVERIFY(menuNamed("Sphere1")->menuAction()->isEnabled());
    if (projection == 0) {
        QCOMPARE(sentCount(STREVO_ATTRIB_PROJECTION), 0);
        return;
    }
    QCOMPARE(player()->session().sphereSource(), int(STREVO_LAYOUT_SOURCE_NAME));
    QCOMPARE(sent(STREVO_ATTRIB_PROJECTION), double(projection));
    QCOMPARE(sent(STREVO_ATTRIB_YAW), 0.0);
    QCOMPARE(sent(STREVO_ATTRIB_PITCH), 0.0);
    QCOMPARE(sent(STREVO_ATTRIB_FIELD_OF_VIEW), 90.0);
    // Before the film plays.
    int attribute = -1, play = -1;
    for (int i = 0; i < int(rec->calls.size()); ++i) {
        if (attribute < 0 && setsAttribute(rec->calls[i], STREVO_ATTRIB_PROJECTION))
            attribute = i;
        if (play < 0 && rec->calls[i].name == QLatin1String("ChannelPlay"))
            play = i;
    }
    QVERIFY(attribute >= 0 && attribute < play);
}

void TestSphere::itemsSendTheProjection()
{
    // No channel: the group is closed and nothing is sent.
    QVERIFY(!menuNamed("Sphere1")->menuAction()->isEnabled());
    QVERIFY(player()->OpenPath(files.value(QStringLiteral("my360film.mkv")), OpenLayout::Flat));
    for (int p : {3, 1, 2, 0}) {
        rec->clear();
        player()->projectionItem(p)->trigger();
        QCOMPARE(player()->session().sphere().projection, p);
        QCOMPARE(marked(), p);
        QCOMPARE(rec->attributes(), (QStringList{QStringLiteral("19=%1").arg(p), "20=0", "21=0", "22=90"}));
    }
    // A choice looks ahead again.
    player()->projectionItem(1)->trigger();
    QVERIFY(player()->session().turnView(40, 10));
    rec->clear();
    player()->projectionItem(2)->trigger();
    QCOMPARE(rec->attributes(), (QStringList{"19=2", "20=0", "21=0", "22=90"}));
}

// The field of view spreads over the eye's area: a drag by a quarter of that area turns by a
// quarter of the field. A 3D TV's side-by-side halves give each eye half the width, so the same
// drag turns twice as far; its top/bottom halves keep the width.
void TestSphere::dragKeepsThePointUnderThePointer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("output");  // a ViewChoice, or -1 to open the film flat
    QTest::addColumn<int>("eyesAcross");
    QTest::newRow("one picture") << "dive 360.mkv" << -1 << 1;
    QTest::newRow("red/cyan") << "pair 360.mkv" << int(ViewChoice::RedCyan3D) << 1;
    QTest::newRow("side-by-side halves") << "pair 360.mkv" << int(ViewChoice::SideBySideHalf) << 2;
    QTest::newRow("top/bottom halves") << "pair 360.mkv" << int(ViewChoice::TopBottomHalf) << 1;
    QTest::newRow("top/bottom display") << "pair 360.mkv" << int(ViewChoice::TopBottomDisplay) << 1;
}

void TestSphere::dragKeepsThePointUnderThePointer()
{
    QFETCH(QString, name);
    QFETCH(int, output);
    QFETCH(int, eyesAcross);
    QVERIFY(player()->OpenPath(files.value(name), output < 0 ? OpenLayout::Flat : OpenLayout::LeftRight));
    QVERIFY(player()->session().sphere().on());
    if (output >= 0)
        player()->viewItem(ViewChoice(output))->trigger();
    // The window fits itself to the new arrangement: the drag is measured on the panel as it ends up.
    QTest::qWait(300);
    QWidget *panel = player()->videoPanel();
    const int eyeWidth = panel->width() / eyesAcross;  // whole pixels per eye
    const double perPixel = 90.0 / eyeWidth;
    rec->clear();
    const QPoint from(panel->width() / 2, panel->height() / 2);
    const QPoint by(panel->width() / 8, -panel->height() / 8);
    drag(panel, from, from + by);
    // Dragged right: the eye turns left. Dragged up: the eye looks down.
    QVERIFY2(qAbs(sent(STREVO_ATTRIB_YAW) - -by.x() * perPixel) < 1e-3,
             qPrintable(rec->attributes().join(" ") + QStringLiteral(" panel %1x%2").arg(panel->width()).arg(panel->height())));
    QVERIFY(qAbs(sent(STREVO_ATTRIB_PITCH) - by.y() * perPixel) < 1e-3);
    QCOMPARE(sentCount(STREVO_ATTRIB_YAW), 2);
    QCOMPARE(sentCount(STREVO_ATTRIB_PROJECTION), 0);
    QCOMPARE(player()->Note(), player()->session().sphere().said());
    // The button up: moving sends nothing more.
    rec->clear();
    mouse(panel, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    QCOMPARE(sentCount(STREVO_ATTRIB_YAW), 0);
    // A right-button drag is no look-around.
    mouse(panel, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    mouse(panel, QEvent::MouseMove, from + by, Qt::NoButton, Qt::RightButton);
    mouse(panel, QEvent::MouseButtonRelease, from + by, Qt::RightButton, Qt::NoButton);
    QCOMPARE(sentCount(STREVO_ATTRIB_YAW), 0);
}

void TestSphere::dragInFullScreen()
{
    QVERIFY(openSphere());
    player()->ToggleFullScreen();
    FullScreenWindow *full = player()->fullScreenWindow();
    QVERIFY(QTest::qWaitForWindowExposed(full));
    rec->clear();
    const QPoint from(full->width() / 2, full->height() / 2);
    drag(full, from, from + QPoint(-full->width() / 4, 0));
    QVERIFY(qAbs(sent(STREVO_ATTRIB_YAW) - 22.5) < 1e-3);
    // Keys and the wheel come from the full-screen window too.
    QTest::keyClick(full, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(sent(STREVO_ATTRIB_PITCH), 5.0);
    wheel(full, 1, Qt::ControlModifier);
    QCOMPARE(sent(STREVO_ATTRIB_FIELD_OF_VIEW), 85.0);
    QTest::keyClick(full, Qt::Key_0);
    QCOMPARE(sent(STREVO_ATTRIB_YAW), 0.0);
    QCOMPARE(sent(STREVO_ATTRIB_PITCH), 0.0);
    player()->ToggleFullScreen();
}

void TestSphere::wheelChangesTheField()
{
    QVERIFY(openSphere());
    const int64_t volume = player()->session().volume();
    rec->clear();
    wheel(player(), 2, Qt::ControlModifier);
    QCOMPARE(sent(STREVO_ATTRIB_FIELD_OF_VIEW), 80.0);
    QCOMPARE(player()->Note(), QStringLiteral("Yaw 0°  Pitch 0°  Field 80°"));
    wheel(player(), -3, Qt::ControlModifier);
    QCOMPARE(sent(STREVO_ATTRIB_FIELD_OF_VIEW), 95.0);
    // Held at Core's limits.
    wheel(player(), 40, Qt::ControlModifier);
    QCOMPARE(sent(STREVO_ATTRIB_FIELD_OF_VIEW), 20.0);
    wheel(player(), -40, Qt::ControlModifier);
    QCOMPARE(sent(STREVO_ATTRIB_FIELD_OF_VIEW), 150.0);
    QCOMPARE(player()->session().volume(), volume);
    // The wheel alone is still the volume.
    rec->clear();
    wheel(player(), -1, Qt::NoModifier);
    QCOMPARE(player()->session().volume(), volume - 3);
    QCOMPARE(sentCount(STREVO_ATTRIB_FIELD_OF_VIEW), 0);
}

void TestSphere::keysTurnAndLookAhead()
{
    QVERIFY(openSphere());
    rec->clear();
    struct Step {
        Qt::Key key;
        double yaw, pitch;
    } steps[] = {{Qt::Key_Right, 5, 0}, {Qt::Key_Right, 10, 0}, {Qt::Key_Up, 10, 5},
                 {Qt::Key_Left, 5, 5},  {Qt::Key_Down, 5, 0},   {Qt::Key_Down, 5, -5}};
    for (const Step &s : steps) {
        QTest::keyClick(player(), s.key, Qt::ShiftModifier);
        QCOMPARE(sent(STREVO_ATTRIB_YAW), s.yaw);
        QCOMPARE(sent(STREVO_ATTRIB_PITCH), s.pitch);
    }
    QCOMPARE(player()->Note(), QStringLiteral("Yaw 5°  Pitch -5°  Field 90°"));
    // Shift and the arrows turn; they seek nothing.
    for (const RecordedCall &c : rec->calls)
        QVERIFY(c.name != QLatin1String("ChannelSetPosition"));
    QTest::keyClick(player(), Qt::Key_0);
    QCOMPARE(sent(STREVO_ATTRIB_YAW), 0.0);
    QCOMPARE(sent(STREVO_ATTRIB_PITCH), 0.0);
    // The arrows alone still seek.
    rec->clear();
    QTest::keyClick(player(), Qt::Key_Right);
    QCOMPARE(rec->named(QStringLiteral("ChannelSetPosition")).size(), 1);
    QCOMPARE(sentCount(STREVO_ATTRIB_YAW), 0);
}

void TestSphere::flatFilmsKeepTheirKeysAndWheel()
{
    QVERIFY(player()->OpenPath(files.value(QStringLiteral("my360film.mkv")), OpenLayout::Flat));
    QVERIFY(!player()->session().sphere().on());
    rec->clear();
    QTest::keyClick(player(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(player(), Qt::Key_0);
    wheel(player(), 1, Qt::ControlModifier);
    QWidget *panel = player()->videoPanel();
    drag(panel, QPoint(10, 10), QPoint(60, 40));
    for (int a : {STREVO_ATTRIB_PROJECTION, STREVO_ATTRIB_YAW, STREVO_ATTRIB_PITCH, STREVO_ATTRIB_FIELD_OF_VIEW})
        QCOMPARE(sentCount(a), 0);
}

void TestSphere::turnsWrapAndStop()
{
    struct Row {
        double yaw, pitch, yawBy, pitchBy, yawAfter, pitchAfter;
    } rows[] = {
        {178, 0, 5, 0, -177, 0},     // across the seam
        {-178, 0, -5, 0, 177, 0},
        {180, 0, 0, 0, 180, 0},      // 180 is one side, -180 the same direction
        {0, 0, -180, 0, 180, 0},
        {10, 0, 725, 0, 15, 0},      // whole turns
        {0, 88, 0, 5, 0, 90},        // the pole stops the eye
        {0, -88, 0, -5, 0, -90},
    };
    for (const Row &r : rows) {
        SphereView v;
        v.yaw = r.yaw;
        v.pitch = r.pitch;
        v.turn(r.yawBy, r.pitchBy);
        QVERIFY2(qAbs(v.yaw - r.yawAfter) < 1e-9 && qAbs(v.pitch - r.pitchAfter) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2 -> %3 %4").arg(r.yaw).arg(r.yawBy).arg(v.yaw).arg(v.pitch)));
    }
    // A drag over an area with no width turns nothing.
    SphereView v;
    v.drag(QPoint(50, 50), QSize(0, 100));
    QCOMPARE(v.yaw, 0.0);
    QCOMPARE(v.pitch, 0.0);
}

void TestSphere::fieldRememberedAcrossARestart()
{
    QVERIFY(openSphere());
    wheel(player(), 4, Qt::ControlModifier);
    QCOMPARE(player()->session().sphere().field, 70.0);
    QTest::keyClick(player(), Qt::Key_Right, Qt::ShiftModifier);
    destroyPlayer();

    rec->clear();
    createPlayer();
    player()->show();
    QVERIFY(QTest::qWaitForWindowExposed(player()));
    QVERIFY(openSphere("hike.VR180.mkv"));
    // The field is kept; the direction starts ahead for every film.
    QCOMPARE(rec->attributes().mid(0, 4), (QStringList{"19=2", "20=0", "21=0", "22=70"}));
    // A drag spreads the remembered field over the area.
    rec->clear();
    QWidget *panel = player()->videoPanel();
    drag(panel, QPoint(0, 10), QPoint(panel->width() / 2, 10));
    QVERIFY(qAbs(sent(STREVO_ATTRIB_YAW) - -35.0) < 0.5);
}

void TestSphere::playListShowsEachFileAsFound()
{
    const QStringList list{files.value(QStringLiteral("dive 360.mkv")), files.value(QStringLiteral("my360film.mkv")),
                           files.value(QStringLiteral("hike.VR180.mkv"))};
    QVERIFY(player()->session().openList(list, OpenLayout::Auto));
    QCOMPARE(marked(), 1);
    QTest::keyClick(player(), Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(player()->session().next());
    QCOMPARE(marked(), 0);
    QVERIFY(!player()->session().sphere().on());
    // The user's choice for this film.
    player()->projectionItem(3)->trigger();
    QCOMPARE(marked(), 3);
    rec->clear();
    QVERIFY(player()->session().next());
    QCOMPARE(marked(), 2);
    QCOMPARE(sent(STREVO_ATTRIB_PROJECTION), 2.0);
    QCOMPARE(sent(STREVO_ATTRIB_YAW), 0.0);
    // Back: the flat film is flat again, as Core finds it.
    QVERIFY(player()->session().previous());
    QCOMPARE(marked(), 0);
}

void TestSphere::fileInfoShowsTheProjection()
{
    QVERIFY(openSphere());
    itemNamed("FileInfo1")->trigger();
    FileInfoWindow *info = player()->fileInfoWindow();
    QVERIFY(info);
    QVERIFY(QTest::qWaitForWindowExposed(info));
    QVERIFY(info->projectionValue->isVisible());
    QCOMPARE(info->projectionValue->text(), QStringLiteral("360 sphere (from the file name)"));
    // The user's choice follows, without a source.
    player()->projectionItem(3)->trigger();
    QCOMPARE(info->projectionValue->text(), QStringLiteral("180 fisheye"));
    // Flat: the window as it always was.
    player()->projectionItem(0)->trigger();
    QVERIFY(!info->projectionValue->isVisible());
    QCOMPARE(info->size(), QSize(274, 154));
    info->close();
}

QTEST_MAIN(TestSphere)
#include "test_sphere.moc"
