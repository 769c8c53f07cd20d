// test_pattern.cpp: the 3D test pattern, drawn with QPainter.
#include "test_pattern.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdlib>

namespace TestPattern {

namespace {

const QColor kBackground(48, 52, 60);
const QColor kText(235, 235, 235);
const QColor kLeftColour(230, 120, 60);   // the LEFT label and its arrow
const QColor kRightColour(70, 150, 235);  // the RIGHT label and its arrow

// A bold arrow across `box`, pointing left or right.
void drawArrow(QPainter &p, const QRectF &box, bool pointsLeft, const QColor &colour)
{
    const double head = box.height();
    const double shaft = box.height() * 0.4;
    const double cy = box.center().y();
    QPolygonF arrow;
    if (pointsLeft) {
        arrow << QPointF(box.left(), cy) << QPointF(box.left() + head, box.top())
              << QPointF(box.left() + head, cy - shaft / 2) << QPointF(box.right(), cy - shaft / 2)
              << QPointF(box.right(), cy + shaft / 2) << QPointF(box.left() + head, cy + shaft / 2)
              << QPointF(box.left() + head, box.bottom());
    } else {
        arrow << QPointF(box.right(), cy) << QPointF(box.right() - head, box.top())
              << QPointF(box.right() - head, cy - shaft / 2) << QPointF(box.left(), cy - shaft / 2)
              << QPointF(box.left(), cy + shaft / 2) << QPointF(box.right() - head, cy + shaft / 2)
              << QPointF(box.right() - head, box.bottom());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(arrow);
}

QFont font(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Text placed in `box` as `align` says (one line), filled as a path: a glyph cache never makes
// two drawings of the same pattern differ.
void drawText(QPainter &p, const QRectF &box, Qt::Alignment align, const QString &text, const QFont &f,
              const QColor &colour)
{
    const QFontMetricsF metrics(f);
    const double width = metrics.horizontalAdvance(text);
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - width;
    else if (align & Qt::AlignHCenter)
        x = box.center().x() - width / 2;
    double baseline = box.top() + metrics.ascent();
    if (align & Qt::AlignVCenter)
        baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    QPainterPath path;
    path.addText(QPointF(x, baseline), f, text);
    p.fillPath(path, colour);
}

// What a bar's label says about its depth.
QString depthLabel(int disparity)
{
    if (disparity == 0)
        return QStringLiteral("screen");
    return QStringLiteral("%1 px %2").arg(std::abs(disparity)).arg(disparity < 0 ? QStringLiteral("in front")
                                                                                 : QStringLiteral("behind"));
}

// One view: `left` says which. Everything at screen depth is drawn alike in both views; the
// labels of the eyes, the bars' places and the crosstalk strip's bars differ.
void drawView(QPainter &p, bool left, int crosstalkPercent)
{
    const int w = kViewWidth, h = kViewHeight;
    p.fillRect(0, 0, w, h, kBackground);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // The eye's own label, large, with an arrow to that eye's side: seen with the wrong eye (or
    // with both) the display's order or parity is wrong.
    const QColor eye = left ? kLeftColour : kRightColour;
    // The two labels lie apart, so glasses that mix the views still show both words whole.
    const QRectF arrowBox = left ? QRectF(40, 85, 200, 120) : QRectF(w - 240, 85, 200, 120);
    drawArrow(p, arrowBox, left, eye);
    const QRectF labelBox = left ? QRectF(265, 40, 360, 210) : QRectF(w - 655, 40, 390, 210);
    drawText(p, labelBox, Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight),
             left ? QStringLiteral("LEFT") : QStringLiteral("RIGHT"), font(110, true), eye);

    // The bars: each one drawn moved by half its disparity in either view, so it floats in front
    // of the screen (negative) or lies behind it (positive); its label stays at screen depth.
    const int count = int(std::size(kBarDisparities));
    const double pitch = double(w) / count;
    const double barWidth = 70, barTop = 290, barHeight = 180;
    for (int i = 0; i < count; ++i) {
        const int d = kBarDisparities[i];
        const double centre = pitch * (i + 0.5) + (left ? -d / 2.0 : d / 2.0);
        const QColor colour = d < 0 ? QColor(240, 210, 80) : d == 0 ? QColor(200, 200, 200) : QColor(110, 200, 130);
        p.fillRect(QRectF(centre - barWidth / 2, barTop, barWidth, barHeight), colour);
        drawText(p, QRectF(pitch * i, barTop + barHeight + 8, pitch, 30), Qt::AlignHCenter, depthLabel(d),
                 font(22, false), kText);
    }

    // The crosstalk strip, on black: white bars in the left view's half of the strip and nothing
    // in the right view there, and the other way round in the second half. A ghost of the bars
    // in the eye that should see black is the display's leak; ghost-busting of the right
    // strength makes it go.
    const QRectF strip(40, 560, 820, 130);
    p.fillRect(strip, Qt::black);
    const double half = strip.width() / 2;
    for (int side = 0; side < 2; ++side) {
        const bool bars = (side == 0) == left;
        if (!bars)
            continue;
        for (int b = 0; b < 5; ++b)
            p.fillRect(QRectF(strip.left() + side * half + 24 + b * 76, strip.top() + 20, 38, strip.height() - 40),
                       Qt::white);
    }
    const QColor quiet(150, 150, 150);
    drawText(p, QRectF(strip.left(), strip.top() - 30, half, 26), Qt::AlignLeft, QStringLiteral("left eye only"),
             font(20, false), quiet);
    drawText(p, QRectF(strip.left() + half, strip.top() - 30, half, 26), Qt::AlignLeft,
             QStringLiteral("right eye only"), font(20, false), quiet);

    const double textLeft = strip.right() + 30, textWidth = w - strip.right() - 60;
    drawText(p, QRectF(textLeft, strip.top(), textWidth, 60), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Crosstalk %1 %").arg(crosstalkPercent), font(40, true), kText);
    drawText(p, QRectF(textLeft, strip.top() + 66, textWidth, 26), Qt::AlignLeft,
             QStringLiteral("Ctrl+G stronger, Ctrl+Shift+G weaker"), font(20, false), kText);
    drawText(p, QRectF(textLeft, strip.top() + 94, textWidth, 26), Qt::AlignLeft, QStringLiteral("Esc leaves"),
             font(20, false), kText);
}

}  // namespace

QImage draw(int crosstalkPercent)
{
    QImage pattern(2 * kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (const bool left : {true, false}) {
        QImage half(kViewWidth, kViewHeight, QImage::Format_RGB32);
        {
            QPainter p(&half);
            drawView(p, left, crosstalkPercent);
        }
        QPainter p(&pattern);
        p.drawImage(left ? 0 : kViewWidth, 0, half);
    }
    return pattern;
}

QImage view(const QImage &pattern, bool left)
{
    return pattern.copy(left ? 0 : pattern.width() / 2, 0, pattern.width() / 2, pattern.height());
}

}  // namespace TestPattern
