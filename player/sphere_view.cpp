// sphere_view.cpp: the arithmetic of looking around a sphere.
#include "sphere_view.h"

#include <algorithm>
#include <cmath>

void SphereView::turn(double yawBy, double pitchBy)
{
    // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough:
    // 170 + 20 = 190 becomes -170, and exactly -180 becomes 180.
    double y = std::fmod(yaw + yawBy, 360.0);
    if (y <= -180)
        y += 360;
    else if (y > 180)
        y -= 360;
    yaw = y;
    pitch = std::clamp(pitch + pitchBy, -90.0, 90.0);
}

void SphereView::drag(QPoint moved, QSize eyeArea)
{
    if (eyeArea.width() <= 0)
        return;
    // The width sets the scale for both axes. With a field of 90 and an area 900 pixels wide, a
    // pixel is 0.1 degrees, so 100 pixels to the right turn the yaw by -10.
    const double perPixel = field / eyeArea.width();
    // Dragging right pulls the picture right: the eye turns left. Down pulls it down: up.
    turn(-moved.x() * perPixel, moved.y() * perPixel);
}

void SphereView::zoom(int notches) { field = limitField(field - notches * kFieldStep); }

double SphereView::limitField(double value)
{
    // Checked first because std::clamp would hand a NaN straight through.
    if (!std::isfinite(value))
        return kDefaultField;
    return std::clamp(value, kMinimumField, kMaximumField);
}

QString SphereView::said() const
{
    return QStringLiteral("Yaw %1°  Pitch %2°  Field %3°")
        .arg(std::lround(yaw))
        .arg(std::lround(pitch))
        .arg(std::lround(field));
}

QString projectionCaption(int projection)
{
    switch (projection) {
    case STREVO_PROJECTION_EQUIRECTANGULAR:
        return QStringLiteral("360 sphere");
    case STREVO_PROJECTION_HALF_EQUIRECTANGULAR:
        return QStringLiteral("180 (VR180)");
    case STREVO_PROJECTION_FISHEYE:
        return QStringLiteral("180 fisheye");
    default:
        return QStringLiteral("Flat");
    }
}
