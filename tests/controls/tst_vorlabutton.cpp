// TVorlaButton: frame selection and frame rectangles, sizes, toggling, and what press, release,
// enter and leave do.
#include "vorlabutton.h"

#include <QtTest>

#include <memory>

namespace {

// A strip whose every column has its own colour: red = column index, so a shot of the button tells
// exactly which strip columns it shows.
QImage ColumnStrip(int w, int h)
{
    // Red holds 8 bits, so a strip may be at most 256 columns wide; the widest one used here has
    // 132.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            img.setPixelColor(x, y, QColor(x, 100, 200));
    return img;
}

QImage Solid(int w, int h, const QColor &c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// `grab()` paints the widget on the spot, even one that was never shown, so most tests need
// neither a visible window nor an event loop.
QImage Shot(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first strip column the button shows, checking that the rest follow one by one.
int ShownFrameStart(QWidget &w)
{
    // Only the middle row is read. A 13-pixel button showing frame 5 of the play strip gives reds
    // 65 to 77, so the result is 65. A scaled strip or a frame cut in the wrong place breaks the
    // run and gives -1, which no expected column equals.
    const QImage img = Shot(w);
    const int first = img.pixelColor(0, img.height() / 2).red();
    for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, img.height() / 2);
        if (c.red() != first + x || c.green() != 100 || c.blue() != 200)
            return -1;
    }
    return first;
}

// A button on a parent, with the pointer entering and leaving it. Enter and leave are sent to the
// button directly rather than by warping the X pointer: other tests may have windows on the same
// virtual screen, and a real pointer would then enter those.
struct Window {
    // `top` owns the button as its Qt parent and deletes it, so `button` is valid as long as this
    // struct is.
    QWidget top;
    TVorlaButton *button;
    explicit Window(const QImage &strip, bool six = false)
    {
        top.resize(200, 100);
        button = new TVorlaButton(&top);
        // The frame count goes in before the strip, because `setPngImg` works out the button's
        // size from both.
        button->states = six;
        button->setPngImg(strip);
        button->move(50, 40);
        top.show();
    }
    // Showing a window is asynchronous; tests wait for this before they send pointer events.
    bool Exposed() { return QTest::qWaitForWindowExposed(&top); }
    void PointerAt(QPoint inButton)
    {
        // The event carries the same point three times: in the button, in the window and on the
        // screen.
        QEnterEvent enter(inButton, button->mapTo(&top, inButton), button->mapToGlobal(inButton));
        QCoreApplication::sendEvent(button, &enter);
        inside = true;
    }
    void PointerAway()
    {
        // A leave is sent only after a matching enter. Calling this at the start of a test is thus
        // harmless and does not upset the count of leaves.
        if (!inside)
            return;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        inside = false;
    }
    bool inside = false;
};

}  // namespace

// Two numbers decide what a button shows. The look, read with `GetEtatBtn()`, is 0 normal, 1
// hover, 2 pressed or 3 disabled; the state, read with `GetState()`, picks the icon set of a
// six-frame strip. Most tests set them directly on a button without a window; those that need
// enter and leave use `Window`.
class TestVorlaButton : public QObject {
    Q_OBJECT

private slots:
    void frameIndex_data();
    void frameIndex();
    void sizeFromStrip_data();
    void sizeFromStrip();
    void frameRectangles_data();
    void frameRectangles();
    void pointerLooks();
    void toggleOnLeftPress();
    void manualState();
    void otherButtonsAndReleaseOutside();
    void downPinsThePressedLook();
    void disabledLook();
    void iconAndCaptionPlacement_data();
    void iconAndCaptionPlacement();
    void captionColours();
    void closeImage();
    void emptyStripKeepsIconAndCaption();
};

// The frame is the look itself, except in a six-frame strip in state 2, whose second icon set is
// stored backwards: there it is 5 minus the look, with disabled sharing frame 3 with pressed. A
// look outside 0 to 3 counts as normal before this mapping, so 7 gives frame 5 in state 2.
void TestVorlaButton::frameIndex_data()
{
    QTest::addColumn<int>("look");
    QTest::addColumn<bool>("six");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("frame");
    for (int look = 0; look < 4; ++look) {
        QTest::addRow("four frames, look %d", look) << look << false << 1 << look;
        QTest::addRow("four frames, state 2, look %d", look) << look << false << 2 << look;
        QTest::addRow("six frames, state 1, look %d", look) << look << true << 1 << look;
        QTest::addRow("six frames, state 0, look %d", look) << look << true << 0 << look;
    }
    QTest::newRow("six frames, state 2, normal") << 0 << true << 2 << 5;
    QTest::newRow("six frames, state 2, hover") << 1 << true << 2 << 4;
    QTest::newRow("six frames, state 2, pressed") << 2 << true << 2 << 3;
    QTest::newRow("six frames, state 2, disabled") << 3 << true << 2 << 3;
    QTest::newRow("unknown look shows normal") << 7 << true << 2 << 5;
    QTest::newRow("negative look shows normal") << -1 << false << 1 << 0;
}

void TestVorlaButton::frameIndex()
{
    QFETCH(int, look);
    QFETCH(bool, six);
    QFETCH(int, state);
    // `QTEST` compares the result with the row's `frame` column, so that column needs no `QFETCH`.
    QTEST(TVorlaButton::FrameIndex(look, six, state), "frame");
}

// The width is the strip's width divided by 4 or 6, with halves rounded to the even neighbour: 78
// / 4 = 19.5 gives 20, but 50 / 4 = 12.5 gives 12. Rounding halves up would pass the first and
// fail the second, which is why both kinds are listed.
void TestVorlaButton::sizeFromStrip_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<bool>("six");
    QTest::addColumn<QSize>("button");
    QTest::newRow("132 x 20, four frames") << QSize(132, 20) << false << QSize(33, 20);
    QTest::newRow("play strip 78 x 14, six frames") << QSize(78, 14) << true << QSize(13, 14);
    QTest::newRow("play strip as four frames: 19.5 to even") << QSize(78, 14) << false << QSize(20, 14);
    QTest::newRow("fullscreen strip 48 x 14") << QSize(48, 14) << false << QSize(12, 14);
    QTest::newRow("volume strip 60 x 15") << QSize(60, 15) << false << QSize(15, 15);
    QTest::newRow("12.5 to even 12") << QSize(50, 10) << false << QSize(12, 10);
    QTest::newRow("9.5 to even 10") << QSize(57, 10) << true << QSize(10, 10);
    QTest::newRow("7.5 to even 8") << QSize(45, 10) << true << QSize(8, 10);
}

void TestVorlaButton::sizeFromStrip()
{
    QFETCH(QSize, strip);
    QFETCH(bool, six);
    TVorlaButton b;
    // A button without a strip starts at this size.
    QCOMPARE(b.size(), QSize(35, 25));
    b.states = six;
    b.setPngImg(ColumnStrip(strip.width(), strip.height()));
    QTEST(b.size(), "button");
    // Setting a strip leaves the button in its normal look.
    QCOMPARE(b.GetEtatBtn(), 0);

    // Switching the frame count after the strip was set: the next paint takes the new width.
    b.states = !six;
    b.Paint();
    // The other frame count has no column of its own, so the expected width comes from
    // `FrameWidthFor`: the 132-pixel strip goes from 33 to 22.
    QCOMPARE(b.width(), TVorlaButton::FrameWidthFor(strip.width(), !six));
    QCOMPARE(b.height(), strip.height());
}

// The first column is the frame number times the frame width: hover in the four-frame strip is 1 x
// 33, and normal in state 2 of the play strip is 5 x 13 = 65.
void TestVorlaButton::frameRectangles_data()
{
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<bool>("six");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("look");
    QTest::addColumn<int>("firstColumn");
    QTest::newRow("four: normal shows 0..32") << QSize(132, 20) << false << 1 << 0 << 0;
    QTest::newRow("four: hover shows 33..65") << QSize(132, 20) << false << 1 << 1 << 33;
    QTest::newRow("four: pressed shows 66..98") << QSize(132, 20) << false << 1 << 2 << 66;
    QTest::newRow("four: disabled shows 99..131") << QSize(132, 20) << false << 1 << 3 << 99;
    QTest::newRow("four: state 2 changes nothing") << QSize(132, 20) << false << 2 << 1 << 33;
    QTest::newRow("six: normal") << QSize(78, 14) << true << 0 << 0 << 0;
    QTest::newRow("six: pressed") << QSize(78, 14) << true << 0 << 2 << 26;
    QTest::newRow("six: disabled") << QSize(78, 14) << true << 1 << 3 << 39;
    QTest::newRow("six, state 2: normal is frame 5") << QSize(78, 14) << true << 2 << 0 << 65;
    QTest::newRow("six, state 2: hover is frame 4") << QSize(78, 14) << true << 2 << 1 << 52;
    QTest::newRow("six, state 2: pressed is frame 3") << QSize(78, 14) << true << 2 << 2 << 39;
    QTest::newRow("six, state 2: disabled is frame 3") << QSize(78, 14) << true << 2 << 3 << 39;
}

// Where `frameIndex` checks the number alone, this one reads the painted pixels, so it also covers
// the rectangle cut from the strip.
void TestVorlaButton::frameRectangles()
{
    QFETCH(QSize, strip);
    QFETCH(bool, six);
    QFETCH(int, state);
    QFETCH(int, look);
    TVorlaButton b;
    b.states = six;
    b.setPngImg(ColumnStrip(strip.width(), strip.height()));
    b.SetState(state);
    b.Vis(look);
    QTEST(ShownFrameStart(b), "firstColumn");
}

void TestVorlaButton::pointerLooks()
{
    // The play/pause strip: the real pointer enters, presses, releases and leaves.
    Window w(ColumnStrip(78, 14), true);
    QVERIFY(w.Exposed());
    TVorlaButton &b = *w.button;
    int enters = 0, leaves = 0, clicks = 0;
    b.OnMouseEnter = [&](QObject *) { ++enters; };
    b.OnMouseLeave = [&](QObject *) { ++leaves; };
    b.OnClick = [&](QObject *s) {
        QCOMPARE(s, &b);
        ++clicks;
    };
    w.PointerAway();
    // The look is still normal, so state 2 shows frame 5, which starts at column 65.
    b.SetState(2);  // playing: the pause icons
    QCOMPARE(ShownFrameStart(b), 65);

    w.PointerAt(QPoint(6, 7));
    QCOMPARE(enters, 1);
    QCOMPARE(b.GetEtatBtn(), 1);
    // Only the look has changed, to hover; in state 2 that is frame 4, at 4 x 13 = 52.
    QCOMPARE(ShownFrameStart(b), 52);

    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(6, 7));
    QCOMPARE(b.GetEtatBtn(), 2);
    // The press toggled ftag 0 -> 1 and with it `state`: back to the play icons, pressed.
    QCOMPARE(b.ftag, 1);
    QCOMPARE(b.GetState(), 1);
    // In state 1 the frame equals the look again: 2 x 13 = 26.
    QCOMPARE(ShownFrameStart(b), 26);

    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(6, 7));
    QCOMPARE(clicks, 1);
    // After a release the normal look shows even with the pointer still over the button.
    QCOMPARE(b.GetEtatBtn(), 0);
    QCOMPARE(ShownFrameStart(b), 0);

    // The look is already normal after the release, so the leave changes nothing visible, but its
    // handler still has to run.
    w.PointerAway();
    QCOMPARE(leaves, 1);
    QCOMPARE(b.GetEtatBtn(), 0);
    QCOMPARE(enters, 1);
}

// Each left press moves `ftag` on, from 0 or 2 to 1 and from 1 to 2, and the state follows it. 0
// is thus a starting value that clicking never brings back; only `SetState(0)` does here.
void TestVorlaButton::toggleOnLeftPress()
{
    TVorlaButton b;
    b.states = true;
    b.setPngImg(ColumnStrip(78, 14));
    // A new button has `ftag` 0 but state 1, so the two agree only from the first press on.
    QCOMPARE(b.ftag, 0);
    QCOMPARE(b.GetState(), 1);
    const int expected[] = {1, 2, 1, 2};
    for (int want : expected) {
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(b.ftag, want);
        QCOMPARE(b.GetState(), want);
    }
    // `SetState` resets `ftag` as well; without that the next click would go on from 2.
    b.SetState(0);
    QCOMPARE(b.ftag, 0);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(b.ftag, 1);

    // OnMouseDown sees the toggle done; OnClick comes after the normal look is back, so a host's
    // click handler has the last word on the icon set (a play/pause button showing the channel).
    int downState = -1, downLook = -1, clickLook = -1;
    b.OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        downState = b.GetState();
        downLook = b.GetEtatBtn();
    };
    b.OnClick = [&](QObject *) {
        clickLook = b.GetEtatBtn();
        b.SetState(2);
    };
    // `ftag` is 1 before this click, so the press makes it 2, which is what `OnMouseDown` sees.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(downState, 2);
    QCOMPARE(downLook, 2);
    QCOMPARE(clickLook, 0);
    QCOMPARE(b.GetState(), 2);
    // State 2 with the normal look is frame 5, the normal pause icon.
    QCOMPARE(b.CurrentFrame(), 5);
}

void TestVorlaButton::manualState()
{
    TVorlaButton b;
    b.setPngImg(ColumnStrip(132, 20));
    // With `manualstate` on, a press changes neither the look nor `ftag`, but the handlers still
    // run, and a release still brings the normal look back.
    b.manualstate = true;
    int downs = 0, ups = 0, clicks = 0;
    b.OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    b.OnMouseUp = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++ups; };
    b.OnClick = [&](QObject *) { ++clicks; };
    // Starting from hover tells a press that leaves the look alone (1) from one that resets it (0)
    // or shows it pressed (2).
    b.Vis(1);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(b.GetEtatBtn(), 1);
    QCOMPARE(b.ftag, 0);
    QCOMPARE(downs, 1);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(b.GetEtatBtn(), 0);
    QCOMPARE(ups, 1);
    QCOMPARE(clicks, 1);
}

void TestVorlaButton::otherButtonsAndReleaseOutside()
{
    TVorlaButton b;
    b.setPngImg(ColumnStrip(132, 20));
    int downs = 0, ups = 0, clicks = 0;
    b.OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    b.OnMouseUp = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++ups; };
    b.OnClick = [&](QObject *) { ++clicks; };

    // Hover is the starting look, so a change to pressed or back to normal by the right button
    // would be noticed.
    b.Vis(1);
    QTest::mousePress(&b, Qt::RightButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&b, Qt::RightButton, {}, QPoint(3, 3));
    QCOMPARE(b.GetEtatBtn(), 1);  // neither press nor release of the right button changes the look
    QCOMPARE(b.ftag, 0);
    QCOMPARE(downs, 1);
    QCOMPARE(ups, 1);
    // `OnMouseDown` and `OnMouseUp` report any button, while `OnClick` needs the left one.
    QCOMPARE(clicks, 0);

    // A left press released away from the button is no click, but the look returns to normal.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(3, 3));
    // x = 80 lies well outside the 33-pixel button, yet the release still goes to the button that
    // took the press. That is why `OnMouseUp` runs a second time without a click.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(80, 3));
    QCOMPARE(clicks, 0);
    QCOMPARE(b.GetEtatBtn(), 0);
    QCOMPARE(downs, 2);
    QCOMPARE(ups, 2);
}

void TestVorlaButton::downPinsThePressedLook()
{
    Window w(ColumnStrip(132, 20));
    QVERIFY(w.Exposed());
    TVorlaButton &b = *w.button;
    int enters = 0, leaves = 0;
    b.OnMouseEnter = [&](QObject *) { ++enters; };
    b.OnMouseLeave = [&](QObject *) { ++leaves; };
    w.PointerAway();
    // While the button is held down this way, entering and leaving still call their handlers but
    // do not touch the look. Column 66 is the pressed frame, 2 x 33.
    b.setDown(true);
    QCOMPARE(ShownFrameStart(b), 66);
    w.PointerAt(QPoint(5, 5));
    QCOMPARE(enters, 1);
    QCOMPARE(ShownFrameStart(b), 66);
    w.PointerAway();
    QCOMPARE(leaves, 1);
    QCOMPARE(ShownFrameStart(b), 66);
    // Releasing the pin goes back to normal, with the pointer already outside.
    b.setDown(false);
    QCOMPARE(b.GetEtatBtn(), 0);
    QCOMPARE(ShownFrameStart(b), 0);
}

void TestVorlaButton::disabledLook()
{
    Window w(ColumnStrip(132, 20));
    QVERIFY(w.Exposed());
    TVorlaButton &b = *w.button;
    int enters = 0, clicks = 0;
    b.OnMouseEnter = [&](QObject *) { ++enters; };
    b.OnClick = [&](QObject *) { ++clicks; };
    w.PointerAway();
    b.setEnabled(false);
    QCOMPARE(b.GetEtatBtn(), 3);
    // The disabled look is frame 3 of the four: 3 x 33 = 99.
    QCOMPARE(ShownFrameStart(b), 99);
    // The pointer entering a disabled button still reports the enter, but the look stays.
    w.PointerAt(QPoint(5, 5));
    QCOMPARE(enters, 1);
    QCOMPARE(ShownFrameStart(b), 99);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks, 0);
    // The pointer is still inside, since no leave was sent, but enabling goes to the normal look
    // and not to hover.
    b.setEnabled(true);
    QCOMPARE(b.GetEtatBtn(), 0);
    QCOMPARE(ShownFrameStart(b), 0);
}

// The icon's top is half the button's height minus half the icon's, each half rounded to even on
// its own. For 25 and 15 that is 12 - 8 = 4, where rounding the difference (25 - 15) / 2 would
// give 5. For 21 and 9 it is 10 - 4 = 6.
void TestVorlaButton::iconAndCaptionPlacement_data()
{
    QTest::addColumn<int>("buttonHeight");  // a transparent strip of this height, 4 x 35 wide
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<int>("iconTop");
    QTest::newRow("25 high, 15-pixel icon: 12.5 -> 12, 7.5 -> 8") << 25 << QSize(16, 15) << 4;
    QTest::newRow("14 high, 14-pixel icon") << 14 << QSize(10, 14) << 0;
    QTest::newRow("20 high, 9-pixel icon: 4.5 -> 4") << 20 << QSize(16, 9) << 6;
    QTest::newRow("21 high, 9-pixel icon: 10.5 -> 10") << 21 << QSize(16, 9) << 6;
}

void TestVorlaButton::iconAndCaptionPlacement()
{
    QFETCH(int, buttonHeight);
    QFETCH(QSize, icon);
    QFETCH(int, iconTop);
    const QColor iconColour(255, 0, 255);
    TVorlaButton b;
    // The strip is transparent, so only the icon and the caption cover the black palette
    // background, and their pixels can be checked exactly. Four frames of 60 pixels make the
    // button 60 wide.
    b.setPngImg(Solid(4 * 60, buttonHeight, Qt::transparent));
    b.setPngIcon(Solid(icon.width(), icon.height(), iconColour));
    QPalette pal = b.palette();
    pal.setColor(QPalette::Window, Qt::black);
    b.setPalette(pal);
    QCOMPARE(b.size(), QSize(60, buttonHeight));
    QImage img = Shot(b);
    // The icon covers x from 5 to 4 + width and y from `iconTop` to `iconTop` + height - 1. Its
    // first and last pixels are checked, then the pixels just left of it and just above.
    QCOMPARE(img.pixelColor(5, iconTop), iconColour);
    QCOMPARE(img.pixelColor(4 + icon.width(), iconTop + icon.height() - 1), iconColour);
    QCOMPARE(img.pixelColor(4, iconTop), QColor(Qt::black));
    // An icon that starts at the top edge has no row above it to look at.
    if (iconTop > 0)
        QCOMPARE(img.pixelColor(5, iconTop - 1), QColor(Qt::black));

    // With the icon the caption starts at x = 23.
    b.setCaption(QStringLiteral("II"));
    b.setWtext(true);
    img = Shot(b);
    // The scan starts right of the icon and stops at the first column with a light pixel. If no
    // caption was drawn, `leftmost` stays -1 and fails the check below.
    int leftmost = -1;
    for (int x = 5 + icon.width(); x < img.width() && leftmost < 0; ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y).lightness() > 128) {
                leftmost = x;
                break;
            }
    // The range allows for the narrow blank that a font may leave before its first letter.
    QVERIFY2(leftmost >= 23 && leftmost <= 26, qPrintable(QString::number(leftmost)));
}

void TestVorlaButton::captionColours()
{
    TVorlaButton b;
    b.setPngImg(Solid(4 * 80, 20, Qt::transparent));
    QPalette pal = b.palette();
    pal.setColor(QPalette::Window, Qt::black);
    b.setPalette(pal);
    b.setCaption(QStringLiteral("HHHH"));
    b.setWtext(true);
    // Each look gets a pure primary colour, so that `hue` can still tell them apart once edges are
    // blended with the black background.
    b.setColorNormal(QColor(255, 0, 0));
    b.setColorOver(QColor(0, 255, 0));
    b.setColorDown(QColor(0, 0, 255));

    // The caption's ink: its strongest pixel and the extent of what it covers.
    struct Ink {
        QColor colour;
        int left = -1, right = -1;
    };
    auto ink = [&] {
        const QImage img = Shot(b);
        Ink k;
        int best = 0;
        // Columns form the outer loop, so the first inked column met is the left edge and the last
        // one the right edge.
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y) {
                const QColor c = img.pixelColor(x, y);
                // The background is black and sums to 0, so any pixel above that belongs to the
                // caption.
                const int strength = c.red() + c.green() + c.blue();
                if (strength > 0) {
                    if (k.left < 0)
                        k.left = x;
                    k.right = x;
                }
                if (strength > best) {
                    best = strength;
                    k.colour = c;
                }
            }
        return k;
    };
    // Anti-aliasing may soften even the strongest pixel a little; the hue is what counts.
    auto hue = [](const QColor &c) {
        // One channel must reach 128 and the other two stay below a third of it: (240, 30, 10) is
        // 'r', as both are under 80. Anything else, including a caption that was not drawn, gives
        // 'x', which no check accepts.
        const int m = qMax(c.red(), qMax(c.green(), c.blue()));
        if (m < 128)
            return 'x';
        if (c.red() == m && c.green() < m / 3 && c.blue() < m / 3)
            return 'r';
        if (c.green() == m && c.red() < m / 3 && c.blue() < m / 3)
            return 'g';
        if (c.blue() == m && c.red() < m / 3 && c.green() < m / 3)
            return 'b';
        return 'x';
    };
    b.Vis(0);
    const Ink normal = ink();
    QCOMPARE(hue(normal.colour), 'r');
    // Without an icon the caption is centred.
    const int centre = (normal.left + normal.right) / 2;
    // The button is 80 wide, so the middle of the ink has to lie within 2 pixels of 40.
    QVERIFY2(qAbs(centre - b.width() / 2) <= 2, qPrintable(QString::number(centre)));
    b.Vis(1);
    QCOMPARE(hue(ink().colour), 'g');
    b.Vis(2);
    QCOMPARE(hue(ink().colour), 'b');
    b.Vis(3);  // disabled keeps the colour used last
    QCOMPARE(hue(ink().colour), 'b');
    b.Vis(0);
    QCOMPARE(hue(ink().colour), 'r');
}

void TestVorlaButton::closeImage()
{
    const QColor frames[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
    // Four frames of 10 x 8 pixels, each in one colour, so a single pixel tells which frame was
    // drawn.
    QImage close(40, 8, QImage::Format_ARGB32);
    for (int f = 0; f < 4; ++f)
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 8; ++y)
                close.setPixelColor(f * 10 + x, y, frames[f]);
    TVorlaButton b;
    b.setPngImg(Solid(4 * 40, 20, Qt::transparent));
    QPalette pal = b.palette();
    pal.setColor(QPalette::Window, Qt::black);
    b.setPalette(pal);
    b.EnableClose(true, close);
    QImage img = Shot(b);
    // Frame 2 where an icon would sit: left 5, top 10 - 4 = 6.
    QCOMPARE(img.pixelColor(5, 6), frames[2]);
    // The frame's last pixel is at 5 + 10 - 1 and 6 + 8 - 1; the next two checks look just right
    // of it and just above its first row, to show that one frame is drawn and no more.
    QCOMPARE(img.pixelColor(14, 13), frames[2]);
    QCOMPARE(img.pixelColor(15, 13), QColor(Qt::black));
    QCOMPARE(img.pixelColor(5, 5), QColor(Qt::black));
    // Switching it off has to remove the picture from the next painting.
    b.EnableClose(false, QImage());
    img = Shot(b);
    QCOMPARE(img.pixelColor(5, 6), QColor(Qt::black));
    // Enabling again with an empty image draws nothing and fails nothing.
    b.EnableClose(true, QImage());
    QCOMPARE(Shot(b).pixelColor(5, 6), QColor(Qt::black));
}

// Without a strip there is no frame to take a size from, so `Paint()` leaves the button at 35 x
// 25. The icon is still placed by the usual rule: 12.5 rounds to 12 and 7.5 to 8, which puts its
// top at 4.
void TestVorlaButton::emptyStripKeepsIconAndCaption()
{
    TVorlaButton b;
    const QColor iconColour(255, 0, 255);
    b.setPngIcon(Solid(16, 15, iconColour));
    b.Paint();
    QCOMPARE(b.size(), QSize(35, 25));
    QCOMPARE(Shot(b).pixelColor(5, 4), iconColour);
}

// The generated `main` creates the application object before any test runs, which the widgets
// built in these tests depend on.
QTEST_MAIN(TestVorlaButton)
#include "tst_vorlabutton.moc"
