// view_choices.cpp: the table of view choices and the attributes each choice, switch, depth
// setting and look-around sends.
#include "view_choices.h"

#include <algorithm>

#include "pipeline/stereo_layout.h"

namespace {

constexpr int kNotSent = ViewChoiceRow::kNotSent;
constexpr int kLR = STREVO_MODE_LEFT_RIGHT, kTB = STREVO_MODE_TOP_BOTTOM;

// The captions of the glasses, the single views and the 3D displays are the layout table's, the
// one place that names what each view and output shows; the other items name their own.
constexpr const char *caption2D(int view) { return strevo::ViewOf(view)->caption2D; }
constexpr const char *caption3D(int view) { return strevo::ViewOf(view)->caption3D; }
constexpr const char *displayCaption(int output) { return strevo::DisplayOutputOf(output)->caption; }

// The one table of view choices, in menu order.
const ViewChoiceRow kRows[] = {
    {ViewChoice::BlueYellow2D, ViewMenu::TwoD, "BlueYellowGlasses1", caption2D(STREVO_VIEW_BLUE_YELLOW), 0,
     {kNotSent, kNotSent}, {STREVO_VIEW_BLUE_YELLOW, STREVO_VIEW_BLUE_YELLOW}},
    {ViewChoice::RedCyan2D, ViewMenu::TwoD, "RedCyanGlasses1", caption2D(STREVO_VIEW_RED_CYAN), 1,
     {kNotSent, kNotSent}, {STREVO_VIEW_RED_CYAN, STREVO_VIEW_RED_CYAN}},
    {ViewChoice::GreenMagenta2D, ViewMenu::TwoD, "GreenMagentaGlasses1", caption2D(STREVO_VIEW_GREEN_MAGENTA), 2,
     {kNotSent, kNotSent}, {STREVO_VIEW_GREEN_MAGENTA, STREVO_VIEW_GREEN_MAGENTA}},
    {ViewChoice::LeftPart2D, ViewMenu::TwoD, "NoGlassesLeftPart1", caption2D(STREVO_VIEW_FIRST), 3,
     {kNotSent, kNotSent}, {STREVO_VIEW_FIRST, STREVO_VIEW_FIRST}},
    {ViewChoice::RightPart2D, ViewMenu::TwoD, "NoGlassesRightPart1", caption2D(STREVO_VIEW_SECOND), 4,
     {kNotSent, kNotSent}, {STREVO_VIEW_SECOND, STREVO_VIEW_SECOND}},
    {ViewChoice::BlueYellow3D, ViewMenu::ThreeD, "BlueYellowGlasses2", caption3D(STREVO_VIEW_BLUE_YELLOW), 0,
     {kLR, kTB}, {STREVO_VIEW_BLUE_YELLOW, STREVO_VIEW_BLUE_YELLOW}},
    {ViewChoice::RedCyan3D, ViewMenu::ThreeD, "RedCyanGlasses2", caption3D(STREVO_VIEW_RED_CYAN), 1,
     {kLR, kTB}, {STREVO_VIEW_RED_CYAN, STREVO_VIEW_RED_CYAN}},
    {ViewChoice::GreenMagenta3D, ViewMenu::ThreeD, "GreenMagentaGlasses2", caption3D(STREVO_VIEW_GREEN_MAGENTA), 2,
     {kLR, kTB}, {STREVO_VIEW_GREEN_MAGENTA, STREVO_VIEW_GREEN_MAGENTA}},
    {ViewChoice::FirstView3D, ViewMenu::ThreeD, "NoGlassesLeftPart2", caption3D(STREVO_VIEW_FIRST), 3,
     {kLR, kTB}, {STREVO_VIEW_FIRST, STREVO_VIEW_FIRST}},
    {ViewChoice::SecondView3D, ViewMenu::ThreeD, "NoGlasses2ndPart1", caption3D(STREVO_VIEW_SECOND), 4,
     {kLR, kTB}, {STREVO_VIEW_SECOND, STREVO_VIEW_SECOND}},
    // A side-by-side display: a left/right file as it is, a top/bottom file re-arranged.
    {ViewChoice::SideBySideDisplay, ViewMenu::ThreeD, "SidebySidedisplay1", "Side by Side display", 0,
     {STREVO_MODE_FLAT, STREVO_MODE_TOP_BOTTOM_TO_SIDE_BY_SIDE}, {kNotSent, kNotSent}},
    // A top/bottom display: a left/right file re-arranged, a top/bottom file as a whole frame.
    {ViewChoice::TopBottomDisplay, ViewMenu::ThreeD, "opBottomDisplay1", "Top/Bottom Display", 0,
     {STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM, kTB}, {kNotSent, STREVO_VIEW_WHOLE_FRAME}},
    // "3D display": the file's own layout (attribute 5) shown for a 3D display (attribute 14).
    {ViewChoice::LineInterleaved, ViewMenu::ThreeD, "LineInterleaved1", displayCaption(STREVO_DISPLAY_ROWS), 0,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_ROWS},
    {ViewChoice::ColumnInterleaved, ViewMenu::ThreeD, "ColumnInterleaved1", displayCaption(STREVO_DISPLAY_COLUMNS), 0,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_COLUMNS},
    {ViewChoice::Checkerboard, ViewMenu::ThreeD, "Checkerboard1", displayCaption(STREVO_DISPLAY_CHECKERBOARD), 0,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_CHECKERBOARD},
    {ViewChoice::SideBySideHalf, ViewMenu::ThreeD, "SideBySideHalf1",
     displayCaption(STREVO_DISPLAY_SIDE_BY_SIDE_HALF), 0,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_SIDE_BY_SIDE_HALF},
    {ViewChoice::TopBottomHalf, ViewMenu::ThreeD, "TopBottomHalf1", displayCaption(STREVO_DISPLAY_TOP_BOTTOM_HALF), 0,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_TOP_BOTTOM_HALF},
    {ViewChoice::FramePacking, ViewMenu::ThreeD, "FramePacking1", displayCaption(STREVO_DISPLAY_FRAME_PACKING), 0,
     {kLR, kTB}, {kNotSent, kNotSent}, kNotSent, nullptr, STREVO_DISPLAY_FRAME_PACKING},
    // Dubois's least-squares mixes for the three pairs of glasses instead of copied channels.
    {ViewChoice::DuboisColours, ViewMenu::ThreeD, "DuboisColours1", "Dubois colours", 0,
     {kNotSent, kNotSent}, {kNotSent, kNotSent}, STREVO_ATTRIB_ANAGLYPH_COLOURS, &PlayerMemory::duboisColours},
    // The views exchanged, on top of the order Core found (a right-first file is put right already).
    {ViewChoice::SwapViews, ViewMenu::ThreeD, "SwapLeftRight1", "Swap left/right", 0,
     {kNotSent, kNotSent}, {kNotSent, kNotSent}, STREVO_ATTRIB_SWAP_VIEWS, &PlayerMemory::swapViews},
    // The picture letterboxed at its true proportions instead of stretched over the window.
    {ViewChoice::KeepAspect, ViewMenu::Options, "KeepAspectRatio1", "Keep aspect ratio", 0,
     {kNotSent, kNotSent}, {kNotSent, kNotSent}, STREVO_ATTRIB_KEEP_ASPECT, &PlayerMemory::keepAspect},
};
static_assert(sizeof kRows / sizeof kRows[0] == kViewChoiceCount, "one row per view choice");

const ViewChoiceRow *switchRow(int attribute)
{
    for (const ViewChoiceRow &row : kRows)
        if (row.option == attribute)
            return &row;
    return nullptr;
}

}  // namespace

const ViewChoiceRow &viewChoiceRow(ViewChoice choice) { return kRows[static_cast<int>(choice)]; }
const ViewChoiceRow *viewChoiceRows() { return kRows; }

void ViewChoices::showAs2D()
{
    stereo_ = false;
    rightFirst_ = false;
}

void ViewChoices::showAs3D(FramePacking packing, bool rightFirst)
{
    packing_ = packing;
    stereo_ = true;
    rightFirst_ = rightFirst;
}

void ViewChoices::closed()
{
    stereo_ = false;
    rightFirst_ = false;
    displayOutput_ = STREVO_DISPLAY_NONE;
    sphere_.projection = STREVO_PROJECTION_FLAT;
    sphere_.lookAhead();
    sphereSource_ = STREVO_LAYOUT_SOURCE_NONE;
}

AttributeBatch ViewChoices::choose(const ViewChoiceRow &row)
{
    AttributeBatch batch;
    const int column = packing_ == FramePacking::LeftRight ? 0 : 1;
    // Leaving "3D display" for glasses or the other displays: the output goes first, so the
    // picture never shows the new mode through the old output.
    if (row.menu == ViewMenu::ThreeD && !row.isDisplayOutput() && displayOutput_ != STREVO_DISPLAY_NONE) {
        batch.add(STREVO_ATTRIB_DISPLAY_OUTPUT, STREVO_DISPLAY_NONE);
        displayOutput_ = STREVO_DISPLAY_NONE;
    }
    if (row.mode[column] != kNotSent)
        batch.add(STREVO_ATTRIB_STEREO_MODE, static_cast<float>(row.mode[column]));
    if (row.view[column] != kNotSent)
        batch.add(STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(row.view[column]));
    if (row.isDisplayOutput()) {
        batch.add(STREVO_ATTRIB_DISPLAY_OUTPUT, static_cast<float>(row.display));
        displayOutput_ = row.display;
    }
    if (row.menu == ViewMenu::TwoD) {
        glasses2D_ = row.tag;
    } else {
        marked3D_ = row.choice;
        memory_.view3D = QLatin1String(row.name);
    }
    return batch;
}

AttributeBatch ViewChoices::flatView() const
{
    AttributeBatch batch;
    batch.add(STREVO_ATTRIB_STEREO_MODE, STREVO_MODE_PSEUDO_STEREO);
    batch.add(STREVO_ATTRIB_STEREO_VIEW, static_cast<float>(glasses2D_));
    return batch;
}

AttributeBatch ViewChoices::flipSwitch(const ViewChoiceRow &row)
{
    AttributeBatch batch;
    if (!row.isSwitch())
        return batch;
    memory_.*row.remembered = !(memory_.*row.remembered);
    // A 2D picture has no views to mix or exchange, so those two switches wait for the next 3D
    // file; the aspect applies to every picture.
    if (stereo_ || row.option == STREVO_ATTRIB_KEEP_ASPECT)
        batch.add(row.option, switchValue(row.option));
    return batch;
}

// After every open, once the mode and view are set: all three switches, so the new channel shows
// what the menus say (Core keeps them across later mode and view changes).
AttributeBatch ViewChoices::switches() const
{
    AttributeBatch batch;
    for (const ViewChoiceRow &row : kRows)
        if (row.isSwitch())
            batch.add(row.option, switchValue(row.option));
    return batch;
}

bool ViewChoices::switchOn(ViewChoice choice) const
{
    const ViewChoiceRow &row = viewChoiceRow(choice);
    return row.isSwitch() && memory_.*row.remembered;
}

// Dubois colours and swapped views belong to "3D Video": a 2D picture keeps its pseudo-3D look.
// Swapping is relative to the order Core found: a right-first file has its views exchanged
// already, and "Swap left/right" exchanges them back.
float ViewChoices::switchValue(int attribute) const
{
    const ViewChoiceRow *row = switchRow(attribute);
    const bool on = row && memory_.*row->remembered;
    switch (attribute) {
    case STREVO_ATTRIB_ANAGLYPH_COLOURS:
        return stereo_ && on ? 1.0f : 0.0f;
    case STREVO_ATTRIB_SWAP_VIEWS:
        return stereo_ && on != rightFirst_ ? 1.0f : 0.0f;
    default:
        return on ? 1.0f : 0.0f;
    }
}

bool ViewChoices::interleavedOutput() const
{
    return displayOutput_ == STREVO_DISPLAY_ROWS || displayOutput_ == STREVO_DISPLAY_COLUMNS ||
           displayOutput_ == STREVO_DISPLAY_CHECKERBOARD;
}

ViewChoice ViewChoices::remembered3DView() const
{
    if (!memory_.view3D.isEmpty())
        for (const ViewChoiceRow &row : kRows)
            if (row.menu == ViewMenu::ThreeD && !row.isSwitch() && memory_.view3D == QLatin1String(row.name))
                return row.choice;
    return ViewChoice::BlueYellow3D;
}

void ViewChoices::restore()
{
    sphere_.field = SphereView::limitField(memory_.sphereField);
    if (memory_.glasses2D >= 0 && memory_.glasses2D < 5)
        glasses2D_ = memory_.glasses2D;
}

// ---- Depth and ghost-busting --------------------------------------------------------------------

// A 2D picture shows no views to move: depth waits for the next 3D file, as the 3D switches do.
// Core starts every channel at 0, so an open sends only what differs from it.
AttributeBatch ViewChoices::depth(bool always) const
{
    AttributeBatch batch;
    if (!stereo_)
        return batch;
    if (always || memory_.parallax != 0)
        batch.add(STREVO_ATTRIB_PARALLAX, static_cast<float>(memory_.parallax));
    if (always || memory_.verticalShift != 0)
        batch.add(STREVO_ATTRIB_VERTICAL_SHIFT, static_cast<float>(memory_.verticalShift));
    if (always || memory_.autoAlign)
        batch.add(STREVO_ATTRIB_AUTO_ALIGN, memory_.autoAlign ? 1.0f : 0.0f);
    if (always || memory_.subtitleDepth)
        batch.add(STREVO_ATTRIB_SUBTITLE_DEPTH, memory_.subtitleDepth ? 1.0f : 0.0f);
    return batch;
}

QString ViewChoices::adjustDepth(int parallaxStep, int verticalStep)
{
    const int limit = PlayerMemory::kDepthLimit;
    memory_.parallax = std::clamp(memory_.parallax + parallaxStep, -limit, limit);
    memory_.verticalShift = std::clamp(memory_.verticalShift + verticalStep, -limit, limit);
    return verticalStep != 0 ? QStringLiteral("Vertical shift %1 px").arg(memory_.verticalShift)
                             : QStringLiteral("Parallax %1 px").arg(memory_.parallax);
}

QString ViewChoices::resetDepth()
{
    memory_.parallax = 0;
    memory_.verticalShift = 0;
    return QStringLiteral("Parallax 0 px, vertical shift 0 px");
}

QString ViewChoices::setAutoAlign(bool on)
{
    memory_.autoAlign = on;
    return on ? QStringLiteral("Views aligned automatically") : QStringLiteral("Views aligned by hand");
}

QString ViewChoices::setSubtitleDepth(bool on)
{
    memory_.subtitleDepth = on;
    return on ? QStringLiteral("Subtitles follow depth") : QStringLiteral("Subtitles at screen depth");
}

AttributeBatch ViewChoices::crosstalk(bool always) const
{
    AttributeBatch batch;
    if (stereo_ && (always || memory_.crosstalk != 0))
        batch.add(STREVO_ATTRIB_CROSSTALK, static_cast<float>(memory_.crosstalk));
    return batch;
}

int ViewChoices::adjustCrosstalk(int step)
{
    memory_.crosstalk = std::clamp(memory_.crosstalk + step, 0, PlayerMemory::kCrosstalkLimit);
    return memory_.crosstalk;
}

// ---- 360 and 180 degree films -------------------------------------------------------------------

// Every film starts as Core finds it (flat unless its metadata or name say otherwise), looking
// straight ahead through the field of view used last.
void ViewChoices::foundProjection(int32_t found, int32_t source)
{
    const bool known = found > STREVO_PROJECTION_FLAT && found <= STREVO_PROJECTION_FISHEYE &&
                       source != STREVO_LAYOUT_SOURCE_NONE;
    sphere_.projection = known ? found : STREVO_PROJECTION_FLAT;
    sphereSource_ = known ? source : STREVO_LAYOUT_SOURCE_NONE;
    sphere_.lookAhead();
}

bool ViewChoices::chooseProjection(int projection)
{
    if (projection < STREVO_PROJECTION_FLAT || projection > STREVO_PROJECTION_FISHEYE)
        return false;
    sphere_.projection = projection;
    sphere_.lookAhead();
    sphereSource_ = STREVO_LAYOUT_SOURCE_NONE;
    return true;
}

void ViewChoices::zoom(int notches)
{
    sphere_.zoom(notches);
    memory_.sphereField = sphere_.field;
}

AttributeBatch ViewChoices::sphereAttributes() const
{
    AttributeBatch batch;
    batch.add(STREVO_ATTRIB_PROJECTION, static_cast<float>(sphere_.projection));
    batch.append(directionAttributes());
    batch.append(fieldAttribute());
    return batch;
}

AttributeBatch ViewChoices::directionAttributes() const
{
    AttributeBatch batch;
    batch.add(STREVO_ATTRIB_YAW, static_cast<float>(sphere_.yaw));
    batch.add(STREVO_ATTRIB_PITCH, static_cast<float>(sphere_.pitch));
    return batch;
}

AttributeBatch ViewChoices::fieldAttribute() const
{
    AttributeBatch batch;
    batch.add(STREVO_ATTRIB_FIELD_OF_VIEW, static_cast<float>(sphere_.field));
    return batch;
}

QSize ViewChoices::eyeArea(QSize windowArea) const
{
    if (!stereo_ || marked3D_ == ViewChoice::Count)
        return windowArea;
    // The outputs that set the eyes beside each other or one above the other: a 3D TV's halves,
    // frame packing, and the displays re-arranging the other packing. A left/right file on the
    // side-by-side display is one picture as it is stored.
    const int mode = viewChoiceRow(marked3D_).mode[packing_ == FramePacking::LeftRight ? 0 : 1];
    if (displayOutput_ == STREVO_DISPLAY_SIDE_BY_SIDE_HALF || mode == STREVO_MODE_TOP_BOTTOM_TO_SIDE_BY_SIDE)
        return QSize(windowArea.width() / 2, windowArea.height());
    if (displayOutput_ == STREVO_DISPLAY_TOP_BOTTOM_HALF || displayOutput_ == STREVO_DISPLAY_FRAME_PACKING ||
        mode == STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM)
        return QSize(windowArea.width(), windowArea.height() / 2);
    return windowArea;
}
