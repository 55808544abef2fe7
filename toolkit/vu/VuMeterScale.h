#pragma once

// Scale law and needle geometry of the VU movement, shared by the needle component and by the
// artwork that prints the faces, so that every printed mark lies exactly where the needle stands
// for its value. Plain C++ with no framework dependency.

#include "NeedleGeometry.h"

#include <cmath>

namespace vu
{
constexpr double pi = 3.141592653589793238462643383279502884;

// The movement: component size, pivot (below the component's bottom edge, so only the outer
// part of each needle shows) and the radii of the needle and of the hold needle.
constexpr int meterWidth = 250;
constexpr int meterHeight = 116;
constexpr float pivotX = 128.0f;
constexpr float pivotY = 155.0f;
constexpr float needleInnerRadius = 3.0f;
constexpr float needleOuterRadius = 134.0f;
constexpr float holdInnerRadius = 121.0f;
constexpr float holdOuterRadius = 134.0f;

// What the meter keeps (the needle can rest slightly left of its zero mark) and what it draws.
constexpr float lowestValue = -0.05f;
constexpr float highestStoredValue = 3.0f;
constexpr float highestDrawnValue = 1.5f;

// The travel: 136.5 degrees at 0 down to 45.5 degrees at 1.44 (+3.17 VU), on a 1.2 power law
// that spreads the top of the scale as a moving-coil VU movement does.
constexpr double zeroAngle = 2.3823744289722595;  // 136.5 degrees
constexpr double angleSpan = 1.5882496193148399;  // 91 degrees

// Needle angle in radians, counter-clockwise from the positive x axis, of a value already limited
// to the drawable range. Values down to -0.05 stay linear, so the needle can rest a little left
// of the 0 position.
inline double needleAngle (double v)
{
    double c = v / 1.44;
    if (v > 0.0)
        c = std::pow (c, 1.2);
    return zeroAngle - angleSpan * c;
}

// The value limits of the drawing (NaN is left to the caller, which never passes one).
inline float limitForDrawing (float v)
{
    if (v < lowestValue)
        return lowestValue;
    if (v > highestDrawnValue)
        return highestDrawnValue;
    return v;
}

using qiv::needlePoint;

// The meter value of a reading in VU (0 VU = 1).
inline double valueOfVu (double vuReading)
{
    return std::pow (10.0, vuReading / 20.0);
}
} // namespace vu
