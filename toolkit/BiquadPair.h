#pragma once

// Two second-order filters, a stereo pair's left and right, stepped together in the two lanes of
// a lanes::Pair. Each lane takes exactly the operations of BiquadFilter::processBiquadStep for a
// filter that runs the second-order recursion, in the same order, alternating offset included,
// so outputs and memories agree with the one-filter code to the last bit. The filters may have
// different coefficients and offsets of different signs: each lane keeps its own.
//
// Meant for the length of one block: take the filters in, step, and write them back.

#include "BiquadFilter.h"
#include "LanePair.h"

class BiquadPair
{
public:
    using Pair = lanes::Pair;

    static bool canRun (const BiquadFilter& left, const BiquadFilter& right) noexcept
    {
        return left.runsSecondOrderStep() && right.runsSecondOrderStep();
    }

    BiquadPair (const BiquadFilter& l, const BiquadFilter& r) noexcept
        : a1 (Pair::of (l.a1, r.a1)), a2 (Pair::of (l.a2, r.a2)),
          b0 (Pair::of (l.b0, r.b0)), b1 (Pair::of (l.b1, r.b1)), b2 (Pair::of (l.b2, r.b2)),
          offset (Pair::of (l.denormalOffset, r.denormalOffset)),
          x1 (Pair::of (l.x1, r.x1)), x2 (Pair::of (l.x2, r.x2)),
          y0 (Pair::of (l.y0, r.y0)), y1 (Pair::of (l.y1, r.y1)), y2 (Pair::of (l.y2, r.y2))
    {
    }

    Pair step (Pair input) noexcept
    {
        offset = lanes::negate (offset);
        const Pair x = input + offset;
        const Pair y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y0 = y;
        y1 = y + offset;
        return y;
    }

    // resetBiquad on the filters of the lanes where clear holds.
    void resetWhere (lanes::Mask clear) noexcept
    {
        const auto keep = ! clear;
        x1 = lanes::keepWhere (keep, x1);
        x2 = lanes::keepWhere (keep, x2);
        y0 = lanes::keepWhere (keep, y0);
        y1 = lanes::keepWhere (keep, y1);
        y2 = lanes::keepWhere (keep, y2);
    }

    void writeBack (BiquadFilter& l, BiquadFilter& r) const noexcept
    {
        l.denormalOffset = offset.left();
        r.denormalOffset = offset.right();
        l.x1 = x1.left();
        r.x1 = x1.right();
        l.x2 = x2.left();
        r.x2 = x2.right();
        l.y0 = y0.left();
        r.y0 = y0.right();
        l.y1 = y1.left();
        r.y1 = y1.right();
        l.y2 = y2.left();
        r.y2 = y2.right();
    }

private:
    Pair a1, a2, b0, b1, b2;
    Pair offset, x1, x2, y0, y1, y2;
};
