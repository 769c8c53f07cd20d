// TVorlaButton: a push button drawn from one PNG strip holding its looks side by side.
#pragma once

#include "vorlaevents.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class TVorlaButton : public QWidget {
    Q_OBJECT

public:
    // The looks a button shows, the values of `EtatBtn`.
    enum Look { LookNormal = 0, LookHover = 1, LookPressed = 2, LookDisabled = 3 };

    explicit TVorlaButton(QWidget *AOwner = nullptr);
    ~TVorlaButton() override;

    // Frame of the strip shown for a look: four-frame strips show frame = look; six-frame strips
    // show frames 0..3 normally and 5, 4, 3, 3 when `state` is 2 (the alternate icon set).
    static int FrameIndex(int look, bool sixFrames, int state);
    // Button width for a strip: its width / 6 or / 4, rounded half to even.
    static int FrameWidthFor(int stripWidth, bool sixFrames);

    // PngImg: the strip. The setter copies it, takes its height and one frame's width, and shows
    // the normal look; it does not repaint.
    const QImage &PngImg() const { return FPngImg; }
    void setPngImg(const QImage &image);
    // PngIcon: a small picture drawn at the left, vertically centred. No repaint.
    const QImage &PngIcon() const { return FPngIcon; }
    void setPngIcon(const QImage &image);

    QString Caption() const { return text; }
    void setCaption(const QString &caption);
    bool wtext() const { return writetext; }
    void setWtext(bool on);
    // Down: while set, every paint shows the pressed look.
    bool Down() const { return FDown; }
    void setDown(bool value);
    QColor ColorNormal() const { return FNormalColor; }
    void setColorNormal(const QColor &c);
    QColor ColorDown() const { return FPushColor; }
    void setColorDown(const QColor &c);
    QColor ColorOver() const { return FOverlayColor; }
    void setColorOver(const QColor &c);

    // Selects the icon set (2 = alternate frames of a six-frame strip) and sets the toggle memory.
    void SetState(int st);
    // Shows look `st` (0 normal, 1 hover, 2 pressed, 3 disabled) until the next pointer event.
    void Vis(int st);
    // Shows frame 2 of the four-frame strip `img` where the icon sits; false hides it again.
    void EnableClose(bool value, const QImage &img);

    // Brings the size in line with the strip, applies Down and Enabled, and redraws.
    void Paint();

    int GetState() const { return state; }
    int GetEtatBtn() const { return EtatBtn; }
    // Frame of the strip the button shows now.
    int CurrentFrame() const { return FrameIndex(EtatBtn, states, state); }

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    int ftag = 0;              // toggle memory, 1 or 2 once a press toggled it
    bool states = false;       // the strip holds six frames instead of four
    bool manualstate = false;  // a press neither changes the look nor toggles
    int Tag = 1;
    QImage FPngImg;
    QImage FPngIcon;

protected:
    // The classic handlers; the Qt events below forward to them with the pointer in button pixels.
    virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseEnter();
    virtual void MouseLeave();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Prepare();

    int state = 1;
    int EtatBtn = LookNormal;
    QColor FNormalColor;
    QColor FPushColor;
    QColor FOverlayColor;
    bool fCloseButton = false;
    std::unique_ptr<QImage> CloseButton;
    std::unique_ptr<QImage> fClose;
    bool FDown = false;
    bool writetext = false;
    QString text;
    QFont font_;
    QColor fontColor_;       // caption colour; the disabled look keeps the last one used
    bool clickArmed_ = false;  // a left press on the button waits for its release
};
