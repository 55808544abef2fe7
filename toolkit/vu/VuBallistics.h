#pragma once

#include "BiquadFilter.h"
#include "MeterRules.h"

#include <cmath>
#include <memory>

// The VU ballistics of one channel, per sample: a needle made of two second-order low-pass
// filters (one runs while the needle rises, the other while it falls, and the one that ran hands
// its memory to the other, so the needle follows one continuous signal path), over counting
// against the chosen threshold, and a peak hold that waits and then falls.
namespace vu
{
// The values one block meters with, taken from the settings and the processor's rate once at
// the block's start.
struct BlockSettings
{
    double invRefGain;
    double k;              // drive factor of the meter type
    double overThreshold;  // on u × invRefGain
    double overCountLimit;
    float holdSamples;
    double holdDecay;
};

// The needle's drive factor: type A runs a little hotter than type B so that both read the
// same on a steady tone with their different filter shapes.
inline double driveFactorFor (double meterType) noexcept { return meterType < 0.5 ? 1.114 : 1.096; }

// The over threshold on u × invRefGain: 8 dB above the reference, -3 dBFS, -1 dBFS or full scale.
inline double overThresholdFor (double overReference, double invRefGain) noexcept
{
    return qiv::overThresholdFor (overReference, invRefGain, 2.51188643150958);
}

// The needle's rise or fall filter as made (the settings tune it before it meters).
inline std::unique_ptr<BiquadFilter> makeNeedleFilter()
{
    return std::make_unique<BiquadFilter> (44100.0, BiquadFilter::lowPass, 1.5003750937734435, 0.53, 0.0);
}

struct Channel
{
    float level = 0.0f;
    float hold = 0.0f;
    float holdAge = 0.0f; // counted in single precision: stops growing at 2^24, far above any hold
    double overCount = 0.0;
};

// The memory of the filter that ran goes to its twin.
inline void copyNeedleState (const BiquadFilter& from, BiquadFilter& to) noexcept
{
    to.y0 = from.y0;
    to.y1 = from.y1;
    to.y2 = from.y2;
    to.x1 = from.x1;
    to.x2 = from.x2;
}

// A needle as two filter objects: the one that runs hands its memory to its twin.
struct FilterTwins
{
    BiquadFilter& rise;
    BiquadFilter& fall;

    double step (bool rising, double drive) noexcept
    {
        double y;
        if (rising)
        {
            y = rise.processBiquadOnlyStep (drive);
            copyNeedleState (rise, fall);
        }
        else
        {
            y = fall.processBiquadOnlyStep (drive);
            copyNeedleState (fall, rise);
        }
        return y;
    }

    void rest() noexcept
    {
        rise.resetBiquad();
        fall.resetBiquad();
    }
};

// One measured magnitude u of the channel (never negative, or not finite): the needle, the over
// count and the hold. finite says whether the input that u was formed from was finite; a sample
// that was not never counts as an over, even when u is infinite. The needle is FilterTwins or
// any other form with the same step (see VuLanes.h).
//
// anyInput: the rule for every input, with the return to rest below. Without it (the fast form
// of a block, VuLanes.h) a level or hold that is not finite stays so to the end of the block,
// where the processor finds it and meters the block again with the rule for every input.
template <bool anyInput = true, typename Needle>
inline void meterMagnitudeWith (Channel& c, Needle& needle, float u, bool finite, const BlockSettings& k) noexcept
{
    const double drive = (double) u * 1.4142136 * k.k * k.invRefGain * 0.8 * 1.033;
    c.level = (float) needle.step ((double) c.level < drive, drive);

    const auto w = (float) ((double) u * k.invRefGain);
    if (finite && (double) w >= k.overThreshold)
        c.overCount += 1.0;
    else if (c.overCount < k.overCountLimit)
        c.overCount = 0.0; // a count at the limit waits for the display to take it

    if (c.hold <= c.level)
    {
        c.hold = c.level; // a tie restarts the hold time too
        c.holdAge = 0.0f;
    }
    if (c.holdAge >= k.holdSamples)
        c.hold = (float) ((double) c.hold + (0.0 - (double) c.hold) * k.holdDecay);
    c.holdAge += 1.0f;

    // A non-finite sample would leave the filters' memories, and with them the needle, poisoned
    // for good; the channel starts again from rest and the next finite sample meters normally.
    if constexpr (anyInput)
    {
        if (! (std::isfinite (c.level) && std::isfinite (c.hold)))
        {
            needle.rest();
            c.level = c.hold = c.holdAge = 0.0f;
        }
    }
}

inline void meterMagnitude (Channel& c, BiquadFilter& rise, BiquadFilter& fall, float u, bool finite,
                            const BlockSettings& k) noexcept
{
    FilterTwins needle { rise, fall };
    meterMagnitudeWith (c, needle, u, finite, k);
}

// One sample x of the channel (the filtered input, or its mid or side): its magnitude metered.
inline void meterSample (Channel& c, BiquadFilter& rise, BiquadFilter& fall, float x, const BlockSettings& k) noexcept
{
    meterMagnitude (c, rise, fall, std::abs (x), std::isfinite (x), k);
}
} // namespace vu
