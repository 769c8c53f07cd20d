// Unit1.cpp: the main window: start-up and exit, menus, opening media, the 3D view menus, the
// transport bar and its 30 ms timer, the stream menus and the information commands.
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QFontDatabase>
#include <QMessageBox>
#include <QUrl>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "KestrivoSettings.h"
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
int64_t roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value);
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

// Labels size themselves to their text, as the form's labels always did; the height stays.
void SetCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->resize(std::max(1, label->fontMetrics().horizontalAdvance(text)), label->height());
}

QFont tahoma11()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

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
    setFont(tahoma11());
    setWindowIcon(QIcon(QPixmap::fromImage(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kWindowIcon)))));

    BuildMenu();
    BuildControls();

    // Single, non-resizable border: the client area is fixed, the menu bar sits above it.
    setFixedSize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - rect().center());
    }

    FormCreate();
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

    Options1 = subMenu(MainMenu1, "Options1", QStringLiteral("Options"));
    FileInfo1 = AddItem(Options1, "FileInfo1", QStringLiteral("File Info"), 0);
    Streams3 = subMenu(Options1, "Streams3", QStringLiteral("Streams"));
    Video2 = subMenu(Streams3, "Video2", QStringLiteral("Video"));
    Audio2 = subMenu(Streams3, "Audio2", QStringLiteral("Audio"));
    Subtitles2 = subMenu(Streams3, "Subtitles2", QStringLiteral("Subtitles"));
    N2D1 = subMenu(Options1, "N2D1", QStringLiteral("2D Video"));
    BlueYellowGlasses1 = AddItem(N2D1, "BlueYellowGlasses1", QStringLiteral("Blue/Yellow Glasses "), 0);
    RedCyanGlasses1 = AddItem(N2D1, "RedCyanGlasses1", QStringLiteral("Red/Cyan Glasses"), 1);
    GreenMagentaGlasses1 = AddItem(N2D1, "GreenMagentaGlasses1", QStringLiteral("Green/Magenta Glasses"), 2);
    NoGlassesLeftPart1 = AddItem(N2D1, "NoGlassesLeftPart1", QStringLiteral("No Glasses Left Part"), 3);
    NoGlassesRightPart1 = AddItem(N2D1, "NoGlassesRightPart1", QStringLiteral("No Glasses Right Part"), 4);
    N31 = subMenu(Options1, "N31", QStringLiteral("3D Video"));
    BlueYellowGlasses2 = AddItem(N31, "BlueYellowGlasses2", QStringLiteral("Blue/Yellow Glasses"), 0);
    RedCyanGlasses2 = AddItem(N31, "RedCyanGlasses2", QStringLiteral("Red/Cyan Glasses"), 1);
    GreenMagentaGlasses2 = AddItem(N31, "GreenMagentaGlasses2", QStringLiteral("Green/Magenta Glasses"), 2);
    NoGlassesLeftPart2 = AddItem(N31, "NoGlassesLeftPart2", QStringLiteral("No Glasses First Part"), 3);
    NoGlasses2ndPart1 = AddItem(N31, "NoGlasses2ndPart1", QStringLiteral("No Glasses 2nd Part"), 4);
    SidebySidedisplay1 = AddItem(N31, "SidebySidedisplay1", QStringLiteral("Side by Side display"), 0);
    opBottomDisplay1 = AddItem(N31, "opBottomDisplay1", QStringLiteral("Top/Bottom Display"), 0);

    About1 = new QAction(QStringLiteral("About"), MainMenu1);
    About1->setObjectName(QStringLiteral("About1"));
    About1->setData(0);
    MainMenu1->addAction(About1);

    SetChecked(BlueYellowGlasses1, true);
    Streams3->menuAction()->setEnabled(false);
    N2D1->menuAction()->setEnabled(false);
    N31->menuAction()->setEnabled(false);

    bind(Open3DTopBottomvideofile1, [this](QAction *s) { Open3DTopBottomvideofile1Click(s); });
    bind(Openafile1, [this](QAction *s) { Openafile1Click(s); });
    bind(Open2Dfile1, [this](QAction *s) { Open2Dfile1Click(s); });
    bind(CloseCurrentvideo1, [this](QAction *) { CloseCurrentvideo1Click(); });
    bind(Exit1, [this](QAction *) { Exit1Click(); });
    bind(FileInfo1, [this](QAction *) { FileInfo1Click(); });
    for (QAction *item : N2D1->actions())
        bind(item, [this](QAction *s) { BlueYellowGlasses1Click(s); });
    for (QAction *item : {BlueYellowGlasses2, RedCyanGlasses2, GreenMagentaGlasses2,
                          NoGlassesLeftPart2, NoGlasses2ndPart1})
        bind(item, [this](QAction *s) { BlueYellowGlasses2Click(s); });
    bind(SidebySidedisplay1, [this](QAction *s) { SidebySidedisplay1Click(s); });
    bind(opBottomDisplay1, [this](QAction *s) { opBottomDisplay1Click(s); });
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
        l->setFont(tahoma11());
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

    volume_btn = button("volume_btn", 456, 15, 15, 15);
    volume_btn->setPngImg(kestrivo::ResourceImage(QLatin1String(kestrivo::art::kVolumeButton)));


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
    if (event->key() == Qt::Key_Space) {
        PlayBtnClick();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TFormPlayer::wheelEvent(QWheelEvent *event)
{
    // One volume step per notch (120 units); finer wheels add up to whole notches.
    wheelRemainder_ += event->angleDelta().y();
    while (wheelRemainder_ >= 120) {
        wheelRemainder_ -= 120;
        SetVolume(volume + 3);
    }
    while (wheelRemainder_ <= -120) {
        wheelRemainder_ += 120;
        SetVolume(volume - 3);
    }
    event->ignore();
}

void TFormPlayer::SetVolume(int64_t Vol)
{
    if (Vol > 100)
        Vol = 100;
    if (Vol < 0)
        Vol = 0;
    volume = Vol;
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_VOLUME, static_cast<float>(volume));
}

// ---- Transport --------------------------------------------------------------------------------

void TFormPlayer::PlayBtnClick()
{
    if (CurrentChannel == 0) {
        PlayBtn->SetState(0);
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

void TFormPlayer::Timer1Timer()
{
    if (CurrentChannel == 0) {
        Image1->show();
        if (VideoWindow)
            VideoWindow->Image1->show();
        SetCaption(Label2, FormatTime(0));
        SetCaption(Label1, QStringLiteral("00:00"));
        PlayBtn->SetState(0);
        return;
    }
    if (core().ChannelGetState(CurrentChannel) != STREVO_STATE_PLAYING)
        return;
    const double position = core().ChannelGetPosition(CurrentChannel, STREVO_MODE_SECONDS);
    if (Label2->text() != QLatin1String("Device")) {
        Bar->setValue(roundHalfEven(position));
        SetCaption(Label1, FormatTime(static_cast<int32_t>(Bar->Value())));
    } else {
        SetCaption(Label1, FormatTime(static_cast<int32_t>(roundHalfEven(position))));
    }
    Image1->hide();
    if (VideoWindow)
        VideoWindow->Image1->hide();
}

void TFormPlayer::BarChange()
{
    core().ChannelSetPosition(CurrentChannel, static_cast<double>(Bar->position2), STREVO_MODE_SECONDS);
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
    // time: its name completer cannot outlive it on screen.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OD"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!lastDirectory_.isEmpty())
        dialog.setDirectory(lastDirectory_);
    OD = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    OD = nullptr;
    lastDirectory_ = dialog.directory().absolutePath();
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

void TFormPlayer::Clear3DChecks()
{
    for (QAction *item : N31->actions())
        SetChecked(item, false);
}

// The steps every file open shares: close what was open, ask for a file, open it into Panel1, show
// its length and move the video into the panel. False when nothing was opened.
bool TFormPlayer::OpenFileFromDialog()
{
    CloseChannel();
    QString path;
    if (!RunOpenDialog(&path))
        return false;
    CurrentChannel = core().StreamCreateFile(path.utf16(), 0, Panel1->handle(), STREVO_FLAG_UNICODE);
    if (CurrentChannel == 0)
        return false;
    Bar->maxvalue = roundHalfEven(core().ChannelGetLength(CurrentChannel, STREVO_MODE_SECONDS));
    SetCaption(Label2, FormatTime(static_cast<int32_t>(Bar->maxvalue)));
    AttachVideo();
    return true;
}

void TFormPlayer::Open2Dfile1Click(QAction *)
{
    if (!OpenFileFromDialog())
        return;
    SetStreamsInfo();
    Streams3->menuAction()->setEnabled(true);
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_PSEUDO_STEREO);
    const QList<QAction *> items = N2D1->actions();
    for (int i = 0; i < items.size(); ++i)
        if (Checked(items[i]))
            core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(i));
    N31->menuAction()->setEnabled(false);
    N2D1->menuAction()->setEnabled(true);
    SetVolume(volume);
    core().ChannelPlay(CurrentChannel);
    PlayBtn->SetState(2);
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

void TFormPlayer::Button1Click(QAction *)
{
    if (!OpenFileFromDialog())
        return;
    Streams3->menuAction()->setEnabled(true);
    SetStreamsInfo();
    N2D1->menuAction()->setEnabled(false);
    N31->menuAction()->setEnabled(true);
    // Blue/yellow glasses, as the "3D Video" item with Tag 0 applies them; that item carries the
    // check mark, so the radio group shows what the library was told.
    BlueYellowGlasses2Click(BlueYellowGlasses2);
    SetVolume(volume);
    core().ChannelPlay(CurrentChannel);
    PlayBtn->SetState(2);
}

void TFormPlayer::AddDeviceItem(const QString &name)
{
    ++DeviceCount;
    auto *item = new QAction(plainCaption(name), MainMenu1);
    item->setData(DeviceCount);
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
    if (CurrentChannel == 0)
        return;
    Bar->maxvalue = 0;
    SetCaption(Label2, QStringLiteral("Device"));
    AttachVideo();
    SetStreamsInfo();
    Streams3->menuAction()->setEnabled(true);
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_PSEUDO_STEREO);
    const QList<QAction *> items = N2D1->actions();
    for (int i = 0; i < items.size(); ++i)
        if (Checked(items[i]))
            core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(i));
    N31->menuAction()->setEnabled(false);
    N2D1->menuAction()->setEnabled(true);
    SetChecked(Sender, true);
    core().ChannelPlay(CurrentChannel);
    PlayBtn->SetState(2);
}

void TFormPlayer::CloseCurrentvideo1Click() { CloseChannel(); }

void TFormPlayer::BlueYellowGlasses1Click(QAction *Sender)
{
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_VIEW,
                               static_cast<float>(Sender->data().toInt()));
    for (QAction *item : N2D1->actions())
        SetChecked(item, false);
    SetChecked(Sender, true);
}

void TFormPlayer::BlueYellowGlasses2Click(QAction *Sender)
{
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE,
                               xmode == 0 ? STREVO_MODE_LEFT_RIGHT : STREVO_MODE_TOP_BOTTOM);
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_VIEW,
                               static_cast<float>(Sender->data().toInt()));
    Clear3DChecks();
    SetChecked(Sender, true);
}

void TFormPlayer::SidebySidedisplay1Click(QAction *Sender)
{
    core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE,
                               xmode == 0 ? STREVO_MODE_FLAT : STREVO_MODE_TOP_BOTTOM_TO_SIDE_BY_SIDE);
    Clear3DChecks();
    SetChecked(Sender, true);
}

void TFormPlayer::opBottomDisplay1Click(QAction *Sender)
{
    if (xmode == 0) {
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE,
                                   STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM);
    } else {
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_TOP_BOTTOM);
        core().ChannelSetAttribute(CurrentChannel, STREVO_ATTRIB_STEREO_VIEW, STREVO_VIEW_WHOLE_FRAME);
    }
    Clear3DChecks();
    SetChecked(Sender, true);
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
}

void TFormPlayer::EnableStream(QAction *Sender)
{
    core().ChannelEnableStream(CurrentChannel, Sender->data().toInt());
}

// ---- Full screen ------------------------------------------------------------------------------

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
