#pragma once

// Second-order filters stepped in lanes: a stereo pair's left and right filter in the two lanes
// of a lanes::Pair (BiquadPair), or one filter as a plain double (BiquadLanes<double>). Each lane
// takes exactly the operations of BiquadFilter::processBiquadStep for a filter that runs the
// second-order recursion, in the same order, alternating offset included, so outputs and
// memories agree with the one-filter code to the last bit. The filters may have different
// coefficients and offsets of different signs: each lane keeps its own.
//
// Meant for the length of one block: take the filters in, step, and write them back. Only the
// coefficients and the memory are held, so that the compiler keeps all of it in registers.

#include "BiquadFilter.h"
#include "LanePair.h"

#include <type_traits>

template <typename V>
class BiquadLanes
{
public:
    using Pair = V;

    static bool canRun (const BiquadFilter& left, const BiquadFilter& right) noexcept
    {
        return left.runsSecondOrderStep() && right.runsSecondOrderStep();
    }

    // (one filter: l and r the same)
    BiquadLanes (const BiquadFilter& l, const BiquadFilter& r) noexcept
        : a1 (of (l.a1, r.a1)), a2 (of (l.a2, r.a2)), b0 (of (l.b0, r.b0)), b1 (of (l.b1, r.b1)), b2 (of (l.b2, r.b2)),
          offset (of (l.denormalOffset, r.denormalOffset)), x1 (of (l.x1, r.x1)), x2 (of (l.x2, r.x2)),
          y0 (of (l.y0, r.y0)), y1 (of (l.y1, r.y1)), y2 (of (l.y2, r.y2))
    {
    }

    explicit BiquadLanes (const BiquadFilter& f) noexcept : BiquadLanes (f, f) {}

    Pair step (Pair input) noexcept { return BiquadFilter::secondOrderStepOf (input, offset, b0, b1, b2, a1, a2, x1, x2, y0, y1, y2); }

    // Two steps in a row, with exactly the operations of two calls of step. The first step's
    // offset is the flipped one and the second's the one the filter holds now (flipped twice), so
    // nothing is flipped; and the memory moves on by two samples at once, which spares a loop the
    // register moves that shifting it one sample at a time costs.
    void stepTwo (Pair first, Pair second, Pair& firstOut, Pair& secondOut) noexcept
    {
        const Pair firstOffset = -offset;
        const Pair xFirst = first + firstOffset;
        const Pair yFirst = BiquadFilter::secondOrderOutput (b0, b1, b2, a1, a2, xFirst, x1, x2, y1, y2);
        const Pair yFirstMemory = yFirst + firstOffset;
        const Pair xSecond = second + offset;
        const Pair ySecond = BiquadFilter::secondOrderOutput (b0, b1, b2, a1, a2, xSecond, xFirst, x1, yFirstMemory, y1);
        x2 = xFirst;
        x1 = xSecond;
        y2 = yFirstMemory;
        y0 = ySecond;
        y1 = ySecond + offset;
        firstOut = yFirst;
        secondOut = ySecond;
    }

    // resetBiquad on the filters of the lanes where clear holds.
    void resetWhere (decltype (V() < V()) clear) noexcept
    {
        const auto keep = ! clear;
        x1 = lanes::keepWhere (keep, x1);
        x2 = lanes::keepWhere (keep, x2);
        y0 = lanes::keepWhere (keep, y0);
        y1 = lanes::keepWhere (keep, y1);
        y2 = lanes::keepWhere (keep, y2);
    }

    // (one filter: l and r the same)
    void writeBack (BiquadFilter& l, BiquadFilter& r) const noexcept
    {
        lanes::scatter (offset, l.denormalOffset, r.denormalOffset);
        lanes::scatter (x1, l.x1, r.x1);
        lanes::scatter (x2, l.x2, r.x2);
        lanes::scatter (y0, l.y0, r.y0);
        lanes::scatter (y1, l.y1, r.y1);
        lanes::scatter (y2, l.y2, r.y2);
    }

    void writeBack (BiquadFilter& f) const noexcept
    {
        static_assert (std::is_same_v<V, double>, "one filter in one lane");
        f.denormalOffset = offset;
        f.x1 = x1;
        f.x2 = x2;
        f.y0 = y0;
        f.y1 = y1;
        f.y2 = y2;
    }

private:
    static V of (double left, double right) noexcept { return lanes::perLane<V> (left, right); }

    Pair a1, a2, b0, b1, b2;
    Pair offset, x1, x2, y0, y1, y2;
};

using BiquadPair = BiquadLanes<lanes::Pair>;
