// VideoForm.h: the full-screen window: a borderless window over the first monitor that the
// video and the transport bar move into, and out of again when it closes.
#pragma once

#include <QPoint>
#include <QWidget>

class QTimer;
class TImage;

class TVideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget *parent = nullptr);

    TImage *Image1 = nullptr;

    // Shows the window: no border, the whole first monitor, and the open channel's video in it.
    void Show();

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDblClick();

    // After this long without mouse movement the pointer and the transport bar hide.
    static constexpr int kHideAfterMs = 2000;
    // True while they are hidden.
    bool ControlsHidden() const { return controlsHidden_; }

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
    void WatchPointer();
    void ShowControls(bool show);

    QTimer *pointerWatch_ = nullptr;
    QPoint lastPointer_;
    qint64 stillSince_ = 0;  // ms on the watch's clock when the pointer last moved
    bool controlsHidden_ = false;
};
