// main_window.cpp: the main window: its menus and controls, user actions turned into session
// calls, and the session's news shown.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "desktop_integration.h"
#include "file_info_window.h"
#include "fullscreen_window.h"
#include "kestrivo_resources.h"
#include "on_screen_note.h"
#include "pair_names.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

namespace {

constexpr int kClientWidth = 505;
constexpr int kClientHeight = 329;

// Menu captions are shown as they stand: an ampersand in a device or stream name is no shortcut.
QString plainCaption(const QString &text)
{
    QString caption = text;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

// Labels size themselves to their text, as the form's labels always did; the height stays.
void SetCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->resize(std::max(1, label->fontMetrics().horizontalAdvance(text)), label->height());
}

// Keys of the common players. Seeks are mpv's: arrows left/right 5 s, up/down a minute.
constexpr double kShortSeek = 5.0;
constexpr double kLongSeek = 60.0;
// A failed open's message stays this long.
constexpr int kMessageMs = 6000;

// The File menu's commands that open a file, in menu order after "Open 3D" (the three before
// "Open Video Device"; "Open..." comes last, after "Recent").
struct OpenItemRow {
    bool inOpen3D;  // under "Open 3D", else in the File menu itself
    const char *name;
    const char *caption;
    OpenCommand command;
};
const OpenItemRow kOpenItems[] = {
    {true, "Open3DTopBottomvideofile1", "Open 3D Top/Bottom video file...", OpenCommand::TopBottom3D},
    {true, "Openafile1", "Open 3D Left/Right video file...", OpenCommand::LeftRight3D},
    {false, "Open2Dfile1", "Open 2D file...", OpenCommand::File2D},
};

}  // namespace

void LoadTahoma()
{
    // Wine's metric-compatible Tahoma, when the system has it, so the forms keep their font.
    static const char *const candidates[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                             "/usr/share/fonts/truetype/wine/tahoma.ttf"};
    for (const char *path : candidates)
        if (QFile::exists(QLatin1String(path)) &&
            QFontDatabase::addApplicationFont(QLatin1String(path)) >= 0)
            return;
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    LoadTahoma();
    setObjectName(QStringLiteral("FormPlayer"));
    setWindowTitle(QStringLiteral("Kestrivo"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FormFont());
    setAcceptDrops(true);
    setWindowIcon(QIcon(QPixmap::fromImage(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kWindowIcon)))));

    BuildMenu();
    BuildControls();
    ListenToSession();
    ShowPlayList();

    // Single, non-resizable border: the client area is fixed, the menu bar sits above it.
    setFixedSize(kClientWidth, kClientHeight + mainMenu_->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - rect().center());
    }

    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    messageTimer_->setInterval(kMessageMs);
    connect(messageTimer_, &QTimer::timeout, this, [this] { ShowMessage(QString()); });

    LoadSkin();
    seekBar_->maxvalue = 0;
    seekBar_->minvalue = 0;
    seekBar_->setValue(0);
    seekBar_->sec = true;
    playButton_->states = true;
    session_.start(static_cast<StrevoWindow>(winId()), videoPanel_->handle());

    // What the player remembers: the window's place, then the session's part.
    PlayerMemory memory = readPlayerMemory();
    if (memory.windowPosition) {
        // Only onto a screen that is there now, with room for the title bar.
        const QPoint at = *memory.windowPosition;
        if (QGuiApplication::screenAt(at + QPoint(width() / 2, 10)))
            move(at);
    }
    session_.restoreMemory(memory);
    SetChecked(fitWindowItem_, session_.memory().fitWindow);

    // The full-screen window, hidden until it is asked for.
    fullScreen_ = new FullScreenWindow(session_);
    fullScreen_->setIdlePicture(idlePicture_->Picture());
    fullScreen_->setTransportBar(transportBar_);
    connect(fullScreen_, &FullScreenWindow::closing, this, [this] {
        transportBar_->setParent(clientArea_);
        transportBar_->move(0, clientArea_->height() - transportBar_->height());
        transportBar_->show();
        session_.showVideoIn(videoPanel_->handle());
    });
    connect(fullScreen_, &FullScreenWindow::keyPressed, this, [this](QKeyEvent *event) {
        event->setAccepted(HandleKey(event));
    });
    connect(fullScreen_, &FullScreenWindow::wheelTurned, this, &MainWindow::WheelVolume);
    connect(fullScreen_, &FullScreenWindow::dropped, this, [this](QDropEvent *event) {
        event->setAccepted(Drop(event->mimeData()));
    });
    panelNote_ = new OnScreenNote(videoPanel_);
    // Dragging over the video looks around a 360 or 180 film, in either window.
    videoPanel_->installEventFilter(this);
    fullScreen_->installEventFilter(this);
    fullScreenNote_ = new OnScreenNote(fullScreen_);
    connect(&session_, &PlayerSession::note, this, &MainWindow::ShowNote);

    desktop_ = new DesktopIntegration(session_, this);
    desktop_->isFullScreen = [this] { return IsFullScreen(); };
    connect(desktop_, &DesktopIntegration::fullScreenWanted, this, [this](bool on) {
        if (on != IsFullScreen())
            ToggleFullScreen();
    });
    connect(desktop_, &DesktopIntegration::raiseWanted, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    connect(desktop_, &DesktopIntegration::quitWanted, this, &QWidget::close);
    connect(desktop_, &DesktopIntegration::openWanted, this,
            [this](const QString &path) { OpenPath(path, OpenLayout::Auto); });
}

MainWindow::~MainWindow()
{
    // The full-screen window goes first: closing it hands the transport bar back.
    if (fullScreen_) {
        fullScreen_->close();
        delete fullScreen_;
        fullScreen_ = nullptr;
    }
    session_.shutdown();
    disconnect(&session_, nullptr, this, nullptr);
}

QAction *MainWindow::AddItem(QMenu *menu, const char *name, const QString &caption, int tag)
{
    auto *item = new QAction(caption, mainMenu_);
    item->setObjectName(QLatin1String(name));
    item->setData(tag);
    menu->addAction(item);
    return item;
}

namespace {

// The "Depth..." steps: pixels of a view for parallax (views apart +) and vertical shift (right
// view down +).
struct DepthStep {
    const char *name;
    const char *caption;
    int parallax, vertical;
    QKeySequence key;
};
const DepthStep kDepthSteps[] = {
    {"DepthApart1", "Views further apart", 1, 0, QKeySequence(Qt::CTRL | Qt::Key_Right)},
    {"DepthCloser1", "Views closer together", -1, 0, QKeySequence(Qt::CTRL | Qt::Key_Left)},
    {"DepthApart10", "Views 10 further apart", 10, 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)},
    {"DepthCloser10", "Views 10 closer together", -10, 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)},
    {"DepthRightDown1", "Right view down", 0, 1, QKeySequence(Qt::CTRL | Qt::Key_Down)},
    {"DepthRightUp1", "Right view up", 0, -1, QKeySequence(Qt::CTRL | Qt::Key_Up)},
    {"DepthRightDown10", "Right view 10 down", 0, 10, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down)},
    {"DepthRightUp10", "Right view 10 up", 0, -10, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up)},
};

}  // namespace

void MainWindow::BuildMenu()
{
    mainMenu_ = new QMenuBar(this);
    mainMenu_->setObjectName(QStringLiteral("MainMenu1"));
    mainMenu_->setNativeMenuBar(false);
    setMenuBar(mainMenu_);

    auto subMenu = [](QWidget *parentMenu, const char *name, const QString &caption) {
        auto *menu = new QMenu(caption, parentMenu);
        menu->setObjectName(QLatin1String(name));
        menu->menuAction()->setObjectName(QLatin1String(name));
        menu->menuAction()->setData(0);
        if (auto *bar = qobject_cast<QMenuBar *>(parentMenu))
            bar->addMenu(menu);
        else
            static_cast<QMenu *>(parentMenu)->addMenu(menu);
        return menu;
    };
    // Qt flips a checkable item before its handler runs; the session decides the marks instead.
    auto bind = [](QAction *item, auto handler) {
        QObject::connect(item, &QAction::triggered, item, [item, handler] {
            SetChecked(item, Checked(item));
            handler();
        });
    };

    fileMenu_ = subMenu(mainMenu_, "File1", QStringLiteral("File"));
    open3DMenu_ = subMenu(fileMenu_, "Open3D1", QStringLiteral("Open 3D"));
    for (const OpenItemRow &row : kOpenItems) {
        QAction *item = AddItem(row.inOpen3D ? open3DMenu_ : fileMenu_, row.name, QString::fromLatin1(row.caption), 0);
        bind(item, [this, command = row.command] { OpenCommandClick(command); });
        if (row.command == OpenCommand::File2D)
            open2DItem_ = item;
    }
    deviceMenu_ = subMenu(fileMenu_, "OpenFirstVideoCaptureDevice1", QStringLiteral("Open Video Device"));
    closeItem_ = AddItem(fileMenu_, "CloseCurrentvideo1", QStringLiteral("Close Current video"), 0);
    exitItem_ = AddItem(fileMenu_, "Exit1", QStringLiteral("Exit Kestrivo"), 0);
    // Items added later come last, so every item of the File menu keeps its place.
    recentMenu_ = subMenu(fileMenu_, "Recent1", QStringLiteral("Recent"));
    openItem_ = AddItem(fileMenu_, "Open1", QStringLiteral("Open..."), 0);
    openPairItem_ = AddItem(fileMenu_, "Open3DLeftRightFiles1", QStringLiteral("Open 3D Left + Right files..."), 0);
    nextItem_ = AddItem(fileMenu_, "Next1", QStringLiteral("Next"), 0);
    previousItem_ = AddItem(fileMenu_, "Previous1", QStringLiteral("Previous"), 0);
    // Shown as hints; the keys themselves are handled with the others (Enter too).
    nextItem_->setShortcut(QKeySequence(Qt::Key_Greater));
    previousItem_->setShortcut(QKeySequence(Qt::Key_Less));
    nextItem_->setShortcutContext(Qt::WidgetShortcut);
    previousItem_->setShortcutContext(Qt::WidgetShortcut);
    open2DItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    exitItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    optionsMenu_ = subMenu(mainMenu_, "Options1", QStringLiteral("Options"));
    fileInfoItem_ = AddItem(optionsMenu_, "FileInfo1", QStringLiteral("File Info"), 0);
    streamsMenu_ = subMenu(optionsMenu_, "Streams3", QStringLiteral("Streams"));
    videoStreamsMenu_ = subMenu(streamsMenu_, "Video2", QStringLiteral("Video"));
    audioStreamsMenu_ = subMenu(streamsMenu_, "Audio2", QStringLiteral("Audio"));
    subtitleStreamsMenu_ = subMenu(streamsMenu_, "Subtitles2", QStringLiteral("Subtitles"));
    video2DMenu_ = subMenu(optionsMenu_, "N2D1", QStringLiteral("2D Video"));
    video3DMenu_ = subMenu(optionsMenu_, "N31", QStringLiteral("3D Video"));
    const ViewChoiceRow *previous = nullptr;
    for (int i = 0; i < kViewChoiceCount; ++i) {
        const ViewChoiceRow &row = viewChoiceRows()[i];
        QMenu *menu = row.menu == ViewMenu::TwoD ? video2DMenu_ : row.menu == ViewMenu::ThreeD ? video3DMenu_ : optionsMenu_;
        // The switches of "3D Video" stand apart from its choices, which are one radio group:
        // one separator before the first switch.
        if (row.isSwitch() && row.menu == ViewMenu::ThreeD && previous && previous->menu == row.menu &&
            !previous->isSwitch())
            menu->addSeparator();
        // The "3D display" choices follow the glasses and displays under a heading of their own.
        if (row.isDisplayOutput() && previous && !previous->isDisplayOutput())
            menu->addSection(QStringLiteral("3D display"));
        QAction *item = AddItem(menu, row.name, QString::fromLatin1(row.caption), row.tag);
        viewItems_[i] = item;
        bind(item, [this, choice = row.choice] { session_.choose(choice); });
        previous = &row;
    }

    // "Depth...": the views moved apart or together and levelled, a pixel at a time (Ctrl and the
    // arrows; with Shift ten), back to 0 with Ctrl+0, or levelled by Core's own measurement; and
    // subtitles placed in front of what lies under them.
    video3DMenu_->addSeparator();
    depthMenu_ = subMenu(video3DMenu_, "Depth1", QStringLiteral("Depth..."));
    for (const DepthStep &step : kDepthSteps) {
        QAction *item = AddItem(depthMenu_, step.name, QString::fromLatin1(step.caption), 0);
        item->setShortcut(step.key);
        bind(item, [this, &step] { session_.adjustDepth(step.parallax, step.vertical); });
    }
    depthResetItem_ = AddItem(depthMenu_, "DepthReset1", QStringLiteral("Back to screen depth"), 0);
    depthResetItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    bind(depthResetItem_, [this] { session_.resetDepth(); });
    depthMenu_->addSeparator();
    autoAlignItem_ = AddItem(depthMenu_, "AutoAlign1", QStringLiteral("Align views automatically"), 0);
    bind(autoAlignItem_, [this] { session_.setAutoAlign(!session_.autoAlign()); });
    subtitleDepthItem_ = AddItem(depthMenu_, "SubtitleDepth1", QStringLiteral("Subtitles follow depth"), 0);
    bind(subtitleDepthItem_, [this] { session_.setSubtitleDepth(!session_.subtitleDepth()); });
    // The 3D test pattern, shown in place of the film until Escape; Ctrl+T from anywhere, also
    // while "3D Video" is not open to choices (nothing or a 2D film plays).
    video3DMenu_->addSeparator();
    testPatternItem_ = AddItem(video3DMenu_, "TestPattern1", QStringLiteral("Test pattern"), 0);
    testPatternItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    testPatternItem_->setShortcutContext(Qt::WidgetShortcut);  // a hint: HandleKey takes the key
    bind(testPatternItem_, [this] { ToggleTestPattern(); });
    // 360 and 180 degree films: a group of its own, open to 2D films too (most spheres are mono).
    sphereMenu_ = subMenu(optionsMenu_, "Sphere1", QStringLiteral("360 / 180"));
    static constexpr const char *kProjectionItems[] = {"ProjectionFlat1", "Projection3601", "Projection1801",
                                                       "ProjectionFisheye1"};
    for (int p = 0; p < static_cast<int>(projectionItems_.size()); ++p) {
        projectionItems_[p] = AddItem(sphereMenu_, kProjectionItems[p], projectionCaption(p), p);
        bind(projectionItems_[p], [this, p] { session_.chooseProjection(p); });
    }
    fitWindowItem_ = AddItem(optionsMenu_, "FitWindowToVideo1", QStringLiteral("Window fits the video"), 0);
    bind(fitWindowItem_, [this] {
        session_.memory().fitWindow = !session_.memory().fitWindow;
        SetChecked(fitWindowItem_, session_.memory().fitWindow);
        session_.saveMemory();
        FitToVideo();
    });

    aboutItem_ = new QAction(QStringLiteral("About"), mainMenu_);
    aboutItem_->setObjectName(QStringLiteral("About1"));
    aboutItem_->setData(0);
    mainMenu_->addAction(aboutItem_);

    bind(openItem_, [this] { OpenCommandClick(OpenCommand::AsFound); });
    bind(openPairItem_, [this] { OpenPairClick(); });
    bind(nextItem_, [this] { session_.next(); });
    bind(previousItem_, [this] { session_.previous(); });
    bind(closeItem_, [this] { session_.close(); });
    bind(exitItem_, [this] { close(); });
    bind(fileInfoItem_, [this] { ShowFileInfo(); });
    bind(aboutItem_, [this] { ShowAbout(); });
    ShowView();
}

void MainWindow::BuildControls()
{
    clientArea_ = new QWidget(this);
    clientArea_->setObjectName(QStringLiteral("Client"));
    clientArea_->setFixedSize(kClientWidth, kClientHeight);
    clientArea_->setAutoFillBackground(true);
    QPalette face = clientArea_->palette();
    face.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));  // button face
    clientArea_->setPalette(face);
    setCentralWidget(clientArea_);

    videoPanel_ = new VideoPanel(clientArea_);
    videoPanel_->setObjectName(QStringLiteral("Panel1"));
    videoPanel_->setGeometry(0, 0, 505, 288);
    connect(videoPanel_, &VideoPanel::doubleClicked, this, &MainWindow::ToggleFullScreen);
    connect(videoPanel_, &VideoPanel::exposed, &session_, &PlayerSession::representPausedFrame);

    idlePicture_ = new PictureView(videoPanel_);
    idlePicture_->setObjectName(QStringLiteral("Image1"));
    idlePicture_->setGeometry(0, 0, 505, 288);
    idlePicture_->setPicture(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kIdlePicture)));
    connect(idlePicture_, &PictureView::doubleClicked, this, &MainWindow::ToggleFullScreen);

    transportBar_ = new FilledPanel(clientArea_);
    transportBar_->setObjectName(QStringLiteral("Panel2"));
    transportBar_->setGeometry(0, 288, 505, 41);
    // A window of its own, so a video drawn into the full-screen window never covers the bar.
    transportBar_->setAttribute(Qt::WA_NativeWindow);
    transportBar_->setAttribute(Qt::WA_DontCreateNativeAncestors);

    seekBar_ = new TPNGSlider(transportBar_);
    seekBar_->setObjectName(QStringLiteral("Bar"));
    seekBar_->setGeometry(60, 16, 200, 30);
    seekBar_->setCursor(Qt::PointingHandCursor);
    seekBar_->setProgressBar(false);
    seekBar_->setSlidertype(TSliderType::Normal);
    seekBar_->OnChange = [this](QObject *) { session_.seekToSecond(seekBar_->position2); };

    auto button = [this](const char *name, int left, int top, int width, int height) {
        auto *b = new TVorlaButton(transportBar_);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, top, width, height);
        b->Tag = 1;
        b->setWtext(false);
        b->setColorNormal(Qt::white);
        b->setColorDown(Qt::white);
        b->setColorOver(Qt::white);
        return b;
    };
    playButton_ = button("PlayBtn", 8, 14, 20, 14);
    playButton_->setToolTip(QStringLiteral("Play/Pause"));
    playButton_->states = true;
    playButton_->setPngImg(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kPlayButton)));
    playButton_->OnClick = [this](QObject *) { PlayButtonClick(); };

    auto label = [this](const char *name, int left) {
        auto *l = new QLabel(transportBar_);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(left, 14, 28, 13);
        l->setFont(FormFont());
        SetCaption(l, QStringLiteral("00:00"));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
        return l;
    };
    positionLabel_ = label("Label1", 27);
    lengthLabel_ = label("Label2", 419);

    fullScreenButton_ = button("fullscreen_btn", 480, 15, 12, 14);
    fullScreenButton_->setToolTip(QStringLiteral("Fullscreen"));
    fullScreenButton_->setPngImg(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kFullscreenButton)));
    fullScreenButton_->OnClick = [this](QObject *) { ToggleFullScreen(); };

    // The speaker mutes and unmutes (as M does) and shows a muted speaker while muted.
    volumeButton_ = button("volume_btn", 456, 15, 15, 15);
    volumeButton_->setPngImg(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kVolumeButton)));
    volumeButton_->setToolTip(QStringLiteral("Mute"));
    volumeButton_->OnClick = [this](QObject *) { session_.toggleMute(); };
}

void MainWindow::LoadSkin()
{
    const QImage ruler = kestrivo::ResourceImage(QStringLiteral("Progress"));
    const QImage progress = kestrivo::ResourceImage(QStringLiteral("Progress_ruler"));
    const QImage thumb = kestrivo::ResourceImage(QStringLiteral("progress_thumb2"));
    seekBar_->thumb2 = kestrivo::ResourceImage(QStringLiteral("progress_thumb"));
    seekBar_->LoadBitmaps(ruler, thumb, progress);
}

void MainWindow::ListenToSession()
{
    connect(&session_, &PlayerSession::deviceFound, this, &MainWindow::AddDeviceItem);
    connect(&session_, &PlayerSession::mediaChanged, this, &MainWindow::ShowMedia);
    connect(&session_, &PlayerSession::streamsChanged, this, &MainWindow::ShowStreams);
    connect(&session_, &PlayerSession::viewChanged, this, &MainWindow::ShowView);
    connect(&session_, &PlayerSession::playingChanged, this,
            [this](bool playing) { playButton_->SetState(playing ? 2 : 0); });
    connect(&session_, &PlayerSession::positionChanged, this, &MainWindow::ShowPosition);
    connect(&session_, &PlayerSession::idleShown, this, &MainWindow::ShowIdle);
    connect(&session_, &PlayerSession::videoShown, idlePicture_, &QWidget::hide);
    connect(&session_, &PlayerSession::mutedChanged, this, &MainWindow::ShowVolumeLook);
    connect(&session_, &PlayerSession::message, this, &MainWindow::ShowMessage);
    connect(&session_, &PlayerSession::recentFilesChanged, this, &MainWindow::RebuildRecentMenu);
    connect(&session_, &PlayerSession::playListChanged, this, &MainWindow::ShowPlayList);
    // The window follows the picture's size: at the open, once Core knows it, and when the view
    // choice changes what is shown.
    // The polls do it, so that nothing is asked of Core in the middle of an open.
    connect(&session_, &PlayerSession::mediaChanged, this, [this] { pictureSizeKnown_ = false; });
    connect(&session_, &PlayerSession::viewChanged, this, [this] { pictureSizeKnown_ = false; });
    connect(&session_, &PlayerSession::polled, this, [this] {
        if (!pictureSizeKnown_ && session_.channel() != 0)
            FitToVideo();
    });
    connect(&session_, &PlayerSession::aboutToSaveMemory, this,
            [this] { session_.memory().windowPosition = pos(); });
}

// ---- What the session says --------------------------------------------------------------------

void MainWindow::ShowMedia()
{
    const bool open = session_.channel() != 0;
    if (!open)
        seekBar_->setValue(0);
    seekBar_->maxvalue = session_.isDevice() ? 0 : vorla::RoundHalfEvenSaturated(session_.lengthSeconds());
    SetCaption(lengthLabel_, session_.isDevice() ? QStringLiteral("Device")
                                                : FormatTime(static_cast<int32_t>(seekBar_->maxvalue)));
    const QString title = session_.mediaTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Kestrivo") : title + QStringLiteral(" - Kestrivo"));
}

void MainWindow::ShowPlayList()
{
    nextItem_->setEnabled(session_.canGoNext());
    previousItem_->setEnabled(session_.canGoPrevious());
}

// The menus' enabled states and marks, as the session has them.
void MainWindow::ShowView()
{
    const bool open = session_.channel() != 0;
    streamsMenu_->menuAction()->setEnabled(open);
    video2DMenu_->menuAction()->setEnabled(open && !session_.shownAs3D());
    video3DMenu_->menuAction()->setEnabled(open && session_.shownAs3D());
    for (int i = 0; i < kViewChoiceCount; ++i) {
        const ViewChoiceRow &row = viewChoiceRows()[i];
        bool marked;
        if (row.isSwitch())
            marked = session_.switchOn(row.choice);
        else if (row.menu == ViewMenu::TwoD)
            marked = row.tag == session_.glasses2D();
        else
            marked = row.choice == session_.marked3D();
        SetChecked(viewItems_[i], marked);
    }
    sphereMenu_->menuAction()->setEnabled(open);
    for (int p = 0; p < static_cast<int>(projectionItems_.size()); ++p)
        SetChecked(projectionItems_[p], p == session_.sphere().projection);
    SetChecked(autoAlignItem_, session_.autoAlign());
    SetChecked(subtitleDepthItem_, session_.subtitleDepth());
    SetChecked(testPatternItem_, session_.testPatternShown());
}

void MainWindow::ToggleTestPattern()
{
    if (session_.testPatternShown())
        session_.leaveTestPattern();
    else
        session_.showTestPattern();
}

void MainWindow::ShowStreams()
{
    QMenu *kinds[] = {videoStreamsMenu_, audioStreamsMenu_, subtitleStreamsMenu_};
    for (QMenu *menu : kinds) {
        const QList<QAction *> items = menu->actions();
        menu->clear();
        qDeleteAll(items);
    }
    if (!session_.streamsListed()) {
        for (QMenu *menu : kinds) {
            auto *placeholder = new QAction(QStringLiteral("Default Stream"), mainMenu_);
            placeholder->setEnabled(false);
            menu->addAction(placeholder);
        }
        return;
    }
    for (const StreamEntry &stream : session_.streams()) {
        auto *item = new QAction(plainCaption(stream.name), mainMenu_);
        item->setData(stream.index);
        SetChecked(item, stream.enabled);
        connect(item, &QAction::triggered, item, [this, item] {
            SetChecked(item, Checked(item));
            StreamClick(item);
        });
        kinds[stream.kind - 1]->addAction(item);
    }
}

void MainWindow::StreamClick(QAction *item)
{
    const bool subtitle = subtitleStreamsMenu_->actions().contains(item);
    const int32_t shown = session_.enableStream(item->data().toInt(), subtitle);
    // The subtitle marks show whether any are on, and which.
    if (subtitle)
        for (QAction *other : subtitleStreamsMenu_->actions())
            SetChecked(other, other == item && shown >= 0);
}

void MainWindow::ShowPosition(int64_t seconds)
{
    if (session_.isDevice()) {
        SetCaption(positionLabel_, FormatTime(static_cast<int32_t>(seconds)));
        return;
    }
    seekBar_->setValue(seconds);
    SetCaption(positionLabel_, FormatTime(static_cast<int32_t>(seekBar_->Value())));
}

void MainWindow::ShowIdle()
{
    idlePicture_->show();
    SetCaption(lengthLabel_, FormatTime(0));
    SetCaption(positionLabel_, QStringLiteral("00:00"));
}

void MainWindow::ShowVolumeLook(bool muted)
{
    volumeButton_->setPngImg(kestrivo::ResourceImage(
        QLatin1String(muted ? kestrivo::art::kVolumeMutedButton : kestrivo::art::kVolumeButton)));
    volumeButton_->setToolTip(muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    volumeButton_->update();
}

// ---- Opening ----------------------------------------------------------------------------------

void MainWindow::OpenCommandClick(OpenCommand command)
{
    // "Open..." takes several files, which play one after another.
    const bool several = command == OpenCommand::AsFound;
    session_.openChosenList(command, [this, several] { return ChooseFiles(several); });
}

bool MainWindow::OpenPath(const QString &path, OpenLayout layout) { return session_.openPath(path, layout); }

void MainWindow::OpenPairClick()
{
    session_.close();
    const QStringList pair = ChoosePair();
    if (pair.size() == 2)
        session_.openPair(pair[0], pair[1]);
}

QStringList MainWindow::ChoosePair()
{
    const QStringList chosen = ChooseFiles(true, QStringLiteral("Open 3D Left + Right files (both, or the left one first)"));
    if (chosen.isEmpty() || chosen.size() > 2)
        return {};
    QString left = chosen.first(), right;
    if (chosen.size() == 2) {
        right = chosen[1];
        if (const std::optional<FilePair> tagged = MatchPairNames(left, right)) {
            left = tagged->left;
            right = tagged->right;
        }
    } else {
        const QStringList second = ChooseFiles(false, QStringLiteral("Open 3D Left + Right files: the right camera's file"));
        if (second.isEmpty())
            return {};
        right = second.first();
    }
    return {left, right};
}

// Asks for a file: every file is listed; Qt's own dialog, so it looks the same everywhere. A fresh
// dialog each time: its name completer cannot outlive it on screen. In full screen it sits over
// that window. An empty path when cancelled.
QString MainWindow::ChooseFile()
{
    const QStringList files = ChooseFiles(false);
    return files.isEmpty() ? QString() : files.first();
}

// As ChooseFile; with `several`, any number of files may be chosen; `title` names the dialog.
QStringList MainWindow::ChooseFiles(bool several, const QString &title)
{
    QWidget *owner = IsFullScreen() ? static_cast<QWidget *>(fullScreen_) : this;
    QFileDialog dialog(owner, title);
    dialog.setObjectName(QStringLiteral("OD"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    PlayerMemory &memory = session_.memory();
    if (!memory.lastFolder.isEmpty())
        dialog.setDirectory(memory.lastFolder);
    openDialog_ = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    openDialog_ = nullptr;
    memory.lastFolder = dialog.directory().absolutePath();
    const QStringList files = dialog.selectedFiles();
    if (!accepted)
        return {};
    return files;
}

void MainWindow::AddDeviceItem(int device, const QString &name)
{
    auto *item = new QAction(plainCaption(name), mainMenu_);
    item->setData(device);
    item->setProperty("DeviceName", name);
    deviceMenu_->addAction(item);
    connect(item, &QAction::triggered, item, [this, item] {
        SetChecked(item, Checked(item));
        DeviceClick(item);
    });
}

void MainWindow::DeviceClick(QAction *item)
{
    if (session_.channel() != 0)
        for (QAction *other : deviceMenu_->actions())
            SetChecked(other, false);
    if (session_.openDevice(item->data().toInt(), item->property("DeviceName").toString()))
        SetChecked(item, true);
}

// ---- Transport, keys, the wheel ---------------------------------------------------------------

void MainWindow::PlayButtonClick() { session_.togglePlay(); }

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event))
        return;
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::HandleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ghost-busting while the test pattern shows: Ctrl+G stronger, Ctrl+Shift+G weaker.
    if (event->key() == Qt::Key_G && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)))
        return session_.adjustCrosstalk(mods & Qt::ShiftModifier ? -1 : 1);
    if (mods & Qt::ControlModifier) {
        for (const DepthStep &step : kDepthSteps)
            if (QKeySequence(event->keyCombination()) == step.key) {
                session_.adjustDepth(step.parallax, step.vertical);
                return true;
            }
    }
    if (mods == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_0:
            session_.resetDepth();
            return true;
        case Qt::Key_T:
            ToggleTestPattern();
            return true;
        case Qt::Key_O:
            open2DItem_->trigger();
            return true;
        case Qt::Key_Q:
            exitItem_->trigger();
            return true;
        // A film from two cameras: the right view a frame earlier or later.
        case Qt::Key_BracketLeft:
            return session_.nudgePairOffset(-1);
        case Qt::Key_BracketRight:
            return session_.nudgePairOffset(1);
        default:
            return false;
        }
    }
    // Typed characters, whatever the keyboard needs Shift for: the play list's keys.
    if (!(mods & ~Qt::ShiftModifier)) {
        switch (event->key()) {
        case Qt::Key_Greater:
            session_.next();
            return true;
        case Qt::Key_Less:
            session_.previous();
            return true;
        // Speed, as mpv: ] faster, [ slower by 10%; Backspace back to normal.
        case Qt::Key_BracketRight:
            session_.setRate(session_.rate() * 1.1);
            return true;
        case Qt::Key_BracketLeft:
            session_.setRate(session_.rate() / 1.1);
            return true;
        default:
            break;
        }
    }
    // Looking around a 360 or 180 film: Shift and the arrows turn, 0 looks ahead again (the arrows
    // alone keep seeking).
    if (session_.sphere().on()) {
        constexpr double step = SphereView::kTurnStep;
        if (mods == Qt::ShiftModifier) {
            switch (event->key()) {
            case Qt::Key_Left:
                return session_.turnView(-step, 0);
            case Qt::Key_Right:
                return session_.turnView(step, 0);
            case Qt::Key_Up:
                return session_.turnView(0, step);
            case Qt::Key_Down:
                return session_.turnView(0, -step);
            default:
                break;
            }
        }
        if (mods == Qt::NoModifier && event->key() == Qt::Key_0)
            return session_.lookAhead();
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!session_.testPatternShown())
            return false;
        session_.leaveTestPattern();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        session_.next();
        return true;
    case Qt::Key_Home:
        session_.seekToStart();
        return true;
    case Qt::Key_Backspace:
        session_.setRate(1.0);
        return true;
    // Frame steps, as mpv: . the next frame, , the one before; both pause.
    case Qt::Key_Period:
        session_.stepFrames(1);
        return true;
    case Qt::Key_Comma:
        session_.stepFrames(-1);
        return true;
    case Qt::Key_Space:
        session_.togglePlay();
        return true;
    case Qt::Key_Left:
        session_.seekBy(-kShortSeek);
        return true;
    case Qt::Key_Right:
        session_.seekBy(kShortSeek);
        return true;
    case Qt::Key_Down:
        session_.seekBy(-kLongSeek);
        return true;
    case Qt::Key_Up:
        session_.seekBy(kLongSeek);
        return true;
    case Qt::Key_F:
    case Qt::Key_F11:
        ToggleFullScreen();
        return true;
    case Qt::Key_S:
        session_.savePicture();
        return true;
    case Qt::Key_M:
        session_.toggleMute();
        return true;
    default:
        return false;
    }
}

void MainWindow::wheelEvent(QWheelEvent *event) { WheelVolume(event); }

void MainWindow::WheelVolume(QWheelEvent *event)
{
    const int notches = wheel_.take(event);
    // Ctrl and the wheel: the field of view of a 360 or 180 film (away from the user narrower).
    if ((event->modifiers() & Qt::ControlModifier) && session_.sphere().on()) {
        if (notches != 0)
            session_.zoomView(notches);
        event->accept();
        return;
    }
    for (int i = 0; i < std::abs(notches); ++i)
        session_.setVolume(session_.volume() + (notches > 0 ? 3 : -3));
    event->ignore();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    const QEvent::Type type = event->type();
    if (!widget || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QMainWindow::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton || !session_.sphere().on())
            return QMainWindow::eventFilter(watched, event);
        dragFrom_ = at;
        return true;
    }
    if (!dragFrom_)
        return QMainWindow::eventFilter(watched, event);
    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::LeftButton)
            dragFrom_.reset();
        return true;
    }
    if (!(mouse->buttons() & Qt::LeftButton)) {
        dragFrom_.reset();
        return QMainWindow::eventFilter(watched, event);
    }
    session_.dragView(at - *dragFrom_, widget->size());
    dragFrom_ = at;
    return true;
}

// ---- The window's size ------------------------------------------------------------------------

void MainWindow::FitToVideo()
{
    if (IsFullScreen() || isMaximized())
        return;
    const bool fit = session_.memory().fitWindow;
    // Closed, the window keeps its size (the next file of a list does not make it jump); sound
    // alone leaves it as it is too.
    if (fit && (session_.channel() == 0 || !session_.hasVideo()))
        return;
    QSize picture = fit ? session_.shownPictureSize() : QSize();
    if (fit) {
        if (picture.isEmpty())
            return;  // Core does not know the size yet: the next poll asks again
        pictureSizeKnown_ = true;
    }
    const QSize bar(0, transportBar_->height());
    const QSize form(kClientWidth, kClientHeight);
    QSize client = form;
    if (!picture.isEmpty()) {
        // At most 80% of the screen the window is on, menu bar, bar and frame included.
        const QRect screenArea = screen() ? screen()->geometry() : QRect(0, 0, 1920, 1080);
        const QSize chrome = frameGeometry().size() - geometry().size() + QSize(0, mainMenu_->height()) + bar;
        const QSize most = QSize(screenArea.width() * 8 / 10, screenArea.height() * 8 / 10) - chrome;
        if (picture.width() > most.width() || picture.height() > most.height())
            picture.scale(most, Qt::KeepAspectRatio);
        client = (picture + bar).expandedTo(form);
    }
    SetClientSize(client);
}

// Gives the client area its size (the window follows: it stays fixed, the user does not resize
// it) and lays the panel and the bar out; the bar's controls stay together in its middle. A shown
// window keeps its centre where it was, as far as its screen allows: it stays wholly on the screen
// it is on.
void MainWindow::SetClientSize(QSize client)
{
    if (clientArea_->size() == client)
        return;
    const QRect before = frameGeometry();
    const int barHeight = transportBar_->height();
    clientArea_->setFixedSize(client);
    videoPanel_->setGeometry(0, 0, client.width(), client.height() - barHeight);
    // The idle picture at its own size in the middle of the panel.
    idlePicture_->move((client.width() - kClientWidth) / 2, (client.height() - kClientHeight) / 2);
    const int shift = (client.width() - kClientWidth) / 2 - (transportBar_->width() - kClientWidth) / 2;
    if (transportBar_->parentWidget() == clientArea_) {
        transportBar_->setGeometry(0, client.height() - barHeight, client.width(), barHeight);
    } else {
        transportBar_->resize(client.width(), barHeight);
    }
    for (QWidget *control : transportBar_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        control->move(control->x() + shift, control->y());
    setFixedSize(client + QSize(0, mainMenu_->sizeHint().height()));
    if (QScreen *on = screen())
        move(PlaceOnScreen(before, size() + (frameGeometry().size() - geometry().size()), on->availableGeometry(),
                           isVisible()));
}

QPoint MainWindow::PlaceOnScreen(const QRect &before, QSize frame, const QRect &room, bool keepCentre)
{
    QPoint at = before.topLeft();
    if (keepCentre)
        at += QPoint((before.width() - frame.width()) / 2, (before.height() - frame.height()) / 2);
    // A window larger than the room keeps its top-left corner in it, so its title bar stays reachable.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    return at;
}

// ---- Full screen, the window's own events ------------------------------------------------------

bool MainWindow::IsFullScreen() const { return fullScreen_ && fullScreen_->isVisible(); }

void MainWindow::ToggleFullScreen()
{
    if (fullScreen_) {
        if (fullScreen_->isVisible()) {
            fullScreen_->close();
        } else {
            fullScreen_->Show();
            transportBar_->setParent(fullScreen_);
            transportBar_->move(fullScreen_->width() / 2 - transportBar_->width() / 2,
                               fullScreen_->height() - transportBar_->height());
            transportBar_->show();
            transportBar_->raise();
        }
    }
    videoPanel_->update();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    session_.windowMoved();
}

// ---- Information --------------------------------------------------------------------------------

void MainWindow::ShowFileInfo()
{
    if (session_.channel() == 0) {
        QMessageBox::information(this, QStringLiteral("Info"), QStringLiteral("No File is currently open"));
        return;
    }
    if (!fileInfo_)
        fileInfo_ = new FileInfoWindow(session_, this);
    fileInfo_->show();
    fileInfo_->raise();
}

void MainWindow::ShowAbout()
{
    const KestrivoSettings &settings = kestrivoSettings();
    QMessageBox::information(this, QStringLiteral("About"),
                             QStringLiteral("Kestrivo v1.3") + QLatin1Char('\n') + settings.rights +
                                 QLatin1Char('\n') + settings.webAddress);
    QDesktopServices::openUrl(QUrl(settings.webAddress));
}

// ---- Messages, drops, the recent files ----------------------------------------------------------

QString MainWindow::Message() const { return idlePicture_->Message(); }

void MainWindow::ShowMessage(const QString &text)
{
    idlePicture_->setMessage(text);
    if (fullScreen_)
        fullScreen_->idlePicture()->setMessage(text);
    if (text.isEmpty())
        messageTimer_->stop();
    else
        messageTimer_->start();
}

QString MainWindow::Note() const
{
    for (const OnScreenNote *note : {panelNote_, fullScreenNote_})
        if (note && note->isVisibleTo(note->parentWidget()))
            return note->text();
    return QString();
}

void MainWindow::ShowNote(const QString &text)
{
    // In the window the video shows in; the other one's note goes.
    const bool full = IsFullScreen();
    panelNote_->showNote(full ? QString() : text);
    fullScreenNote_->showNote(full ? text : QString());
}

bool MainWindow::AcceptsDrop(const QMimeData *mime) { return !DroppedFile(mime).isEmpty(); }

bool MainWindow::Drop(const QMimeData *mime)
{
    const QStringList files = DroppedFiles(mime);
    if (files.isEmpty())
        return false;
    // Opened once the drop is over, so the source program is not kept waiting.
    QTimer::singleShot(0, this, [this, files] { session_.openList(files, OpenLayout::Auto); });
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (AcceptsDrop(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (Drop(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::RebuildRecentMenu()
{
    // Later, not now: this may run from the triggered signal of one of these items.
    for (QAction *old : recentMenu_->actions()) {
        recentMenu_->removeAction(old);
        old->deleteLater();
    }
    for (const QString &path : session_.memory().recentFiles) {
        // A film from two cameras reopens as the pair.
        if (const std::optional<FilePair> pair = PairOfRecentEntry(path)) {
            const QString both = pair->left + QLatin1Char('\n') + pair->right;
            auto *item = new QAction(plainCaption(QFileInfo(pair->left).fileName() + QStringLiteral(" + ") +
                                                  QFileInfo(pair->right).fileName()),
                                     recentMenu_);
            item->setToolTip(both);
            item->setStatusTip(pair->left + QStringLiteral(" + ") + pair->right);
            item->setData(path);
            connect(item, &QAction::triggered, this,
                    [this, left = pair->left, right = pair->right] { session_.openPair(left, right); });
            recentMenu_->addAction(item);
            continue;
        }
        const QFileInfo file(path);
        auto *item = new QAction(plainCaption(file.fileName()), recentMenu_);
        item->setToolTip(path);
        item->setStatusTip(path);
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, path] { OpenPath(path, OpenLayout::Auto); });
        recentMenu_->addAction(item);
    }
    recentMenu_->addSeparator();
    clearRecentItem_ = new QAction(QStringLiteral("Clear Recent"), recentMenu_);
    clearRecentItem_->setObjectName(QStringLiteral("ClearRecent1"));
    clearRecentItem_->setEnabled(!session_.memory().recentFiles.isEmpty());
    connect(clearRecentItem_, &QAction::triggered, this, [this] { session_.clearRecentFiles(); });
    recentMenu_->addAction(clearRecentItem_);
    recentMenu_->setToolTipsVisible(true);
}

bool MainWindow::Checked(const QAction *item) { return item->property("Checked").toBool(); }

void MainWindow::SetChecked(QAction *item, bool checked)
{
    item->setProperty("Checked", checked);
    // An item without a check mark draws no check box at all.
    item->setCheckable(checked);
    item->setChecked(checked);
}
