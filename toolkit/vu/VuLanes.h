#pragma once

// The VU ballistics of meterMagnitude (VuBallistics.h) in the forms a block loop runs them, with
// a needle's two filters held as two sets of coefficients and one memory in locals: NeedleLanes
// on one channel (V = double, metered by meterMagnitudeWith) or on a stereo pair in lanes
// (V = lanes::Pair, left in lane 0 and right in lane 1, metered by meterFiniteMagnitude).
//
// These are the forms for blocks of finite samples whose needles start with the two filters'
// memories alike (as every step leaves them): each lane takes exactly meterMagnitude's
// operations in the same order, so the results agree to the last bit. A block that meets
// something not finite ends with a level or hold that is not finite (see finite below); the
// processor then meters it again from where it started with meterMagnitude, which sends such a
// channel back to rest, and skips the over count of a sample that was not finite.

#include "BiquadFilter.h"
#include "LanePair.h"
#include "VuBallistics.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace vu
{
using lanes::perLane;
using lanes::scatter;

// Whether a needle's filters can run as one memory with two sets of coefficients: both run the
// second-order step, and their memories are alike to the bit.
inline bool runsAsOneMemory (const BiquadFilter& rise, const BiquadFilter& fall) noexcept
{
    const double a[] = { rise.x1, rise.x2, rise.y0, rise.y1, rise.y2 };
    const double b[] = { fall.x1, fall.x2, fall.y0, fall.y1, fall.y2 };
    return rise.type != BiquadFilter::passThrough && fall.type != BiquadFilter::passThrough
           && std::memcmp (a, b, sizeof a) == 0;
}

// The level, hold and hold age of a channel are single-precision values, held here in double
// lanes and rounded to float wherever the one-channel form rounds them.
template <typename V>
struct ChannelLanes
{
    V level, hold, holdAge, overCount;

    static ChannelLanes of (const Channel& l, const Channel& r) noexcept
    {
        return { perLane<V> (l.level, r.level), perLane<V> (l.hold, r.hold), perLane<V> (l.holdAge, r.holdAge),
                 perLane<V> (l.overCount, r.overCount) };
    }

    void writeBack (Channel& l, Channel& r) const noexcept
    {
        double values[4][2];
        scatter (level, values[0][0], values[0][1]);
        scatter (hold, values[1][0], values[1][1]);
        scatter (holdAge, values[2][0], values[2][1]);
        scatter (overCount, values[3][0], values[3][1]);
        r = { (float) values[0][1], (float) values[1][1], (float) values[2][1], values[3][1] };
        l = { (float) values[0][0], (float) values[1][0], (float) values[2][0], values[3][0] };
    }

    // Neither the level nor the hold met a value that is not finite in the block.
    bool finite() const noexcept { return ! lanes::any (! (lanes::isFinite (level) && lanes::isFinite (hold))); }
};

// A needle: the rise and the fall filter's coefficients and offsets, and their one memory. The
// filter that runs flips its own offset, as processBiquadOnlyStep does.
template <typename V>
struct NeedleLanes
{
    V riseB0, riseB1, riseB2, riseA1, riseA2, riseOffset;
    V fallB0, fallB1, fallB2, fallA1, fallA2, fallOffset;
    V x1, x2, y0, y1, y2;

    static NeedleLanes of (const BiquadFilter& riseL, const BiquadFilter& fallL, const BiquadFilter& riseR,
                           const BiquadFilter& fallR) noexcept
    {
        const auto lane = [&] (double BiquadFilter::*field, bool rise)
        { return rise ? perLane<V> (riseL.*field, riseR.*field) : perLane<V> (fallL.*field, fallR.*field); };
        return { lane (&BiquadFilter::b0, true),  lane (&BiquadFilter::b1, true),  lane (&BiquadFilter::b2, true),
                 lane (&BiquadFilter::a1, true),  lane (&BiquadFilter::a2, true),  lane (&BiquadFilter::denormalOffset, true),
                 lane (&BiquadFilter::b0, false), lane (&BiquadFilter::b1, false), lane (&BiquadFilter::b2, false),
                 lane (&BiquadFilter::a1, false), lane (&BiquadFilter::a2, false), lane (&BiquadFilter::denormalOffset, false),
                 lane (&BiquadFilter::x1, true),  lane (&BiquadFilter::x2, true),  lane (&BiquadFilter::y0, true),
                 lane (&BiquadFilter::y1, true),  lane (&BiquadFilter::y2, true) };
    }

    // The offsets to their filters, the memory to both.
    void writeBack (BiquadFilter& riseL, BiquadFilter& fallL, BiquadFilter& riseR, BiquadFilter& fallR) const noexcept
    {
        scatter (riseOffset, riseL.denormalOffset, riseR.denormalOffset);
        scatter (fallOffset, fallL.denormalOffset, fallR.denormalOffset);
        for (auto [l, r] : { std::pair { &riseL, &riseR }, std::pair { &fallL, &fallR } })
        {
            scatter (x1, l->x1, r->x1);
            scatter (x2, l->x2, r->x2);
            scatter (y0, l->y0, r->y0);
            scatter (y1, l->y1, r->y1);
            scatter (y2, l->y2, r->y2);
        }
    }

    // One step of the filter that runs: the rise filter where rising holds, else the fall filter.
    V step (decltype (V() < V()) rising, V input) noexcept
    {
        if constexpr (std::is_same_v<V, double>)
        {
            // One channel: a branch, which the processor predicts well, instead of picking
            // every coefficient.
            if (rising)
                return BiquadFilter::secondOrderStepOf (input, riseOffset, riseB0, riseB1, riseB2, riseA1, riseA2, x1, x2, y0, y1, y2);
            return BiquadFilter::secondOrderStepOf (input, fallOffset, fallB0, fallB1, fallB2, fallA1, fallA2, x1, x2, y0, y1, y2);
        }

        // Lanes: both filters' steps are worked out and each lane keeps the one of the filter
        // that runs there. Which one runs depends on the level, and so on the previous output;
        // picking the outputs at the end keeps that comparison off the chain from one output to
        // the next, where picking the coefficients first would put it.
        using lanes::select;
        const V riseNext = lanes::negate (riseOffset);
        const V fallNext = lanes::negate (fallOffset);
        const V xRise = input + riseNext;
        const V xFall = input + fallNext;
        const V yRise = BiquadFilter::secondOrderOutput (riseB0, riseB1, riseB2, riseA1, riseA2, xRise, x1, x2, y1, y2);
        const V yFall = BiquadFilter::secondOrderOutput (fallB0, fallB1, fallB2, fallA1, fallA2, xFall, x1, x2, y1, y2);

        riseOffset = select (rising, riseNext, riseOffset);
        fallOffset = select (rising, fallOffset, fallNext);
        const V offset = select (rising, riseNext, fallNext);
        const V y = select (rising, yRise, yFall);
        x2 = x1;
        x1 = select (rising, xRise, xFall);
        y2 = y1;
        y0 = y;
        y1 = y + offset;
        return y;
    }

    // resetBiquad on both filters (one channel).
    void rest() noexcept { x1 = x2 = y0 = y1 = y2 = 0.0; }

};

// A block's settings in every lane.
template <typename V>
struct BlockLanes
{
    V invRefGain, k, overThreshold, overCountLimit, holdSamples, holdDecay;

    static BlockLanes of (const BlockSettings& s) noexcept
    {
        using lanes::fill;
        return { fill<V> (s.invRefGain),     fill<V> (s.k),                   fill<V> (s.overThreshold),
                 fill<V> (s.overCountLimit), fill<V> ((double) s.holdSamples), fill<V> (s.holdDecay) };
    }
};

// meterMagnitude for a finite magnitude u (widened from float) of each lane.
template <typename V>
inline void meterFiniteMagnitude (ChannelLanes<V>& c, NeedleLanes<V>& needle, V u, const BlockLanes<V>& k) noexcept
{
    using lanes::fill;
    using lanes::roundToFloat;
    using lanes::select;
    const V zero = fill<V> (0.0);

    const V drive = u * fill<V> (1.4142136) * k.k * k.invRefGain * fill<V> (0.8) * fill<V> (1.033);
    c.level = roundToFloat (needle.step (c.level < drive, drive));

    const V w = roundToFloat (u * k.invRefGain);
    const V missed = select (c.overCount < k.overCountLimit, zero, c.overCount);
    c.overCount = select (w >= k.overThreshold, c.overCount + fill<V> (1.0), missed);

    // (hold <= level, a tie included)
    const auto restarts = c.level >= c.hold;
    c.hold = select (restarts, c.level, c.hold);
    const V age = lanes::keepWhere (! restarts, c.holdAge);

    // A branch, taken for long stretches or not at all, keeps the fall's arithmetic off the
    // chain from one hold to the next while no hold falls.
    const auto expired = age >= k.holdSamples;
    if (lanes::any (expired))
        c.hold = select (expired, roundToFloat (c.hold + (zero - c.hold) * k.holdDecay), c.hold);
    c.holdAge = roundToFloat (age + fill<V> (1.0));
}
} // namespace vu
