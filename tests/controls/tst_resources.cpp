// The program's embedded images: lookup in any case, sizes, PNG pixel formats and frame layouts.
#include "kestrivo_resources.h"

#include <QtTest>

namespace {

// Each byte goes through `quint8` first, since a signed `char` such as 0x89 would otherwise be
// sign-extended and set all the higher bits. Bytes 00 00 01 64 give 356. The caller makes sure
// that `at + 3` lies inside the data.
quint32 BigEndian32(const QByteArray &d, int at)
{
    return (quint32(quint8(d[at])) << 24) | (quint32(quint8(d[at + 1])) << 16) | (quint32(quint8(d[at + 2])) << 8) |
           quint32(quint8(d[at + 3]));
}

// The opaque pixels of one frame of a strip, as a bit mask.
QVector<bool> Mask(const QImage &strip, int frame, int frameW)
{
    // Pixels are added row by row, so equal indexes in two masks of one strip mean the same place
    // in the frame. The alpha limit of 96 keeps faint anti-aliased edges out of the shape.
    QVector<bool> mask;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < frameW; ++x)
            mask.append(qAlpha(strip.pixel(frame * frameW + x, y)) > 96);
    return mask;
}

// Both masks must have the same length, because only the size of `a` bounds the loop; two frames
// of one strip meet this.
int Differences(const QVector<bool> &a, const QVector<bool> &b)
{
    int n = 0;
    for (int i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// Mean lightness of the opaque pixels of a frame.
double Lightness(const QImage &strip, int frame, int frameW)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < frameW; ++x) {
            const QColor c = strip.pixelColor(frame * frameW + x, y);
            if (c.alpha() > 96) {
                sum += c.lightnessF();
                ++n;
            }
        }
    // A frame without opaque pixels counts as black instead of dividing by zero.
    return n ? sum / n : 0;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` fills the table for its
// namesake, which then runs once per row and reads the columns with `QFETCH`.
class TestResources : public QObject {
    Q_OBJECT

private slots:
    void images_data();
    void images();
    void unknownNames_data();
    void unknownNames();
    void stripFrames_data();
    void stripFrames();
    void seekBarTrack();
    void idlePicture();
};

// The row label only names the case in the report; the lookup uses the constant beside it. The
// colour type is checked twice, in the file's header and as the presence of an alpha channel in
// the decoded image.
void TestResources::images_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("colourType");  // PNG IHDR: 2 RGB, 6 RGBA
    QTest::newRow("Progress") << kestrivo::art::kRuler << QSize(356, 10) << 2;
    QTest::newRow("Progress_ruler") << kestrivo::art::kFill << QSize(356, 10) << 6;
    QTest::newRow("progress_thumb2") << kestrivo::art::kThumb << QSize(1, 10) << 6;
    QTest::newRow("progress_thumb") << kestrivo::art::kPreviewThumb << QSize(10, 10) << 6;
    QTest::newRow("PlayBtn") << kestrivo::art::kPlayButton << QSize(78, 14) << 6;
    QTest::newRow("fullscreen_btn") << kestrivo::art::kFullscreenButton << QSize(48, 14) << 6;
    QTest::newRow("volume_btn") << kestrivo::art::kVolumeButton << QSize(60, 15) << 6;
    QTest::newRow("volume_muted_btn") << kestrivo::art::kVolumeMutedButton << QSize(60, 15) << 6;
    QTest::newRow("idle picture") << kestrivo::art::kIdlePicture << QSize(505, 288) << 2;
    QTest::newRow("window icon") << kestrivo::art::kWindowIcon << QSize(64, 64) << 6;
}

void TestResources::images()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, colourType);
    const QByteArray data = kestrivo::ResourceData(name);
    // A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together. A failed
    // check leaves the function, so the fixed offsets below never read past the end.
    QVERIFY(data.size() > 33);
    QCOMPARE(data.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QCOMPARE(data.mid(12, 4), QByteArray("IHDR"));
    // IHDR's fields start at byte 16, after the signature, the chunk length and the chunk type:
    // width at 16, height at 20, bit depth at 24 and colour type at 25.
    QCOMPARE(int(BigEndian32(data, 16)), size.width());
    QCOMPARE(int(BigEndian32(data, 20)), size.height());
    QCOMPARE(int(quint8(data[24])), 8);
    QCOMPARE(int(quint8(data[25])), colourType);

    const QImage img = kestrivo::ResourceImage(name);
    QCOMPARE(img.size(), size);
    QCOMPARE(img.hasAlphaChannel(), colourType == 6);

    // Stored upper case, found in any spelling.
    QVERIFY(kestrivo::ResourceNames().contains(name.toUpper()));
    QCOMPARE(kestrivo::ResourcePath(name), QStringLiteral(":/kestrivo/") + name.toUpper());
    QCOMPARE(kestrivo::ResourceData(name.toLower()), data);
    QCOMPARE(kestrivo::ResourceData(name.toUpper()), data);
}

// The last two rows hold separators: joined unchecked to the `:/kestrivo/` prefix,
// `../kestrivo/LOGO` would climb out and back into the same folder. Names have to match a whole
// entry instead.
void TestResources::unknownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("unknown") << QStringLiteral("Progress_bar");
    QTest::newRow("path") << QStringLiteral("../kestrivo/LOGO");
    QTest::newRow("prefix") << QStringLiteral("kestrivo/LOGO");
}

// The three lookups must agree on a miss: an empty path, empty data and a null image, with no
// partial result.
void TestResources::unknownNames()
{
    QFETCH(QString, name);
    QVERIFY(kestrivo::ResourcePath(name).isEmpty());
    QVERIFY(kestrivo::ResourceData(name).isEmpty());
    QVERIFY(kestrivo::ResourceImage(name).isNull());
}

// `icons` and `looks` are indexed by frame, so each needs as many letters as `frames`. The pause
// half of the play strip runs backwards (pressed, hover, normal), which is the order
// `TVorlaButton` reads it in for state 2.
void TestResources::stripFrames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("icons");  // which frames draw the same icon
    QTest::addColumn<QString>("looks");  // n normal, h hover, p pressed, d disabled
    QTest::newRow("PlayBtn: play x3, pause x3") << kestrivo::art::kPlayButton << 6 << "aaabbb" << "nhpphn";
    QTest::newRow("fullscreen_btn") << kestrivo::art::kFullscreenButton << 4 << "aaaa" << "nhpd";
    QTest::newRow("volume_btn") << kestrivo::art::kVolumeButton << 4 << "aaaa" << "nhpd";
}

void TestResources::stripFrames()
{
    QFETCH(QString, name);
    QFETCH(int, frames);
    QFETCH(QString, icons);
    QFETCH(QString, looks);
    const QImage strip = kestrivo::ResourceImage(name).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!strip.isNull());
    // A remainder would make the frames drift, each showing a sliver of its neighbour. The strips
    // here divide into 78 / 6 = 13, 48 / 4 = 12 and 60 / 4 = 15 pixels.
    QCOMPARE(strip.width() % frames, 0);
    const int fw = strip.width() / frames;

    for (int i = 0; i < frames; ++i) {
        const QVector<bool> mask = Mask(strip, i, fw);
        QVERIFY2(mask.count(true) >= 15, qPrintable(QStringLiteral("frame %1 is nearly empty").arg(i)));
        // Comparing with earlier frames only takes each pair once and never a frame with itself.
        for (int j = 0; j < i; ++j) {
            const int diff = Differences(mask, Mask(strip, j, fw));
            // The same letter demands identical masks, so a hover or pressed frame may change
            // colour but not move or resize its icon. Different letters demand more than 10
            // differing pixels, out of 13 x 14 = 182 in a play frame.
            if (icons[i] == icons[j])
                QVERIFY2(diff == 0, qPrintable(QStringLiteral("frames %1 and %2 differ in shape").arg(j).arg(i)));
            else
                QVERIFY2(diff > 10, qPrintable(QStringLiteral("frames %1 and %2 look alike").arg(j).arg(i)));
            // Frames of different looks differ in colour even where they draw the same icon.
            if (looks[i] != looks[j])
                QVERIFY2(strip.copy(i * fw, 0, fw, strip.height()) != strip.copy(j * fw, 0, fw, strip.height()),
                         qPrintable(QStringLiteral("frames %1 and %2 share a look").arg(j).arg(i)));
        }
    }
    // The disabled look is the dimmest.
    const int disabled = static_cast<int>(looks.indexOf(QLatin1Char('d')));
    // The play strip has no 'd', so `indexOf` gives -1 and the comparison is skipped.
    if (disabled >= 0)
        for (int i = 0; i < frames; ++i)
            if (i != disabled)
                QVERIFY(Lightness(strip, disabled, fw) < Lightness(strip, i, fw));
}

void TestResources::seekBarTrack()
{
    // Wherever the played part ends, its cut lies on opaque pixels: the track's middle row is
    // opaque across the whole width, apart from the rounded ends.
    const QImage fill = kestrivo::ResourceImage(kestrivo::art::kFill).convertToFormat(QImage::Format_ARGB32);
    const QImage ruler = kestrivo::ResourceImage(kestrivo::art::kRuler).convertToFormat(QImage::Format_RGB32);
    // Row 5 of 10 is the middle, and columns 3 to 352 of 356 leave three pixels at each end for
    // the rounding. The two images must differ in every column, or the end of the played part
    // could not be seen there.
    for (int x = 3; x < 353; ++x) {
        QCOMPARE(qAlpha(fill.pixel(x, 5)), 255);
        QVERIFY(ruler.pixelColor(x, 5) != fill.pixelColor(x, 5));
        QVERIFY(ruler.pixelColor(x, 5).lightness() > 40);
    }
    // The ruler sits on the transport bar's black.
    QCOMPARE(ruler.pixelColor(0, 0), QColor(Qt::black));
    // (355, 9) is the last pixel of the 356 x 10 image, the corner opposite the one checked above.
    QCOMPARE(ruler.pixelColor(355, 9), QColor(Qt::black));
}

void TestResources::idlePicture()
{
    const QImage logo = kestrivo::ResourceImage(kestrivo::art::kIdlePicture).convertToFormat(QImage::Format_RGB32);
    // A light background...
    for (const QPoint corner : {QPoint(0, 0), QPoint(504, 0), QPoint(0, 287), QPoint(504, 287)})
        QVERIFY(logo.pixelColor(corner).lightness() > 200);
    // ...carrying the two colours of anaglyph glasses and dark lettering.
    int red = 0, cyan = 0, dark = 0;
    // Each condition adds 0 or 1. No pixel counts twice: red and cyan exclude each other, and a
    // pixel bright enough for either has a lightness of at least 85, above the limit for dark.
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x) {
            const QColor c = logo.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            cyan += c.red() < 90 && c.green() > 150 && c.blue() > 170;
            dark += c.lightness() < 60;
        }
    // The limit of 500 is a small share of the 505 x 288 = 145440 pixels. On failure the message
    // shows the count reached.
    QVERIFY2(red > 500, qPrintable(QString::number(red)));
    QVERIFY2(cyan > 500, qPrintable(QString::number(cyan)));
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));
}

// The class with `Q_OBJECT` is defined in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
