// The transport bar with a real channel on a clip made at test time: the timer's display states,
// play/pause by button and space bar, seeking with the bar, and the exit order.
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "main_window.h"
#include "fullscreen_window.h"
#include "Widgets.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

using namespace PlayerFixture;

class TestTransport : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        clip = plainClip();
        QVERIFY(QFile::exists(clip));
    }

    void displayStates();
    void playPause();
    void seekWithBar();
    void exitFreesChannelFirst();

private:
    bool open()
    {
        answerFileDialog(clip);
        itemNamed("Open2Dfile1")->trigger();
        return player()->session().channel() != 0;
    }

    QString clip;
};

void TestTransport::displayStates()
{
    MainWindow *f = player();
    // No channel: idle pictures, both labels 00:00, the play image.
    f->playButton()->SetState(2);
    QTRY_COMPARE_WITH_TIMEOUT(f->playButton()->GetState(), 0, 2000);
    QVERIFY(f->idlePicture()->isVisible());
    QCOMPARE(f->positionLabel()->text(), QStringLiteral("00:00"));
    QCOMPARE(f->lengthLabel()->text(), QStringLiteral("00:00"));

    // A file playing: pictures hidden, the length, the position following the clip, the pause image.
    QVERIFY2(open(), "the clip did not open");
    QCOMPARE(f->lengthLabel()->text(), QStringLiteral("00:15"));
    QCOMPARE(f->seekBar()->maxvalue, int64_t(15));
    QCOMPARE(f->playButton()->GetState(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!f->idlePicture()->isVisible(), 2000);
    QVERIFY(!player()->fullScreenWindow()->idlePicture()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(f->positionLabel()->text(), QStringLiteral("00:01"), 5000);
    QCOMPARE(f->seekBar()->Value(), int64_t(1));

    // Paused: nothing moves.
    f->PlayButtonClick();
    QCOMPARE(f->playButton()->GetState(), 0);
    const QString shown = f->positionLabel()->text();
    QTest::qWait(1300);
    QCOMPARE(f->positionLabel()->text(), shown);
    QVERIFY(!f->idlePicture()->isVisible());

    // Closed: within a tick the labels read 00:00 and the idle picture is back.
    itemNamed("CloseCurrentvideo1")->trigger();
    QCOMPARE(player()->session().channel(), 0);
    QCOMPARE(f->seekBar()->maxvalue, int64_t(0));
    QCOMPARE(f->seekBar()->Value(), int64_t(0));
    QTRY_VERIFY_WITH_TIMEOUT(f->idlePicture()->isVisible(), 200);
    QCOMPARE(f->positionLabel()->text(), QStringLiteral("00:00"));
    QCOMPARE(f->lengthLabel()->text(), QStringLiteral("00:00"));
    QVERIFY(!menuNamed("Streams3")->menuAction()->isEnabled());
    QVERIFY(!menuNamed("N2D1")->menuAction()->isEnabled());
    QVERIFY(!menuNamed("N31")->menuAction()->isEnabled());
}

void TestTransport::playPause()
{
    QVERIFY2(open(), "the clip did not open");
    const int32_t h = player()->session().channel();
    rec->clear();
    QTest::keyClick(player(), Qt::Key_Space);  // playing -> paused
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PAUSED));
    QCOMPARE(player()->playButton()->GetState(), 0);
    QTest::mouseClick(player()->playButton(), Qt::LeftButton, {}, QPoint(4, 4));  // paused -> playing
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PLAYING));
    QCOMPARE(player()->playButton()->GetState(), 2);
    const QStringList transport = [this] {
        QStringList out;
        for (const QString &c : rec->commands())
            if (c.startsWith(QLatin1String("ChannelP")))
                out << c;
        return out;
    }();
    QCOMPARE(transport, (QStringList{QStringLiteral("ChannelPause(%1)").arg(h),
                                     QStringLiteral("ChannelPlay(%1)").arg(h)}));
}

void TestTransport::seekWithBar()
{
    QVERIFY2(open(), "the clip did not open");
    const int32_t h = player()->session().channel();
    TPNGSlider *bar = player()->seekBar();
    const int x = bar->width() * 10 / 15;  // the pixel of second 10
    rec->clear();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    // One click seeks twice to the same whole second: on press and on release.
    QCOMPARE(rec->named(QStringLiteral("ChannelSetPosition")),
             (QStringList{QStringLiteral("ChannelSetPosition(%1, 10, 0)").arg(h),
                          QStringLiteral("ChannelSetPosition(%1, 10, 0)").arg(h)}));
    QTRY_VERIFY_WITH_TIMEOUT(player()->positionLabel()->text() >= QStringLiteral("00:10"), 3000);
    QVERIFY(bar->Value() >= 10);

    // A drag seeks to the pressed point and then to the release point; in between the main handle
    // keeps showing the playing position.
    rec->clear();
    const int x2 = bar->width() * 3 / 15;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(x2, bar->height() / 2), bar->mapToGlobal(QPointF(x2, 1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QCOMPARE(bar->position2, int64_t(3));
    QVERIFY(bar->Value() >= 10);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x2, bar->height() / 2));
    QCOMPARE(rec->named(QStringLiteral("ChannelSetPosition")),
             (QStringList{QStringLiteral("ChannelSetPosition(%1, 10, 0)").arg(h),
                          QStringLiteral("ChannelSetPosition(%1, 3, 0)").arg(h)}));
    QTRY_COMPARE_WITH_TIMEOUT(player()->positionLabel()->text().left(4), QStringLiteral("00:0"), 3000);
}

void TestTransport::exitFreesChannelFirst()
{
    QVERIFY2(open(), "the clip did not open");
    const int32_t h = player()->session().channel();
    rec->clear();
    player()->close();
    destroyPlayer();
    QCOMPARE(rec->commands(), (QStringList{QStringLiteral("StreamFree(%1)").arg(h), QStringLiteral("Free()")}));
    QCOMPARE(player(), nullptr);  // nothing holds the freed handle
    QCOMPARE(Strevo::library().ChannelGetState(h), 0);
    createPlayer();  // for cleanup()
}

QTEST_MAIN(TestTransport)
#include "test_transport.moc"
