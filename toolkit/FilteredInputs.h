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
#include <type_traits>
#include <utility>

namespace qiv
{
// Whether a source can also filter two samples in one call (filteredTwo).
template <typename Source, typename V, typename = void>
constexpr bool filtersInTwos = false;

template <typename Source, typename V>
constexpr bool filtersInTwos<Source, V, std::void_t<decltype (std::declval<Source&>().filteredTwo (0, std::declval<V&>(), std::declval<V&>()))>> =
    true;

// Calls meter (filtered sample) for every sample of a block of n, in order: two at a time where
// the source can filter them so (the same operations, fewer of them around the filter). For the
// fast form of a block only: a source that meets something not finite must be stopped at that
// sample, which this does not do.
template <typename V, typename Source, typename Meter>
inline void forEachFiltered (Source& source, int n, Meter&& meter) noexcept
{
    int i = 0;
    if constexpr (filtersInTwos<Source, V>)
    {
        for (; i + 1 < n; i += 2)
        {
            V first, second;
            source.filteredTwo (i, first, second);
            meter (first);
            meter (second);
        }
    }
    for (; i < n; ++i)
        meter (source.filtered (i));
}

// One input, metered in every lane of V, from a filter that runs the second-order recursion.
template <typename V>
struct OneSecondOrderInput
{
    BiquadLanes<double> filter;
    const float* in;

    V filtered (int i) noexcept { return lanes::fill<V> ((double) (float) filter.step ((double) in[i])); }

    // filtered (i) and filtered (i + 1), in that order.
    void filteredTwo (int i, V& first, V& second) noexcept
    {
        double a, b;
        filter.stepTwo ((double) in[i], (double) in[i + 1], a, b);
        first = lanes::fill<V> ((double) (float) a);
        second = lanes::fill<V> ((double) (float) b);
    }

    void resetWhereNotFinite (V filtered) noexcept { filter.resetWhere (lanes::any (! lanes::isFinite (filtered))); }
};

// One input from a filter of another type (the tests take it out of the path).
template <typename V>
struct OneInput
{
    BiquadFilter filter;
    const float* in;

    V filtered (int i) noexcept { return lanes::fill<V> ((double) (float) filter.processBiquadStep ((double) in[i])); }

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

    // filtered (i) and filtered (i + 1), in that order.
    void filteredTwo (int i, lanes::Pair& first, lanes::Pair& second) noexcept
    {
        filters.stepTwo (lanes::Pair::ofFloats (inL[i], inR[i]), lanes::Pair::ofFloats (inL[i + 1], inR[i + 1]), first, second);
        first = lanes::roundToFloat (first);
        second = lanes::roundToFloat (second);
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
#if QIV_LANES_SSE2
    // In single precision, as the one-channel form computes it, which keeps this step short
    // ahead of the needle (x holds floats already, and so does midGain).
    const __m128 f = _mm_cvtpd_ps (x.v);                              // (l, r, 0, 0)
    const __m128 other = _mm_shuffle_ps (f, f, _MM_SHUFFLE (3, 2, 0, 1)); // (r, l, 0, 0)
    const __m128 sums = _mm_unpacklo_ps (_mm_add_ps (f, other), _mm_sub_ps (f, other)); // (l + r, l - r, ...)
    return { _mm_cvtps_pd (_mm_mul_ps (sums, _mm_cvtpd_ps (midGain.v))) };
#else
    const lanes::Pair other = lanes::swapped (x);
    return lanes::roundToFloat (lanes::roundToFloat (lanes::leftsOf (x + other, x - other)) * midGain);
#endif
}
} // namespace qiv
