// TPNGSlider: value/pixel mappings, what each value draws, and the events of press, move and release.
#include "kestrivo_resources.h"
#include "vorlaslider.h"

#include <QtTest>

#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Four clearly different opaque colours, one per image, so a single pixel tells which layer was
// painted on top there.
const QColor kRuler(10, 20, 30);
const QColor kFill(200, 0, 0);
const QColor kThumb(0, 200, 0);
const QColor kPreview(0, 0, 200);

// The format carries an alpha channel, which translucentSkinLeavesNoTrail needs for its
// half-transparent ruler.
QImage Solid(int w, int h, const QColor &c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// A 200 x 10 slider with a 10 x 10 handle over the range 0..1000, the layout of the worked examples.
std::unique_ptr<TPNGSlider> MakeSlider(TSliderType type = TSliderType::Normal, QSize thumb = {10, 10})
{
    auto s = std::make_unique<TPNGSlider>();
    s->setSlidertype(type);
    // The vertical skin swaps the two sides, so with the default handle both layouts leave the
    // same 200 - 10 = 190 pixels of travel and share the expected offsets.
    const QSize size = type == TSliderType::Normal ? QSize(200, 10) : QSize(10, 200);
    s->LoadBitmaps(Solid(size.width(), size.height(), kRuler), Solid(thumb.width(), thumb.height(), kThumb),
                   Solid(size.width(), size.height(), kFill));
    s->maxvalue = 1000;
    s->minvalue = 0;
    return s;
}

QImage Shot(QWidget &w)
{
    // RGB32 drops the alpha channel, so a painted pixel compares equal to the opaque constants
    // above and two shots differ only in visible colour.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Used for failure messages only. A colour that is none of the four, such as a blended one, prints
// as its hex code.
QString Name(const QColor &c)
{
    if (c == kRuler) return QStringLiteral("ruler");
    if (c == kFill) return QStringLiteral("fill");
    if (c == kThumb) return QStringLiteral("thumb");
    if (c == kPreview) return QStringLiteral("preview");
    return c.name();
}

// Replays "P50 M100 U100r": press, move, release at the given x (y = 5); a trailing r means the
// right button.
void Replay(QWidget &w, const QString &actions)
{
    for (const QString &step : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool right = step.endsWith(QLatin1Char('r'));
        const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
        // Cuts off the leading letter and, if present, the trailing r: "U100r" has 5 characters,
        // so 5 - 1 - 1 = 3 are kept and give 100. A minus sign stays with the digits, so "M-30"
        // moves to x = -30, left of the control.
        const int x = step.mid(1, step.size() - 1 - (right ? 1 : 0)).toInt();
        const QPoint at(x, 5);
        switch (step.at(0).toLatin1()) {
        case 'P': QTest::mousePress(&w, button, {}, at); break;
        case 'M': QTest::mouseMove(&w, at); break;
        case 'U': QTest::mouseRelease(&w, button, {}, at); break;
        // QFAIL records the failure and returns from Replay only; the calling test carries on with
        // its own checks.
        default: QFAIL(qPrintable(QStringLiteral("bad step ") + step));
        }
    }
}

}  // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills a table
// first, and the slot of the same name without the suffix then runs once for each row. A new
// table-driven test needs both names to match exactly.
class TestVorlaSlider : public QObject {
    Q_OBJECT

private slots:
    void valueToOffset_data();
    void valueToOffset();
    void pixelToValue_data();
    void pixelToValue();
    void drawsFillAndHandle_data();
    void drawsFillAndHandle();
    void drawsVertical_data();
    void drawsVertical();
    void valueSetter_data();
    void valueSetter();
    void mouseEvents_data();
    void mouseEvents();
    void previewHandleFollowsTheDrag();
    void failingHandlerEndsThePress();
    void placeholderWithoutSkin();
    void translucentSkinLeavesNoTrail();
    void hugeRangesStayInside();
    void seekBarSkin();
};

// The rows pin down (v - min) x track / (max - min), rounded to the nearest integer with exact
// halves going to the even neighbour. Track is the handle's travel, that is, the control's length
// less the handle's.
void TestVorlaSlider::valueToOffset_data()
{
    QTest::addColumn<qint64>("v");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("track");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("500 of 1000 on 190") << 500LL << 0LL << 1000LL << 190LL << 95LL;
    // 250 x 190 / 1000 = 47.5. Together with the next row, 5 x 250 / 100 = 12.5 giving 12, this
    // tells half-to-even apart from both always-up and always-down rounding.
    QTest::newRow("47.5 rounds up to even 48") << 250LL << 0LL << 1000LL << 190LL << 48LL;
    QTest::newRow("12.5 rounds down to even 12") << 5LL << 0LL << 100LL << 250LL << 12LL;
    QTest::newRow("23.75 rounds to 24") << 125LL << 0LL << 1000LL << 190LL << 24LL;
    QTest::newRow("minimum is subtracted") << 150LL << 100LL << 200LL << 190LL << 95LL;
    // max - min is 0 here, so the plain formula would divide by zero; the expected offset is 0
    // although the value lies outside the range.
    QTest::newRow("empty range draws at the start") << 40LL << 7LL << 7LL << 190LL << 0LL;
    // The offset is not limited to the track: 2000 x 190 / 1000 = 380, twice the travel.
    QTest::newRow("value past the maximum") << 2000LL << 0LL << 1000LL << 190LL << 380LL;
    // Here max - min is 2^64 - 1, which does not fit in qint64. Computed in signed 64-bit
    // arithmetic it would overflow, while the right answer is simply the full track.
    QTest::newRow("full 64-bit range does not wrap")
        << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min()
        << std::numeric_limits<qint64>::max() << 355LL << 355LL;
    // The unpinned result would be about 2^63 x 355. The limit of 2^30 still fits in a 32-bit int,
    // so it can serve as a pixel coordinate.
    QTest::newRow("far outside is pinned") << std::numeric_limits<qint64>::max() << 0LL << 1LL << 355LL
                                           << (1LL << 30);
}

void TestVorlaSlider::valueToOffset()
{
    QFETCH(qint64, v);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, track);
    QFETCH(qint64, offset);
    QCOMPARE(vorla::ValueToOffset(v, min, max, track), offset);
}

// The rows describe p x (max - min) / extent - subtract, rounded half to even and then limited to
// min..max. This is not the inverse of ValueToOffset: the minimum is never added back, and the
// mouse tests use the full width of 200 as extent, not the 190 of travel.
void TestVorlaSlider::pixelToValue_data()
{
    QTest::addColumn<qint64>("p");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("extent");
    QTest::addColumn<qint64>("subtract");
    QTest::addColumn<qint64>("value");
    QTest::newRow("x 50 of 200 is 250") << 50LL << 0LL << 1000LL << 200LL << 0LL << 250LL;
    QTest::newRow("2.5 rounds down to even 2") << 1LL << 0LL << 5LL << 2LL << 0LL << 2LL;
    QTest::newRow("7.5 rounds up to even 8") << 3LL << 0LL << 10LL << 4LL << 0LL << 8LL;
    QTest::newRow("past the end is the maximum") << 400LL << 0LL << 1000LL << 200LL << 0LL << 1000LL;
    QTest::newRow("left of the start is the minimum") << -30LL << 0LL << 1000LL << 200LL << 0LL << 0LL;
    QTest::newRow("minimum is not added") << 100LL << 100LL << 200LL << 200LL << 0LL << 100LL;
    // 180 x (200 - 100) / 200 = 90, which is then raised to the minimum of 100. With this range
    // every pixel inside the control gives 100, and callers see that result.
    QTest::newRow("minimum is not added, upper half") << 180LL << 100LL << 200LL << 200LL << 0LL << 100LL;
    // The handle height is taken off after scaling, in value units: 100 x 1000 / 200 = 500, and
    // 500 - 10 = 490.
    QTest::newRow("vertical subtracts the handle height") << 100LL << 0LL << 1000LL << 200LL << 10LL << 490LL;
    QTest::newRow("empty range gives the minimum") << 50LL << 0LL << 0LL << 200LL << 0LL << 0LL;
    QTest::newRow("no extent gives the maximum") << 50LL << 0LL << 1000LL << 0LL << 0LL << 1000LL;
    // At pixel 0 the quotient would be 0 / 0, so this case is pinned separately from the row
    // above, where a positive number is divided by zero.
    QTest::newRow("no extent at pixel 0 gives the maximum") << 0LL << 0LL << 1000LL << 0LL << 0LL << 1000LL;
    // Near 10^8 a 32-bit float can hold only multiples of 8, so 100000001 becomes 100000000. Doing
    // the division in double would change this result and fail the row.
    QTest::newRow("32-bit float precision") << 1LL << 0LL << 100000001LL << 1LL << 0LL << 100000000LL;
}

void TestVorlaSlider::pixelToValue()
{
    QFETCH(qint64, p);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, extent);
    QFETCH(qint64, subtract);
    QFETCH(qint64, value);
    QCOMPARE(vorla::PixelToValue(p, min, max, extent, subtract), value);
}

void TestVorlaSlider::drawsFillAndHandle_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("fillEnd");    // fill covers x < fillEnd
    QTest::addColumn<int>("thumbLeft");  // handle covers thumbLeft .. thumbLeft + 9
    QTest::newRow("500 at 95") << 500LL << 95 << 95;
    QTest::newRow("250 at 48 (47.5 to even)") << 250LL << 48 << 48;
    // 5 x 190 / 1000 = 0.95, which rounds to 1, so one column of fill shows before the handle.
    QTest::newRow("5 at 1") << 5LL << 1 << 1;
    QTest::newRow("0 draws no fill") << 0LL << 0 << 0;
    QTest::newRow("1000 at the end") << 1000LL << 190 << 190;
}

void TestVorlaSlider::drawsFillAndHandle()
{
    QFETCH(qint64, value);
    QFETCH(int, fillEnd);
    QFETCH(int, thumbLeft);
    auto s = MakeSlider();
    s->setValue(value);
    const QImage img = Shot(*s);
    QCOMPARE(img.size(), QSize(200, 10));
    for (int x = 0; x < 200; ++x) {
        // The order of the conditions is the paint order: the handle covers the fill, and the fill
        // covers the ruler.
        const QColor want = (x >= thumbLeft && x < thumbLeft + 10) ? kThumb : x < fillEnd ? kFill : kRuler;
        // Checking the top and bottom rows shows that handle and fill span the full height of 10.
        for (int y : {0, 9})
            QVERIFY2(img.pixelColor(x, y) == want,
                     qPrintable(QStringLiteral("x %1: %2, expected %3")
                                    .arg(x)
                                    .arg(Name(img.pixelColor(x, y)), Name(want))));
    }
}

void TestVorlaSlider::drawsVertical_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("filled");
    QTest::newRow("500: fill from the handle down") << 500LL << 95 << true;
    // The rule "fill from the handle down" would colour the whole control at offset 0, so the
    // empty case needs its own flag.
    QTest::newRow("0: no fill") << 0LL << 0 << false;
}

void TestVorlaSlider::drawsVertical()
{
    QFETCH(qint64, value);
    QFETCH(int, offset);
    QFETCH(bool, filled);
    auto s = MakeSlider(TSliderType::Vertical);
    s->setValue(value);
    const QImage img = Shot(*s);
    QCOMPARE(img.size(), QSize(10, 200));
    for (int y = 0; y < 200; ++y) {
        // The fill lies on the far side of the handle here, running from the offset to the bottom
        // edge, whereas the horizontal slider fills from the start up to the handle.
        const QColor want = (y >= offset && y < offset + 10) ? kThumb : (filled && y >= offset) ? kFill : kRuler;
        QVERIFY2(img.pixelColor(5, y) == want,
                 qPrintable(QStringLiteral("y %1: %2, expected %3").arg(y).arg(Name(img.pixelColor(5, y)), Name(want))));
    }
}

void TestVorlaSlider::valueSetter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("changes");
    QTest::newRow("above the maximum") << "Slider" << 0LL << 1000LL << 2000LL << 1000LL << 1;
    // An object named "Bar" stores the limited value but does not call OnChange from the setter. A
    // host can therefore feed it the playback position without triggering its own seek handler.
    QTest::newRow("above the maximum, Bar is silent") << "Bar" << 0LL << 1000LL << 2000LL << 1000LL << 0;
    QTest::newRow("below the minimum") << "Slider" << 10LL << 1000LL << -5LL << 10LL << 1;
    QTest::newRow("unchanged value still fires") << "Slider" << 0LL << 1000LL << 0LL << 0LL << 1;
    QTest::newRow("empty range holds the minimum") << "Bar" << 0LL << 0LL << 61LL << 0LL << 0;
    // The order of the limits matters: 50 is first cut to the maximum 10, then raised to the
    // minimum 100. Applying the minimum first would end at 10.
    QTest::newRow("inverted range ends at the minimum") << "Slider" << 100LL << 10LL << 50LL << 100LL << 1;
}

void TestVorlaSlider::valueSetter()
{
    QFETCH(QString, name);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, value);
    QFETCH(qint64, stored);
    QFETCH(int, changes);
    auto s = MakeSlider();
    s->setObjectName(name);
    s->minvalue = min;
    s->maxvalue = max;
    int fired = 0;
    // Attached after the range is set, so only the setValue call below is counted. A wrong sender
    // returns from the lambda before the increment, which makes the count fail too.
    s->OnChange = [&](QObject *sender) {
        QCOMPARE(sender, s.get());
        ++fired;
    };
    s->setValue(value);
    QCOMPARE(s->Value(), stored);
    QCOMPARE(s->Pos(), stored);
    QCOMPARE(fired, changes);
}

// Each row replays one action string from value 0 and states the total calls and the final state.
// Positions follow x x 1000 / 200, so x = 50 gives 250 and x = 150 gives 750. Dragging stays true
// only in the rows without a release.
void TestVorlaSlider::mouseEvents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("change2");  // OnChange2 assigned
    QTest::addColumn<bool>("display");  // ProgressBar on
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("changes2");
    QTest::addColumn<int>("mouseDowns");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("position2");
    QTest::addColumn<bool>("dragging");

    // Plain mode: the pointer sets the value itself.
    QTest::newRow("plain: press") << "Slider" << false << false << false << "P50" << 1 << 0 << 1 << 250LL << 0LL << true;
    // Assigning OnChange2 is enough to stop the press from calling OnChange, even in plain mode,
    // where OnChange2 itself is not called.
    QTest::newRow("plain: press with OnChange2") << "Slider" << false << true << false << "P50" << 0 << 0 << 1 << 250LL << 0LL << true;
    // The 5 calls are 1 for the press, 1 for each of the two moves and 2 for the release. With the
    // name "Bar" the release gives only 1, since the setter is silent, which makes 4.
    QTest::newRow("plain: drag") << "Slider" << false << false << false << "P50 M100 M150 U150" << 5 << 0 << 1 << 750LL << 0LL << false;
    QTest::newRow("plain: drag, Bar") << "Bar" << false << false << false << "P50 M100 M150 U150" << 4 << 0 << 1 << 750LL << 0LL << false;
    QTest::newRow("plain: drag with OnChange2") << "Slider" << false << true << false << "P50 M100 M150 U150" << 4 << 0 << 1 << 750LL << 0LL << false;
    QTest::newRow("plain: click") << "Slider" << false << false << false << "P50 U50" << 3 << 0 << 1 << 250LL << 0LL << false;

    // Preview-drag mode: the pointer moves position2; position takes it on release.
    QTest::newRow("preview: press") << "Bar" << true << false << false << "P50" << 1 << 0 << 1 << 0LL << 250LL << true;
    QTest::newRow("preview: press with OnChange2") << "Bar" << true << true << false << "P50" << 0 << 0 << 1 << 0LL << 250LL << true;
    // The two moves go to OnChange2, and OnChange fires once, on release. Under another name the
    // release fires it twice, as in the next row.
    QTest::newRow("preview: drag, Bar") << "Bar" << true << true << false << "P50 M100 M150 U150" << 1 << 2 << 1 << 750LL << 750LL << false;
    QTest::newRow("preview: drag, other name") << "Slider" << true << true << false << "P50 M100 M150 U150" << 2 << 2 << 1 << 750LL << 750LL << false;
    // Without OnChange2 both the press and the release call OnChange, so a plain click reaches the
    // handler twice.
    QTest::newRow("preview: click on Bar seeks twice") << "Bar" << true << false << false << "P50 U50" << 2 << 0 << 1 << 250LL << 250LL << false;
    QTest::newRow("preview: drag past the end") << "Bar" << true << true << false << "P50 M400 U400" << 1 << 1 << 1 << 1000LL << 1000LL << false;
    QTest::newRow("preview: drag past the start") << "Bar" << true << true << false << "P50 M-30 U-30" << 1 << 1 << 1 << 0LL << 0LL << false;

    // Display only, and buttons other than the left one.
    QTest::newRow("ProgressBar ignores the mouse") << "Slider" << false << false << true << "P50 M100 U100" << 0 << 0 << 0 << 0LL << 0LL << false;
    QTest::newRow("ProgressBar, preview") << "Bar" << true << true << true << "P50 M100 U100" << 0 << 0 << 0 << 0LL << 0LL << false;
    // The right press is ignored, so the position stays 0 and OnMouseDown is not called, yet the
    // release runs its two OnChange calls regardless of the button.
    QTest::newRow("right button: release still commits") << "Slider" << false << false << false << "P50r U50r" << 2 << 0 << 0 << 0LL << 0LL << false;
    QTest::newRow("right button, Bar in preview") << "Bar" << true << false << false << "P50r U50r" << 1 << 0 << 0 << 0LL << 0LL << false;
    QTest::newRow("right release ends a left drag") << "Bar" << true << true << false << "P50 M100 U100r" << 1 << 1 << 1 << 500LL << 500LL << false;
}

void TestVorlaSlider::mouseEvents()
{
    QFETCH(QString, name);
    QFETCH(bool, preview);
    QFETCH(bool, change2);
    QFETCH(bool, display);
    QFETCH(QString, actions);
    auto s = MakeSlider();
    s->setObjectName(name);
    s->sec = preview;
    s->setProgressBar(display);
    // Must come before the handlers are attached, because under any name but "Bar" this call would
    // add one to the count.
    s->setValue(0);
    int changes = 0, changes2 = 0, mouseDowns = 0;
    s->OnChange = [&](QObject *) { ++changes; };
    // Left unassigned in the other rows, because the mere presence of this handler changes what a
    // press does.
    if (change2)
        s->OnChange2 = [&](QObject *) { ++changes2; };
    // Every row that expects this call presses the left button at x = 50. A mismatch returns
    // before the increment, so mouseDowns shows it as well.
    s->OnMouseDown = [&](QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) {
        QCOMPARE(button, Qt::LeftButton);
        QCOMPARE(x, 50);
        ++mouseDowns;
    };
    Replay(*s, actions);
    QTEST(changes, "changes");
    QTEST(changes2, "changes2");
    QTEST(mouseDowns, "mouseDowns");
    // QTEST compares with the column of the given name and needs the same type, hence the casts to
    // qint64.
    QTEST(qint64(s->Pos()), "position");
    QTEST(qint64(s->position2), "position2");
    QTEST(s->Dragging(), "dragging");
}

void TestVorlaSlider::previewHandleFollowsTheDrag()
{
    auto s = std::make_unique<TPNGSlider>();
    s->setObjectName(QStringLiteral("Bar"));
    s->LoadBitmaps(Solid(200, 10, kRuler), Solid(4, 4, kThumb), Solid(200, 10, kFill));
    // Deliberately twice the size of the main handle, so the test can see that the preview is
    // scaled down to it.
    s->thumb2 = Solid(8, 8, kPreview);
    s->sec = true;
    s->maxvalue = 1000;
    s->setValue(500);  // main handle at 500 x 196 / 1000 = 98

    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(50, 5));
    QCOMPARE(s->position2, 250);
    // Preview handle: thumb2 squeezed to the main handle's 4 x 4, at x = 49 (250 x 196 / 1000),
    // top = 10 div 2 - 4 div 2 = 3.
    QImage img = Shot(*s);
    // Probes two opposite corners of the preview handle, then one pixel to the right and one
    // above. Those two show fill because the main handle is still at 98.
    QCOMPARE(img.pixelColor(49, 3), kPreview);
    QCOMPARE(img.pixelColor(52, 6), kPreview);
    QCOMPARE(img.pixelColor(53, 6), kFill);
    QCOMPARE(img.pixelColor(49, 2), kFill);
    QCOMPARE(img.pixelColor(98, 0), kThumb);

    // The host keeps feeding the playback position; only the main handle moves.
    s->setValue(600);  // 117.6 -> 118
    img = Shot(*s);
    QCOMPARE(img.pixelColor(118, 0), kThumb);
    QCOMPARE(img.pixelColor(98, 0), kFill);
    QCOMPARE(img.pixelColor(49, 3), kPreview);
    QCOMPARE(s->Pos(), 600);

    // Released without a move, so the position takes the 250 set by the press, and the main handle
    // jumps from 118 to 49.
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(50, 5));
    QCOMPARE(s->Pos(), 250);
    img = Shot(*s);
    QCOMPARE(img.pixelColor(49, 0), kThumb);
    QCOMPARE(img.pixelColor(52, 6), kRuler);
    // Row 4 lies below the main handle, which covers rows 0 to 3, and inside the preview's rows 3
    // to 6, so a leftover preview at any x would be caught here.
    for (int x = 0; x < 200; ++x)
        QVERIFY(img.pixelColor(x, 4) != kPreview);
}

void TestVorlaSlider::failingHandlerEndsThePress()
{
    auto s = MakeSlider();
    int mouseDowns = 0;
    // The checks below fix the order within a press: the value is stored first, then OnChange
    // runs, then OnMouseDown. The exception thus keeps the 250 but skips OnMouseDown, and it must
    // not escape the event handler, or the test would not reach its checks.
    s->OnChange = [](QObject *) { throw std::runtime_error("handler failed"); };
    s->OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++mouseDowns; };
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(50, 5));
    QCOMPARE(s->Pos(), 250);
    QCOMPARE(mouseDowns, 0);
}

void TestVorlaSlider::placeholderWithoutSkin()
{
    TPNGSlider s;
    // Three null images select the placeholder, which has a fixed size of its own.
    s.LoadBitmaps(QImage(), QImage(), QImage());
    QCOMPARE(s.size(), QSize(200, 30));
    QPalette pal = s.palette();
    // Fixed colours keep the pixel checks independent of the desktop theme.
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    s.setPalette(pal);
    const QImage img = Shot(s);
    QCOMPARE(img.size(), QSize(200, 30));
    int onTop = 0;
    for (int x = 0; x < 200; ++x)
        onTop += img.pixelColor(x, 0) == Qt::black;
    // A dotted outline: about half of the top row is drawn.
    QVERIFY2(onTop > 40 && onTop < 160, qPrintable(QString::number(onTop)));
    // Leaves a margin of two pixels for the outline; everything inside must be plain background.
    for (int y = 2; y < 28; ++y)
        for (int x = 2; x < 198; ++x)
            QCOMPARE(img.pixelColor(x, y), QColor(Qt::white));
    // The mouse still works on the placeholder.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(100, 5));
    // The click at half the width stores 50, which fits a default range of 0..100: 100 x 100 /
    // 200.
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(100, 5));
    QCOMPARE(s.Pos(), 50);
}

void TestVorlaSlider::translucentSkinLeavesNoTrail()
{
    // With an alpha of 100 out of 255, whatever lies beneath the ruler shows through.
    const QColor glass(80, 80, 80, 100);
    auto make = [&] {
        auto s = std::make_unique<TPNGSlider>();
        s->LoadBitmaps(Solid(200, 10, glass), Solid(10, 10, kThumb), QImage());
        s->maxvalue = 1000;
        return s;
    };
    auto moved = make();
    // Draws the handle at the far end once, then moves it back to the start. If anything of the
    // first painting were kept, it would shine through the ruler, and the picture would differ
    // from that of a slider never moved.
    moved->setValue(1000);
    (void)Shot(*moved);
    moved->setValue(0);
    auto fresh = make();
    QCOMPARE(Shot(*moved), Shot(*fresh));
}

void TestVorlaSlider::hugeRangesStayInside()
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    auto s = MakeSlider();
    s->minvalue = kMin;
    s->maxvalue = kMax;
    s->setValue(kMax);
    QCOMPARE(Shot(*s).pixelColor(195, 5), kThumb);
    // Pixel 199 of 200 on a range of 2^64 - 1 makes the intermediate product far larger than 64
    // bits can hold.
    QTest::mousePress(s.get(), Qt::LeftButton, {}, QPoint(199, 5));
    QTest::mouseRelease(s.get(), Qt::LeftButton, {}, QPoint(199, 5));
    QVERIFY(s->Pos() >= kMin && s->Pos() <= kMax);
    // Pos stores without limits: a value far outside draws the handle off the control.
    s->maxvalue = 100;
    s->minvalue = 0;
    s->setPos(kMax);
    // The offset is pinned at 2^30, far beyond the right edge, so the fill covers even the columns
    // where the handle would sit at the maximum.
    const QImage img = Shot(*s);
    QCOMPARE(img.pixelColor(195, 0), kFill);
    // The opposite case: the handle lies far to the left and there is no fill, so the bare ruler
    // is left.
    s->setPos(kMin);
    QCOMPARE(Shot(*s).pixelColor(5, 0), kRuler);
}

void TestVorlaSlider::seekBarSkin()
{
    TPNGSlider s;
    s.setObjectName(QStringLiteral("Bar"));
    const QImage ruler = kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kRuler));
    const QImage fill = kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kFill));
    const QImage thumb = kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kThumb));
    // Stops here if a resource is absent; otherwise null images would bring up the placeholder and
    // the later checks would fail with a misleading size.
    QVERIFY(!ruler.isNull() && !fill.isNull() && !thumb.isNull());
    s.LoadBitmaps(ruler, thumb, fill);
    s.thumb2 = kestrivo::ResourceImage(QString::fromLatin1(kestrivo::art::kPreviewThumb));
    s.maxvalue = 600;
    s.setValue(300);
    // The width of 356 with a travel of 355 means that the handle image is one pixel wide.
    QCOMPARE(s.size(), QSize(356, 10));
    QPalette pal = s.palette();
    pal.setColor(QPalette::Window, Qt::black);
    s.setPalette(pal);
    const QImage img = Shot(s);
    // Played part left of the handle (x = 300 x 355 / 600 = 177.5 -> 178), track right of it.
    QCOMPARE(img.pixelColor(100, 5), fill.pixelColor(100, 5));
    QCOMPARE(img.pixelColor(300, 5), ruler.pixelColor(300, 5));
    // Without this the two comparisons above could both pass on a skin whose fill and ruler look
    // alike, and would say nothing about where the fill ends.
    QVERIFY(img.pixelColor(100, 5) != img.pixelColor(300, 5));
}

// Provides main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestVorlaSlider)
#include "tst_vorlaslider.moc"
