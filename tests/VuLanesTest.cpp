// The block forms of the VU ballistics (VuLanes.h: both channels in lanes, or one channel with
// the needle's filters as one memory) against meterMagnitude on filter objects, bit for bit.
// Built twice, like PeakPairTest: with the SSE2 lanes and with QIV_NO_SIMD.

#include "SameBits.h"
#include "VuBallistics.h"
#include "VuLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using lanes::Pair;

using qiv::sameBits;
using qiv::sameMemory;

bool sameChannel (const vu::Channel& a, const vu::Channel& b)
{
    return sameBits (a.level, b.level) && sameBits (a.hold, b.hold) && sameBits (a.holdAge, b.holdAge)
           && sameBits (a.overCount, b.overCount);
}

// One channel's needle as the processors hold it: two tuned filters with one memory.
struct Needle
{
    BiquadFilter rise, fall;
    vu::Channel channel;

    Needle (double riseHz, double riseQ, double fallHz, double fallQ)
        : rise (48000.0, BiquadFilter::lowPass, riseHz, riseQ, 0.0), fall (48000.0, BiquadFilter::lowPass, fallHz, fallQ, 0.0)
    {
    }

    void meter (float u) { vu::meterMagnitude (channel, rise, fall, u, true, settings); }

    vu::BlockSettings settings { 3.98, 1.096, 2.51188643150958, 3.0, 300.0f, 0.002 };
};

// Magnitudes of a programme: noise, tones, silence, values on the over threshold, tiny values.
float magnitude (std::mt19937& random, int kind)
{
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    switch (kind)
    {
        case 0: return uniform (random);
        case 1: return 0.0f;
        case 2: return 0.63095f + 0.00001f * (float) (random() % 3);
        case 3: return std::numeric_limits<float>::denorm_min() * (float) (random() % 100);
        default: return 0.05f * uniform (random);
    }
}
} // namespace

// Finite programmes, different per lane, with hold times running out and over counts waiting
// for the display; the memories and offsets of both filters are compared after every sample.
TEST (VuLanes, MeterEachLaneAndOneChannelExactlyLikeMeterMagnitude)
{
    std::mt19937 random (7);
    Needle left (2.2965, 0.5, 1.3396, 0.8972), right (2.0, 0.53, 1.5, 0.7);
    right.settings = left.settings;

    auto needles = vu::NeedleLanes<Pair>::of (left.rise, left.fall, right.rise, right.fall);
    auto channels = vu::ChannelLanes<Pair>::of (left.channel, right.channel);
    const auto k = vu::BlockLanes<Pair>::of (left.settings);

    // One channel with its memory as one (the right channel's filters, for other coefficients).
    Needle one = right;
    auto oneNeedle = vu::NeedleLanes<double>::of (one.rise, one.fall, one.rise, one.fall);
    auto oneChannel = one.channel;

    for (int block = 0; block < 400; ++block)
    {
        const int kindL = (int) (random() % 5), kindR = (int) (random() % 5);
        for (int i = 0; i < 64; ++i)
        {
            const float uL = magnitude (random, kindL), uR = magnitude (random, kindR);
            left.meter (uL);
            right.meter (uR);
            vu::meterFiniteMagnitude (channels, needles, Pair::ofFloats (uL, uR), k);

            one.meter (uR);
            vu::meterMagnitudeWith<false> (oneChannel, oneNeedle, uR, true, one.settings);
        }

        // The block ends: everything is written back, as processBlock does.
        ASSERT_TRUE (channels.finite());
        vu::Channel l, r;
        channels.writeBack (l, r);
        BiquadFilter riseL = left.rise, fallL = left.fall, riseR = right.rise, fallR = right.fall;
        for (auto* f : { &riseL, &fallL, &riseR, &fallR })
            f->x1 = f->x2 = f->y0 = f->y1 = f->y2 = f->denormalOffset = -1.0;
        needles.writeBack (riseL, fallL, riseR, fallR);
        ASSERT_TRUE (sameChannel (l, left.channel)) << "block " << block;
        ASSERT_TRUE (sameChannel (r, right.channel)) << "block " << block;
        ASSERT_TRUE (sameMemory (riseL, left.rise) && sameMemory (fallL, left.fall)) << "block " << block;
        ASSERT_TRUE (sameMemory (riseR, right.rise) && sameMemory (fallR, right.fall)) << "block " << block;

        BiquadFilter rise = one.rise, fall = one.fall;
        oneNeedle.writeBack (rise, fall, rise, fall);
        ASSERT_TRUE (sameChannel (oneChannel, one.channel)) << "block " << block;
        ASSERT_TRUE (sameMemory (rise, one.rise) && sameMemory (fall, one.fall)) << "block " << block;
    }
    EXPECT_GT (left.channel.overCount + right.channel.overCount, 0.0);
}

// What the processors rely on to find a block that needs metering again with the rule for
// every input: once a level or hold is not finite in the fast form, it stays so for the rest of
// the block, whatever follows. Inputs that are not finite, and a needle driven beyond the
// largest float by a long stretch of the largest magnitudes, in either lane or in one channel.
TEST (VuLanes, SomethingNotFiniteStaysInSightToTheEndOfTheBlock)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float largest = std::numeric_limits<float>::max();

    for (const float bad : { inf, nan, largest })
        for (const int lane : { 0, 1 })
        {
            SCOPED_TRACE (std::to_string (bad) + " in lane " + std::to_string (lane));
            Needle left (2.2965, 0.5, 1.3396, 0.8972), right = left;
            auto needles = vu::NeedleLanes<Pair>::of (left.rise, left.fall, right.rise, right.fall);
            auto channels = vu::ChannelLanes<Pair>::of (left.channel, right.channel);
            const auto k = vu::BlockLanes<Pair>::of (left.settings);
            auto one = vu::NeedleLanes<double>::of (left.rise, left.fall, left.rise, left.fall);
            vu::Channel c;
            const auto oneFinite = [&c] { return std::isfinite (c.level) && std::isfinite (c.hold); };

            // The bad magnitude until both forms show it (the largest float takes a while).
            int samples = 0;
            for (; samples < 1000000 && (channels.finite() || oneFinite()); ++samples)
            {
                vu::meterFiniteMagnitude (channels, needles, Pair::ofFloats (lane == 0 ? bad : 0.2f, lane == 1 ? bad : 0.2f), k);
                vu::meterMagnitudeWith<false> (c, one, bad, true, left.settings);
            }
            ASSERT_LT (samples, 1000000);

            // Then ordinary programme: it stays in sight.
            for (int i = 0; i < 20000; ++i)
            {
                const float fine = 0.3f * (float) std::abs (std::sin (0.01 * i));
                vu::meterFiniteMagnitude (channels, needles, Pair::ofFloats (fine, fine), k);
                vu::meterMagnitudeWith<false> (c, one, fine, true, left.settings);
                ASSERT_FALSE (channels.finite()) << i;
                ASSERT_FALSE (oneFinite()) << i;
            }
        }
}
