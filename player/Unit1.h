// Unit1.h: the main window of Kestrivo, its menus and transport bar, and the program-wide state
// every player unit shares.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>

#include <cstdint>

#include "CommandLine.h"
#include "KestrivoSettings.h"
#include "Strevo.h"
#include "Widgets.h"

class QAction;
class TDesktopIntegration;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QTimer;
class TFInfo;
class TImage;
class TPanel;
class TPNGSlider;
class TVideoPanel;
class TVideoWindow;
class TVorlaButton;

class TFormPlayer;

// Program-wide state, one instance for the whole run.
extern int32_t CurrentChannel;    // handle of the open channel; 0 when none is open
extern TFormPlayer *FormPlayer;   // the main form, set before its creation handler runs
extern TVideoWindow *VideoWindow; // the full-screen form, created hidden at start-up
extern TFInfo *FInfo;             // the file information form, or nullptr
extern int32_t DeviceCount;       // video capture devices listed so far

// Whole seconds as minutes:seconds, at least two digits each; minutes do not wrap into hours.
QString FormatTime(int32_t seconds);

// Makes the forms' font, Tahoma, available to the program where the system has a copy.
void LoadTahoma();

// Called by the library once per video capture device, from inside Strevo_CaptureGetDevices.
void STREVO_CALL CaptureDeviceCallback(const char *name, StrevoGuid classId, uint32_t user);

// Start and end of the application's forms, in the order the program uses: the main form (its
// creation handler binds and initialises the library), then the hidden full-screen form; at the
// end the main form's destruction frees the open channel and then the library.
void CreateForms();
void DestroyForms();

class TFormPlayer : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormPlayer(QWidget *parent = nullptr);
    ~TFormPlayer() override;

    // Controls. `Client` is the form's client area below the menu bar.
    QWidget *Client = nullptr;
    TVideoPanel *Panel1 = nullptr;
    TImage *Image1 = nullptr;
    TPanel *Panel2 = nullptr;
    TPNGSlider *Bar = nullptr;
    TVorlaButton *PlayBtn = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    TVorlaButton *fullscreen_btn = nullptr;
    TVorlaButton *volume_btn = nullptr;
    QFileDialog *OD = nullptr;  // the open-file dialog while it runs
    QTimer *Timer1 = nullptr;

    // Menu tree of MainMenu1; the Tag of an item is its action's data.
    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QMenu *Open3D1 = nullptr;
    QAction *Open3DTopBottomvideofile1 = nullptr;
    QAction *Openafile1 = nullptr;
    QAction *Open2Dfile1 = nullptr;
    QMenu *OpenFirstVideoCaptureDevice1 = nullptr;
    QAction *CloseCurrentvideo1 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *Options1 = nullptr;
    QAction *FileInfo1 = nullptr;
    QMenu *Streams3 = nullptr;
    QMenu *Video2 = nullptr;
    QMenu *Audio2 = nullptr;
    QMenu *Subtitles2 = nullptr;
    QMenu *N2D1 = nullptr;
    QAction *BlueYellowGlasses1 = nullptr;
    QAction *RedCyanGlasses1 = nullptr;
    QAction *GreenMagentaGlasses1 = nullptr;
    QAction *NoGlassesLeftPart1 = nullptr;
    QAction *NoGlassesRightPart1 = nullptr;
    QMenu *N31 = nullptr;
    QAction *BlueYellowGlasses2 = nullptr;
    QAction *RedCyanGlasses2 = nullptr;
    QAction *GreenMagentaGlasses2 = nullptr;
    QAction *NoGlassesLeftPart2 = nullptr;
    QAction *NoGlasses2ndPart1 = nullptr;
    QAction *SidebySidedisplay1 = nullptr;
    QAction *opBottomDisplay1 = nullptr;
    QAction *About1 = nullptr;

    // Beyond the first menus: File > "Open..." opens any file with the layout Core finds;
    // "3D Video" > "Dubois colours" and "Swap left/right", Options > "Keep aspect ratio" are
    // switches, each remembered across runs.
    QAction *Open1 = nullptr;
    QAction *DuboisColours1 = nullptr;
    QAction *SwapLeftRight1 = nullptr;
    QAction *KeepAspectRatio1 = nullptr;
    // "3D Video" > "3D display": the picture a 3D display takes (attribute 14).
    QAction *LineInterleaved1 = nullptr;
    QAction *ColumnInterleaved1 = nullptr;
    QAction *Checkerboard1 = nullptr;
    QAction *SideBySideHalf1 = nullptr;
    QAction *TopBottomHalf1 = nullptr;
    QAction *FramePacking1 = nullptr;

    int64_t volume = 100; // audio volume in percent, 0..100
    int xmode = 0;        // layout of the 3D file opened last: 0 left/right, 1 top/bottom

    void SetVolume(int64_t Vol);
    // One volume step of 3 per wheel notch; both windows' wheels come here.
    void WheelVolume(QWheelEvent *event);
    void SetStreamsInfo();
    void EnableStream(QAction *Sender);

    // Start-up and exit.
    void FormCreate();
    void FormDestroy();
    void Exit1Click();

    // Transport.
    void PlayBtnClick();
    void Timer1Timer();
    void BarChange();

    // Opening media and the 3D menus.
    void Open2Dfile1Click(QAction *Sender);
    void Open3DTopBottomvideofile1Click(QAction *Sender);
    void Openafile1Click(QAction *Sender);
    void Button1Click(QAction *Sender);
    void OpenFirstVideoCaptureDevice1Click(QAction *Sender);
    void CloseCurrentvideo1Click();
    void BlueYellowGlasses1Click(QAction *Sender);
    void BlueYellowGlasses2Click(QAction *Sender);
    void SidebySidedisplay1Click(QAction *Sender);
    void opBottomDisplay1Click(QAction *Sender);
    void DisplayOutputClick(QAction *Sender);
    // "Open...": a file shown as Core finds it laid out; a 3D one starts with blue/yellow glasses.
    void Open1Click(QAction *Sender);
    // The three switches: flips the check mark, remembers it and tells the open channel.
    void ViewOptionClick(QAction *Sender);

    // Full screen.
    void fullscreen_btnClick();
    void Panel1DblClick();

    // Information.
    void FileInfo1Click();
    void About1Click();

    // Adds one device item to File > "Open Video Device" (the work of CaptureDeviceCallback).
    void AddDeviceItem(const QString &name);

    // ---- Beyond the menus: what a desktop player offers --------------------------------------

    QMenu *Recent1 = nullptr;         // File > "Recent": the last ten files
    QAction *ClearRecent1 = nullptr;  // its last item, "Clear Recent"
    TDesktopIntegration *Desktop = nullptr;

    enum class PlayState { Idle, Playing, Paused, Ended };
    // Idle without a channel; Ended once a file played to its end (Core still says "playing").
    PlayState CurrentPlayState();

    // Opens a file as the command line, a drop, File > Recent and the desktop do: closes what is
    // open, opens `path` (a path or a file: URL) and shows it with `layout`. False when nothing
    // opened; the window then says why for a few seconds.
    bool OpenPath(const QString &path, OpenLayout layout);
    // The layout Core found for a channel; Auto while it does not know yet. `rightFirst`, when
    // given, says whether Core found the right view stored first (side by side or on top).
    OpenLayout DetectedLayout(int32_t channel, bool *rightFirst = nullptr);
    // Whether the open channel is shown as 3D ("3D Video" in use) and stored right view first;
    // the views are exchanged for such a file unless "Swap left/right" exchanges them back.
    bool ShownAs3D() const { return stereo_; }
    bool RightViewFirst() const { return rightFirst_; }

    void Play();                      // plays (from the start again after the end); nothing when idle
    void Pause();                     // pauses a playing channel
    void SeekTo(double seconds);      // a file only; limited to 0..length
    void SeekBy(double seconds);      // from the current position
    void ToggleMute();
    bool Muted() const { return muted_; }
    bool IsFullScreen() const;

    QString MediaTitle() const { return mediaTitle_; }  // file or device name; empty when idle
    QString MediaPath() const { return mediaPath_; }    // the file's path; empty for a device
    double LengthSeconds() const { return length_; }
    bool IsDevice() const { return isDevice_; }
    bool HasVideo() const { return hasVideo_; }
    int64_t PositionMs();

    // Files dropped on either window: a local file opens as from the command line.
    static bool AcceptsDrop(const QMimeData *data);
    bool Drop(const QMimeData *data);

    // The short message over the idle picture, empty when none shows.
    QString Message() const;
    void ShowMessage(const QString &text);

    // The keys of the common players (mpv's): Space, Left/Right, Up/Down, F, F11, M, Ctrl+O,
    // Ctrl+Q; true when `event` was one of them. Both windows' key handlers come here.
    bool HandleKey(QKeyEvent *event);

    // Reads and writes what the player remembers (the settings store).
    void RestoreMemory();
    void SaveMemory();
    const PlayerMemory &Memory() const { return memory_; }

    // Part of a paused video's window was painted over or cleared: Core draws its last frame again.
    void RepresentPausedFrame();

    // Video formats the desktop may hand to the player.
    static QStringList SupportedMimeTypes();

    // The check mark an item shows.
    static bool Checked(const QAction *item);
    static void SetChecked(QAction *item, bool checked);

signals:
    // The form was closed: the program ends.
    void closed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void BuildMenu();
    void BuildControls();
    void LoadSkin();
    void CloseChannel();
    void AttachVideo();
    int CheckedIndex(const QMenu *menu) const;
    void Clear3DChecks();
    QAction *AddItem(QMenu *menu, const char *name, const QString &caption, int tag);
    bool RunOpenDialog(QString *path);
    bool OpenFileFromDialog();
    bool CreateFileChannel(const QString &path);
    void Start2D();
    void Start3D(QAction *view);
    void StartAs(OpenLayout layout, bool rightFirst, QAction *view3D);
    void SwitchTo3D(OpenLayout layout, bool rightFirst, QAction *view);
    float ViewOptionValue(int attribute) const;
    void SendViewOption(int attribute);
    void SendViewOptions();
    void ApplyFlatView();
    void ApplyViewItem(QAction *Sender, void (TFormPlayer::*handler)(QAction *));
    void MediaOpened(const QString &title, const QString &path, bool device);
    void UpdateTitle();
    void RebuildRecentMenu();
    void ShowVolumeLook();
    void WatchForEnd(int64_t positionMs);
    void WatchForLayout();
    QAction *Remembered3DView() const;
    void LeaveEnd();

    PlayerMemory memory_;         // what is remembered across runs; lastFolder, recentFiles live here
    TWheelNotches wheel_;
    bool destroyed_ = false;
    bool muted_ = false;
    QString mediaTitle_, mediaPath_;
    double length_ = 0;           // seconds, as Core reported at the open
    bool isDevice_ = false;
    bool hasVideo_ = false;
    bool ended_ = false;
    bool repaintQueued_ = false;
    int64_t lastPositionMs_ = -1;  // end of media: the position stands still near the length
    QElapsedTimer positionSteady_;
    QElapsedTimer layoutWatch_;   // running while an "auto" file waits for Core's layout
    QAction *layoutWatchView_ = nullptr;  // the "3D Video" item it then starts with
    bool stereo_ = false;         // the open file is shown through "3D Video"
    bool rightFirst_ = false;     // ... and Core found its right view stored first
    int displayOutput_ = 0;       // attribute 14 as last sent to the open channel
    QTimer *messageTimer_ = nullptr;
};
