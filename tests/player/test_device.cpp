// Capture devices from the menu: the items filled at start-up, opening one, the calls and the
// display it gives, and the check marks of the device items.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include <gst/gst.h>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "test_devices.h"
#include "main_window.h"
#include "Widgets.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

using namespace PlayerFixture;

class TestDevice : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(strevo_test_devices_register());
    }

    void itemsFilledAtStartUp();
    void openDevice();
    void deviceCheckMarks();

private:
    // The test cameras: 1 shows colour bars, 2 a solid colour.
    QAction *camera(int n)
    {
        const QString name = n == 1 ? QStringLiteral("Strevo Test Camera A") : QStringLiteral("Strevo Test Camera B");
        for (QAction *a : menuNamed("OpenFirstVideoCaptureDevice1")->actions())
            if (a->text() == name)
                return a;
        return nullptr;
    }
};

void TestDevice::itemsFilledAtStartUp()
{
    const QList<QAction *> items = menuNamed("OpenFirstVideoCaptureDevice1")->actions();
    QCOMPARE(player()->session().deviceCount(), int32_t(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->data().toInt(), i + 1);  // numbered 1, 2, ... in the library's order
        QVERIFY(items[i]->isEnabled());
        QVERIFY(!MainWindow::Checked(items[i]));
    }
    QVERIFY(camera(1) && camera(2));
    QCOMPARE(camera(2)->data().toInt(), camera(1)->data().toInt() + 1);
}

void TestDevice::openDevice()
{
    QAction *item = camera(1);
    QVERIFY(item);
    const int tag = item->data().toInt();
    player()->viewItem(ViewChoice::RedCyan2D)->trigger();  // a device opens with the "2D Video" choice
    player()->session().setVolume(50);
    rec->clear();
    item->trigger();
    QVERIFY2(player()->session().channel() != 0, "the test camera did not open");
    const int32_t h = player()->session().channel();

    QStringList order;
    for (const RecordedCall &c : rec->calls)
        if (c.name != QLatin1String("ChannelGetState") && c.name != QLatin1String("ChannelGetPosition") &&
            c.name != QLatin1String("ChannelGetStream"))
            order << c.text();
    // No volume for a capture channel.
    QCOMPARE(order, (QStringList{QStringLiteral("CaptureCreate(-1, %1, 0, 0, 0, %2)").arg(tag).arg(h),
                                 QStringLiteral("ChannelSetWindow(%1, 0, %2)").arg(h).arg(player()->videoPanel()->winId()),
                                 QStringLiteral("ChannelStreamsCount(%1)").arg(h),
                                 // The "2D Video" choice and the switches in one turn.
                                 QStringLiteral("ChannelSetAttributes(%1, 5, 5, 7, 1, 10, 0, 11, 0, 12, 1)").arg(h),
                                 QStringLiteral("ChannelPlay(%1)").arg(h)}));

    QCOMPARE(player()->lengthLabel()->text(), QStringLiteral("Device"));
    QCOMPARE(player()->seekBar()->maxvalue, int64_t(0));
    QVERIFY(MainWindow::Checked(item));
    QVERIFY(menuNamed("Streams3")->menuAction()->isEnabled());
    QVERIFY(menuNamed("N2D1")->menuAction()->isEnabled());
    QVERIFY(!menuNamed("N31")->menuAction()->isEnabled());
    QCOMPARE(player()->playButton()->GetState(), 2);
    // The stream menus list the device graph's streams, or a placeholder in each.
    for (QMenu *menu : {menuNamed("Video2"), menuNamed("Audio2"), menuNamed("Subtitles2")}) {
        if (Strevo_ChannelStreamsCount(h) <= 0) {
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Default Stream"));
            QVERIFY(!menu->actions().first()->isEnabled());
        }
    }

    // The timer shows the library's position; the bar stays at 0; "Device" stays.
    QTRY_VERIFY_WITH_TIMEOUT(!player()->idlePicture()->isVisible(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(player()->positionLabel()->text(), QStringLiteral("00:01"), 5000);
    QCOMPARE(player()->seekBar()->Value(), int64_t(0));
    QCOMPARE(player()->lengthLabel()->text(), QStringLiteral("Device"));

    // The live picture reaches the panel: the first camera shows colour bars, green in the middle.
    // Bounded with room for a machine loaded by other tests (once 5.6 s in CI, 1 s alone).
    QVERIFY(waitUntil([&] { return near(at(panelShot(), 0.5, 0.3), QColor(0, 255, 0)); }, 15000));
}

void TestDevice::deviceCheckMarks()
{
    QAction *one = camera(1), *two = camera(2);
    QVERIFY(one && two);
    one->trigger();
    QVERIFY(player()->session().channel() != 0);
    itemNamed("CloseCurrentvideo1")->trigger();
    QVERIFY(MainWindow::Checked(one));  // closing leaves the device marks alone
    two->trigger();
    QVERIFY(player()->session().channel() != 0);
    QVERIFY(MainWindow::Checked(one) && MainWindow::Checked(two));

    // A device item clicked while a channel is open clears every mark first.
    one->trigger();
    QVERIFY(player()->session().channel() != 0);
    QVERIFY(MainWindow::Checked(one) && !MainWindow::Checked(two));

    // Opening a file (cancelled here, so the player goes idle) leaves the device's mark in place.
    answerFileDialog(QString());
    itemNamed("Open2Dfile1")->trigger();
    QCOMPARE(player()->session().channel(), 0);
    QVERIFY(MainWindow::Checked(one) && !MainWindow::Checked(two));
}

QTEST_MAIN(TestDevice)
#include "test_device.moc"
