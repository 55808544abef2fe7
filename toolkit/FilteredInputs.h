#pragma once

// Where a meter's samples come from: the high-pass output of each metered input, rounded to
// float, in the lanes of V (see LanePair.h). Each source holds its filters' state by value for
// the length of a block, so that the compiler keeps it in registers and a copy of the source is
// a snapshot of it; the processor writes the state back at the end of the block. Each can also
// clear a filter whose output was not finite, since such an output poisons the filter's memory.

#include "BiquadFilter.h"
#include "BiquadPair.h"
#include "LanePair.h"

#include <cmath>

namespace qiv
{
// One input, metered in every lane of V. secondOrder: the filter runs the second-order
// recursion, and its type need not be tested at every sample.
template <typename V, bool secondOrder>
struct OneInput
{
    BiquadFilter filter;
    const float* in;

    V filtered (int i) noexcept
    {
        const double y = secondOrder ? filter.processSecondOrderStep ((double) in[i]) : filter.processBiquadStep ((double) in[i]);
        return lanes::fill<V> ((double) (float) y);
    }

    void resetWhereNotFinite (V filtered) noexcept
    {
        if (lanes::any (! lanes::isFinite (filtered)))
            filter.resetBiquad();
    }
};

// A stereo input whose filters both run the second-order recursion: both in one pass.
struct PairedInputs
{
    BiquadPair filters;
    const float* inL;
    const float* inR;

    lanes::Pair filtered (int i) noexcept
    {
        return lanes::roundToFloat (filters.step (lanes::Pair::ofFloats (inL[i], inR[i])));
    }

    void resetWhereNotFinite (lanes::Pair filtered) noexcept { filters.resetWhere (! lanes::isFinite (filtered)); }
};

// A stereo input with filters of other types (the tests take them out of the path).
struct SeparateInputs
{
    BiquadFilter filterL, filterR;
    const float* inL;
    const float* inR;

    lanes::Pair filtered (int i) noexcept
    {
        return lanes::Pair::ofFloats ((float) filterL.processBiquadStep ((double) inL[i]),
                                      (float) filterR.processBiquadStep ((double) inR[i]));
    }

    void resetWhereNotFinite (lanes::Pair filtered) noexcept
    {
        if (! std::isfinite (filtered.left()))
            filterL.resetBiquad();
        if (! std::isfinite (filtered.right()))
            filterR.resetBiquad();
    }
};


// Mid/side of a filtered pair: mid (left + right) times the M gain to the left lane, side
// (left - right) to the right, each rounded to float where the one-channel form rounds it
// (midGain holds the M gain in the left lane and 1 in the right).
inline lanes::Pair midAndSide (lanes::Pair x, lanes::Pair midGain) noexcept
{
    const lanes::Pair other = lanes::swapped (x);
    return lanes::roundToFloat (lanes::roundToFloat (lanes::leftsOf (x + other, x - other)) * midGain);
}
} // namespace qiv
