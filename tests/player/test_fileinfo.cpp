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
#include "main_window.h"
#include "file_info_window.h"

using namespace PlayerFixture;

// Receives the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Keeps each address in order of arrival, so comparing the whole list also proves that nothing
    // was opened twice.
    QList<QUrl> opened;
public slots:
    // Has to be a slot: QDesktopServices finds it by the name "open" when about() registers the
    // handler.
    void open(const QUrl &url) { opened << url; }
};

class TestFileInfo : public PlayerTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Moves QStandardPaths to its test locations, away from the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        clip = plainClip();
        QVERIFY(QFile::exists(clip));
    }

    void noFileOpen();
    void showsSizeRateAndFrame();
    void lifecycle();
    void about();

private:
    // Closes the next message box that shows and returns what it said (title, text, icon).
    struct BoxSeen {
        // Copied out while the box is still up, because the checks run only after it has closed.
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool seen = false;
    };
    // Call this before the action that shows the box. The tests read the result right after
    // trigger() returns, so the timer has to fire inside the box's own event loop. The struct
    // behind the pointer has to outlive the polling.
    static void answerMessageBox(BoxSeen *seen)
    {
        auto *poll = new QTimer(qApp);
        poll->setInterval(20);
        auto *tries = new int(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, tries] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                // A box that exists but is not on screen yet is passed over and looked at again 20
                // ms later.
                if (box && box->isVisible()) {
                    *seen = {box->windowTitle(), box->text(), box->icon(), true};
                    box->accept();
                    poll->deleteLater();
                    delete tries;
                    return;
                }
            }
            // Gives up after 501 ticks without a box, about 10 s at 20 ms each; seen then stays
            // false and the caller's check fails.
            if (++*tries > 500) {
                poll->deleteLater();
                delete tries;
            }
        });
        poll->start();
    }
    bool open()
    {
        // The answer is set up first, since the channel is checked as soon as trigger() returns.
        answerFileDialog(clip);
        itemNamed("Open2Dfile1")->trigger();
        return player()->session().channel() != 0;
    }

    QString clip;
};

void TestFileInfo::noFileOpen()
{
    BoxSeen box;
    answerMessageBox(&box);
    itemNamed("FileInfo1")->trigger();
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Info"));
    QCOMPARE(box.text, QStringLiteral("No File is currently open"));
    QCOMPARE(box.icon, QMessageBox::Information);
    // With no channel the message box takes the place of the information window, which is not even
    // created.
    QCOMPARE(player()->fileInfoWindow(), nullptr);
}

void TestFileInfo::showsSizeRateAndFrame()
{
    QVERIFY2(open(), "the clip did not open");
    const int32_t h = player()->session().channel();
    // Seeks before the window opens, so that its first estimate is already close to 12 s.
    QVERIFY(Strevo::library().ChannelSetPosition(h, 12, STREVO_MODE_SECONDS));
    itemNamed("FileInfo1")->trigger();
    QVERIFY(player()->fileInfoWindow());
    QVERIFY(QTest::qWaitForWindowExposed(player()->fileInfoWindow()));
    QCOMPARE(player()->fileInfoWindow()->windowTitle(), QStringLiteral("File Info"));
    QCOMPARE(player()->fileInfoWindow()->size(), QSize(274, 154));
    QCOMPARE(player()->fileInfoWindow()->infoGroup->title(), QStringLiteral("File Info"));
    QCOMPARE(player()->fileInfoWindow()->widthCaption->text(), QStringLiteral("Width:"));
    QCOMPARE(player()->fileInfoWindow()->widthValue->text(), QStringLiteral("160"));
    QCOMPARE(player()->fileInfoWindow()->heightCaption->text(), QStringLiteral("Height:"));
    QCOMPARE(player()->fileInfoWindow()->heightValue->text(), QStringLiteral("120"));
    QCOMPARE(player()->fileInfoWindow()->frameRateCaption->text(), QStringLiteral("AvgFrame:"));
    // The rate is shown as a bare whole number, without decimals.
    QCOMPARE(player()->fileInfoWindow()->frameRateValue->text(), QStringLiteral("25"));
    QCOMPARE(player()->fileInfoWindow()->audioCaption->text(), QStringLiteral("Audio Info:"));
    // The clip yields no audio figures, so all three read zero; the space at the end is part of
    // the text.
    QCOMPARE(player()->fileInfoWindow()->audioValue->text(), QStringLiteral("0 Chans, 0 Hz, 0 Bits "));
    QCOMPARE(player()->fileInfoWindow()->frameCaption->text(), QStringLiteral("Current Frame:"));
    // 25 frames per second at 12 s: frame 300, advancing once per second by the rate.
    QTRY_COMPARE_WITH_TIMEOUT(player()->fileInfoWindow()->frameValue->text(), QStringLiteral("300"), 3000);
    // One second on, at 13 s: 13 * 25 = 325. This needs the clip to be still playing.
    QTRY_COMPARE_WITH_TIMEOUT(player()->fileInfoWindow()->frameValue->text(), QStringLiteral("325"), 3000);

    // Paused, the estimate stands still.
    player()->PlayButtonClick();
    const QString frame = player()->fileInfoWindow()->frameValue->text();
    // Longer than the one-second step, so an estimate that was still running would have moved on
    // by 25.
    QTest::qWait(1200);
    QCOMPARE(player()->fileInfoWindow()->frameValue->text(), frame);
}

void TestFileInfo::lifecycle()
{
    QVERIFY2(open(), "the clip did not open");
    itemNamed("FileInfo1")->trigger();
    // A QPointer turns null when its window is destroyed, which is how the close below is
    // detected.
    QPointer<FileInfoWindow> first = player()->fileInfoWindow();
    QVERIFY(first);
    itemNamed("FileInfo1")->trigger();  // shows the same window again
    QCOMPARE(player()->fileInfoWindow(), first.data());

    // The next file leaves the labels as they were read.
    QVERIFY2(open(), "the clip did not open");
    QCOMPARE(player()->fileInfoWindow(), first.data());
    QCOMPARE(player()->fileInfoWindow()->widthValue->text(), QStringLiteral("160"));

    player()->fileInfoWindow()->close();  // closing destroys it
    // The window may be deleted only once events are processed, hence the wait instead of a direct
    // check.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 2000);
    QCOMPARE(player()->fileInfoWindow(), nullptr);
    itemNamed("FileInfo1")->trigger();
    QVERIFY(player()->fileInfoWindow() && player()->fileInfoWindow() != first.data());
    // The clip is still open, so the new window reads its values from the channel again.
    QCOMPARE(player()->fileInfoWindow()->frameRateValue->text(), QStringLiteral("25"));
}

void TestFileInfo::about()
{
    {
        // The inner block destroys the store, which writes the values out before the reload below
        // reads them.
        QSettings store(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo"));
        store.setValue(QStringLiteral("About/Rights"), QStringLiteral("(C) 2026 Test Holder"));
        store.setValue(QStringLiteral("About/WebAddress"), QStringLiteral("https://example.test/kestrivo"));
    }
    reloadKestrivoSettings();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");

    BoxSeen box;
    answerMessageBox(&box);
    itemNamed("About1")->trigger();
    // Removed before the first check, because a failing check returns at once and catcher is a
    // local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("About"));
    QCOMPARE(box.icon, QMessageBox::Information);
    // Three lines: name with version, then the rights and the address from the settings stored
    // above.
    QCOMPARE(box.text, QStringLiteral("Kestrivo v1.3\n(C) 2026 Test Holder\nhttps://example.test/kestrivo"));
    // The address opens after the box was closed.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.test/kestrivo"))});

    // Empties the store and reloads, so the test's rights and address do not stay in the loaded
    // settings.
    QSettings(QStringLiteral("Kestrivo"), QStringLiteral("Kestrivo")).clear();
    reloadKestrivoSettings();
}

// Runs the private slots as tests; open() and answerMessageBox() are plain private members and so
// are not run as tests.
QTEST_MAIN(TestFileInfo)
#include "test_fileinfo.moc"
