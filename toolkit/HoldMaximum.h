#pragma once

#include <cmath>

// The running maximum that a hold needle shows in Infinity mode, kept per channel by the window.
namespace qiv
{
// The value that marks an empty maximum: the next shown hold value starts it afresh.
inline constexpr double emptyHoldMaximum = -0.05;

// A maximum as it may be kept: one that is not a finite number (a click on the meter before any
// audio, or a not-a-number input) would hold the needle off the scale until "Hold" is written
// again, so it is dropped and the maximum starts afresh from what the needle shows next.
inline double keptHoldMaximum (double maximum) noexcept
{
    return std::isfinite (maximum) ? maximum : emptyHoldMaximum;
}
} // namespace qiv
