// The main window without media: start-up calls, geometry, the menu tree, the time format, the
// volume, the space bar with nothing open, and switching to full screen and back.
#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "PlayerFixture.h"
#include "RecordingLibrary.h"
#include "Unit1.h"
#include "VideoForm.h"
#include "Widgets.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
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

    void formatTime_data();
    void formatTime();
    void startUpCallsAndState();
    void windowGeometry();
    void menuTree_data();
    void menuTree();
    void volume_data();
    void volume();
    void spaceWithoutChannel();
    void fullScreenAndBack();
    void exitFreesLibrary();

private:
    std::unique_ptr<RecordingLibrary> rec;
};

void TestMainWindow::formatTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("59") << 59 << "00:59";
    QTest::newRow("60") << 60 << "01:00";
    QTest::newRow("61") << 61 << "01:01";
    QTest::newRow("3599") << 3599 << "59:59";
    QTest::newRow("hour does not wrap") << 3600 << "60:00";
    QTest::newRow("3725") << 3725 << "62:05";
    QTest::newRow("three digits") << 6000 << "100:00";
    QTest::newRow("largest") << INT32_MAX << "35791394:07";
}

void TestMainWindow::formatTime()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatTime(seconds), text);
}

void TestMainWindow::startUpCallsAndState()
{
    const QStringList expected = {
        QStringLiteral("Init(%1, 0)").arg(FormPlayer->winId()),
        QStringLiteral("SetConfig(4097, %1)").arg(FormPlayer->Panel1->winId()),
        QStringLiteral("SetConfig(4096, 7)"),
        QStringLiteral("CaptureGetDevices(65664, 0)"),
    };
    QCOMPARE(rec->commands().mid(0, 4), expected);
    // The panel handed to Core is a window of its own.
    QVERIFY(FormPlayer->Panel1->testAttribute(Qt::WA_NativeWindow));
    QCOMPARE(FormPlayer->volume, int64_t(100));
    QCOMPARE(FormPlayer->xmode, 0);
    QCOMPARE(CurrentChannel, 0);
    QCOMPARE(FormPlayer->Bar->maxvalue, int64_t(0));
    QCOMPARE(FormPlayer->Bar->minvalue, int64_t(0));
    QCOMPARE(FormPlayer->Bar->Value(), int64_t(0));
    QVERIFY(FormPlayer->Bar->sec);
    QVERIFY(FormPlayer->PlayBtn->states);
    QVERIFY(!VideoWindow->isVisible());
#if defined(__i386__) || defined(__x86_64__)
    QCOMPARE(Strevo::fpuControlWord() & 0x1F3F, 0x133F);
#endif
}

void TestMainWindow::windowGeometry()
{
    TFormPlayer *f = FormPlayer;
    QCOMPARE(f->windowTitle(), QStringLiteral("Kestrivo"));
    QCOMPARE(f->Client->size(), QSize(505, 329));
    QCOMPARE(f->minimumSize(), f->maximumSize());  // not resizable
    QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(f->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(f->font().pixelSize(), 11);

    struct Place {
        QWidget *widget;
        QRect rect;
    };
    const Place places[] = {
        {f->Panel1, {0, 0, 505, 288}},
        {f->Image1, {0, 0, 505, 288}},
        {f->Panel2, {0, 288, 505, 41}},
    };
    for (const Place &p : places)
        QCOMPARE(p.widget->geometry(), p.rect);
    QCOMPARE(f->Image1->parentWidget(), f->Panel1);
    QCOMPARE(f->Bar->parentWidget(), f->Panel2);

    // The buttons keep their places; their sizes come from their strips (one frame each).
    QCOMPARE(f->Bar->pos(), QPoint(60, 16));
    QCOMPARE(f->Bar->size(), f->Bar->ImgRuler().isNull() ? QSize(200, 30) : f->Bar->ImgRuler().size());
    QCOMPARE(f->PlayBtn->pos(), QPoint(8, 14));
    QCOMPARE(f->fullscreen_btn->pos(), QPoint(480, 15));
    QCOMPARE(f->volume_btn->pos(), QPoint(456, 15));
    QCOMPARE(f->PlayBtn->toolTip(), QStringLiteral("Play/Pause"));
    QCOMPARE(f->fullscreen_btn->toolTip(), QStringLiteral("Fullscreen"));
    for (TVorlaButton *b : {f->PlayBtn, f->fullscreen_btn, f->volume_btn}) {
        QCOMPARE(b->Tag, 1);
        QVERIFY(!b->wtext());
        QCOMPARE(b->ColorNormal(), QColor(Qt::white));
    }
    QCOMPARE(f->Label1->text(), QStringLiteral("00:00"));
    QCOMPARE(f->Label2->text(), QStringLiteral("00:00"));
    // The labels fit their text: 28 x 13 for "00:00" in Tahoma.
    const int textWidth = f->Label1->fontMetrics().horizontalAdvance(QStringLiteral("00:00"));
    if (QFontInfo(f->Label1->font()).family() == QLatin1String("Tahoma"))
        QCOMPARE(textWidth, 28);
    QCOMPARE(f->Label1->geometry(), QRect(27, 14, textWidth, 13));
    QCOMPARE(f->Label2->geometry(), QRect(419, 14, textWidth, 13));
    QCOMPARE(f->Label1->palette().color(QPalette::WindowText), QColor(Qt::white));
    QVERIFY(f->Timer1->isActive());
    QCOMPARE(f->Timer1->interval(), 30);
    QVERIFY(f->Image1->isVisible());
}

// Each row names an item by its position, as the handlers reach sub-menus: "1/2/0" is item 0 of
// item 2 of main-menu item 1.
void TestMainWindow::menuTree_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    struct Row {
        const char *path, *name, *caption;
        int tag;
        bool enabled, checked;
    };
    const Row rows[] = {
        {"0", "File1", "File", 0, true, false},
        {"0/0", "Open3D1", "Open 3D", 0, true, false},
        {"0/0/0", "Open3DTopBottomvideofile1", "Open 3D Top/Bottom video file...", 0, true, false},
        {"0/0/1", "Openafile1", "Open 3D Left/Right video file...", 0, true, false},
        {"0/1", "Open2Dfile1", "Open 2D file...", 0, true, false},
        {"0/2", "OpenFirstVideoCaptureDevice1", "Open Video Device", 0, true, false},
        {"0/3", "CloseCurrentvideo1", "Close Current video", 0, true, false},
        {"0/4", "Exit1", "Exit Kestrivo", 0, true, false},
        {"0/5", "Recent1", "Recent", 0, true, false},
        {"0/6", "Open1", "Open...", 0, true, false},
        {"1", "Options1", "Options", 0, true, false},
        {"1/0", "FileInfo1", "File Info", 0, true, false},
        {"1/1", "Streams3", "Streams", 0, false, false},
        {"1/1/0", "Video2", "Video", 0, true, false},
        {"1/1/1", "Audio2", "Audio", 0, true, false},
        {"1/1/2", "Subtitles2", "Subtitles", 0, true, false},
        {"1/2", "N2D1", "2D Video", 0, false, false},
        {"1/2/0", "BlueYellowGlasses1", "Blue/Yellow Glasses ", 0, true, true},
        {"1/2/1", "RedCyanGlasses1", "Red/Cyan Glasses", 1, true, false},
        {"1/2/2", "GreenMagentaGlasses1", "Green/Magenta Glasses", 2, true, false},
        {"1/2/3", "NoGlassesLeftPart1", "No Glasses Left Part", 3, true, false},
        {"1/2/4", "NoGlassesRightPart1", "No Glasses Right Part", 4, true, false},
        {"1/3", "N31", "3D Video", 0, false, false},
        {"1/3/0", "BlueYellowGlasses2", "Blue/Yellow Glasses", 0, true, false},
        {"1/3/1", "RedCyanGlasses2", "Red/Cyan Glasses", 1, true, false},
        {"1/3/2", "GreenMagentaGlasses2", "Green/Magenta Glasses", 2, true, false},
        {"1/3/3", "NoGlassesLeftPart2", "No Glasses First Part", 3, true, false},
        {"1/3/4", "NoGlasses2ndPart1", "No Glasses 2nd Part", 4, true, false},
        {"1/3/5", "SidebySidedisplay1", "Side by Side display", 0, true, false},
        {"1/3/6", "opBottomDisplay1", "Top/Bottom Display", 0, true, false},
        {"1/3/8", "LineInterleaved1", "Line interleaved (passive 3D monitor)", 0, true, false},
        {"1/3/9", "ColumnInterleaved1", "Column interleaved", 0, true, false},
        {"1/3/10", "Checkerboard1", "Checkerboard (DLP projector)", 0, true, false},
        {"1/3/11", "SideBySideHalf1", "Side by Side half (3D TV)", 0, true, false},
        {"1/3/12", "TopBottomHalf1", "Top/Bottom half (3D TV)", 0, true, false},
        {"1/3/13", "FramePacking1", "HDMI frame packing", 0, true, false},
        {"1/3/15", "DuboisColours1", "Dubois colours", 0, true, false},
        {"1/3/16", "SwapLeftRight1", "Swap left/right", 0, true, false},
        {"1/4", "KeepAspectRatio1", "Keep aspect ratio", 0, true, true},
        {"2", "About1", "About", 0, true, false},
    };
    for (const Row &r : rows)
        QTest::newRow(r.path) << r.path << r.name << r.caption << r.tag << r.enabled << r.checked;
}

void TestMainWindow::menuTree()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, tag);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);

    QList<QAction *> level = FormPlayer->MainMenu1->actions();
    QAction *item = nullptr;
    for (const QString &step : path.split(QLatin1Char('/'))) {
        const int index = step.toInt();
        QVERIFY2(index < level.size(), qPrintable(path));
        item = level[index];
        level = item->menu() ? item->menu()->actions() : QList<QAction *>();
    }
    QCOMPARE(item->objectName(), name);
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->data().toInt(), tag);
    QCOMPARE(item->isEnabled(), enabled);
    QCOMPARE(TFormPlayer::Checked(item), checked);
    QCOMPARE(item->isChecked(), checked);

    // No more items than the tree names, apart from the run-time device, stream and recent items.
    const QList<QAction *> top = FormPlayer->MainMenu1->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->menu()->actions().size(), 7);
    QCOMPARE(top[1]->menu()->actions().size(), 5);
    // The seven choices of "3D Video", the "3D display" heading and its six choices, a separator,
    // its two switches.
    QCOMPARE(FormPlayer->N31->actions().size(), 17);
    QVERIFY(FormPlayer->N31->actions().at(7)->isSeparator());
    QCOMPARE(FormPlayer->N31->actions().at(7)->text(), QStringLiteral("3D display"));
    QVERIFY(FormPlayer->N31->actions().at(14)->isSeparator());
    QCOMPARE(FormPlayer->N2D1->actions().size(), 5);
}

void TestMainWindow::volume_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("notches");  // + away from the user, - towards
    QTest::addColumn<qint64>("expected");
    QTest::newRow("100 up stays 100") << false << qint64(100) << 1 << qint64(100);
    QTest::newRow("2 down stops at 0") << false << qint64(2) << -1 << qint64(0);
    QTest::newRow("50 down twice") << false << qint64(50) << -2 << qint64(44);
    QTest::newRow("98 up clamps") << false << qint64(98) << 1 << qint64(100);
    QTest::newRow("full screen down") << true << qint64(60) << -1 << qint64(57);
    QTest::newRow("full screen up clamps") << true << qint64(99) << 1 << qint64(100);
}

void TestMainWindow::volume()
{
    QFETCH(bool, fullScreen);
    QFETCH(qint64, start);
    QFETCH(int, notches);
    QFETCH(qint64, expected);

    if (fullScreen)
        FormPlayer->fullscreen_btnClick();
    QWidget *target = fullScreen ? static_cast<QWidget *>(VideoWindow) : FormPlayer;
    FormPlayer->volume = start;
    rec->clear();
    const QPoint at = target->rect().center();
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    QCOMPARE(FormPlayer->volume, expected);
    // Every notch sends the clamped volume as attribute 1, on the (absent) channel 0.
    const QStringList sent = rec->named(QStringLiteral("ChannelSetAttribute"));
    QCOMPARE(sent.size(), std::abs(notches));
    QCOMPARE(sent.last(), QStringLiteral("ChannelSetAttribute(0, 1, %1)").arg(expected));

    // Limits are signed 64-bit comparisons.
    FormPlayer->SetVolume(-9223372036854775807LL);
    QCOMPARE(FormPlayer->volume, int64_t(0));
    FormPlayer->SetVolume(9223372036854775807LL);
    QCOMPARE(FormPlayer->volume, int64_t(100));
}

void TestMainWindow::spaceWithoutChannel()
{
    FormPlayer->PlayBtn->SetState(2);
    rec->clear();
    QTest::keyClick(FormPlayer, Qt::Key_Space);
    QCOMPARE(FormPlayer->PlayBtn->GetState(), 0);
    QVERIFY(rec->named(QStringLiteral("ChannelPlay")).isEmpty());
    QVERIFY(rec->named(QStringLiteral("ChannelPause")).isEmpty());
}

void TestMainWindow::fullScreenAndBack()
{
    QScreen *first = QGuiApplication::screens().first();
    rec->clear();
    QTest::mouseDClick(FormPlayer->Image1, Qt::LeftButton);  // double click on the idle picture
    QVERIFY(QTest::qWaitForWindowExposed(VideoWindow));
    QTRY_COMPARE_WITH_TIMEOUT(VideoWindow->geometry(), first->geometry(), 5000);
    QVERIFY(VideoWindow->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(FormPlayer->Panel2->parentWidget(), static_cast<QWidget *>(VideoWindow));
    const QRect screen = first->geometry();
    const QPoint barAt(screen.width() / 2 - 505 / 2, screen.height() - 41);
    QCOMPARE(FormPlayer->Panel2->pos(), barAt);
    if (screen.size() == QSize(1920, 1080))
        QCOMPARE(barAt, QPoint(708, 1039));
    QVERIFY(FormPlayer->Panel2->isVisible());
    QCOMPARE(rec->named(QStringLiteral("ChannelSetWindow")),
             QStringList{QStringLiteral("ChannelSetWindow(0, 0, %1)").arg(VideoWindow->winId())});

    // Space in full screen is the play button: with nothing open it only shows the play image.
    FormPlayer->PlayBtn->SetState(2);
    QTest::keyClick(VideoWindow, Qt::Key_Space);
    QCOMPARE(FormPlayer->PlayBtn->GetState(), 0);

    rec->clear();
    QTest::keyClick(VideoWindow, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!VideoWindow->isVisible(), 5000);
    QCOMPARE(FormPlayer->Panel2->parentWidget(), FormPlayer->Client);
    QCOMPARE(FormPlayer->Panel2->pos(), QPoint(0, 288));
    QVERIFY(FormPlayer->Panel2->isVisible());
    QCOMPARE(rec->named(QStringLiteral("ChannelSetWindow")),
             QStringList{QStringLiteral("ChannelSetWindow(0, 0, %1)").arg(FormPlayer->Panel1->winId())});

    // The full-screen button opens it again, a double click on its picture closes it.
    FormPlayer->fullscreen_btnClick();
    QVERIFY(QTest::qWaitForWindowExposed(VideoWindow));
    QTRY_COMPARE_WITH_TIMEOUT(VideoWindow->geometry(), first->geometry(), 5000);
    QTest::mouseDClick(VideoWindow->Image1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!VideoWindow->isVisible(), 5000);
    QCOMPARE(FormPlayer->Panel2->pos(), QPoint(0, 288));
}

void TestMainWindow::exitFreesLibrary()
{
    rec->clear();
    FormPlayer->Exit1->trigger();
    QVERIFY(!FormPlayer->isVisible());
    DestroyForms();
    QCOMPARE(rec->commands(), (QStringList{QStringLiteral("StreamFree(0)"), QStringLiteral("Free()")}));
    CreateForms();  // for cleanup()
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
