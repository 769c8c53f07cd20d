// TVorlaButton: frame selection, drawing and the press/toggle rules of the skinned push button.
#include "vorlabutton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Frames shown per look: four-frame strip, six-frame strip, six-frame strip in state 2.
constexpr int kFrames[3][4] = {
    {0, 1, 2, 3},
    {0, 1, 2, 3},
    {5, 4, 3, 3},
};

// Floor, not truncation: -0.5 becomes -1 and stays outside the button, where a cast alone would
// give 0 and let MouseUp count it as a hit.
QPoint PixelOf(const QPointF &pos)
{
    return QPoint(static_cast<int>(std::floor(pos.x())), static_cast<int>(std::floor(pos.y())));
}

// Top that centres a picture of height h on a button of height H: Round(H / 2) - Round(h / 2).
int CentredTop(int H, int h)
{
    // Each half is rounded on its own, so the result can differ from half the difference: H 35 and
    // h 25 give 18 - 12 = 6, not 5.
    return static_cast<int>(vorla::RoundHalfEven(H / 2.0L) - vorla::RoundHalfEven(h / 2.0L));
}

}  // namespace

int TVorlaButton::FrameIndex(int look, bool sixFrames, int state)
{
    // Vis stores whatever number it is given, so a look outside the table is shown as normal
    // instead of reading past the row.
    if (look < LookNormal || look > LookDisabled)
        look = LookNormal;
    // The state matters for six-frame strips only: hover there is frame 4 in state 2 and frame 1
    // in any other state.
    const int row = !sixFrames ? 0 : (state == 2 ? 2 : 1);
    return kFrames[row][look];
}

int TVorlaButton::FrameWidthFor(int stripWidth, bool sixFrames)
{
    return static_cast<int>(vorla::RoundHalfEven(stripWidth / (sixFrames ? 6.0L : 4.0L)));
}

TVorlaButton::TVorlaButton(QWidget *AOwner) : QWidget(AOwner)
{
    resize(35, 25);
    font_ = QFont(QStringLiteral("Tahoma"));
    font_.setPointSize(8);
    font_.setBold(true);
    fontColor_ = QColor(255, 255, 255);
    // The three looks start with the same white, so the caption changes colour only after one of
    // the colour setters is used.
    FNormalColor = FPushColor = FOverlayColor = fontColor_;
    // Hover looks need enter/leave, and OnMouseMove fires without a button held.
    setMouseTracking(true);
}

TVorlaButton::~TVorlaButton() = default;

void TVorlaButton::setPngImg(const QImage &image)
{
    FPngImg = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // `states` is read here, so set it before the strip; otherwise the width is that of the wrong
    // frame count until Prepare next runs.
    resize(FrameWidthFor(FPngImg.width(), states), FPngImg.height());
    EtatBtn = LookNormal;
}

void TVorlaButton::setPngIcon(const QImage &image)
{
    FPngIcon = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TVorlaButton::setCaption(const QString &caption)
{
    text = caption;
    update();
}

void TVorlaButton::setWtext(bool on)
{
    writetext = on;
    update();
}

void TVorlaButton::setDown(bool value)
{
    FDown = value;
    // Prepare only forces the pressed look and never takes it back, so releasing Down has to reset
    // it here.
    if (!value)
        EtatBtn = LookNormal;
    Paint();
}

void TVorlaButton::setColorNormal(const QColor &c)
{
    FNormalColor = c;
    update();
}

void TVorlaButton::setColorDown(const QColor &c)
{
    FPushColor = c;
    update();
}

void TVorlaButton::setColorOver(const QColor &c)
{
    FOverlayColor = c;
    update();
}

void TVorlaButton::SetState(int st)
{
    state = st;
    // The toggle memory follows the state, so the next press switches from the state set here:
    // after SetState(1) a press gives 2.
    ftag = st;
    Paint();
}

void TVorlaButton::Vis(int st)
{
    // Prepare still has the last word: a button that is down or disabled keeps that look whatever
    // is passed.
    EtatBtn = st;
    Paint();
}

void TVorlaButton::EnableClose(bool value, const QImage &img)
{
    fCloseButton = value;
    if (!value)
        return;
    if (!CloseButton)
        CloseButton = std::make_unique<QImage>();
    *CloseButton = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize frame(CloseButton->width() / 4, CloseButton->height());
    // Holds a single frame of the strip. A strip under 4 pixels wide leaves it null, and
    // paintEvent then skips it.
    fClose = std::make_unique<QImage>(frame, QImage::Format_ARGB32_Premultiplied);
    if (!fClose->isNull())
        fClose->fill(Qt::transparent);
    Paint();
}

// Size from the strip, then the looks that Down and Enabled force.
void TVorlaButton::Prepare()
{
    // An empty strip leaves the size alone, so that icon and caption stay visible.
    if (!FPngImg.isNull()) {
        if (FPngImg.height() != height())
            resize(width(), FPngImg.height());
        // Compares the button with the whole strip, so a 35-pixel button with a 140-pixel strip
        // passes each time; resizing to the size it already has changes nothing.
        if (FPngImg.width() != width())
            resize(FrameWidthFor(FPngImg.width(), states), height());
    }
    if (FDown)
        EtatBtn = LookPressed;
    // Tested after Down, so a disabled button looks disabled even while it is held down.
    if (!isEnabled())
        EtatBtn = LookDisabled;
}

void TVorlaButton::Paint()
{
    Prepare();
    update();
}

void TVorlaButton::paintEvent(QPaintEvent *)
{
    // Repeated here because some setters only call update() or do not repaint at all, so size and
    // look may be out of date.
    Prepare();
    QPainter p(this);
    const int H = height();

    if (FPngImg.width() > 1) {
        // With a six-frame strip 210 pixels wide a frame is 35, and frame 4 puts the strip's left
        // edge at -140.
        const int fw = states ? FPngImg.width() / 6 : FPngImg.width() / 4;
        const int f = CurrentFrame();
        // The whole strip, shifted so that frame f covers the button; the rest falls outside.
        p.drawImage(QRect(-f * fw, 0, FPngImg.width(), H), FPngImg);
    }

    const bool hasIcon = FPngIcon.width() > 1;
    if (hasIcon)
        p.drawImage(QPoint(5, CentredTop(H, FPngIcon.height())), FPngIcon);

    if (writetext) {
        switch (EtatBtn) {
        case LookNormal: fontColor_ = FNormalColor; break;
        case LookHover: fontColor_ = FOverlayColor; break;
        case LookPressed: fontColor_ = FPushColor; break;
        default: break;  // disabled keeps the last colour
        }
        p.setFont(font_);
        p.setPen(fontColor_);
        p.setBackgroundMode(Qt::TransparentMode);
        const QFontMetrics fm(font_);
        const int left = hasIcon ? 23 : width() / 2 - fm.horizontalAdvance(text) / 2;
        const int top = H / 2 - fm.height() / 2;
        // drawText takes the baseline, not the top, hence the added ascent.
        p.drawText(QPoint(left, top + fm.ascent()), text);
    }

    if (fCloseButton && CloseButton && fClose && !fClose->isNull()) {
        // Cleared before each drawing, or translucent pixels would build up over those of the last
        // paint.
        fClose->fill(Qt::transparent);
        {
            // The small image clips the strip to one frame; drawn straight onto the button, the
            // neighbouring frames would show too. The inner block ends this painter before the
            // image is used as a source.
            QPainter cp(fClose.get());
            const int cw = CloseButton->width() / 4;
            cp.drawImage(QRect(-2 * cw, 0, CloseButton->width(), CloseButton->height()), *CloseButton);
        }
        p.drawImage(QPoint(5, CentredTop(H, fClose->height())), *fClose);
    }
}

void TVorlaButton::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (Button == Qt::LeftButton) {
        clickArmed_ = true;
        if (isEnabled() && !manualstate) {
            EtatBtn = LookPressed;
            Paint();
            // From 0 or 2 the memory goes to 1, from 1 to 2. SetState then applies it, before
            // OnMouseDown runs, so the handler already sees the new state.
            ftag = ftag == 1 ? 2 : 1;
            SetState(ftag);
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TVorlaButton::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    const bool left = Button == Qt::LeftButton;
    if (left && isEnabled()) {
        // The look returns to normal even with the pointer still over the button; hover comes back
        // with the next enter.
        EtatBtn = LookNormal;
        Paint();
    }
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
    // A click is a left press and a left release over the button.
    if (left && clickArmed_) {
        // Disarmed before the handler runs, and also when the release falls outside, so one press
        // gives at most one click. OnMouseUp has already been called by then.
        clickArmed_ = false;
        if (rect().contains(X, Y) && OnClick)
            OnClick(this);
    }
}

void TVorlaButton::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TVorlaButton::MouseEnter()
{
    if (isEnabled()) {
        // If Down is set, Paint turns this back into the pressed look at once.
        EtatBtn = LookHover;
        Paint();
    }
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TVorlaButton::MouseLeave()
{
    if (isEnabled()) {
        EtatBtn = LookNormal;
        Paint();
    }
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// Qt's default double-click handler calls this one, so the second press of a double click toggles
// and arms the button as well.
void TVorlaButton::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = PixelOf(event->position());
    MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TVorlaButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = PixelOf(event->position());
    MouseUp(event->button(), event->modifiers(), at.x(), at.y());
}

void TVorlaButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = PixelOf(event->position());
    MouseMove(event->modifiers(), at.x(), at.y());
}

void TVorlaButton::enterEvent(QEnterEvent *)
{
    MouseEnter();
}

void TVorlaButton::leaveEvent(QEvent *)
{
    MouseLeave();
}

void TVorlaButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Prepare sets the disabled look but does not undo it, so enabling the button must restore
        // normal here; Paint then reapplies Down if it is set.
        EtatBtn = isEnabled() ? LookNormal : LookDisabled;
        Paint();
    }
}
