#pragma once

// Scale law and needle geometry of the peak programme meter, shared by the needle component and
// by the artwork that prints the dials, so that every printed mark lies exactly where the needle
// stands for its value. Plain C++ with no framework dependency.

#include "NeedleGeometry.h"

#include <cmath>

namespace peak
{
constexpr double pi = 3.141592653589793238462643383279502884;

// Needle travel: 32 dB over 120 degrees, 3.75 degrees per dB of 20 log10 (16 v).
constexpr double leftStopAngle = 5.0 * pi / 6.0;   // 150 degrees
constexpr double rightStopAngle = pi / 6.0;        // 30 degrees

// Range that the meter shows after clamping (linear meter value, reference level = 1).
constexpr float minimumValue = 0.16f;
constexpr float maximumValue = 32.0f;

// The meter's clamp: NaN and values below the minimum become the minimum, values above the
// maximum become the maximum.
inline float clampValue (float v)
{
    if (std::isnan (v) || v < minimumValue)
        return minimumValue;
    if (v > maximumValue)
        return maximumValue;
    return v;
}

// Needle angle in radians, counter-clockwise from the positive x axis, limited to the stops.
inline double needleAngle (double v)
{
    double theta = pi - (20.0 * std::log10 (16.0 * v)) * pi / 48.0;
    if (theta < rightStopAngle)
        theta = rightStopAngle;
    if (theta > leftStopAngle)
        theta = leftStopAngle;
    return theta;
}

// Meter value of a level given in dB relative to the reference level (0 dB = value 1).
inline double valueOfDecibels (double dbRelativeToReference)
{
    return std::pow (10.0, dbRelativeToReference / 20.0);
}

using qiv::needlePoint;

// The movement of the family's meters: component size, pivot height (component coordinates)
// and the radii of the needle and of the hold needle.
constexpr int meterWidth = 250;
constexpr int meterHeight = 115;
constexpr float pivotY = 149.8f;
constexpr float needleInnerRadius = 3.0f;
constexpr float needleOuterRadius = 121.0f;
constexpr float holdInnerRadius = 108.0f;
constexpr float holdOuterRadius = 121.0f;
} // namespace peak
