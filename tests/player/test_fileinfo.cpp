// "File Info" and "About": the information window with a real channel, its lifecycle, and the
// message boxes (closed from a timer; the web address goes to a handler, never to a browser).
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QtTest>

#include "KestrivoSettings.h"
#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "Unit1.h"
#include "Unit2.h"

using namespace PlayerFixture;

// Receives the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestFileInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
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

    void noFileOpen();
    void showsSizeRateAndFrame();
    void lifecycle();
    void about();

private:
    // Closes the next message box that shows and returns what it said (title, text, icon).
    struct BoxSeen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool seen = false;
    };
    static void answerMessageBox(BoxSeen *seen)
    {
        auto *poll = new QTimer(qApp);
        poll->setInterval(20);
        auto *tries = new int(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, tries] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    *seen = {box->windowTitle(), box->text(), box->icon(), true};
                    box->accept();
                    poll->deleteLater();
                    delete tries;
                    return;
                }
            }
            if (++*tries > 500) {
                poll->deleteLater();
                delete tries;
            }
        });
        poll->start();
    }
    bool open()
    {
        answerFileDialog(clip);
        FormPlayer->Open2Dfile1->trigger();
        return CurrentChannel != 0;
    }

    QString clip;
    std::unique_ptr<RecordingLibrary> rec;
};

void TestFileInfo::noFileOpen()
{
    BoxSeen box;
    answerMessageBox(&box);
    FormPlayer->FileInfo1->trigger();
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Info"));
    QCOMPARE(box.text, QStringLiteral("No File is currently open"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(FInfo, nullptr);
}

void TestFileInfo::showsSizeRateAndFrame()
{
    QVERIFY2(open(), "the clip did not open");
    const int32_t h = CurrentChannel;
    QVERIFY(Strevo::library().ChannelSetPosition(h, 12, STREVO_MODE_SECONDS));
    FormPlayer->FileInfo1->trigger();
    QVERIFY(FInfo);
    QVERIFY(QTest::qWaitForWindowExposed(FInfo));
    QCOMPARE(FInfo->windowTitle(), QStringLiteral("File Info"));
    QCOMPARE(FInfo->size(), QSize(274, 154));
    QCOMPARE(FInfo->GroupBox6->title(), QStringLiteral("File Info"));
    QCOMPARE(FInfo->Label10->text(), QStringLiteral("Width:"));
    QCOMPARE(FInfo->Label12->text(), QStringLiteral("160"));
    QCOMPARE(FInfo->Label11->text(), QStringLiteral("Height:"));
    QCOMPARE(FInfo->Label2->text(), QStringLiteral("120"));
    QCOMPARE(FInfo->Label3->text(), QStringLiteral("AvgFrame:"));
    QCOMPARE(FInfo->Label6->text(), QStringLiteral("25"));
    QCOMPARE(FInfo->Label14->text(), QStringLiteral("Audio Info:"));
    QCOMPARE(FInfo->Label15->text(), QStringLiteral("0 Chans, 0 Hz, 0 Bits "));
    QCOMPARE(FInfo->Label17->text(), QStringLiteral("Current Frame:"));
    // 25 frames per second at 12 s: frame 300, advancing once per second by the rate.
    QTRY_COMPARE_WITH_TIMEOUT(FInfo->Label16->text(), QStringLiteral("300"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(FInfo->Label16->text(), QStringLiteral("325"), 3000);

    // Paused, the estimate stands still.
    FormPlayer->PlayBtnClick();
    const QString frame = FInfo->Label16->text();
    QTest::qWait(1200);
    QCOMPARE(FInfo->Label16->text(), frame);
}

void TestFileInfo::lifecycle()
{
    QVERIFY2(open(), "the clip did not open");
    FormPlayer->FileInfo1->trigger();
    QPointer<TFInfo> first = FInfo;
    QVERIFY(first);
    FormPlayer->FileInfo1->trigger();  // shows the same window again
    QCOMPARE(FInfo, first.data());

    // The next file leaves the labels as they were read.
    QVERIFY2(open(), "the clip did not open");
    QCOMPARE(FInfo, first.data());
    QCOMPARE(FInfo->Label12->text(), QStringLiteral("160"));

    FInfo->close();  // closing destroys it
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 2000);
    QCOMPARE(FInfo, nullptr);
    FormPlayer->FileInfo1->trigger();
    QVERIFY(FInfo && FInfo != first.data());
    QCOMPARE(FInfo->Label6->text(), QStringLiteral("25"));
}

void TestFileInfo::about()
{
    {
        QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
        store.setValue(QStringLiteral("About/Rights"), QStringLiteral("(C) 2026 Test Holder"));
        store.setValue(QStringLiteral("About/WebAddress"), QStringLiteral("https://example.test/kestrivo"));
    }
    reloadKestrivoSettings();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");

    BoxSeen box;
    answerMessageBox(&box);
    FormPlayer->About1->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("About"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.text, QStringLiteral("Kestrivo v1.3\n(C) 2026 Test Holder\nhttps://example.test/kestrivo"));
    // The address opens after the box was closed.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.test/kestrivo"))});

    QSettings(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo")).clear();
    reloadKestrivoSettings();
}

QTEST_MAIN(TestFileInfo)
#include "test_fileinfo.moc"
