// fullscreen_window.h: the full-screen window: a borderless window over the first monitor that the
// video and the transport bar move into, and out of again when it closes. What the user does in
// it that belongs to the main window (keys, the wheel, drops) it passes on through its signals.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class PlayerSession;
class QTimer;
class PictureView;

class FullScreenWindow : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenWindow(PlayerSession &session, QWidget *parent = nullptr);

    // The picture shown while nothing plays (and the messages over it).
    PictureView *idlePicture() const { return idlePicture_; }
    void setIdlePicture(const QImage &picture);
    // The bar that moves in while the window shows; it hides with the pointer.
    void setTransportBar(QWidget *bar) { transportBar_ = bar; }

    // Shows the window: no border, the whole first monitor, and the open channel's video in it.
    void Show();

    // After this long without mouse movement the pointer and the transport bar hide.
    static constexpr int kHideAfterMs = 2000;
    // True while they are hidden.
    bool ControlsHidden() const { return controlsHidden_; }

signals:
    // The window is about to hide: the bar and the video go back to the main window.
    void closing();
    // A key the window does not handle itself (Escape closes it); a handler accepts the event
    // when it used it.
    void keyPressed(QKeyEvent *event);
    void wheelTurned(QWheelEvent *event);
    // Something was dropped; a handler accepts the event when it opens it.
    void dropped(QDropEvent *event);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CoverFirstScreen();
    void Hidden();
    void WatchPointer();
    void ShowControls(bool show);

    PlayerSession &session_;
    PictureView *idlePicture_ = nullptr;
    QPointer<QWidget> transportBar_;
    QTimer *pointerWatch_ = nullptr;
    QPoint lastPointer_;
    qint64 stillSince_ = 0;  // ms on the watch's clock when the pointer last moved
    bool controlsHidden_ = false;
};
