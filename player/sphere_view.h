// sphere_view.h: where the viewer looks inside a 360 or 180 degree film: the projection, the
// direction (yaw right, pitch up, in degrees) and the horizontal field of view, and how a drag, the
// wheel and the keys move them.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include "Strevo.h"

struct SphereView {
    static constexpr double kDefaultField = 90, kMinimumField = 20, kMaximumField = 150;
    static constexpr double kTurnStep = 5;   // degrees per arrow key
    static constexpr double kFieldStep = 5;  // degrees per wheel notch

    int projection = STREVO_PROJECTION_FLAT;
    double yaw = 0, pitch = 0;
    double field = kDefaultField;

    bool on() const { return projection != STREVO_PROJECTION_FLAT; }
    // Turns by so many degrees: yaw wraps into (-180, 180], pitch stops at +-90.
    void turn(double yawBy, double pitchBy);
    // A drag of `moved` pixels over an eye's area of `eyeArea`: the point under the pointer stays
    // under it, so the view turns against the drag by the field of view per pixel of that area.
    void drag(QPoint moved, QSize eyeArea);
    // The wheel: each notch away from the user narrows the field (looks closer), towards widens it.
    void zoom(int notches);
    // Straight ahead again; the field stays.
    void lookAhead() { yaw = pitch = 0; }
    // The field limited to what Core shows.
    static double limitField(double field);
    // "Yaw 30°  Pitch -10°  Field 90°"
    QString said() const;
};

// The menu's caption for a projection ("Flat", "360 sphere", "180 (VR180)", "180 fisheye").
QString projectionCaption(int projection);
