// The transport bar with a real channel on a clip made at test time: the timer's display states,
// play/pause by button and space bar, seeking with the bar, and the exit order.
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "Unit1.h"
#include "VideoForm.h"
#include "Widgets.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

using namespace PlayerFixture;

class TestTransport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        clip = plainClip();
        QVERIFY(QFile::exists(clip));
    }
    void init()
    {
        PlayerFixture::freshSettings();
        rec = std::make_unique<RecordingLibrary>();
        CreateForms();
        FormPlayer->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormPlayer));
    }
    void cleanup()
    {
        DestroyForms();
        rec.reset();
    }

    void displayStates();
    void playPause();
    void seekWithBar();
    void exitFreesChannelFirst();

private:
    bool open()
    {
        answerFileDialog(clip);
        FormPlayer->Open2Dfile1->trigger();
        return CurrentChannel != 0;
    }

    QString clip;
    std::unique_ptr<RecordingLibrary> rec;
};

void TestTransport::displayStates()
{
    TFormPlayer *f = FormPlayer;
    // No channel: idle pictures, both labels 00:00, the play image.
    f->PlayBtn->SetState(2);
    QTRY_COMPARE_WITH_TIMEOUT(f->PlayBtn->GetState(), 0, 2000);
    QVERIFY(f->Image1->isVisible());
    QCOMPARE(f->Label1->text(), QStringLiteral("00:00"));
    QCOMPARE(f->Label2->text(), QStringLiteral("00:00"));

    // A file playing: pictures hidden, the length, the position following the clip, the pause image.
    QVERIFY2(open(), "the clip did not open");
    QCOMPARE(f->Label2->text(), QStringLiteral("00:15"));
    QCOMPARE(f->Bar->maxvalue, int64_t(15));
    QCOMPARE(f->PlayBtn->GetState(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!f->Image1->isVisible(), 2000);
    QVERIFY(!VideoWindow->Image1->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(f->Label1->text(), QStringLiteral("00:01"), 5000);
    QCOMPARE(f->Bar->Value(), int64_t(1));

    // Paused: nothing moves.
    f->PlayBtnClick();
    QCOMPARE(f->PlayBtn->GetState(), 0);
    const QString shown = f->Label1->text();
    QTest::qWait(1300);
    QCOMPARE(f->Label1->text(), shown);
    QVERIFY(!f->Image1->isVisible());

    // Closed: within a tick the labels read 00:00 and the idle picture is back.
    f->CloseCurrentvideo1->trigger();
    QCOMPARE(CurrentChannel, 0);
    QCOMPARE(f->Bar->maxvalue, int64_t(0));
    QCOMPARE(f->Bar->Value(), int64_t(0));
    QTRY_VERIFY_WITH_TIMEOUT(f->Image1->isVisible(), 200);
    QCOMPARE(f->Label1->text(), QStringLiteral("00:00"));
    QCOMPARE(f->Label2->text(), QStringLiteral("00:00"));
    QVERIFY(!f->Streams3->menuAction()->isEnabled());
    QVERIFY(!f->N2D1->menuAction()->isEnabled());
    QVERIFY(!f->N31->menuAction()->isEnabled());
}

void TestTransport::playPause()
{
    QVERIFY2(open(), "the clip did not open");
    const int32_t h = CurrentChannel;
    rec->clear();
    QTest::keyClick(FormPlayer, Qt::Key_Space);  // playing -> paused
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PAUSED));
    QCOMPARE(FormPlayer->PlayBtn->GetState(), 0);
    QTest::mouseClick(FormPlayer->PlayBtn, Qt::LeftButton, {}, QPoint(4, 4));  // paused -> playing
    QCOMPARE(Strevo::library().ChannelGetState(h), int32_t(STREVO_STATE_PLAYING));
    QCOMPARE(FormPlayer->PlayBtn->GetState(), 2);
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
    const int32_t h = CurrentChannel;
    TPNGSlider *bar = FormPlayer->Bar;
    const int x = bar->width() * 10 / 15;  // the pixel of second 10
    rec->clear();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    // One click seeks twice to the same whole second: on press and on release.
    QCOMPARE(rec->named(QStringLiteral("ChannelSetPosition")),
             (QStringList{QStringLiteral("ChannelSetPosition(%1, 10, 0)").arg(h),
                          QStringLiteral("ChannelSetPosition(%1, 10, 0)").arg(h)}));
    QTRY_VERIFY_WITH_TIMEOUT(FormPlayer->Label1->text() >= QStringLiteral("00:10"), 3000);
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
    QTRY_COMPARE_WITH_TIMEOUT(FormPlayer->Label1->text().left(4), QStringLiteral("00:0"), 3000);
}

void TestTransport::exitFreesChannelFirst()
{
    QVERIFY2(open(), "the clip did not open");
    const int32_t h = CurrentChannel;
    rec->clear();
    FormPlayer->close();
    DestroyForms();
    QCOMPARE(rec->commands(), (QStringList{QStringLiteral("StreamFree(%1)").arg(h), QStringLiteral("Free()")}));
    QCOMPARE(CurrentChannel, 0);
    CreateForms();  // for cleanup()
}

QTEST_MAIN(TestTransport)
#include "test_transport.moc"
