// Unit1.cpp: the main window: start-up and exit, menus, opening media, the 3D view menus, the
// transport bar and its 30 ms timer, the stream menus and the information commands.
#include "Unit1.h"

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
#include <QMoveEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DesktopIntegration.h"
#include "OpenFailure.h"
#include "Unit2.h"
#include "VideoForm.h"
#include "Widgets.h"
#include "kestrivo_resources.h"
#include "vorlabutton.h"
#include "vorlaslider.h"

int32_t CurrentChannel = 0;
TFormPlayer *FormPlayer = nullptr;
TVideoWindow *VideoWindow = nullptr;
TFInfo *FInfo = nullptr;
int32_t DeviceCount = 0;

namespace {

Strevo::Library &core() { return Strevo::library(); }

constexpr int kClientWidth = 505;
constexpr int kClientHeight = 329;

// Menu captions are shown as they stand: an ampersand in a device or stream name is no shortcut.
QString plainCaption(const QString &text)
{
    QString caption = text;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

// Rounds to the nearest whole number, halves to even (the rounding mode the program runs with).
int64_t roundHalfEven(double value) { return vorla::RoundHalfEvenSaturated(value); }

// Labels size themselves to their text, as the form's labels always did; the height stays.
void SetCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->resize(std::max(1, label->fontMetrics().horizontalAdvance(text)), label->height());
}

// The items of the view menus, in menu order: the item, its caption and Tag, the handler it is
// bound to, and what it sends. A choice ("2D Video" glasses, "3D Video" glasses and displays)
// makes the attribute calls in `mode` and `view`, for a left/right file (xmode 0, first) and a
// top/bottom file (xmode 1, second); attribute 5 goes before attribute 7 and kNotSent sends
// nothing. A switch ("Dubois colours", "Swap left/right", "Keep aspect ratio") turns attribute
// `option` on and off, and is remembered in `remembered`.
constexpr int kNotSent = -1;
enum class ViewMenu { TwoD, ThreeD, Options };
struct ViewItem {
    ViewMenu menu;
    QAction *TFormPlayer::*item;
    const char *name;
    const char *caption;
    int tag;
    void (TFormPlayer::*handler)(QAction *);
    int mode[2];  // attribute 5, StereoMode
    int view[2];  // attribute 7, StereoView
    int option = kNotSent;  // a switch's attribute (10, 11, 12)
    bool PlayerMemory::*remembered = nullptr;
    int display = STREVO_DISPLAY_NONE;  // a "3D display" choice: attribute 14 after the mode

    bool isSwitch() const { return option != kNotSent; }
};

constexpr int kLR = STREVO_MODE_LEFT_RIGHT, kTB = STREVO_MODE_TOP_BOTTOM;
const ViewItem kViewItems[] = {
    {ViewMenu::TwoD, &TFormPlayer::BlueYellowGlasses1, "BlueYellowGlasses1", "Blue/Yellow Glasses ", 0,
     &TFormPlayer::BlueYellowGlasses1Click, {kNotSent, kNotSent}, {STREVO_VIEW_BLUE_YELLOW, STREVO_VIEW_BLUE_YELLOW}},
    {ViewMenu::TwoD, &TFormPlayer::RedCyanGlasses1, "RedCyanGlasses1", "Red/Cyan Glasses", 1,
     &TFormPlayer::BlueYellowGlasses1Click, {kNotSent, kNotSent}, {STREVO_VIEW_RED_CYAN, STREVO_VIEW_RED_CYAN}},
    {ViewMenu::TwoD, &TFormPlayer::GreenMagentaGlasses1, "GreenMagentaGlasses1", "Green/Magenta Glasses", 2,
     &TFormPlayer::BlueYellowGlasses1Click, {kNotSent, kNotSent}, {STREVO_VIEW_GREEN_MAGENTA, STREVO_VIEW_GREEN_MAGENTA}},
    {ViewMenu::TwoD, &TFormPlayer::NoGlassesLeftPart1, "NoGlassesLeftPart1", "No Glasses Left Part", 3,
     &TFormPlayer::BlueYellowGlasses1Click, {kNotSent, kNotSent}, {STREVO_VIEW_FIRST, STREVO_VIEW_FIRST}},
    {ViewMenu::TwoD, &TFormPlayer::NoGlassesRightPart1, "NoGlassesRightPart1", "No Glasses Right Part", 4,
     &TFormPlayer::BlueYellowGlasses1Click, {kNotSent, kNotSent}, {STREVO_VIEW_SECOND, STREVO_VIEW_SECOND}},
    {ViewMenu::ThreeD, &TFormPlayer::BlueYellowGlasses2, "BlueYellowGlasses2", "Blue/Yellow Glasses", 0,
     &TFormPlayer::BlueYellowGlasses2Click, {kLR, kTB}, {STREVO_VIEW_BLUE_YELLOW, STREVO_VIEW_BLUE_YELLOW}},
    {ViewMenu::ThreeD, &TFormPlayer::RedCyanGlasses2, "RedCyanGlasses2", "Red/Cyan Glasses", 1,
     &TFormPlayer::BlueYellowGlasses2Click, {kLR, kTB}, {STREVO_VIEW_RED_CYAN, STREVO_VIEW_RED_CYAN}},
    {ViewMenu::ThreeD, &TFormPlayer::GreenMagentaGlasses2, "GreenMagentaGlasses2", "Green/Magenta Glasses", 2,
     &TFormPlayer::BlueYellowGlasses2Click, {kLR, kTB}, {STREVO_VIEW_GREEN_MAGENTA, STREVO_VIEW_GREEN_MAGENTA}},
    {ViewMenu::ThreeD, &TFormPlayer::NoGlassesLeftPart2, "NoGlassesLeftPart2", "No Glasses First Part", 3,
     &TFormPlayer::BlueYellowGlasses2Click, {kLR, kTB}, {STREVO_VIEW_FIRST, STREVO_VIEW_FIRST}},
    {ViewMenu::ThreeD, &TFormPlayer::NoGlasses2ndPart1, "NoGlasses2ndPart1", "No Glasses 2nd Part", 4,
     &TFormPlayer::BlueYellowGlasses2Click, {kLR, kTB}, {STREVO_VIEW_SECOND, STREVO_VIEW_SECOND}},
    // A side-by-side display: a left/right file as it is, a top/bottom file re-arranged.
    {ViewMenu::ThreeD, &TFormPlayer::SidebySidedisplay1, "SidebySidedisplay1", "Side by Side display", 0,
     &TFormPlayer::SidebySidedisplay1Click, {STREVO_MODE_FLAT, STREVO_MODE_TOP_BOTTOM_TO_SIDE_BY_SIDE},
     {kNotSent, kNotSent}},
    // A top/bottom display: a left/right file re-arranged, a top/bottom file as a whole frame.
    {ViewMenu::ThreeD, &TFormPlayer::opBottomDisplay1, "opBottomDisplay1", "Top/Bottom Display", 0,
     &TFormPlayer::opBottomDisplay1Click, {STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM, kTB},
     {kNotSent, STREVO_VIEW_WHOLE_FRAME}},
    // "3D display": the file's own layout (attribute 5) shown for a 3D display (attribute 14).
    {ViewMenu::ThreeD, &TFormPlayer::LineInterleaved1, "LineInterleaved1",
     "Line interleaved (passive 3D monitor)", 0, &TFormPlayer::DisplayOutputClick, {kLR, kTB},
     {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_ROWS},
    {ViewMenu::ThreeD, &TFormPlayer::ColumnInterleaved1, "ColumnInterleaved1",
     "Column interleaved", 0, &TFormPlayer::DisplayOutputClick, {kLR, kTB},
     {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_COLUMNS},
    {ViewMenu::ThreeD, &TFormPlayer::Checkerboard1, "Checkerboard1",
     "Checkerboard (DLP projector)", 0, &TFormPlayer::DisplayOutputClick, {kLR, kTB},
     {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_CHECKERBOARD},
    {ViewMenu::ThreeD, &TFormPlayer::SideBySideHalf1, "SideBySideHalf1",
     "Side by Side half (3D TV)", 0, &TFormPlayer::DisplayOutputClick,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_SIDE_BY_SIDE_HALF},
    {ViewMenu::ThreeD, &TFormPlayer::TopBottomHalf1, "TopBottomHalf1",
     "Top/Bottom half (3D TV)", 0, &TFormPlayer::DisplayOutputClick,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_TOP_BOTTOM_HALF},
    {ViewMenu::ThreeD, &TFormPlayer::FramePacking1, "FramePacking1",
     "HDMI frame packing", 0, &TFormPlayer::DisplayOutputClick,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_FRAME_PACKING},
    // Dubois's least-squares mixes for the three pairs of glasses instead of copied channels.
    {ViewMenu::ThreeD, &TFormPlayer::DuboisColours1, "DuboisColours1", "Dubois colours", 0,
     &TFormPlayer::ViewOptionClick, {kNotSent, kNotSent}, {kNotSent, kNotSent}, STREVO_ATTRIB_ANAGLYPH_COLOURS,
     &PlayerMemory::duboisColours},
    // The views exchanged, on top of the order Core found (a right-first file is put right already).
    {ViewMenu::ThreeD, &TFormPlayer::SwapLeftRight1, "SwapLeftRight1", "Swap left/right", 0,
     &TFormPlayer::ViewOptionClick, {kNotSent, kNotSent}, {kNotSent, kNotSent}, STREVO_ATTRIB_SWAP_VIEWS,
     &PlayerMemory::swapViews},
    // The picture letterboxed at its true proportions instead of stretched over the window.
    {ViewMenu::Options, &TFormPlayer::KeepAspectRatio1, "KeepAspectRatio1", "Keep aspect ratio", 0,
     &TFormPlayer::ViewOptionClick, {kNotSent, kNotSent}, {kNotSent, kNotSent}, STREVO_ATTRIB_KEEP_ASPECT,
     &PlayerMemory::keepAspect},
};

// The switch row that sends `attribute`.
const ViewItem *SwitchRow(int attribute)
{
    for (const ViewItem &row : kViewItems)
        if (row.option == attribute)
            return &row;
    return nullptr;
}

// The row of `item`; for an item the table does not hold (an open command applying its glasses
// choice through a handler), the row of that handler with the item's Tag.
const ViewItem *FindViewItem(const TFormPlayer *form, const QAction *item, void (TFormPlayer::*handler)(QAction *))
{
    for (const ViewItem &row : kViewItems)
        if (form->*row.item == item)
            return &row;
    for (const ViewItem &row : kViewItems)
        if (row.handler == handler && row.tag == item->data().toInt())
            return &row;
    return nullptr;
}

// Keys of the common players. Seeks are mpv's: arrows left/right 5 s, up/down a minute.
constexpr double kShortSeek = 5.0;
constexpr double kLongSeek = 60.0;
// A failed open's message stays this long.
constexpr int kMessageMs = 6000;
// The end of a file: the position has stood still this long within a second of the length.
constexpr int kEndSteadyMs = 400;
// How long a file opened with the "auto" layout may switch to 3D once Core has seen its pictures.
constexpr int kLayoutWatchMs = 4000;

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

QString FormatTime(int32_t seconds)
{
    const int64_t s = seconds;
    const int64_t minutes = s / 60;
    const int64_t rest = s % 60;
    char text[48];
    std::snprintf(text, sizeof text, "%2.2lld:%2.2lld", static_cast<long long>(minutes),
                  static_cast<long long>(rest));
    return QString::fromLatin1(text);
}

void STREVO_CALL CaptureDeviceCallback(const char *name, StrevoGuid, uint32_t)
{
    if (FormPlayer)
        FormPlayer->AddDeviceItem(QString::fromLocal8Bit(name ? name : ""));
}

void CreateForms()
{
    LoadTahoma();
    new TFormPlayer();  // sets FormPlayer before its creation handler runs
    VideoWindow = new TVideoWindow();
}

void DestroyForms()
{
    // The full-screen form goes first: closing it hands the transport bar back to the main form.
    if (VideoWindow) {
        VideoWindow->close();
        delete VideoWindow;
        VideoWindow = nullptr;
    }
    delete FormPlayer;  // its destruction frees the channel, then the library
}

TFormPlayer::TFormPlayer(QWidget *parent) : QMainWindow(parent)
{
    FormPlayer = this;
    setObjectName(QStringLiteral("FormPlayer"));
    setWindowTitle(QStringLiteral("Kestrivo"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FormFont());
    setAcceptDrops(true);
    setWindowIcon(QIcon(QPixmap::fromImage(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kWindowIcon)))));

    BuildMenu();
    BuildControls();

    // Single, non-resizable border: the client area is fixed, the menu bar sits above it.
    setFixedSize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - rect().center());
    }

    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    messageTimer_->setInterval(kMessageMs);
    connect(messageTimer_, &QTimer::timeout, this, [this] { ShowMessage(QString()); });

    FormCreate();
    RestoreMemory();
    Desktop = new TDesktopIntegration(this, this);
}

TFormPlayer::~TFormPlayer()
{
    FormDestroy();
    if (FormPlayer == this)
        FormPlayer = nullptr;
}

QAction *TFormPlayer::AddItem(QMenu *menu, const char *name, const QString &caption, int tag)
{
    auto *item = new QAction(caption, MainMenu1);
    item->setObjectName(QLatin1String(name));
    item->setData(tag);
    menu->addAction(item);
    return item;
}

void TFormPlayer::BuildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    setMenuBar(MainMenu1);

    auto subMenu = [this](QWidget *parentMenu, const char *name, const QString &caption) {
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
    auto bind = [](QAction *item, auto handler) {
        QObject::connect(item, &QAction::triggered, item, [item, handler] {
            // Qt flips a checkable item before the handler runs; the handler decides instead.
            SetChecked(item, Checked(item));
            handler(item);
        });
    };

    File1 = subMenu(MainMenu1, "File1", QStringLiteral("File"));
    Open3D1 = subMenu(File1, "Open3D1", QStringLiteral("Open 3D"));
    Open3DTopBottomvideofile1 = AddItem(Open3D1, "Open3DTopBottomvideofile1",
                                        QStringLiteral("Open 3D Top/Bottom video file..."), 0);
    Openafile1 = AddItem(Open3D1, "Openafile1", QStringLiteral("Open 3D Left/Right video file..."), 0);
    Open2Dfile1 = AddItem(File1, "Open2Dfile1", QStringLiteral("Open 2D file..."), 0);
    OpenFirstVideoCaptureDevice1 =
        subMenu(File1, "OpenFirstVideoCaptureDevice1", QStringLiteral("Open Video Device"));
    CloseCurrentvideo1 = AddItem(File1, "CloseCurrentvideo1", QStringLiteral("Close Current video"), 0);
    Exit1 = AddItem(File1, "Exit1", QStringLiteral("Exit Kestrivo"), 0);
    // Items added later come last, so every item of the File menu keeps its place.
    Recent1 = subMenu(File1, "Recent1", QStringLiteral("Recent"));
    Open1 = AddItem(File1, "Open1", QStringLiteral("Open..."), 0);
    Open2Dfile1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Options1 = subMenu(MainMenu1, "Options1", QStringLiteral("Options"));
    FileInfo1 = AddItem(Options1, "FileInfo1", QStringLiteral("File Info"), 0);
    Streams3 = subMenu(Options1, "Streams3", QStringLiteral("Streams"));
    Video2 = subMenu(Streams3, "Video2", QStringLiteral("Video"));
    Audio2 = subMenu(Streams3, "Audio2", QStringLiteral("Audio"));
    Subtitles2 = subMenu(Streams3, "Subtitles2", QStringLiteral("Subtitles"));
    N2D1 = subMenu(Options1, "N2D1", QStringLiteral("2D Video"));
    N31 = subMenu(Options1, "N31", QStringLiteral("3D Video"));
    const ViewItem *previous = nullptr;
    for (const ViewItem &row : kViewItems) {
        QMenu *menu = row.menu == ViewMenu::TwoD ? N2D1 : row.menu == ViewMenu::ThreeD ? N31 : Options1;
        // The switches of "3D Video" stand apart from its seven choices, which are one radio group:
        // one separator before the first switch.
        if (row.isSwitch() && row.menu == ViewMenu::ThreeD && previous && previous->menu == row.menu &&
            !previous->isSwitch())
            menu->addSeparator();
        // The "3D display" choices follow the glasses and displays under a heading of their own.
        if (row.display != STREVO_DISPLAY_NONE && previous && previous->display == STREVO_DISPLAY_NONE)
            menu->addSection(QStringLiteral("3D display"));
        QAction *item = AddItem(menu, row.name, QString::fromLatin1(row.caption), row.tag);
        this->*row.item = item;
        bind(item, [this, handler = row.handler](QAction *s) { (this->*handler)(s); });
        previous = &row;
    }

    About1 = new QAction(QStringLiteral("About"), MainMenu1);
    About1->setObjectName(QStringLiteral("About1"));
    About1->setData(0);
    MainMenu1->addAction(About1);

    SetChecked(BlueYellowGlasses1, true);
    for (const ViewItem &row : kViewItems)
        if (row.isSwitch())
            SetChecked(this->*row.item, PlayerMemory().*row.remembered);
    Streams3->menuAction()->setEnabled(false);
    N2D1->menuAction()->setEnabled(false);
    N31->menuAction()->setEnabled(false);

    bind(Open3DTopBottomvideofile1, [this](QAction *s) { Open3DTopBottomvideofile1Click(s); });
    bind(Openafile1, [this](QAction *s) { Openafile1Click(s); });
    bind(Open2Dfile1, [this](QAction *s) { Open2Dfile1Click(s); });
    bind(Open1, [this](QAction *s) { Open1Click(s); });
    bind(CloseCurrentvideo1, [this](QAction *) { CloseCurrentvideo1Click(); });
    bind(Exit1, [this](QAction *) { Exit1Click(); });
    bind(FileInfo1, [this](QAction *) { FileInfo1Click(); });
    bind(About1, [this](QAction *) { About1Click(); });
}

void TFormPlayer::BuildControls()
{
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    Client->setFixedSize(kClientWidth, kClientHeight);
    Client->setAutoFillBackground(true);
    QPalette face = Client->palette();
    face.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));  // button face
    Client->setPalette(face);
    setCentralWidget(Client);

    Panel1 = new TVideoPanel(Client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 505, 288);
    connect(Panel1, &TVideoPanel::doubleClicked, this, &TFormPlayer::Panel1DblClick);
    connect(Panel1, &TVideoPanel::exposed, this, &TFormPlayer::RepresentPausedFrame);

    Image1 = new TImage(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 505, 288);
    Image1->setPicture(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kIdlePicture)));
    connect(Image1, &TImage::doubleClicked, this, &TFormPlayer::Panel1DblClick);

    Panel2 = new TPanel(Client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 288, 505, 41);
    // A window of its own, so a video drawn into the full-screen window never covers the bar.
    Panel2->setAttribute(Qt::WA_NativeWindow);
    Panel2->setAttribute(Qt::WA_DontCreateNativeAncestors);

    Bar = new TPNGSlider(Panel2);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(60, 16, 200, 30);
    Bar->setCursor(Qt::PointingHandCursor);
    Bar->setProgressBar(false);
    Bar->setSlidertype(TSliderType::Normal);
    Bar->OnChange = [this](QObject *) { BarChange(); };

    auto button = [this](const char *name, int left, int top, int width, int height) {
        auto *b = new TVorlaButton(Panel2);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, top, width, height);
        b->Tag = 1;
        b->setWtext(false);
        b->setColorNormal(Qt::white);
        b->setColorDown(Qt::white);
        b->setColorOver(Qt::white);
        return b;
    };
    PlayBtn = button("PlayBtn", 8, 14, 20, 14);
    PlayBtn->setToolTip(QStringLiteral("Play/Pause"));
    PlayBtn->states = true;
    PlayBtn->setPngImg(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kPlayButton)));
    PlayBtn->OnClick = [this](QObject *) { PlayBtnClick(); };

    auto label = [this](const char *name, int left) {
        auto *l = new QLabel(Panel2);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(left, 14, 28, 13);
        l->setFont(FormFont());
        SetCaption(l, QStringLiteral("00:00"));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
        return l;
    };
    Label1 = label("Label1", 27);
    Label2 = label("Label2", 419);

    fullscreen_btn = button("fullscreen_btn", 480, 15, 12, 14);
    fullscreen_btn->setToolTip(QStringLiteral("Fullscreen"));
    fullscreen_btn->setPngImg(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kFullscreenButton)));
    fullscreen_btn->OnClick = [this](QObject *) { fullscreen_btnClick(); };

    // The speaker mutes and unmutes (as M does) and shows a muted speaker while muted.
    volume_btn = button("volume_btn", 456, 15, 15, 15);
    volume_btn->setPngImg(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kVolumeButton)));
    volume_btn->setToolTip(QStringLiteral("Mute"));
    volume_btn->OnClick = [this](QObject *) { ToggleMute(); };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30);
    connect(Timer1, &QTimer::timeout, this, &TFormPlayer::Timer1Timer);
    Timer1->start();
}

void TFormPlayer::LoadSkin()
{
    const QImage ruler = kestrivo::ResourceImage(QStringLiteral("Progress"));
    const QImage progress = kestrivo::ResourceImage(QStringLiteral("Progress_ruler"));
    const QImage thumb = kestrivo::ResourceImage(QStringLiteral("progress_thumb2"));
    Bar->thumb2 = kestrivo::ResourceImage(QStringLiteral("progress_thumb"));
    Bar->LoadBitmaps(ruler, thumb, progress);
}

void TFormPlayer::FormCreate()
{
    core().Init(static_cast<StrevoWindow>(winId()), 0);
    core().SetConfig(STREVO_CONFIG_WINDOW, static_cast<uint32_t>(Panel1->handle()));
    core().SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);

    LoadSkin();
    Bar->maxvalue = 0;
    Bar->minvalue = 0;
    Bar->setValue(0);
    Bar->sec = true;
    PlayBtn->states = true;
    volume = 100;

    DeviceCount = 0;
    core().CaptureGetDevices(STREVO_DEVICE_VIDEO, CaptureDeviceCallback, 0);
}

void TFormPlayer::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    SaveMemory();
    core().StreamFree(CurrentChannel);
    CurrentChannel = 0;
    core().Free();
}

void TFormPlayer::Exit1Click() { close(); }

void TFormPlayer::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void TFormPlayer::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event))
        return;
    QMainWindow::keyPressEvent(event);
}

bool TFormPlayer::HandleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_O:
            Open2Dfile1->trigger();
            return true;
        case Qt::Key_Q:
            Exit1->trigger();
            return true;
        default:
            return false;
        }
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        PlayBtnClick();
        return true;
    case Qt::Key_Left:
        SeekBy(-kShortSeek);
        return true;
    case Qt::Key_Right:
        SeekBy(kShortSeek);
        return true;
    case Qt::Key_Down:
        SeekBy(-kLongSeek);
        return true;
    case Qt::Key_Up:
        SeekBy(kLongSeek);
        return true;
    case Qt::Key_F:
    case Qt::Key_F11:
        fullscreen_btnClick();
        return true;
    case Qt::Key_M:
        ToggleMute();
        return true;
    default:
        return false;
    }
}

void TFormPlayer::wheelEvent(QWheelEvent *event) { WheelVolume(event); }

void TFormPlayer::WheelVolume(QWheelEvent *event)
{
    const int notches = wheel_.take(event);
    for (int i = 0; i < std::abs(notches); ++i)
        SetVolume(volume + (notches > 0 ? 3 : -3));
    event->ignore();
}

void TFormPlayer::SetVolume(int64_t Vol)
{
    if (Vol > 100)
        Vol = 100;
    if (Vol < 0)
        Vol = 0;
    volume = Vol;
    // Muted, the channel gets silence and `volume` keeps the level to come back to.
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_VOLUME, muted_ ? 0.0f : static_cast<float>(volume));
}

void TFormPlayer::ToggleMute()
{
    muted_ = !muted_;
    ShowVolumeLook();
    if (CurrentChannel != 0 && !isDevice_)
        SetVolume(volume);
}

void TFormPlayer::ShowVolumeLook()
{
    volume_btn->setPngImg(kestrivo::ResourceImage(
        QLatin1String(muted_ ? kestrivo::art::kVolumeMutedButton : kestrivo::art::kVolumeButton)));
    volume_btn->setToolTip(muted_ ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    volume_btn->update();
}

// ---- Transport --------------------------------------------------------------------------------

void TFormPlayer::PlayBtnClick()
{
    if (CurrentChannel == 0) {
        PlayBtn->SetState(0);
        return;
    }
    if (ended_) {
        Play();  // from the start again
        return;
    }
    if (core().ChannelGetState(CurrentChannel) == STREVO_STATE_PLAYING) {
        core().ChannelPause(CurrentChannel);
        PlayBtn->SetState(0);
    } else {
        core().ChannelPlay(CurrentChannel);
        PlayBtn->SetState(2);
    }
}

void TFormPlayer::Play()
{
    if (CurrentChannel == 0)
        return;
    if (ended_)
        SeekTo(0);
    else if (core().ChannelGetState(CurrentChannel) == STREVO_STATE_PLAYING)
        return;
    core().ChannelPlay(CurrentChannel);
    PlayBtn->SetState(2);
}

void TFormPlayer::Pause()
{
    if (CurrentChannel != 0 && !ended_ && core().ChannelGetState(CurrentChannel) == STREVO_STATE_PLAYING)
        PlayBtnClick();
}

TFormPlayer::PlayState TFormPlayer::CurrentPlayState()
{
    if (CurrentChannel == 0)
        return PlayState::Idle;
    if (ended_)
        return PlayState::Ended;
    return core().ChannelGetState(CurrentChannel) == STREVO_STATE_PLAYING ? PlayState::Playing : PlayState::Paused;
}

int64_t TFormPlayer::PositionMs()
{
    if (CurrentChannel == 0)
        return 0;
    return roundHalfEven(core().ChannelGetPosition(CurrentChannel, STREVO_MODE_MILLISECONDS));
}

void TFormPlayer::SeekTo(double seconds)
{
    if (CurrentChannel == 0 || isDevice_ || !std::isfinite(seconds))
        return;
    seconds = std::clamp(seconds, 0.0, std::max(0.0, length_));
    core().ChannelSetPosition(CurrentChannel, std::floor(seconds * 1000.0), STREVO_MODE_MILLISECONDS);
    LeaveEnd();
    // The bar and the time follow at once, also while paused.
    Bar->setValue(roundHalfEven(std::floor(seconds)));
    SetCaption(Label1, FormatTime(static_cast<int32_t>(Bar->Value())));
    if (Desktop)
        Desktop->Seeked();
}

void TFormPlayer::SeekBy(double seconds)
{
    if (CurrentChannel == 0 || isDevice_)
        return;
    SeekTo(static_cast<double>(PositionMs()) / 1000.0 + seconds);
}

void TFormPlayer::Timer1Timer()
{
    if (CurrentChannel == 0) {
        Image1->show();
        if (VideoWindow)
            VideoWindow->Image1->show();
        SetCaption(Label2, FormatTime(0));
        SetCaption(Label1, QStringLiteral("00:00"));
        PlayBtn->SetState(0);
        if (Desktop)
            Desktop->Update();
        return;
    }
    const int32_t state = core().ChannelGetState(CurrentChannel);
    if (state != STREVO_STATE_PLAYING) {
        // Paused or stopped: nothing moves, but a seek made meanwhile shows.
        if (state != STREVO_STATE_NONE && !isDevice_) {
            Bar->setValue(roundHalfEven(core().ChannelGetPosition(CurrentChannel, STREVO_MODE_SECONDS)));
            SetCaption(Label1, FormatTime(static_cast<int32_t>(Bar->Value())));
        }
        if (Desktop)
            Desktop->Update();
        return;
    }
    const double position = core().ChannelGetPosition(CurrentChannel, STREVO_MODE_SECONDS);
    if (Label2->text() != QLatin1String("Device")) {
        Bar->setValue(roundHalfEven(position));
        SetCaption(Label1, FormatTime(static_cast<int32_t>(Bar->Value())));
        WatchForEnd(PositionMs());
        WatchForLayout();
    } else {
        SetCaption(Label1, FormatTime(static_cast<int32_t>(roundHalfEven(position))));
    }
    Image1->hide();
    if (VideoWindow)
        VideoWindow->Image1->hide();
    if (Desktop)
        Desktop->Update();
}

// Core keeps reporting "playing" after the last frame; the file has ended when its position
// stands still within a second of its length.
void TFormPlayer::WatchForEnd(int64_t positionMs)
{
    if (ended_ || length_ <= 0)
        return;
    if (positionMs != lastPositionMs_) {
        lastPositionMs_ = positionMs;
        positionSteady_.start();
        return;
    }
    if (positionSteady_.elapsed() >= kEndSteadyMs && static_cast<double>(positionMs) >= length_ * 1000.0 - 1000.0) {
        ended_ = true;
        PlayBtn->SetState(0);
    }
}

// A seek after the end: Core, still "playing", goes on from there, and the button shows it.
void TFormPlayer::LeaveEnd()
{
    lastPositionMs_ = -1;
    if (!ended_)
        return;
    ended_ = false;
    if (core().ChannelGetState(CurrentChannel) == STREVO_STATE_PLAYING)
        PlayBtn->SetState(2);
}

void TFormPlayer::BarChange()
{
    core().ChannelSetPosition(CurrentChannel, static_cast<double>(Bar->position2), STREVO_MODE_SECONDS);
    if (CurrentChannel != 0) {
        LeaveEnd();
        if (Desktop)
            Desktop->Seeked();
    }
}

// A paused picture that something covered and uncovered again: the X server cleared the panel to
// black, so Core draws its last frame once more.
void TFormPlayer::RepresentPausedFrame()
{
    if (CurrentChannel == 0 || repaintQueued_)
        return;
    // After Qt's own painting of this round is on the screen.
    repaintQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        repaintQueued_ = false;
        if (CurrentChannel != 0 && (ended_ || core().ChannelGetState(CurrentChannel) != STREVO_STATE_PLAYING))
            core().ChannelRepaint(CurrentChannel, 0, nullptr);
    });
}

// ---- Opening media and the 3D menus -----------------------------------------------------------

void TFormPlayer::CloseChannel()
{
    if (CurrentChannel == 0)
        return;
    core().StreamFree(CurrentChannel);
    CurrentChannel = 0;
    Bar->maxvalue = 0;
    Bar->setValue(0);
    SetCaption(Label2, FormatTime(0));
    Streams3->menuAction()->setEnabled(false);
    N2D1->menuAction()->setEnabled(false);
    N31->menuAction()->setEnabled(false);
    stereo_ = false;
    rightFirst_ = false;
    displayOutput_ = STREVO_DISPLAY_NONE;
    MediaOpened(QString(), QString(), false);
}

// Interleaved lines and columns follow the screen: a paused picture is drawn again where the
// window now lies (a playing one is with its next frame).
void TFormPlayer::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    const bool interleaved = displayOutput_ == STREVO_DISPLAY_ROWS || displayOutput_ == STREVO_DISPLAY_COLUMNS ||
                             displayOutput_ == STREVO_DISPLAY_CHECKERBOARD;
    if (CurrentChannel != 0 && interleaved)
        RepresentPausedFrame();
}

void TFormPlayer::MediaOpened(const QString &title, const QString &path, bool device)
{
    layoutWatch_.invalidate();
    layoutWatchView_ = nullptr;
    mediaTitle_ = title;
    mediaPath_ = path;
    isDevice_ = device;
    hasVideo_ = !title.isEmpty();
    ended_ = false;
    lastPositionMs_ = -1;
    if (CurrentChannel == 0)
        length_ = 0;
    if (!title.isEmpty())
        ShowMessage(QString());
    UpdateTitle();
}

void TFormPlayer::UpdateTitle()
{
    setWindowTitle(mediaTitle_.isEmpty() ? QStringLiteral("Kestrivo")
                                         : mediaTitle_ + QStringLiteral(" - Kestrivo"));
}

void TFormPlayer::AttachVideo()
{
    const StrevoWindow window = VideoWindow && VideoWindow->isVisible()
                                    ? static_cast<StrevoWindow>(VideoWindow->winId())
                                    : Panel1->handle();
    core().ChannelSetWindow(CurrentChannel, 0, window);
}

bool TFormPlayer::RunOpenDialog(QString *path)
{
    // Every file is listed; Qt's own dialog, so it looks the same everywhere. A fresh dialog each
    // time: its name completer cannot outlive it on screen. In full screen it sits over that window.
    QWidget *owner = IsFullScreen() ? static_cast<QWidget *>(VideoWindow) : this;
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("OD"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!memory_.lastFolder.isEmpty())
        dialog.setDirectory(memory_.lastFolder);
    OD = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    OD = nullptr;
    memory_.lastFolder = dialog.directory().absolutePath();
    const QStringList files = dialog.selectedFiles();
    if (!accepted || files.isEmpty())
        return false;
    *path = files.first();
    return true;
}

int TFormPlayer::CheckedIndex(const QMenu *menu) const
{
    const QList<QAction *> items = menu->actions();
    int index = -1;
    for (int i = 0; i < items.size(); ++i)
        if (Checked(items[i]))
            index = i;
    return index;
}

bool TFormPlayer::Checked(const QAction *item) { return item->property("Checked").toBool(); }

void TFormPlayer::SetChecked(QAction *item, bool checked)
{
    item->setProperty("Checked", checked);
    // An item without a check mark draws no check box at all.
    item->setCheckable(checked);
    item->setChecked(checked);
}

// The seven choices of "3D Video" are one radio group; its switches keep their marks.
void TFormPlayer::Clear3DChecks()
{
    for (const ViewItem &row : kViewItems)
        if (row.menu == ViewMenu::ThreeD && !row.isSwitch())
            SetChecked(this->*row.item, false);
}

// Opens `path` into Panel1, shows its length and moves the video into the panel or the full-screen
// window. A failed open says why, over the idle picture.
bool TFormPlayer::CreateFileChannel(const QString &path)
{
    CurrentChannel = core().StreamCreateFile(path.utf16(), 0, Panel1->handle(), STREVO_FLAG_UNICODE);
    if (CurrentChannel == 0) {
        ShowMessage(DiagnoseOpenFailure(path).message(path));
        return false;
    }
    length_ = core().ChannelGetLength(CurrentChannel, STREVO_MODE_SECONDS);
    Bar->maxvalue = roundHalfEven(length_);
    SetCaption(Label2, FormatTime(static_cast<int32_t>(Bar->maxvalue)));
    AttachVideo();
    const QFileInfo file(path);
    MediaOpened(file.fileName(), file.absoluteFilePath(), false);
    memory_.lastFolder = file.absolutePath();
    addRecentFile(memory_.recentFiles, file.absoluteFilePath());
    RebuildRecentMenu();
    SaveMemory();
    return true;
}

// The steps every file open from the menu shares: close what was open, ask for a file, open it.
// False when nothing was opened.
bool TFormPlayer::OpenFileFromDialog()
{
    CloseChannel();
    QString path;
    if (!RunOpenDialog(&path))
        return false;
    return CreateFileChannel(path);
}

bool TFormPlayer::OpenPath(const QString &pathOrUrl, OpenLayout layout)
{
    QString path = pathOrUrl;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(pathOrUrl).toLocalFile();
    CloseChannel();
    if (!CreateFileChannel(path))
        return false;
    StartAs(layout, false, Remembered3DView());
    return true;
}

// Shows the file just opened as `layout` says: Auto asks Core how it is laid out. A 3D file
// starts with `view3D`; a file Core cannot tell yet plays as 2D until the timer hears more.
void TFormPlayer::StartAs(OpenLayout layout, bool rightFirst, QAction *view3D)
{
    if (layout == OpenLayout::Auto)
        layout = DetectedLayout(CurrentChannel, &rightFirst);
    if (layout == OpenLayout::LeftRight || layout == OpenLayout::TopBottom) {
        xmode = layout == OpenLayout::LeftRight ? 0 : 1;
        rightFirst_ = rightFirst;
        Start3D(view3D);
        return;
    }
    Start2D();
    if (layout == OpenLayout::Auto) {
        layoutWatchView_ = view3D;
        layoutWatch_.start();
    }
}

OpenLayout TFormPlayer::DetectedLayout(int32_t channel, bool *rightFirst)
{
    const int32_t found = core().ChannelGetStereoLayout(channel, nullptr);
    if (rightFirst)
        *rightFirst = found == STREVO_LAYOUT_SIDE_BY_SIDE_RIGHT || found == STREVO_LAYOUT_TOP_BOTTOM_RIGHT;
    switch (found) {
    case STREVO_LAYOUT_SIDE_BY_SIDE_LEFT:
    case STREVO_LAYOUT_SIDE_BY_SIDE_RIGHT:
        return OpenLayout::LeftRight;
    case STREVO_LAYOUT_TOP_BOTTOM_LEFT:
    case STREVO_LAYOUT_TOP_BOTTOM_RIGHT:
        return OpenLayout::TopBottom;
    case STREVO_LAYOUT_FLAT:
        return OpenLayout::Flat;
    default:
        return OpenLayout::Auto;  // not known yet: Core looks at the first pictures
    }
}

// The 3D choice made last (kept across runs), blue/yellow glasses the first time.
QAction *TFormPlayer::Remembered3DView() const
{
    if (!memory_.view3D.isEmpty())
        for (const ViewItem &row : kViewItems)
            if (row.menu == ViewMenu::ThreeD && !row.isSwitch() && memory_.view3D == QLatin1String(row.name))
                return this->*row.item;
    return BlueYellowGlasses2;
}

// A file whose layout Core could not tell at the open plays as 2D; while its first seconds play
// the timer asks again, and a side-by-side or top/bottom answer switches it to the "3D Video"
// menu as if it had been opened as such.
void TFormPlayer::WatchForLayout()
{
    if (!layoutWatch_.isValid())
        return;
    bool rightFirst = false;
    const OpenLayout found = DetectedLayout(CurrentChannel, &rightFirst);
    if (found == OpenLayout::Auto && layoutWatch_.elapsed() < kLayoutWatchMs)
        return;
    layoutWatch_.invalidate();
    if (found != OpenLayout::LeftRight && found != OpenLayout::TopBottom)
        return;
    SwitchTo3D(found, rightFirst, layoutWatchView_ ? layoutWatchView_ : Remembered3DView());
}

// A playing 2D file turns out to hold two views: the "3D Video" menu takes over, with `view`.
void TFormPlayer::SwitchTo3D(OpenLayout layout, bool rightFirst, QAction *view)
{
    xmode = layout == OpenLayout::LeftRight ? 0 : 1;
    stereo_ = true;
    rightFirst_ = rightFirst;
    N2D1->menuAction()->setEnabled(false);
    N31->menuAction()->setEnabled(true);
    const ViewItem *row = FindViewItem(this, view, &TFormPlayer::BlueYellowGlasses2Click);
    (this->*(row ? row->handler : &TFormPlayer::BlueYellowGlasses2Click))(view);
    SendViewOptions();
}

// Sends the "2D Video" choice: the pseudo-3D mode and the checked item's view.
void TFormPlayer::ApplyFlatView()
{
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_PSEUDO_STEREO);
    const QList<QAction *> items = N2D1->actions();
    for (int i = 0; i < items.size(); ++i)
        if (Checked(items[i]))
            core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(i));
}

// What follows a successful open of a 2D file.
void TFormPlayer::Start2D()
{
    SetStreamsInfo();
    Streams3->menuAction()->setEnabled(true);
    stereo_ = false;
    rightFirst_ = false;
    ApplyFlatView();
    N31->menuAction()->setEnabled(false);
    N2D1->menuAction()->setEnabled(true);
    SendViewOptions();
    SetVolume(volume);
    core().ChannelPlay(CurrentChannel);
    PlayBtn->SetState(2);
}

// What follows a successful open of a 3D file laid out as `xmode` says, shown with `view`.
void TFormPlayer::Start3D(QAction *view)
{
    Streams3->menuAction()->setEnabled(true);
    SetStreamsInfo();
    N2D1->menuAction()->setEnabled(false);
    N31->menuAction()->setEnabled(true);
    stereo_ = true;
    const ViewItem *row = FindViewItem(this, view, &TFormPlayer::BlueYellowGlasses2Click);
    (this->*(row ? row->handler : &TFormPlayer::BlueYellowGlasses2Click))(view);
    SendViewOptions();
    SetVolume(volume);
    core().ChannelPlay(CurrentChannel);
    PlayBtn->SetState(2);
}

void TFormPlayer::Open2Dfile1Click(QAction *)
{
    if (!OpenFileFromDialog())
        return;
    Start2D();
}

void TFormPlayer::Open3DTopBottomvideofile1Click(QAction *Sender)
{
    xmode = 1;
    Button1Click(Sender);
}

void TFormPlayer::Openafile1Click(QAction *Sender)
{
    xmode = 0;
    Button1Click(Sender);
}

void TFormPlayer::Open1Click(QAction *)
{
    if (!OpenFileFromDialog())
        return;
    // Blue/yellow glasses for a 3D file, as the "Open 3D" commands start it.
    StartAs(OpenLayout::Auto, false, BlueYellowGlasses2);
}

void TFormPlayer::Button1Click(QAction *)
{
    if (!OpenFileFromDialog())
        return;
    // Blue/yellow glasses, as the "3D Video" item with Tag 0 applies them; that item carries the
    // check mark, so the radio group shows what the library was told. The command names the
    // layout, left view first.
    rightFirst_ = false;
    Start3D(BlueYellowGlasses2);
}

void TFormPlayer::AddDeviceItem(const QString &name)
{
    ++DeviceCount;
    auto *item = new QAction(plainCaption(name), MainMenu1);
    item->setData(DeviceCount);
    item->setProperty("DeviceName", name);
    OpenFirstVideoCaptureDevice1->addAction(item);
    connect(item, &QAction::triggered, item, [this, item] {
        SetChecked(item, Checked(item));
        OpenFirstVideoCaptureDevice1Click(item);
    });
}

void TFormPlayer::OpenFirstVideoCaptureDevice1Click(QAction *Sender)
{
    if (CurrentChannel != 0) {
        CloseChannel();
        for (QAction *item : OpenFirstVideoCaptureDevice1->actions())
            SetChecked(item, false);
    }
    CurrentChannel = core().CaptureCreate(-1, Sender->data().toInt(), 0, 0, 0);
    const QString name = Sender->property("DeviceName").toString();
    if (CurrentChannel == 0) {
        ShowMessage(QStringLiteral("Cannot open %1\nThe device is missing or busy").arg(name));
        return;
    }
    Bar->maxvalue = 0;
    SetCaption(Label2, QStringLiteral("Device"));
    AttachVideo();
    MediaOpened(name.isEmpty() ? QStringLiteral("Video device") : name, QString(), true);
    SetStreamsInfo();
    Streams3->menuAction()->setEnabled(true);
    stereo_ = false;
    rightFirst_ = false;
    ApplyFlatView();
    N31->menuAction()->setEnabled(false);
    N2D1->menuAction()->setEnabled(true);
    SendViewOptions();
    SetChecked(Sender, true);
    core().ChannelPlay(CurrentChannel);
    PlayBtn->SetState(2);
}

void TFormPlayer::CloseCurrentvideo1Click() { CloseChannel(); }

// The four handlers of the view menus differ only in the rows of the table they serve.
void TFormPlayer::BlueYellowGlasses1Click(QAction *Sender) { ApplyViewItem(Sender, &TFormPlayer::BlueYellowGlasses1Click); }
void TFormPlayer::BlueYellowGlasses2Click(QAction *Sender) { ApplyViewItem(Sender, &TFormPlayer::BlueYellowGlasses2Click); }
void TFormPlayer::SidebySidedisplay1Click(QAction *Sender) { ApplyViewItem(Sender, &TFormPlayer::SidebySidedisplay1Click); }
void TFormPlayer::opBottomDisplay1Click(QAction *Sender) { ApplyViewItem(Sender, &TFormPlayer::opBottomDisplay1Click); }
void TFormPlayer::DisplayOutputClick(QAction *Sender) { ApplyViewItem(Sender, &TFormPlayer::DisplayOutputClick); }

void TFormPlayer::ApplyViewItem(QAction *Sender, void (TFormPlayer::*handler)(QAction *))
{
    const ViewItem *row = FindViewItem(this, Sender, handler);
    if (!row)
        return;
    const int layout = xmode == 0 ? 0 : 1;
    // Leaving "3D display" for glasses or the other displays: the output goes first, so the
    // picture never shows the new mode through the old output.
    if (row->menu == ViewMenu::ThreeD && row->display == STREVO_DISPLAY_NONE && displayOutput_ != STREVO_DISPLAY_NONE) {
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_NONE);
        displayOutput_ = STREVO_DISPLAY_NONE;
    }
    if (row->mode[layout] != kNotSent)
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE, static_cast<float>(row->mode[layout]));
    if (row->view[layout] != kNotSent)
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(row->view[layout]));
    if (row->display != STREVO_DISPLAY_NONE) {
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(row->display));
        displayOutput_ = row->display;
    }
    // One check mark per menu: the item chosen (the seven "3D Video" items are one radio group).
    if (row->menu == ViewMenu::TwoD) {
        for (QAction *item : N2D1->actions())
            SetChecked(item, false);
    } else {
        Clear3DChecks();
        memory_.view3D = QLatin1String(row->name);
    }
    SetChecked(Sender, true);
}

// What a switch sends for the open channel. Dubois colours and swapped views belong to "3D
// Video": a 2D picture keeps its pseudo-3D look as the "2D Video" menu chose it. Swapping is
// relative to the order Core found: a right-first file has its views exchanged already, and
// "Swap left/right" exchanges them back.
float TFormPlayer::ViewOptionValue(int attribute) const
{
    const ViewItem *row = SwitchRow(attribute);
    const bool on = row && Checked(this->*row->item);
    switch (attribute) {
    case STREVO_ATTRIB_ANAGLYPH_COLOURS:
        return stereo_ && on ? 1.0f : 0.0f;
    case STREVO_ATTRIB_SWAP_VIEWS:
        return stereo_ && on != rightFirst_ ? 1.0f : 0.0f;
    default:
        return on ? 1.0f : 0.0f;
    }
}

void TFormPlayer::SendViewOption(int attribute)
{
    core().ChannelSetAttribute(CurrentChannel, attribute, ViewOptionValue(attribute));
}

// After every open, once the mode and view are set: all three switches, so the new channel shows
// what the menus say (Core keeps them across later mode and view changes).
void TFormPlayer::SendViewOptions()
{
    for (const ViewItem &row : kViewItems)
        if (row.isSwitch())
            SendViewOption(row.option);
}

void TFormPlayer::ViewOptionClick(QAction *Sender)
{
    const ViewItem *row = FindViewItem(this, Sender, &TFormPlayer::ViewOptionClick);
    if (!row || !row->isSwitch())
        return;
    SetChecked(Sender, !Checked(Sender));
    memory_.*row->remembered = Checked(Sender);
    SaveMemory();
    // A paused picture shows the change at once: Core presents its last frame again. A 2D
    // picture has no views to mix or exchange, so those two switches wait for the next 3D file.
    if (CurrentChannel != 0 && (stereo_ || row->option == STREVO_ATTRIB_KEEP_ASPECT))
        SendViewOption(row->option);
}

// ---- Streams ----------------------------------------------------------------------------------

void TFormPlayer::SetStreamsInfo()
{
    QMenu *kinds[] = {Video2, Audio2, Subtitles2};
    for (QMenu *menu : kinds) {
        const QList<QAction *> items = menu->actions();
        menu->clear();
        qDeleteAll(items);
    }
    const int32_t n = core().ChannelStreamsCount(CurrentChannel);
    if (n <= 0) {
        for (QMenu *menu : kinds) {
            auto *placeholder = new QAction(QStringLiteral("Default Stream"), MainMenu1);
            placeholder->setEnabled(false);
            menu->addAction(placeholder);
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        StrevoStreamInfo info{};
        info.name = nullptr;  // a name the library leaves unset stays empty
        if (core().ChannelGetStream(CurrentChannel, i, &info) == 0)
            continue;
        if (info.kind < 1 || info.kind > 3)
            continue;
        QString caption = info.name ? QString::fromLocal8Bit(info.name) : QString();
        if (caption.isEmpty())
            caption = QStringLiteral("Stream %1").arg(i);
        auto *item = new QAction(plainCaption(caption), MainMenu1);
        item->setData(i);
        SetChecked(item, info.enabled != 0);
        connect(item, &QAction::triggered, item, [this, item] {
            SetChecked(item, Checked(item));
            EnableStream(item);
        });
        kinds[info.kind - 1]->addAction(item);
    }
    // A file whose streams are all listed and none is a picture plays sound only.
    hasVideo_ = !Video2->actions().isEmpty();
}

void TFormPlayer::EnableStream(QAction *Sender)
{
    const int32_t index = Sender->data().toInt();
    if (!Subtitles2->actions().contains(Sender)) {
        core().ChannelEnableStream(CurrentChannel, index);
        return;
    }
    // Subtitles: the stream on screen chosen again turns subtitles off; any subtitle item turns
    // them on again. Their check marks follow, so the menu shows whether any are on.
    StrevoStreamInfo info{};
    info.name = nullptr;
    const bool shown = core().ChannelGetStream(CurrentChannel, index, &info) != 0 && info.enabled != 0;
    if (shown)
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_SUBTITLES, 0);
    else
        core().ChannelEnableStream(CurrentChannel, index);
    for (QAction *item : Subtitles2->actions())
        SetChecked(item, item == Sender && !shown);
}

// ---- Full screen ------------------------------------------------------------------------------

bool TFormPlayer::IsFullScreen() const { return VideoWindow && VideoWindow->isVisible(); }

void TFormPlayer::fullscreen_btnClick()
{
    if (VideoWindow) {
        if (VideoWindow->isVisible()) {
            VideoWindow->close();
        } else {
            VideoWindow->Show();
            Panel2->setParent(VideoWindow);
            Panel2->move(VideoWindow->width() / 2 - Panel2->width() / 2,
                         VideoWindow->height() - Panel2->height());
            Panel2->show();
            Panel2->raise();
        }
    }
    Panel1->update();
}

void TFormPlayer::Panel1DblClick() { fullscreen_btnClick(); }

// ---- Information ------------------------------------------------------------------------------

void TFormPlayer::FileInfo1Click()
{
    if (CurrentChannel == 0) {
        QMessageBox::information(this, QStringLiteral("Info"), QStringLiteral("No File is currently open"));
        return;
    }
    if (!FInfo)
        FInfo = new TFInfo(this);
    FInfo->show();
    FInfo->raise();
}

void TFormPlayer::About1Click()
{
    const KestrivoSettings &settings = kestrivoSettings();
    QMessageBox::information(this, QStringLiteral("About"),
                             QStringLiteral("Kestrivo v1.3") + QLatin1Char('\n') + settings.rights +
                                 QLatin1Char('\n') + settings.webAddress);
    QDesktopServices::openUrl(QUrl(settings.webAddress));
}

// ---- Messages, drops, the recent files and the player's memory ---------------------------------

QString TFormPlayer::Message() const { return Image1->Message(); }

void TFormPlayer::ShowMessage(const QString &text)
{
    Image1->setMessage(text);
    if (VideoWindow)
        VideoWindow->Image1->setMessage(text);
    if (text.isEmpty())
        messageTimer_->stop();
    else
        messageTimer_->start();
}

namespace {

// The first local file among dropped URLs, or an empty string.
QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return QString();
}

}  // namespace

bool TFormPlayer::AcceptsDrop(const QMimeData *mime) { return !DroppedFile(mime).isEmpty(); }

bool TFormPlayer::Drop(const QMimeData *mime)
{
    const QString file = DroppedFile(mime);
    if (file.isEmpty())
        return false;
    // Opened once the drop is over, so the source program is not kept waiting.
    QTimer::singleShot(0, this, [this, file] { OpenPath(file, OpenLayout::Auto); });
    return true;
}

void TFormPlayer::dragEnterEvent(QDragEnterEvent *event)
{
    if (AcceptsDrop(event->mimeData()))
        event->acceptProposedAction();
}

void TFormPlayer::dropEvent(QDropEvent *event)
{
    if (Drop(event->mimeData()))
        event->acceptProposedAction();
}

void TFormPlayer::RebuildRecentMenu()
{
    // Later, not now: this may run from the triggered signal of one of these items.
    for (QAction *old : Recent1->actions()) {
        Recent1->removeAction(old);
        old->deleteLater();
    }
    for (const QString &path : memory_.recentFiles) {
        const QFileInfo file(path);
        auto *item = new QAction(plainCaption(file.fileName()), Recent1);
        item->setToolTip(path);
        item->setStatusTip(path);
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, path] { OpenPath(path, OpenLayout::Auto); });
        Recent1->addAction(item);
    }
    Recent1->addSeparator();
    ClearRecent1 = new QAction(QStringLiteral("Clear Recent"), Recent1);
    ClearRecent1->setObjectName(QStringLiteral("ClearRecent1"));
    ClearRecent1->setEnabled(!memory_.recentFiles.isEmpty());
    connect(ClearRecent1, &QAction::triggered, this, [this] {
        memory_.recentFiles.clear();
        RebuildRecentMenu();
        SaveMemory();
    });
    Recent1->addAction(ClearRecent1);
    Recent1->setToolTipsVisible(true);
}

void TFormPlayer::RestoreMemory()
{
    memory_ = readPlayerMemory();
    if (memory_.windowPosition) {
        // Only onto a screen that is there now, with room for the title bar.
        const QPoint at = *memory_.windowPosition;
        if (QGuiApplication::screenAt(at + QPoint(width() / 2, 10)))
            move(at);
    }
    volume = memory_.volume;  // sent with the next file, as the wheel's volume is
    const QList<QAction *> glasses = N2D1->actions();
    if (memory_.glasses2D >= 0 && memory_.glasses2D < glasses.size()) {
        for (QAction *item : glasses)
            SetChecked(item, false);
        SetChecked(glasses[memory_.glasses2D], true);
    }
    for (const ViewItem &row : kViewItems)
        if (row.isSwitch())
            SetChecked(this->*row.item, memory_.*row.remembered);
    RebuildRecentMenu();
}

void TFormPlayer::SaveMemory()
{
    memory_.windowPosition = pos();
    memory_.volume = volume;
    memory_.glasses2D = std::max(0, CheckedIndex(N2D1));
    for (const ViewItem &row : kViewItems)
        if (row.isSwitch())
            memory_.*row.remembered = Checked(this->*row.item);
    writePlayerMemory(memory_);
}

QStringList TFormPlayer::SupportedMimeTypes()
{
    return {QStringLiteral("video/mp4"),       QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),
            QStringLiteral("video/quicktime"), QStringLiteral("video/x-msvideo"),  QStringLiteral("video/mpeg"),
            QStringLiteral("video/mp2t"),      QStringLiteral("video/ogg"),        QStringLiteral("video/x-ms-wmv"),
            QStringLiteral("video/x-flv"),     QStringLiteral("video/3gpp"),       QStringLiteral("video/x-m4v")};
}
