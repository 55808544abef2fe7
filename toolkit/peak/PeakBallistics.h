#pragma once

// The peak programme ballistics of one channel, per sample: over counting, the needle level's
// rise and fall, and the peak hold with its hold time and fall. Every product of the family
// meters with these, so they give the same results to the last bit.

#include "LanePair.h"
#include "MeterRules.h"
#include "PeakMeterSettings.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace peak
{
// Adding and taking away 1e-14 flushes values too small to matter to exactly zero, so a
// falling needle never reaches denormal numbers.
inline double flush (double v) noexcept { return (v + 1.0e-14) - 1.0e-14; }

// One channel's metering state. processBlock meters on copies of these held in locals, so that
// the compiler keeps them in registers across samples instead of storing and reloading the
// published fields at every sample; the copies are written back once at the end of the block.
struct ChannelMeter
{
    double level, hold, overCount;
    int32_t holdAge;
};

// The settings one block meters with.
struct MeterStep
{
    double threshold, overLimit, attack, release, holdSamples;
};

// One channel's metering state (lanes::Pair: both channels of a stereo meter, left in lane 0 and
// right in lane 1; double: one channel). The hold age rides along as a double: every int32_t is
// exact in a double, and comparing it with the hold time in samples converts it to double anyway.
template <typename V>
struct MeterLanes
{
    V level, hold, overCount, holdAge;
};

// The settings of a MeterStep, in every lane.
template <typename V>
struct StepLanes
{
    V threshold, overLimit, attack, release, holdSamples;

    static StepLanes of (const MeterStep& k) noexcept
    {
        using lanes::fill;
        return { fill<V> (k.threshold), fill<V> (k.overLimit), fill<V> (k.attack), fill<V> (k.release), fill<V> (k.holdSamples) };
    }
};

template <typename V>
inline V flushLanes (V v) noexcept
{
    const V tiny = lanes::fill<V> (1.0e-14);
    return (v + tiny) - tiny;
}

constexpr double largestHoldAge = (double) std::numeric_limits<int32_t>::max();

// The per-sample rule of the family, written once for one channel and for a stereo pair in
// lanes: x is the filtered (or mid/side) sample, a its rectified, scaled value. Every value takes
// exactly the operations of the straightforward form, in the same order; conditional steps
// compute both outcomes and pick one per lane, so the one not picked changes nothing.
//
// anyInput: the rule for every input. A sample that is not finite never counts as an over, even
// when its a is infinite (no comparison with a NaN threshold holds), and an age at the largest
// int32_t stays there. Without it (the block's fast form) the caller has made sure that no age
// can reach the limit within the block, and meters the block again with anyInput when it ends
// with a level that is not finite (see meterBlock): a non-finite sample always leaves one behind.
//
// A non-finite level is left for the caller to handle (see restIfNotFinite).
template <bool anyInput, typename V>
inline void meterLanes (MeterLanes<V>& m, V x, V a, const StepLanes<V>& k) noexcept
{
    using lanes::select;
    const V zero = lanes::fill<V> (0.0);
    const V one = lanes::fill<V> (1.0);

    // A count that has reached the limit stays until the display has shown it.
    auto hit = a >= k.threshold;
    if constexpr (anyInput)
        hit = hit && lanes::isFinite (x);

    if constexpr (std::is_same_v<V, double>)
    {
        // One channel: branches, which the processor predicts well on most programmes, keep the
        // comparisons off the chain that carries the level from sample to sample.
        if (hit)
            m.overCount = m.overCount + one;
        else if (m.overCount < k.overLimit)
            m.overCount = zero;

        if (a > m.level)
            m.level = flushLanes (m.level + (a - m.level) * k.attack);
        else
            m.level = flushLanes (m.level + (a - m.level) * k.release);

        if (m.level > m.hold)
        {
            m.hold = m.level;
            m.holdAge = zero;
        }
        if (m.holdAge >= k.holdSamples)
            m.hold = m.hold + (zero - m.hold) * k.release;
    }
    else
    {
        const V missed = select (m.overCount < k.overLimit, zero, m.overCount);
        m.overCount = select (hit, m.overCount + one, missed);

        m.level = flushLanes (m.level + (a - m.level) * select (a > m.level, k.attack, k.release));

        const auto rises = m.level > m.hold;
        m.hold = select (rises, m.level, m.hold);
        m.holdAge = lanes::keepWhere (! rises, m.holdAge);

        // A branch, taken for long stretches or not at all, keeps the fall's arithmetic off the
        // chain from one hold to the next while no hold falls.
        const auto expired = m.holdAge >= k.holdSamples;
        if (lanes::any (expired))
            m.hold = select (expired, m.hold + (zero - m.hold) * k.release, m.hold);
    }

    if constexpr (anyInput)
        m.holdAge = lanes::minimum (m.holdAge + one, lanes::fill<V> (largestHoldAge));
    else
        m.holdAge = m.holdAge + one;
    m.hold = flushLanes (m.hold);
}

// Meters one sample of one channel with the rule for every input.
inline void meterSample (ChannelMeter& m, float x, float a, const MeterStep& k) noexcept
{
    MeterLanes<double> lane { m.level, m.hold, m.overCount, (double) m.holdAge };
    meterLanes<true> (lane, (double) x, (double) a, StepLanes<double>::of (k));
    m = { lane.level, lane.hold, lane.overCount, (int32_t) lane.holdAge };
}

// Both channels of a stereo meter, left in lane 0 and right in lane 1, metered in one pass.
struct StereoMeter : MeterLanes<lanes::Pair>
{
    static StereoMeter of (const ChannelMeter& l, const ChannelMeter& r) noexcept
    {
        using lanes::Pair;
        return { { Pair::of (l.level, r.level), Pair::of (l.hold, r.hold), Pair::of (l.overCount, r.overCount),
                   Pair::of ((double) l.holdAge, (double) r.holdAge) } };
    }

    ChannelMeter left() const noexcept { return { level.left(), hold.left(), overCount.left(), (int32_t) holdAge.left() }; }
    ChannelMeter right() const noexcept { return { level.right(), hold.right(), overCount.right(), (int32_t) holdAge.right() }; }
};

inline lanes::Pair flush (lanes::Pair v) noexcept { return flushLanes (v); }

// meterSample on both channels at once, with the rule for every input.
inline void meterSamplePair (StereoMeter& m, lanes::Pair x, lanes::Pair a, const MeterStep& k) noexcept
{
    meterLanes<true> (m, x, a, StepLanes<lanes::Pair>::of (k));
}

// A channel whose level is not finite goes back to rest, so that the next good sample meters
// normally instead of leaving the needle dead. A non-finite sample always ends up here: NaN and
// infinities survive the rectification, the mid/side sums and the ballistics (infinity times a
// coefficient of 0 gives NaN), so testing the level covers the sample too.
inline void restIfNotFinite (ChannelMeter& m) noexcept
{
    if (! std::isfinite (m.level))
    {
        m.level = 0.0;
        m.hold = 0.0;
        m.holdAge = 0;
    }
}

// restIfNotFinite for each lane.
template <typename V>
inline bool anyNotFinite (const MeterLanes<V>& m) noexcept { return lanes::any (! lanes::isFinite (m.level)); }

template <typename V>
inline void restIfNotFinite (MeterLanes<V>& m) noexcept
{
    const auto finite = lanes::isFinite (m.level);
    m.level = lanes::keepWhere (finite, m.level);
    m.hold = lanes::keepWhere (finite, m.hold);
    m.holdAge = lanes::keepWhere (finite, m.holdAge);
}

// The settings as they stand at one sample: the over threshold chosen by the over reference (a
// fixed +8 dBFS above the reference ceiling, or -3, -1 or 0 dB relative to the reference level),
// the over count and the ballistic coefficients. The processors read them once per block.
inline MeterStep currentStep (const Settings& s, double invRefGain) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double overReference = s.overReference.load (relaxed);
    return {
        qiv::overThresholdFor (overReference, invRefGain, 2.5556419010641385),
        s.overCountLimit.load (relaxed),
        s.attackCoef.load (relaxed),
        s.releaseCoef.load (relaxed),
        s.holdSamples.load (relaxed),
    };
}
} // namespace peak
