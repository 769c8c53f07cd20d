// TPNGSlider: composition of ruler, fill and handles, and the mouse rules of the seek bar.
#include "vorlaslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vorla {

namespace {
// Wide enough for any product of two 64-bit values, so nothing wraps.
__extension__ typedef __int128 Wide;
// Offsets beyond this lie far outside any widget; pinning them keeps the arithmetic in range.
constexpr long double kOffsetLimit = 1073741824.0L;  // 2^30
}  // namespace

int64_t ValueToOffset(int64_t v, int64_t min, int64_t max, int64_t track)
{
    if (max == min)
        return 0;
    // 128-bit intermediates: the 64-bit product of value and track can wrap for huge ranges.
    const Wide product = (static_cast<Wide>(v) - min) * track;
    const Wide range = static_cast<Wide>(max) - min;
    long double ratio = static_cast<long double>(product) / static_cast<long double>(range);
    ratio = std::clamp(ratio, -kOffsetLimit, kOffsetLimit);
    return RoundHalfEven(ratio);
}

int64_t PixelToValue(int64_t p, int64_t min, int64_t max, int64_t extent, int64_t subtract)
{
    const Wide product = static_cast<Wide>(p) * (static_cast<Wide>(max) - min);
    // A control of no extent divides by zero: +-inf or NaN, which the limits below catch.
    const long double quotient = static_cast<long double>(product) / static_cast<long double>(extent);
    const float v = static_cast<float>(quotient - static_cast<long double>(subtract));
    const long double wide = v;
    if (!(wide <= static_cast<long double>(max)))
        return max;
    if (wide < static_cast<long double>(min))
        return min;
    return RoundHalfEven(wide);
}

}  // namespace vorla

TPNGSlider::TPNGSlider(QWidget *AOwner) : QWidget(AOwner)
{
    setCursor(Qt::PointingHandCursor);
    // Without a skin the control is a 200 x 30 placeholder.
    resize(200, 30);
}

TPNGSlider::~TPNGSlider() = default;

void TPNGSlider::LoadBitmaps(const QImage &fruler, const QImage &fthumb, const QImage &fprogress)
{
    resize(fruler.size());
    ruler = fruler.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    progress = fprogress.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    thumb = fthumb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    resize(ruler.size());
    bmp = ruler.isNull() ? QImage() : QImage(ruler.size(), QImage::Format_ARGB32_Premultiplied);
    if (!bmp.isNull())
        bmp.fill(Qt::transparent);
    Paint();
}

void TPNGSlider::setValue(int64_t value)
{
    if (value > maxvalue)
        value = maxvalue;
    if (value < minvalue)
        value = minvalue;
    if (value != position)
        position = value;
    Paint();
    if (objectName() != QLatin1String("Bar") && OnChange)
        OnChange(this);
}

void TPNGSlider::setImgThumb(const QImage &img)
{
    thumb = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    update();
}

void TPNGSlider::setImgRuler(const QImage &img)
{
    ruler = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Paint();
}

void TPNGSlider::setImgProgress(const QImage &img)
{
    progress = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    update();
}

void TPNGSlider::setSlidertype(TSliderType t)
{
    slidert = t;
    update();
}

int64_t TPNGSlider::OffsetOf(int64_t v) const
{
    const int64_t track = slidert == TSliderType::Normal ? width() - thumb.width() : height() - thumb.height();
    return vorla::ValueToOffset(v, minvalue, maxvalue, track);
}

int64_t TPNGSlider::ValueAt(int X, int Y) const
{
    if (slidert == TSliderType::Normal)
        return vorla::PixelToValue(X, minvalue, maxvalue, width(), 0);
    return vorla::PixelToValue(Y, minvalue, maxvalue, height(), thumb.height());
}

void TPNGSlider::SyncSize()
{
    const QSize wanted = ruler.width() > 0 ? ruler.size() : QSize(200, 30);
    if (size() != wanted)
        resize(wanted);
}

void TPNGSlider::Paint()
{
    SyncSize();
    update();
}

// Draws ruler, fill, handle and preview handle into the buffer; the buffer keeps the size the
// skin gave it in LoadBitmaps.
void TPNGSlider::Compose()
{
    if (bmp.isNull())
        return;
    // Cleared so that a skin with translucent parts leaves no trace of earlier handle positions.
    bmp.fill(Qt::transparent);
    QPainter p(&bmp);
    p.drawImage(0, 0, ruler);

    const bool horizontal = slidert == TSliderType::Normal;
    if (progress.width() > 0) {
        const int64_t offset = OffsetOf(position);
        if (offset > minvalue) {
            // Pixel for pixel, transparency included: the fill replaces the ruler where it lies.
            const QRect wanted = horizontal
                                     ? QRect(QPoint(0, 0), QPoint(static_cast<int>(offset) - 1, progress.height() - 1))
                                     : QRect(QPoint(0, static_cast<int>(offset)),
                                             QPoint(progress.width() - 1, progress.height() - 1));
            const QRect source = wanted.intersected(progress.rect());
            if (!source.isEmpty()) {
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(source.topLeft(), progress, source);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
        }
    }

    if (thumb.width() > 0) {
        const int offset = static_cast<int>(OffsetOf(position));
        const QRect target(horizontal ? QPoint(offset, 0) : QPoint(0, offset), thumb.size());
        if (target.intersects(bmp.rect()))
            p.drawImage(target.topLeft(), thumb);
    }

    if (sec && mdown && !thumb2.isNull()) {
        // The preview handle always runs horizontally and takes the main handle's size.
        const int64_t offset2 = vorla::ValueToOffset(position2, minvalue, maxvalue, width() - thumb.width());
        const QRect target(static_cast<int>(offset2), height() / 2 - thumb.height() / 2, thumb.width(),
                           thumb.height());
        if (target.intersects(bmp.rect()))
            p.drawImage(target, thumb2);
    }
}

void TPNGSlider::paintEvent(QPaintEvent *)
{
    SyncSize();
    QPainter painter(this);
    if (ruler.width() <= 0) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, width() - 1, height() - 1);
        return;
    }
    Compose();
    painter.drawImage(0, 0, bmp);
}

void TPNGSlider::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (Button != Qt::LeftButton || fEnable)
        return;
    try {
        mdown = true;
        const int64_t v = ValueAt(X, Y);
        if (sec)
            position2 = v;
        else
            position = v;
        if (!OnChange2 && OnChange)
            OnChange(this);
        Paint();
    } catch (...) {
        // A failing handler must not unwind through Qt's event loop; the press ends here.
        return;
    }
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TPNGSlider::MouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    if (fEnable)
        return;
    if (mdown) {
        const int64_t v = ValueAt(X, Y);
        if (sec) {
            position2 = v;
            if (OnChange2)
                OnChange2(this);
        } else {
            position = v;
            if (OnChange)
                OnChange(this);
        }
    }
    Paint();
}

void TPNGSlider::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    if (fEnable)
        return;
    mdown = false;
    setValue(sec ? position2 : position);
    if (OnChange)
        OnChange(this);
    Paint();
}

namespace {
QPoint PixelOf(const QMouseEvent *event)
{
    const QPointF pos = event->position();
    return QPoint(static_cast<int>(std::floor(pos.x())), static_cast<int>(std::floor(pos.y())));
}
}  // namespace

void TPNGSlider::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = PixelOf(event);
    MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TPNGSlider::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = PixelOf(event);
    MouseMove(event->modifiers(), at.x(), at.y());
}

void TPNGSlider::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = PixelOf(event);
    MouseUp(event->button(), event->modifiers(), at.x(), at.y());
}
