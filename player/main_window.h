// main_window.h: the main window of Kestrivo: its menus, built from tables, the video panel and the
// transport bar. It turns what the user does into calls of the session and shows what the session
// says; the full-screen window, the file information window and the desktop's services hang on it.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <optional>
#include <cstdint>

#include "file_info_window.h"
#include "player_session.h"
#include "Widgets.h"

class DesktopIntegration;
class FullScreenWindow;
class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QTimer;
class PictureView;
class FilledPanel;
class TPNGSlider;
class VideoPanel;
class TVorlaButton;

// Makes the forms' font, Tahoma, available to the program where the system has a copy.
void LoadTahoma();

class OnScreenNote;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Creates the windows and starts the session: Core is bound to them and the devices listed.
    explicit MainWindow(QWidget *parent = nullptr);
    // Closes the full-screen window, then frees the channel and Core.
    ~MainWindow() override;

    PlayerSession &session() { return session_; }
    FullScreenWindow *fullScreenWindow() const { return fullScreen_; }
    FileInfoWindow *fileInfoWindow() const { return fileInfo_; }  // nullptr while closed
    DesktopIntegration *desktop() const { return desktop_; }

    // The client area below the menu bar, the video panel and the transport bar's controls. The
    // menus' items are reached by their object names (QObject::findChild), the view choices' and
    // projections' items by what they choose.
    QWidget *clientArea() const { return clientArea_; }
    VideoPanel *videoPanel() const { return videoPanel_; }
    PictureView *idlePicture() const { return idlePicture_; }
    FilledPanel *transportBar() const { return transportBar_; }
    TPNGSlider *seekBar() const { return seekBar_; }
    TVorlaButton *playButton() const { return playButton_; }
    QLabel *positionLabel() const { return positionLabel_; }
    QLabel *lengthLabel() const { return lengthLabel_; }
    TVorlaButton *fullScreenButton() const { return fullScreenButton_; }
    TVorlaButton *volumeButton() const { return volumeButton_; }
    // The open-file dialog while it runs, else nullptr.
    QFileDialog *openDialog() const { return openDialog_; }
    // The item of each view choice (the "2D Video" and "3D Video" menus, Options' switch).
    QAction *viewItem(ViewChoice choice) const { return viewItems_[static_cast<int>(choice)]; }
    // Options > "360 / 180": the item of a projection (STREVO_PROJECTION_*).
    QAction *projectionItem(int projection) const { return projectionItems_.at(static_cast<size_t>(projection)); }

    // One volume step of 3 per wheel notch; both windows' wheels come here.
    void WheelVolume(QWheelEvent *event);
    // The play button: pause, play, or from the start after the end.
    void PlayButtonClick();
    void ToggleFullScreen();
    bool IsFullScreen() const;
    // Sizes the window so the open video's picture shows at its own size (never below the form's
    // own size, at most 80% of the screen), unless the setting is off or the video shows full
    // screen. Back to the form's size when the setting is turned off.
    void FitToVideo();
    // Where a window whose frame was `before` goes once its frame is `frame` large: about the same
    // centre when keepCentre (else at the same top-left corner), moved into `room` (its screen's
    // free area) so it lies wholly in it; one larger than the room keeps its top-left corner in it.
    static QPoint PlaceOnScreen(const QRect &before, QSize frame, const QRect &room, bool keepCentre);
    // Opens a file as the command line, a drop, File > Recent and the desktop do.
    bool OpenPath(const QString &path, OpenLayout layout);

    // Files dropped on either window: local files and folders open as a play list, as from the
    // command line.
    static bool AcceptsDrop(const QMimeData *data);
    bool Drop(const QMimeData *data);

    // The short message over the idle picture, empty when none shows.
    QString Message() const;
    void ShowMessage(const QString &text);
    // The short note over the video of both windows; empty when none shows.
    QString Note() const;
    void ShowNote(const QString &text);

    // The keys of the common players (mpv's): Space, Left/Right, Up/Down, F, F11, M, > and Enter
    // (next file), < (previous file), Ctrl+O, Ctrl+Q; while a 360 or 180 projection shows,
    // Shift+arrows turn the view and 0 looks ahead again. True when `event` was one of them. Both
    // windows' key handlers come here.
    bool HandleKey(QKeyEvent *event);
    // "Test pattern": shows the 3D test pattern, or leaves it when it shows.
    void ToggleTestPattern();

    // The check mark an item shows.
    static bool Checked(const QAction *item);
    static void SetChecked(QAction *item, bool checked);

signals:
    // The window was closed: the program ends.
    void closed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    // A left-button drag over the video (panel or full screen) looks around a 360 or 180 film.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenu();
    void BuildControls();
    void SetClientSize(QSize client);
    void LoadSkin();
    void ListenToSession();
    QAction *AddItem(QMenu *menu, const char *name, const QString &caption, int tag);
    QString ChooseFile();
    QStringList ChooseFiles(bool several, const QString &title = QString());
    // Asks for a film from two cameras: one dialog that takes both files, or, when one file is
    // chosen, a second one for the right camera's file. Left first (by the names' tags when they
    // tell); empty when cancelled.
    QStringList ChoosePair();
    void OpenPairClick();
    void ShowPlayList();
    void OpenCommandClick(OpenCommand command);
    void AddDeviceItem(int device, const QString &name);
    void DeviceClick(QAction *item);
    void ShowFileInfo();
    void ShowAbout();
    void ShowMedia();
    void ShowView();
    void ShowStreams();
    void ShowPosition(int64_t seconds);
    void ShowIdle();
    void ShowVolumeLook(bool muted);
    void RebuildRecentMenu();
    void StreamClick(QAction *item);

    PlayerSession session_;
    // The controls.
    QWidget *clientArea_ = nullptr;
    VideoPanel *videoPanel_ = nullptr;
    PictureView *idlePicture_ = nullptr;
    FilledPanel *transportBar_ = nullptr;
    TPNGSlider *seekBar_ = nullptr;
    TVorlaButton *playButton_ = nullptr;
    QLabel *positionLabel_ = nullptr;
    QLabel *lengthLabel_ = nullptr;
    TVorlaButton *fullScreenButton_ = nullptr;
    TVorlaButton *volumeButton_ = nullptr;
    QFileDialog *openDialog_ = nullptr;  // the open-file dialog while it runs

    // The menus. An item's data is its Tag.
    QMenuBar *mainMenu_ = nullptr;
    QMenu *fileMenu_ = nullptr;
    QMenu *open3DMenu_ = nullptr;
    QAction *open2DItem_ = nullptr;      // "Open 2D file..." (Ctrl+O)
    QMenu *deviceMenu_ = nullptr;
    QAction *closeItem_ = nullptr;
    QAction *exitItem_ = nullptr;
    QMenu *recentMenu_ = nullptr;        // the last ten files
    QAction *clearRecentItem_ = nullptr;  // its last item, "Clear Recent"
    QAction *openItem_ = nullptr;        // "Open...": as Core finds the file laid out
    QAction *openPairItem_ = nullptr;    // "Open 3D Left + Right files...": a film from two cameras
    QAction *nextItem_ = nullptr;        // "Next": the play list's next file
    QAction *previousItem_ = nullptr;    // "Previous"
    QMenu *optionsMenu_ = nullptr;
    QAction *fileInfoItem_ = nullptr;
    QMenu *streamsMenu_ = nullptr;
    QMenu *videoStreamsMenu_ = nullptr;
    QMenu *audioStreamsMenu_ = nullptr;
    QMenu *subtitleStreamsMenu_ = nullptr;
    QMenu *video2DMenu_ = nullptr;
    QMenu *video3DMenu_ = nullptr;
    QMenu *depthMenu_ = nullptr;
    QAction *depthResetItem_ = nullptr;
    QAction *autoAlignItem_ = nullptr;
    QAction *subtitleDepthItem_ = nullptr;
    QAction *testPatternItem_ = nullptr;   // "3D Video" > "Test pattern" (Ctrl+T)
    // Options > "360 / 180": Flat, 360 sphere, 180 (VR180), 180 fisheye, by STREVO_PROJECTION_*.
    QMenu *sphereMenu_ = nullptr;
    std::array<QAction *, 4> projectionItems_{};
    QAction *fitWindowItem_ = nullptr;  // Options > "Window fits the video", after the others
    QAction *aboutItem_ = nullptr;

    std::array<QAction *, kViewChoiceCount> viewItems_{};
    FullScreenWindow *fullScreen_ = nullptr;
    QPointer<FileInfoWindow> fileInfo_;
    DesktopIntegration *desktop_ = nullptr;
    WheelNotches wheel_;
    QTimer *messageTimer_ = nullptr;
    OnScreenNote *panelNote_ = nullptr;
    OnScreenNote *fullScreenNote_ = nullptr;
    bool pictureSizeKnown_ = false;   // the open video's size was found and the window fitted to it
    std::optional<QPoint> dragFrom_;  // where a look-around drag last stood
};
