// VideoForm.h: the full-screen window: a borderless window over the first monitor that the
// video and the transport bar move into, and out of again when it closes.
#pragma once

#include <QWidget>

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

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int wheelRemainder_ = 0;
};
