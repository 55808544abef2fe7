#pragma once

// The metering of one block for the VU products: where the samples come from (the 4 Hz
// high-pass of each metered input, FilteredInputs.h), and the ballistics of VuBallistics.h on the
// product's needles: both channels of a stereo meter (StereoNeedles) or one needle (OneNeedle).
//
// A block is metered in a fast form first (VuLanes.h), on working copies of the needles, with
// their filters as one memory. A sample that is not finite always leaves a level or hold behind
// that is not finite at the end of the block, so a block whose needles all end finite met nothing
// the rule for every input would have treated differently, and its results are kept. Otherwise,
// rarely (or when tests have taken the filters apart), the block is metered again from where it
// started, sample by sample with the rule for every input.

#include "BiquadPair.h"
#include "FilteredInputs.h"
#include "MeterProcessor.h"
#include "VuBallistics.h"
#include "VuLanes.h"

#include <cmath>
#include <type_traits>

namespace vu
{
// Meters a block of in.numSamples samples of in.left (and in.right, or null for one input), each
// through its high-pass (preR untouched for one input), into meter: StereoNeedles or OneNeedle.
template <typename Meter>
inline void meterBlock (Meter& meter, BiquadFilter& preL, BiquadFilter& preR, const qiv::MeteredInputs& in) noexcept
{
    const int n = in.numSamples;
    if (meter.runsAsOneMemory())
    {
        if (in.right == nullptr && preL.runsSecondOrderStep())
        {
            qiv::OneSecondOrderInput<typename Meter::OneInputLanes> source { BiquadLanes<double> (preL), in.left };
            if (meter.meterFinite (source, n))
            {
                source.filter.writeBack (preL);
                return;
            }
        }
        else if (in.right != nullptr && BiquadPair::canRun (preL, preR))
        {
            qiv::PairedInputs source { { preL, preR }, in.left, in.right };
            if (meter.meterFinite (source, n))
            {
                source.filters.writeBack (preL, preR);
                return;
            }
        }
    }

    // The rule for every input. A non-finite output poisons its high-pass's memory: it is
    // cleared before the next sample.
    if (in.right == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto filtered = (float) preL.processBiquadStep ((double) in.left[i]);
            meter.meterSample (filtered);
            if (! std::isfinite (filtered))
                preL.resetBiquad();
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto filteredL = (float) preL.processBiquadStep ((double) in.left[i]);
        const auto filteredR = (float) preR.processBiquadStep ((double) in.right[i]);
        meter.meterSamples (filteredL, filteredR);
        if (! std::isfinite (filteredL))
            preL.resetBiquad();
        if (! std::isfinite (filteredR))
            preR.resetBiquad();
    }
}

//==============================================================================
// Both channels of a stereo VU meter, left/right or mid/side: working copies of the channels
// (read from the published results, and written back to them after the block), the needles'
// filters, and what the block meters with. A mono input meters the same signal on both.
struct StereoNeedles
{
    using OneInputLanes = lanes::Pair;

    Channel left, right;
    BiquadFilter &riseL, &fallL, &riseR, &fallR;
    const BlockSettings& k;
    bool midSide;
    lanes::Pair midGain; // the M gain in the left lane, 1 in the right

    bool runsAsOneMemory() const noexcept { return vu::runsAsOneMemory (riseL, fallL) && vu::runsAsOneMemory (riseR, fallR); }

    // The fast form, left in one lane and right in the other; keeps its results when they all
    // ended finite, and says whether they did.
    template <typename Source>
    bool meterFinite (Source& source, int n) noexcept
    {
        const auto kLanes = BlockLanes<lanes::Pair>::of (k);
        auto channels = ChannelLanes<lanes::Pair>::of (left, right);
        auto needles = NeedleLanes<lanes::Pair>::of (riseL, fallL, riseR, fallR);
        if (midSide)
            meterLanes<true> (source, n, kLanes, channels, needles);
        else
            meterLanes<false> (source, n, kLanes, channels, needles);
        if (! channels.finite())
            return false;
        channels.writeBack (left, right);
        needles.writeBack (riseL, fallL, riseR, fallR);
        return true;
    }

    // One filtered sample of each input, with the rule for every input.
    void meterSamples (float xL, float xR) noexcept
    {
        if (midSide)
        {
            const auto midAndSide = qiv::midAndSide (lanes::Pair::ofFloats (xL, xR), midGain);
            xL = (float) midAndSide.left();
            xR = (float) midAndSide.right();
        }
        vu::meterSample (left, riseL, fallL, xL, k);
        vu::meterSample (right, riseR, fallR, xR, k);
    }

    void meterSample (float x) noexcept { meterSamples (x, x); }

private:
    template <bool withMidSide, typename Source>
    void meterLanes (Source& source, int n, const BlockLanes<lanes::Pair>& kLanes, ChannelLanes<lanes::Pair>& channels,
                     NeedleLanes<lanes::Pair>& needles) const noexcept
    {
        const auto gain = midGain;
        qiv::forEachFiltered<lanes::Pair> (source, n,
                                           [&] (lanes::Pair x)
                                           {
                                               if constexpr (withMidSide)
                                                   x = qiv::midAndSide (x, gain);
                                               meterFiniteMagnitude (channels, needles, lanes::abs (x), kLanes);
                                           });
    }
};

//==============================================================================
// One needle: a working copy of its channel (read from the published results, and written back
// to them after the block), its filters, and what the block meters with. It meters the magnitude
// of its one input, or of two inputs what the product's pairMagnitude forms from both filtered
// samples (a lanes::Pair).
template <typename PairMagnitude>
struct OneNeedle
{
    using OneInputLanes = double;

    Channel channel;
    BiquadFilter& rise;
    BiquadFilter& fall;
    const BlockSettings& k;
    PairMagnitude pairMagnitude;

    bool runsAsOneMemory() const noexcept { return vu::runsAsOneMemory (rise, fall); }

    // The fast form, the needle's filters as one memory; keeps its results when they ended
    // finite, and says whether they did. Kept out of the caller, so that the block loop compiles
    // alike whatever the processor does around it (inlined, its register use followed every
    // change at the block's start and end).
    template <typename Source>
    [[gnu::noinline]] bool meterFinite (Source& source, int n) noexcept
    {
        auto needle = NeedleLanes<double>::of (rise, fall, rise, fall);
        auto c = channel;
        const BlockSettings kBlock = k;
        const PairMagnitude ofPair = pairMagnitude;
        using Filtered = decltype (source.filtered (0));
        qiv::forEachFiltered<Filtered> (source, n,
                                        [&] (Filtered filtered)
                                        {
                                            float u;
                                            if constexpr (std::is_same_v<Filtered, double>)
                                                u = std::abs ((float) filtered);
                                            else
                                                u = ofPair (filtered);
                                            meterMagnitudeWith<false> (c, needle, u, true, kBlock);
                                        });
        if (! (std::isfinite (c.level) && std::isfinite (c.hold)))
            return false;
        channel = c;
        needle.writeBack (rise, fall, rise, fall);
        return true;
    }

    // One filtered sample of each input, with the rule for every input.
    void meterSamples (float yL, float yR) noexcept
    {
        const bool finite = std::isfinite (yL) && std::isfinite (yR);
        meterMagnitude (channel, rise, fall, pairMagnitude (lanes::Pair::ofFloats (yL, yR)), finite, k);
    }

    void meterSample (float y) noexcept { vu::meterSample (channel, rise, fall, y, k); }
};

template <typename PairMagnitude>
OneNeedle (Channel, BiquadFilter&, BiquadFilter&, const BlockSettings&, PairMagnitude) -> OneNeedle<PairMagnitude>;
} // namespace vu
