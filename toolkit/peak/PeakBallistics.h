#pragma once

// The peak programme ballistics of one channel, per sample: over counting, the needle level's
// rise and fall, and the peak hold with its hold time and fall. Every product of the family
// meters with these, so they give the same results to the last bit.

#include "LanePair.h"
#include "PeakMeterSettings.h"

#include <cmath>
#include <cstdint>
#include <limits>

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

// The settings as they stand at one sample.
struct MeterStep
{
    double threshold, overLimit, attack, release, holdSamples;
};

// Branch-free choice between two doubles, for the over counter: on loud programme the samples
// hit and miss the threshold in no pattern a branch predictor could learn, and g++ turns the
// plain conditional expressions into branches. With SSE2 the comparison makes a mask that picks
// one of the two values; either way the result is exactly one of them, and the comparisons
// are those of the language (false when either side is NaN).
#if QIV_LANES_SSE2
using CompareMask = __m128d;
// (x >= y is y <= x, NaN included)
inline CompareMask atLeast (double x, double y) noexcept { return _mm_cmple_sd (_mm_set_sd (y), _mm_set_sd (x)); }
inline CompareMask less (double x, double y) noexcept { return _mm_cmplt_sd (_mm_set_sd (x), _mm_set_sd (y)); }
inline double pick (CompareMask mask, double ifTrue, double ifFalse) noexcept
{
    return _mm_cvtsd_f64 (_mm_or_pd (_mm_and_pd (mask, _mm_set_sd (ifTrue)), _mm_andnot_pd (mask, _mm_set_sd (ifFalse))));
}
#else
using CompareMask = bool;
inline CompareMask atLeast (double x, double y) noexcept { return x >= y; }
inline CompareMask less (double x, double y) noexcept { return x < y; }
inline double pick (CompareMask c, double ifTrue, double ifFalse) noexcept { return c ? ifTrue : ifFalse; }
#endif

// Meters one sample of one channel: x is the filtered (or mid/side) sample, a its rectified,
// scaled value. Every value takes exactly the operations of the straightforward form, in the
// same order. (g++ makes the choice of the ballistic coefficient without a branch by itself;
// the hold's two branches are well predicted, as rises are rare and the fall begins only
// after the hold time.)
//
// A non-finite level is left for the caller to handle (see restIfNotFinite).
inline void meterSample (ChannelMeter& m, float x, float a, const MeterStep& k) noexcept
{
    const double av = (double) a;

    // A sample that is not finite never counts as an over, even when its a is infinite (no
    // comparison with a NaN threshold holds); a count that has reached the limit stays until
    // the display has shown it.
    const double hitThreshold = std::isfinite (x) ? k.threshold : std::numeric_limits<double>::quiet_NaN();
    const double missed = pick (less (m.overCount, k.overLimit), 0.0, m.overCount);
    m.overCount = pick (atLeast (av, hitThreshold), m.overCount + 1.0, missed);

    m.level = flush (m.level + (av - m.level) * (av > m.level ? k.attack : k.release));

    double hold = m.hold;
    int32_t age = m.holdAge;
    if (m.level > hold)
    {
        hold = m.level;
        age = 0;
    }

    if ((double) age >= k.holdSamples)
        hold = hold + (0.0 - hold) * k.release;

    m.holdAge = age + (age != std::numeric_limits<int32_t>::max() ? 1 : 0);
    m.hold = flush (hold);
}

// Both channels of a stereo meter, left in lane 0 and right in lane 1, metered in one pass with
// meterSamplePair. The hold ages ride along as doubles: every int32_t is exact in a double, and
// comparing it with the hold time in samples converts it to double anyway.
struct StereoMeter
{
    lanes::Pair level, hold, overCount, holdAge;

    static StereoMeter of (const ChannelMeter& l, const ChannelMeter& r) noexcept
    {
        using lanes::Pair;
        return { Pair::of (l.level, r.level), Pair::of (l.hold, r.hold), Pair::of (l.overCount, r.overCount),
                 Pair::of ((double) l.holdAge, (double) r.holdAge) };
    }

    ChannelMeter left() const noexcept { return { level.left(), hold.left(), overCount.left(), (int32_t) holdAge.left() }; }
    ChannelMeter right() const noexcept { return { level.right(), hold.right(), overCount.right(), (int32_t) holdAge.right() }; }
};

inline lanes::Pair flush (lanes::Pair v) noexcept
{
    const auto tiny = lanes::Pair::both (1.0e-14);
    return (v + tiny) - tiny;
}

// meterSample on both channels at once: each lane takes exactly meterSample's operations on its
// own x and a (widened floats), with the same settings. Conditional steps compute both outcomes
// and pick one per lane; the one not picked is thrown away, so it changes nothing.
inline void meterSamplePair (StereoMeter& m, lanes::Pair x, lanes::Pair a, const MeterStep& k) noexcept
{
    using lanes::Pair;
    const Pair release = Pair::both (k.release);

    // (a >= NaN threshold is false, as in meterSample)
    const auto hit = (a >= Pair::both (k.threshold)) && lanes::isFinite (x);
    const Pair missed = lanes::select (m.overCount < Pair::both (k.overLimit), Pair::both (0.0), m.overCount);
    m.overCount = lanes::select (hit, m.overCount + Pair::both (1.0), missed);

    m.level = flush (m.level + (a - m.level) * lanes::select (a > m.level, Pair::both (k.attack), release));

    const auto rises = m.level > m.hold;
    Pair hold = lanes::select (rises, m.level, m.hold);
    const Pair age = lanes::keepWhere (! rises, m.holdAge);

    hold = lanes::select (age >= Pair::both (k.holdSamples), hold + (Pair::both (0.0) - hold) * release, hold);

    // An age at the largest int32_t stays there.
    m.holdAge = lanes::minimum (age + Pair::both (1.0), Pair::both ((double) std::numeric_limits<int32_t>::max()));
    m.hold = flush (hold);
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

// restIfNotFinite for each channel of a stereo meter.
inline bool anyNotFinite (const StereoMeter& m) noexcept { return (! lanes::isFinite (m.level)).any(); }

inline void restIfNotFinite (StereoMeter& m) noexcept
{
    const auto finite = lanes::isFinite (m.level);
    m.level = lanes::keepWhere (finite, m.level);
    m.hold = lanes::keepWhere (finite, m.hold);
    m.holdAge = lanes::keepWhere (finite, m.holdAge);
}

// The settings as they stand at one sample: the over threshold chosen by the over reference (a
// fixed +8 dBFS above the reference ceiling, or -3, -1 or 0 dB relative to the reference level),
// the over count and the ballistic coefficients. Read afresh at every sample, so a change takes
// effect within a block.
inline MeterStep currentStep (const Settings& s, double invRefGain) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double overReference = s.overReference.load (relaxed);
    return {
        overReference < 0.25  ? 2.5556419010641385
        : overReference < 0.5  ? 0.7071 * invRefGain
        : overReference < 0.75 ? 0.8912509381337456 * invRefGain
                               : invRefGain,
        s.overCountLimit.load (relaxed),
        s.attackCoef.load (relaxed),
        s.releaseCoef.load (relaxed),
        s.holdSamples.load (relaxed),
    };
}
} // namespace peak
