// kestrivo_artgen: draws the program's skin, button strips and idle picture and writes them as PNG
// files named after their resources. The build runs it and embeds what it writes.
//
// Usage: kestrivo_artgen <output folder>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The transport bar is black; icons are light on it and take the teal accent under the pointer.
const QColor kTrack(0x4f, 0x5b, 0x68);
const QColor kTrackTop(0x63, 0x70, 0x7e);
const QColor kTeal(0x1f, 0xc4, 0xb2);
const QColor kTealDeep(0x12, 0x9c, 0x8e);
const QColor kIconNormal(0xd8, 0xde, 0xe4);
const QColor kIconHover(0x3d, 0xdc, 0xca);
const QColor kIconPressed(0x14, 0xa5, 0x96);
const QColor kIconDisabled(0x4b, 0x53, 0x5c);
const QColor kPreview(0xdc, 0xe6, 0xef, 158);
const QColor kAnaglyphRed(0xe6, 0x27, 0x33);
const QColor kAnaglyphCyan(0x0c, 0xbc, 0xd6);
const QColor kInk(0x24, 0x2e, 0x39);

// One look per frame of a strip: normal, hover, pressed, disabled.
const QColor kLooks[4] = {kIconNormal, kIconHover, kIconPressed, kIconDisabled};

QImage Transparent(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void Smooth(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// The seek bar's track: a 6-pixel pill centred in the 10-pixel-high image.
QPainterPath TrackPath(int w)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 2.0, w - 1.0, 6.0), 3.0, 3.0);
    return path;
}

// "Progress": the empty track, opaque, on the bar's black.
QImage DrawRuler()
{
    QImage img(356, 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    Smooth(p);
    QLinearGradient g(0, 2, 0, 8);
    g.setColorAt(0, kTrackTop);
    g.setColorAt(1, kTrack);
    p.fillPath(TrackPath(img.width()), g);
    return img;
}

// "Progress_ruler": the played part, teal with a soft glow, on transparency.
QImage DrawFill()
{
    QImage img = Transparent(356, 10);
    QPainter p(&img);
    Smooth(p);
    QPainterPath glow;
    glow.addRoundedRect(QRectF(0, 1.0, img.width(), 8.0), 4.0, 4.0);
    QColor haze = kTeal;
    haze.setAlpha(60);
    p.fillPath(glow, haze);
    QLinearGradient g(0, 2, 0, 8);
    g.setColorAt(0, kTeal.lighter(118));
    g.setColorAt(1, kTealDeep);
    p.fillPath(TrackPath(img.width()), g);
    // A thin highlight along the top edge catches the eye like a lit surface.
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
    p.drawLine(QPointF(3.0, 2.5), QPointF(img.width() - 3.0, 2.5));
    return img;
}

// "progress_thumb2": the playhead, a light column where the played part ends.
QImage DrawPlayhead()
{
    QImage img = Transparent(1, 10);
    for (int y = 0; y < 10; ++y) {
        const int alpha = (y == 0 || y == 9) ? 0 : (y == 1 || y == 8) ? 120 : 235;
        img.setPixelColor(0, y, QColor(255, 255, 255, alpha));
    }
    return img;
}

// "progress_thumb": the preview handle, light blue-grey and translucent (alpha 158).
QImage DrawPreview()
{
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(kPreview);
    return img;
}

using IconPainter = std::function<void(QPainter &, const QRectF &frame, const QColor &colour)>;

// A strip of frames, each drawn by `icon` in the colour of its look.
QImage Strip(int frameW, int h, const std::vector<std::pair<IconPainter, QColor>> &frames)
{
    QImage img = Transparent(frameW * static_cast<int>(frames.size()), h);
    QPainter p(&img);
    Smooth(p);
    for (size_t i = 0; i < frames.size(); ++i) {
        const QRectF cell(static_cast<qreal>(i) * frameW, 0, frameW, h);
        p.save();
        p.setClipRect(cell);
        frames[i].first(p, cell, frames[i].second);
        p.restore();
    }
    return img;
}

void PlayIcon(QPainter &p, const QRectF &c, const QColor &colour)
{
    QPainterPath tri;
    tri.moveTo(c.left() + 3.5, c.top() + 2.5);
    tri.lineTo(c.left() + 11.0, c.top() + 7.0);
    tri.lineTo(c.left() + 3.5, c.top() + 11.5);
    tri.closeSubpath();
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(tri);
}

void PauseIcon(QPainter &p, const QRectF &c, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(c.left() + 3.0, c.top() + 3.0, 3.0, 8.0), 0.8, 0.8);
    p.drawRoundedRect(QRectF(c.left() + 8.0, c.top() + 3.0, 3.0, 8.0), 0.8, 0.8);
}

// Four corner brackets: the window grows to the whole screen.
void FullscreenIcon(QPainter &p, const QRectF &c, const QColor &colour)
{
    // Two-pixel strokes on whole coordinates stay crisp at this size.
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const qreal l = c.left() + 2, r = c.left() + 10, t = c.top() + 3, b = c.top() + 11, arm = 3.0;
    const QPointF corners[4][3] = {
        {{l, t + arm}, {l, t}, {l + arm, t}},
        {{r - arm, t}, {r, t}, {r, t + arm}},
        {{r, b - arm}, {r, b}, {r - arm, b}},
        {{l + arm, b}, {l, b}, {l, b - arm}},
    };
    for (const auto &corner : corners)
        p.drawPolyline(corner, 3);
}

// The loudspeaker's body, filled.
void SpeakerBody(QPainter &p, const QRectF &c, const QColor &colour)
{
    QPainterPath body;
    body.moveTo(c.left() + 1.0, c.top() + 5.5);
    body.lineTo(c.left() + 3.5, c.top() + 5.5);
    body.lineTo(c.left() + 6.5, c.top() + 2.5);
    body.lineTo(c.left() + 6.5, c.top() + 12.5);
    body.lineTo(c.left() + 3.5, c.top() + 9.5);
    body.lineTo(c.left() + 1.0, c.top() + 9.5);
    body.closeSubpath();
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(body);
}

// A loudspeaker with two sound waves.
void SpeakerIcon(QPainter &p, const QRectF &c, const QColor &colour)
{
    SpeakerBody(p, c, colour);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(c.left() + 6.0, c.top() + 7.5);
    for (const qreal radius : {3.6, 6.4}) {
        const QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        p.drawArc(arc, -45 * 16, 90 * 16);
    }
}

// The loudspeaker with a cross where the waves were: the sound is muted.
void MutedSpeakerIcon(QPainter &p, const QRectF &c, const QColor &colour)
{
    SpeakerBody(p, c, colour);
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.left() + 9.0, c.top() + 5.0), QPointF(c.left() + 13.5, c.top() + 10.0));
    p.drawLine(QPointF(c.left() + 13.5, c.top() + 5.0), QPointF(c.left() + 9.0, c.top() + 10.0));
}

// "PlayBtn": play normal, hover, pressed; then pause pressed (also the disabled look), hover, normal.
QImage DrawPlayStrip()
{
    return Strip(13, 14, {{PlayIcon, kIconNormal},
                          {PlayIcon, kIconHover},
                          {PlayIcon, kIconPressed},
                          {PauseIcon, kIconPressed},
                          {PauseIcon, kIconHover},
                          {PauseIcon, kIconNormal}});
}

QImage DrawLookStrip(const IconPainter &icon, int frameW, int h)
{
    std::vector<std::pair<IconPainter, QColor>> frames;
    for (const QColor &look : kLooks)
        frames.emplace_back(icon, look);
    return Strip(frameW, h, frames);
}

// A pair of anaglyph glasses in `box`: red lens left, cyan lens right.
void Glasses(QPainter &p, const QRectF &box, const QColor &frameColour, qreal stroke)
{
    const qreal bridge = box.width() * 0.12;
    const qreal lensW = (box.width() - bridge) / 2;
    const qreal lensH = box.height();
    const qreal radius = lensH * 0.30;
    const QRectF left(box.left(), box.top(), lensW, lensH);
    const QRectF right(box.right() - lensW, box.top(), lensW, lensH);

    QColor red = kAnaglyphRed;
    red.setAlpha(225);
    QColor cyan = kAnaglyphCyan;
    cyan.setAlpha(225);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRoundedRect(left, radius, radius);
    p.setBrush(cyan);
    p.drawRoundedRect(right, radius, radius);

    // A sheen across the upper part of each lens.
    QLinearGradient sheen(0, box.top(), 0, box.top() + lensH * 0.55);
    sheen.setColorAt(0, QColor(255, 255, 255, 110));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRoundedRect(left.adjusted(stroke, stroke, -stroke, -lensH * 0.45), radius * 0.7, radius * 0.7);
    p.drawRoundedRect(right.adjusted(stroke, stroke, -stroke, -lensH * 0.45), radius * 0.7, radius * 0.7);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(frameColour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(left, radius, radius);
    p.drawRoundedRect(right, radius, radius);
    QPainterPath arch;
    arch.moveTo(left.right(), box.top() + lensH * 0.32);
    arch.quadTo(box.center().x(), box.top() + lensH * 0.05, right.left(), box.top() + lensH * 0.32);
    p.drawPath(arch);
    // Temples, seen from the front as short stubs.
    p.drawLine(QPointF(left.left(), box.top() + lensH * 0.28), QPointF(left.left() - stroke * 2.2, box.top() + lensH * 0.18));
    p.drawLine(QPointF(right.right(), box.top() + lensH * 0.28), QPointF(right.right() + stroke * 2.2, box.top() + lensH * 0.18));
}

QFont LoadFont(const QStringList &files, const QString &fallbackFamily, int weight)
{
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                QFont f(families.first());
                f.setWeight(static_cast<QFont::Weight>(weight));
                return f;
            }
        }
    }
    QFont f(fallbackFamily);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// The idle picture: the program's logo on a light background.
QImage DrawLogo()
{
    QImage img(505, 288, QImage::Format_RGB32);
    QPainter p(&img);
    Smooth(p);

    QLinearGradient bg(0, 0, 0, img.height());
    bg.setColorAt(0, QColor(0xf7, 0xf9, 0xfb));
    bg.setColorAt(1, QColor(0xe1, 0xe6, 0xec));
    p.fillRect(img.rect(), bg);
    QRadialGradient light(QPointF(img.width() / 2.0, img.height() * 0.42), img.width() * 0.55);
    light.setColorAt(0, QColor(255, 255, 255, 200));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), light);

    // The glasses, with a soft shadow beneath them.
    const QRectF glasses(img.width() / 2.0 - 62, 50, 124, 40);
    QRadialGradient shadow(QPointF(glasses.center().x(), glasses.bottom() + 9), 70);
    shadow.setColorAt(0, QColor(30, 40, 55, 40));
    shadow.setColorAt(1, QColor(30, 40, 55, 0));
    p.save();
    p.translate(glasses.center().x(), glasses.bottom() + 9);
    p.scale(1.0, 0.12);
    p.translate(-glasses.center().x(), -(glasses.bottom() + 9));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(glasses.center().x(), glasses.bottom() + 9), 70, 70);
    p.restore();
    Glasses(p, glasses, kInk, 4.0);

    // The name as an anaglyph: a red and a cyan copy side by side, multiplied onto the paper, so the
    // overlap prints dark and the edges show the two colours of the glasses.
    QFont word = LoadFont({QStringLiteral("/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf"),
                           QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")},
                          QStringLiteral("Sans Serif"), QFont::DemiBold);
    word.setPixelSize(76);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    QPainterPath name;
    name.addText(0, 0, word, QStringLiteral("Kestrivo"));
    const QRectF nameBox = name.boundingRect();
    const QPointF nameAt(img.width() / 2.0 - nameBox.center().x(), 184 - nameBox.bottom());
    const qreal shift = 3.5;
    p.save();
    p.setPen(Qt::NoPen);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setBrush(kAnaglyphRed);
    p.drawPath(name.translated(nameAt + QPointF(-shift, 0)));
    p.setBrush(kAnaglyphCyan);
    p.drawPath(name.translated(nameAt + QPointF(shift, 0)));
    p.restore();

    QFont tag = LoadFont({QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"),
                          QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")},
                         QStringLiteral("Sans Serif"), QFont::Normal);
    tag.setPixelSize(12);
    tag.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
    const QString tagline = QStringLiteral("STEREOSCOPIC 3D VIDEO PLAYER");
    const QFontMetricsF tm(tag);
    const qreal tagW = tm.horizontalAdvance(tagline) - 3.2;
    p.setFont(tag);
    p.setPen(QColor(0x66, 0x72, 0x80));
    p.drawText(QPointF(img.width() / 2.0 - tagW / 2, 214), tagline);

    // A short rule in the two anaglyph colours under the tagline.
    p.setPen(Qt::NoPen);
    p.setBrush(kAnaglyphRed);
    p.drawRoundedRect(QRectF(img.width() / 2.0 - 24, 230, 24, 3), 1.5, 1.5);
    p.setBrush(kAnaglyphCyan);
    p.drawRoundedRect(QRectF(img.width() / 2.0, 230, 24, 3), 1.5, 1.5);
    return img;
}

// The window icon: the glasses on a dark rounded square, drawn at `size` pixels square (the
// drawing is laid out on 64 x 64).
QImage DrawIcon(int size = 64)
{
    QImage img = Transparent(size, size);
    QPainter p(&img);
    Smooth(p);
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient bg(0, 0, 0, 64);
    bg.setColorAt(0, QColor(0x2a, 0x33, 0x3e));
    bg.setColorAt(1, QColor(0x12, 0x17, 0x1d));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
    Glasses(p, QRectF(9, 23, 46, 17), QColor(0xf2, 0xf5, 0xf8), 2.2);
    return img;
}

const int kDesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

struct Art {
    const char *name;  // resource name, upper case
    int width, height;
    std::function<QImage()> draw;
};

}  // namespace

int main(int argc, char **argv)
{
    // Drawing needs fonts but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrivo_artgen <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kestrivo_artgen: cannot create %s\n", argv[1]);
        return 1;
    }

    const Art art[] = {
        {"PROGRESS", 356, 10, DrawRuler},
        {"PROGRESS_RULER", 356, 10, DrawFill},
        {"PROGRESS_THUMB2", 1, 10, DrawPlayhead},
        {"PROGRESS_THUMB", 10, 10, DrawPreview},
        {"PLAYBTN", 78, 14, DrawPlayStrip},
        {"FULLSCREEN_BTN", 48, 14, [] { return DrawLookStrip(FullscreenIcon, 12, 14); }},
        {"VOLUME_BTN", 60, 15, [] { return DrawLookStrip(SpeakerIcon, 15, 15); }},
        {"VOLUME_MUTED_BTN", 60, 15, [] { return DrawLookStrip(MutedSpeakerIcon, 15, 15); }},
        {"LOGO", 505, 288, DrawLogo},
        {"ICON", 64, 64, [] { return DrawIcon(); }},
    };
    for (const Art &a : art) {
        QImage img = a.draw();
        // Opaque art is stored as RGB, everything else as RGBA.
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (img.width() != a.width || img.height() != a.height) {
            std::fprintf(stderr, "kestrivo_artgen: %s is %dx%d, not %dx%d\n", a.name, img.width(), img.height(),
                         a.width, a.height);
            return 1;
        }
        const QString path = out.filePath(QString::fromLatin1(a.name) + QStringLiteral(".png"));
        if (!img.save(path, "PNG")) {
            std::fprintf(stderr, "kestrivo_artgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The desktop's icon theme takes the icon at these sizes (installed, not embedded).
    for (const int size : kDesktopIconSizes) {
        const QString path = out.filePath(QStringLiteral("icon-%1.png").arg(size));
        if (!DrawIcon(size).convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
            std::fprintf(stderr, "kestrivo_artgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
