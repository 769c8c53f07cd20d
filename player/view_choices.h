// view_choices.h: what the "2D Video" and "3D Video" menus, the Options switches, depth,
// ghost-busting and the 360/180 look-around send to Core, and what they leave marked. No widget,
// no channel: a choice goes in, the attributes to send come out, in the order Core takes them, so
// the session sends each batch with one call and a paused picture changes once.
#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

#include "KestrivoSettings.h"
#include "sphere_view.h"
#include "Strevo.h"

// Every item of the "2D Video" and "3D Video" menus and the Options switches, in menu order.
enum class ViewChoice {
    BlueYellow2D, RedCyan2D, GreenMagenta2D, LeftPart2D, RightPart2D,
    BlueYellow3D, RedCyan3D, GreenMagenta3D, FirstView3D, SecondView3D,
    SideBySideDisplay, TopBottomDisplay,
    LineInterleaved, ColumnInterleaved, Checkerboard, SideBySideHalf, TopBottomHalf, FramePacking,
    DuboisColours, SwapViews, KeepAspect,
    Count
};
inline constexpr int kViewChoiceCount = static_cast<int>(ViewChoice::Count);

enum class ViewMenu { TwoD, ThreeD, Options };

// One row of the table: the menu and caption of the item and what it sends. A choice makes the
// attribute calls in `mode` and `view` for a left/right file (first) and a top/bottom file
// (second); attribute 5 goes before attribute 7 and kNotSent sends nothing. A "3D display" choice
// sends attribute 14 after the mode. A switch turns attribute `option` on and off and is
// remembered in `remembered`.
struct ViewChoiceRow {
    static constexpr int kNotSent = -1;

    ViewChoice choice;
    ViewMenu menu;
    const char *name;     // the item's object name, also the remembered "3D Video" choice
    const char *caption;
    int tag;
    int mode[2];          // attribute 5, StereoMode
    int view[2];          // attribute 7, StereoView
    int option = kNotSent;  // a switch's attribute (10, 11, 12)
    bool PlayerMemory::*remembered = nullptr;
    int display = STREVO_DISPLAY_NONE;  // attribute 14

    bool isSwitch() const { return option != kNotSent; }
    bool isDisplayOutput() const { return display != STREVO_DISPLAY_NONE; }
};

// The table, in menu order (one row per ViewChoice, at its index).
const ViewChoiceRow &viewChoiceRow(ViewChoice choice);
const ViewChoiceRow *viewChoiceRows();

// How the frames of a 3D file hold their two views.
enum class FramePacking { LeftRight, TopBottom };

// Attributes and their values in the order they go to Core.
struct AttributeBatch {
    std::vector<int32_t> attributes;
    std::vector<float> values;

    void add(int32_t attribute, float value)
    {
        attributes.push_back(attribute);
        values.push_back(value);
    }
    void append(const AttributeBatch &more)
    {
        attributes.insert(attributes.end(), more.attributes.begin(), more.attributes.end());
        values.insert(values.end(), more.values.begin(), more.values.end());
    }
    bool empty() const { return attributes.empty(); }
    size_t size() const { return attributes.size(); }
};

// The view choices in force for what is shown, and the remembered settings they read and change
// (the session's PlayerMemory, which must outlive this).
class ViewChoices {
public:
    explicit ViewChoices(PlayerMemory &memory) : memory_(memory) {}

    // ---- How the open picture is shown ----
    bool shownAs3D() const { return stereo_; }
    bool rightViewFirst() const { return rightFirst_; }
    FramePacking packing() const { return packing_; }
    void setPacking(FramePacking packing) { packing_ = packing; }
    // The picture is shown as 2D (pseudo-3D) from now on.
    void showAs2D();
    // ... as a 3D picture packed as `packing`, its right view stored first when `rightFirst`.
    void showAs3D(FramePacking packing, bool rightFirst);
    // Nothing is shown: no views, no output, the sphere flat and straight ahead.
    void closed();

    // ---- The menus ----
    // A choice of the view menus (not a switch): the attributes it sends for the packing in force,
    // and it is marked (the choices of "3D Video" are one group, remembered by name).
    AttributeBatch choose(const ViewChoiceRow &row);
    // The "2D Video" choice: the pseudo-3D mode and the marked glasses.
    AttributeBatch flatView() const;
    // A switch flips and is remembered; the attribute it sends now, for a shown picture. Empty when
    // the switch does not apply to it (the 3D switches on a 2D picture wait for the next 3D file).
    AttributeBatch flipSwitch(const ViewChoiceRow &row);
    // All three switches as the menus say, for a picture just opened.
    AttributeBatch switches() const;
    // What a switch sends for the shown picture.
    float switchValue(int attribute) const;
    // What the menus mark: the "2D Video" glasses, the "3D Video" choice (Count when none), the
    // switches.
    int glasses2D() const { return glasses2D_; }
    ViewChoice marked3D() const { return marked3D_; }
    bool switchOn(ViewChoice choice) const;
    // The attribute 14 output last sent.
    int displayOutput() const { return displayOutput_; }
    // Whether the output follows the screen's lines or columns (it changes as the window moves).
    bool interleavedOutput() const;
    // The 3D choice made last (kept across runs), blue/yellow glasses the first time.
    ViewChoice remembered3DView() const;
    // The "3D Video" choice a picture opened now starts with: the marked one, else the remembered.
    ViewChoice current3DView() const { return marked3D_ != ViewChoice::Count ? marked3D_ : remembered3DView(); }
    // Takes the remembered glasses and field of view (after the memory was read).
    void restore();

    // ---- Depth and ghost-busting ----
    // Parallax, vertical shift, alignment and subtitle depth for a 3D picture; `always` sends all
    // four, else only what differs from Core's start (0). Empty for a 2D picture.
    AttributeBatch depth(bool always) const;
    // Each changes the remembered setting and returns what a note says of it.
    QString adjustDepth(int parallaxStep, int verticalStep);
    QString resetDepth();
    QString setAutoAlign(bool on);
    QString setSubtitleDepth(bool on);
    // Attribute 25 for a 3D picture (at an open only when it is not 0).
    AttributeBatch crosstalk(bool always) const;
    // Raises or lowers the crosstalk within 0..PlayerMemory::kCrosstalkLimit; the new value.
    int adjustCrosstalk(int step);

    // ---- 360 and 180 degree films ----
    const SphereView &sphere() const { return sphere_; }
    int sphereSource() const { return sphereSource_; }
    // The projection Core found at an open (`source` how it knew), straight ahead; flat when it
    // found none.
    void foundProjection(int32_t found, int32_t source);
    // The user's projection, straight ahead. False (nothing changed) for an unknown one.
    bool chooseProjection(int projection);
    void turn(double yawBy, double pitchBy) { sphere_.turn(yawBy, pitchBy); }
    void drag(QPoint moved, QSize windowArea) { sphere_.drag(moved, eyeArea(windowArea)); }
    void lookAhead() { sphere_.lookAhead(); }
    // Widens or narrows the field, which is remembered.
    void zoom(int notches);
    // Projection, direction and field (19-22); the direction (20, 21); the field (22).
    AttributeBatch sphereAttributes() const;
    AttributeBatch directionAttributes() const;
    AttributeBatch fieldAttribute() const;
    // The part of a window of `windowArea` one eye sees: half of it for the side-by-side and
    // top/bottom outputs.
    QSize eyeArea(QSize windowArea) const;

private:
    PlayerMemory &memory_;
    FramePacking packing_ = FramePacking::LeftRight;
    bool stereo_ = false;
    bool rightFirst_ = false;
    int displayOutput_ = STREVO_DISPLAY_NONE;
    int glasses2D_ = 0;
    ViewChoice marked3D_ = ViewChoice::Count;
    SphereView sphere_;
    int sphereSource_ = STREVO_LAYOUT_SOURCE_NONE;
};
