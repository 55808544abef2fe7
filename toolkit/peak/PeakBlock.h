#pragma once

// The metering of one block for the peak programme products: where the samples come from (the
// 4 Hz high-pass of each metered input), the optional mid/side step, rectification and scaling,
// and the per-sample rule of PeakBallistics.h, on one channel (double) or on a stereo pair in
// lanes (lanes::Pair).
//
// A block is metered in a fast form first: no test for non-finite values and no limit on the
// hold ages at any sample. A sample that is not finite always leaves a level behind that is not
// finite at the end of the block (NaN and infinities survive the rectification, the mid/side
// sums and the ballistics, and an infinite level turns into NaN at the next step), so a block
// whose levels all end finite met nothing the rule for every input would have treated
// differently, and its results are kept. Otherwise, rarely, the block is metered again from the
// state it started with, by the rule for every input.

#include "FilteredInputs.h"
#include "PeakBallistics.h"

#include <cmath>

namespace peak
{
// What a block meters with, read once at its start, each as a whole value: a change of the
// settings takes effect at the next block.
template <typename V>
struct BlockValues
{
    V invRefGain;
    V midGain; // mid/side: the M gain in the left lane, 1 in the right
    StepLanes<V> step;
};

template <typename V>
inline BlockValues<V> blockValuesFor (const Settings& s, V midGain) noexcept
{
    const double invRefGain = s.invRefGain.load (std::memory_order_relaxed);
    return { lanes::fill<V> (invRefGain), midGain, StepLanes<V>::of (currentStep (s, invRefGain)) };
}

//==============================================================================
// One filtered sample of each lane: the optional mid/side step, rectification and scaling, and
// the ballistics.
template <bool anyInput, bool midSide, typename V>
inline void meterFiltered (V filtered, MeterLanes<V>& m, const BlockValues<V>& b) noexcept
{
    V x = filtered;
    if constexpr (midSide)
        x = qiv::midAndSide (x, b.midGain);

    const V a = lanes::roundToFloat (lanes::abs (x) * b.invRefGain);
    meterLanes<anyInput> (m, x, a, b.step);
}

// The per-sample loop, on the filtered samples of a source, left/right or mid/side (both in
// FilteredInputs.h); the fast form takes them two at a time where the source filters so.
template <bool anyInput, bool midSide, typename V, typename Source>
inline void meterSamples (Source& source, int n, MeterLanes<V>& m, const BlockValues<V>& b) noexcept
{
    if constexpr (! anyInput)
    {
        qiv::forEachFiltered<V> (source, n, [&] (V filtered) { meterFiltered<false, midSide> (filtered, m, b); });
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const V filtered = source.filtered (i);
            meterFiltered<true, midSide> (filtered, m, b);

            // Rare: something was not finite, and a non-finite filter output always leaves a
            // non-finite level behind. Such an output poisons the filter's memory: clear it, and
            // send the channel back to rest so that the next good sample meters normally.
            if (anyNotFinite (m))
            {
                source.resetWhereNotFinite (filtered);
                restIfNotFinite (m);
            }
        }
    }
}

// Meters a block of n samples into m (see the top of this file). makeSource makes the source
// from the filters as they stand at the start of the block, which stay untouched until
// finish(source) writes the source's state back at its end.
template <bool midSide, typename V, typename MakeSource, typename Finish>
inline void meterBlock (MakeSource makeSource, Finish finish, int n, MeterLanes<V>& m, const BlockValues<V>& b) noexcept
{
    // Ages that cannot reach the largest int32_t within the block need no limit.
    if (! lanes::any (m.holdAge > lanes::fill<V> (largestHoldAge - (double) n)))
    {
        auto source = makeSource();
        MeterLanes<V> fast = m;
        meterSamples<false, midSide> (source, n, fast, b);
        if (! anyNotFinite (fast))
        {
            m = fast;
            finish (source);
            return;
        }
    }

    auto source = makeSource();
    meterSamples<true, midSide> (source, n, m, b);
    finish (source);
}
} // namespace peak
