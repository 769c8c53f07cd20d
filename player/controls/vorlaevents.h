// Event types and rounding shared by the skinned controls.
#pragma once

#include <QObject>
#include <Qt>

#include <cmath>
#include <cstdint>
#include <functional>

// Events keep the shape of classic form events: an empty function means "not assigned", and the
// controls test for that before they call, exactly as a form designer's handler slots behave.
using TNotifyEvent = std::function<void(QObject *Sender)>;
using TMouseEvent =
    std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

namespace vorla {

// Round to the nearest integer with halves to even (12.5 -> 12, 47.5 -> 48), whatever the
// thread's rounding mode happens to be. Callers keep v within the range of long long.
inline long long RoundHalfEven(long double v)
{
    const long double lower = std::floor(v);
    const long double diff = v - lower;
    long long r = static_cast<long long>(lower);
    if (diff > 0.5L || (diff == 0.5L && (r & 1) != 0))
        ++r;
    return r;
}

// The same rounding for any double: not-a-number and infinities give 0, values beyond the range of
// a 64-bit integer give its nearest limit.
inline long long RoundHalfEvenSaturated(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return RoundHalfEven(static_cast<long double>(v));
}

}  // namespace vorla
