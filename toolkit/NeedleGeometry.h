#pragma once

// Where a needle lies, for the needle components and for the artwork that prints the dials and
// faces under them. Plain C++ with no framework dependency.

#include <cmath>

namespace qiv
{
struct NeedlePoint
{
    double x, y;
};

// The point at distance radius from the pivot on a needle at angle theta (radians,
// counter-clockwise from the positive x axis). The line is drawn through pixel centres, hence
// the half-pixel offset.
inline NeedlePoint needlePoint (double pivotX, double pivotY, double radius, double theta)
{
    return { pivotX + 0.5 + radius * std::cos (theta), pivotY + 0.5 - radius * std::sin (theta) };
}
} // namespace qiv
