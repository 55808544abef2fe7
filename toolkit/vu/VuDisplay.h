#pragma once

#include "HoldMaximum.h"

#include <cmath>

// The display steps of the VU meters, run by the window's tick on the block results that the
// audio thread published: where a needle stands at elapsed fraction f of the latest block. All
// in single precision.
namespace vu
{
// A needle that rose during the block shows its block-end value at once; a falling or resting
// one glides from its block-start value (and, with f above 1 when no block has come for a while,
// keeps falling along the same line).
inline float interpolateNeedle (float level, float start, float f) noexcept
{
    if (start < level)
        return level;
    return (1.0f - f) * start + f * level;
}

// The hold's display value: interpolated as the needle; in Infinity mode the running maximum of
// what it showed, which this raises. A NaN shown value keeps the maximum; a maximum that is not a
// finite number is dropped (see qiv::keptHoldMaximum). With discardOutOfRangeMaximum also a
// maximum outside the meter's range (-0.05..3) is dropped; either restarts from the value shown now.
inline float interpolateHold (float hold, float start, float f, bool infinity, double& maximum,
                              bool discardOutOfRangeMaximum) noexcept
{
    float shown = interpolateNeedle (hold, start, f);
    if (infinity)
    {
        maximum = qiv::keptHoldMaximum (maximum);
        if (discardOutOfRangeMaximum && ! (maximum > -0.05 && maximum < 3.0))
            maximum = -0.05;
        if ((double) shown > maximum)
            maximum = shown;
        else
            shown = (float) maximum;
    }
    return shown;
}
} // namespace vu
