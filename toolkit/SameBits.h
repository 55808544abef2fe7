#pragma once

// Bit-for-bit sameness, as the tests that hold one form of the metering against another and the
// benchmark that proves its plain loops before timing them use it: two values are the same when
// their bit patterns are (a -0 differs from a +0, and a NaN matches only the same NaN), and a
// filter's memory is the same when each of its values is. No product uses it.

#include "BiquadFilter.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace qiv
{
// What a NaN matches: the same bit pattern only, or any NaN. The two-lane forms may carry another
// NaN than the one-channel code where a NaN stays within the block (none reaches a value the
// display reads); tests of those forms let any NaN match.
enum class NaNs
{
    asBits,
    anyEqual
};

template <typename T>
bool sameBits (T a, T b, NaNs nans = NaNs::asBits) noexcept
{
    static_assert (std::is_floating_point_v<T>);
    return std::memcmp (&a, &b, sizeof a) == 0 || (nans == NaNs::anyEqual && std::isnan (a) && std::isnan (b));
}

// A filter's memory (x1, x2, y0, y1, y2) and its denormal offset, each to the bit.
inline bool sameMemory (const BiquadFilter& a, const BiquadFilter& b, NaNs nans = NaNs::asBits) noexcept
{
    return sameBits (a.x1, b.x1, nans) && sameBits (a.x2, b.x2, nans) && sameBits (a.y0, b.y0, nans)
           && sameBits (a.y1, b.y1, nans) && sameBits (a.y2, b.y2, nans)
           && sameBits (a.denormalOffset, b.denormalOffset, nans);
}
} // namespace qiv
