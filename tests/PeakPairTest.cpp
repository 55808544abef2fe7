// The two-lane forms used by the stereo meter (meterSamplePair and the rest of a StereoMeter,
// BiquadPair, the float steps done in double lanes) against the one-channel code run on each
// channel, bit for bit. This file is built twice: with the SSE2 lanes where the compiler offers
// them, and with QIV_NO_SIMD, the plain form for machines without SSE2.

#include "BiquadPair.h"
#include "PeakBallistics.h"
#include "SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

// The build really made the form it was asked for.
#if defined (QIV_NO_SIMD) || ! defined (__SSE2__)
static_assert (QIV_LANES_SSE2 == 0, "the plain two-double form");
#else
static_assert (QIV_LANES_SSE2 == 1, "the SSE2 form");
#endif

using lanes::Pair;

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr int32_t maxAge = std::numeric_limits<int32_t>::max();

using qiv::sameBits;
using qiv::sameMemory;

// The lanes may carry another NaN than the one-channel code (see SameBits.h).
constexpr auto anyNaN = qiv::NaNs::anyEqual;

::testing::AssertionResult sameMeter (const peak::ChannelMeter& actual, const peak::ChannelMeter& expected)
{
    if (sameBits (actual.level, expected.level, anyNaN) && sameBits (actual.hold, expected.hold, anyNaN)
        && sameBits (actual.overCount, expected.overCount, anyNaN) && actual.holdAge == expected.holdAge)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pair (" << actual.level << ", " << actual.hold << ", " << actual.overCount
                                         << ", " << actual.holdAge << "), one channel (" << expected.level << ", "
                                         << expected.hold << ", " << expected.overCount << ", " << expected.holdAge << ")";
}

struct Random
{
    std::mt19937 engine;
    explicit Random (unsigned seed) : engine (seed) {}
    int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (engine); }
    double uniform (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (engine); }

    // Any float at all, NaNs, infinities and subnormals included.
    float anyFloat()
    {
        const uint32_t bits = (uint32_t) engine();
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }
};

//==============================================================================
// The float operations of the mid/side and rectify steps, done in double lanes and rounded to
// float, give the float operations' own results: over random floats of every kind and the
// cases where double rounding or overflow could tell them apart.
TEST (LanePair, FloatStepsInDoubleLanesRoundLikeFloatArithmetic)
{
    Random random (7);
    const float edges[] = { 0.0f, -0.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(), 1.0f, 1.0f + 0x1p-23f, 0x1p-25f, 3.0f * 0x1p-26f,
                            inf, -inf, nan };
    const float gains[] = { 0.5f, 0.708f, 1.0f };

    for (int i = 0; i < 400000; ++i)
    {
        float l, r;
        if (i < (int) (std::size (edges) * std::size (edges)))
        {
            l = edges[(size_t) i % std::size (edges)];
            r = edges[(size_t) i / std::size (edges)];
        }
        else if (random.below (2) == 0)
        {
            l = random.anyFloat();
            r = random.anyFloat();
        }
        else
        {
            // Close magnitudes and magnitudes far apart, where sums round.
            l = (float) random.uniform (-1.0, 1.0);
            r = std::ldexp ((float) random.uniform (-1.0, 1.0), random.below (60) - 30);
        }
        const float gain = gains[random.below (3)];
        const double invRefGain = random.uniform (0.1, 20.0);

        const Pair x = Pair::ofFloats (l, r);
        const Pair other = lanes::swapped (x);
        const Pair midAndSide = lanes::roundToFloat (lanes::leftsOf (x + other, x - other));
        const Pair scaled = lanes::roundToFloat (midAndSide * Pair::of ((double) gain, 1.0));
        const Pair a = lanes::roundToFloat (lanes::abs (scaled) * Pair::both (invRefGain));

        const float mid = (l + r) * gain;
        const float side = l - r;
        ASSERT_TRUE (sameBits ((float) scaled.left(), mid, anyNaN)) << l << " + " << r << " times " << gain;
        ASSERT_TRUE (sameBits ((float) scaled.right(), side, anyNaN)) << l << " - " << r;
        ASSERT_TRUE (sameBits ((float) a.left(), (float) ((double) std::fabs (mid) * invRefGain), anyNaN));
        ASSERT_TRUE (sameBits ((float) a.right(), (float) ((double) std::fabs (side) * invRefGain), anyNaN));
        ASSERT_EQ (lanes::isFinite (x).left(), std::isfinite (l));
        ASSERT_EQ (lanes::isFinite (x).right(), std::isfinite (r));
    }
}

//==============================================================================
// meterSamplePair on random programmes against meterSample on each channel, with the recovery
// the processor makes (restIfNotFinite when either level is not finite), after every sample.
// The lanes get different programmes: one NaN or infinite while the other is fine, one on the
// threshold while the other misses it, needles near rest, hold ages at the limit.
TEST (StereoMeter, MetersEachLaneExactlyLikeOneChannel)
{
    Random random (11);
    peak::ChannelMeter left {}, right {};
    auto pair = peak::StereoMeter::of (left, right);
    int64_t hits = 0, rests = 0, saturated = 0;

    for (int block = 0; block < 2000; ++block)
    {
        // Settings as they might stand at some sample, the extremes included.
        // A float gain, so that the threshold at reference 1 (the gain itself) is a value a can take.
        const double invRefGain = (double) (float) random.uniform (0.5, 8.0);
        const double thresholds[] = { 2.5556419010641385, 0.7071 * invRefGain, 0.8912509381337456 * invRefGain, invRefGain };
        const double holds[] = { 0.0, 1.0, (double) random.below (200), 1.0e12 };
        const peak::MeterStep step { thresholds[random.below (4)], (double) random.below (6), random.uniform (0.0, 1.0),
                                     random.below (5) == 0 ? 0.0 : random.uniform (0.0, 0.01), holds[random.below (4)] };

        if (random.below (20) == 0)
        {
            // Ages close to the largest int32_t, different per lane.
            left.holdAge = maxAge - random.below (3);
            right.holdAge = maxAge - random.below (300);
            pair = peak::StereoMeter::of (left, right);
        }
        if (random.below (10) == 0)
        {
            // Needles and holds near rest, where the flush acts.
            left.level = std::pow (10.0, -12.0 - 8.0 * random.uniform (0.0, 1.0));
            right.hold = std::pow (10.0, -12.0 - 8.0 * random.uniform (0.0, 1.0));
            pair = peak::StereoMeter::of (left, right);
        }

        const int kindL = random.below (5), kindR = random.below (5);
        for (int i = 0; i < 64; ++i)
        {
            const auto sample = [&] (int kind)
            {
                switch (kind)
                {
                    case 0: return (float) random.uniform (-1.0, 1.0);
                    case 1: return 0.0f;
                    case 2: // the threshold's a and its neighbours, as x = a / invRefGain
                    {
                        float a = (float) step.threshold;
                        for (int k = random.below (3) - 1; k != 0; k += k > 0 ? -1 : 1)
                            a = std::nextafter (a, k > 0 ? inf : 0.0f);
                        return a;
                    }
                    case 3: return random.below (6) == 0 ? (random.below (2) == 0 ? nan : -inf) : (float) random.uniform (-1.0, 1.0);
                    default: return std::numeric_limits<float>::denorm_min() * (float) random.below (100);
                }
            };
            const float xL = sample (kindL), xR = sample (kindR);
            // For the threshold kind the sample stands for a directly.
            const float aL = kindL == 2 ? xL : (float) ((double) std::fabs (xL) * invRefGain);
            const float aR = kindR == 2 ? xR : (float) ((double) std::fabs (xR) * invRefGain);

            peak::meterSample (left, xL, aL, step);
            peak::meterSample (right, xR, aR, step);
            peak::meterSamplePair (pair, Pair::ofFloats (xL, xR), Pair::ofFloats (aL, aR), step);

            const bool notFinite = ! (std::isfinite (left.level) && std::isfinite (right.level));
            ASSERT_EQ (peak::anyNotFinite (pair), notFinite);
            if (notFinite)
            {
                peak::restIfNotFinite (left);
                peak::restIfNotFinite (right);
                peak::restIfNotFinite (pair);
                ++rests;
            }

            ASSERT_TRUE (sameMeter (pair.left(), left)) << "left, block " << block << " sample " << i;
            ASSERT_TRUE (sameMeter (pair.right(), right)) << "right, block " << block << " sample " << i;
            hits += (left.overCount > 0.0) + (right.overCount > 0.0);
            saturated += (left.holdAge == maxAge) + (right.holdAge == maxAge);
        }
    }

    // The programme reached the rules it is meant to exercise.
    EXPECT_GT (hits, 0);
    EXPECT_GT (rests, 0);
    EXPECT_GT (saturated, 0);
}

//==============================================================================
// An a exactly on the over threshold counts, the float below it does not, in the one-channel
// form and in each lane of the pair. The thresholds are those of the four over references for
// a gain that is a float (so the threshold at reference 1, the gain itself, is a value a takes
// exactly) and, for the others, the smallest float at or above them.
TEST (StereoMeter, OverCountsFromExactlyTheThreshold)
{
    const double gain = (double) 3.3f;
    const double thresholds[] = { 2.5556419010641385, 0.7071 * gain, 0.8912509381337456 * gain, gain };

    for (const double threshold : thresholds)
    {
        float on = (float) threshold;
        if ((double) on < threshold)
            on = std::nextafter (on, inf);
        const float below = std::nextafter (on, 0.0f);
        ASSERT_TRUE ((double) below < threshold && (double) on >= threshold);

        const peak::MeterStep step { threshold, 5.0, 0.5, 0.001, 100.0 };
        peak::ChannelMeter one {}, other {};
        peak::meterSample (one, on, on, step);
        peak::meterSample (other, below, below, step);
        EXPECT_EQ (one.overCount, 1.0) << threshold;
        EXPECT_EQ (other.overCount, 0.0) << threshold;

        auto pair = peak::StereoMeter::of ({}, {});
        peak::meterSamplePair (pair, Pair::ofFloats (on, below), Pair::ofFloats (on, below), step);
        peak::meterSamplePair (pair, Pair::ofFloats (below, on), Pair::ofFloats (below, on), step);
        EXPECT_EQ (pair.left().overCount, 0.0) << threshold; // a hit, then a miss below the limit
        EXPECT_EQ (pair.right().overCount, 1.0) << threshold;
    }
    EXPECT_EQ ((double) (float) thresholds[3], thresholds[3]); // one of them met exactly
}

//==============================================================================
// BiquadPair against two BiquadFilters stepped one after the other: outputs and every memory,
// bit for bit, for filters with different coefficients and offsets of opposite signs, with a
// lane cleared now and then as the processor does after a non-finite output.
TEST (BiquadPair, StepsEachLaneExactlyLikeItsFilter)
{
    struct Case
    {
        const char* name;
        int typeR;
        double rateR, frequencyR;
        bool oppositeOffsets;
    };
    const Case cases[] = {
        { "twin 4 Hz high-passes", BiquadFilter::highPass, 48000.0, 4.0, false },
        { "offsets of opposite sign", BiquadFilter::highPass, 48000.0, 4.0, true },
        { "different designs per lane", BiquadFilter::peaking, 44100.0, 1000.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BiquadFilter left (48000.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
        BiquadFilter right (c.rateR, c.typeR, c.frequencyR, 0.5, 6.0);
        if (c.oppositeOffsets)
            right.processBiquadStep (0.0); // one step more on the right: its next offset has the other sign
        ASSERT_TRUE (BiquadPair::canRun (left, right));

        BiquadPair pair (left, right);
        Random random (3);
        for (int i = 0; i < 200000; ++i)
        {
            float inL = (float) random.uniform (-1.0, 1.0), inR = (float) random.uniform (-1.0, 1.0);
            if (random.below (5000) == 0)
                (random.below (2) == 0 ? inL : inR) = random.below (2) == 0 ? nan : inf;
            if (i % 50000 < 1000)
                inL = inR = 0.0f; // silence: the offsets keep the memories off denormals

            const double yL = left.processBiquadStep ((double) inL);
            const double yR = right.processBiquadStep ((double) inR);
            const Pair y = pair.step (Pair::ofFloats (inL, inR));
            ASSERT_TRUE (sameBits (y.left(), yL, anyNaN) && sameBits (y.right(), yR, anyNaN)) << "sample " << i;

            const Pair filtered = lanes::roundToFloat (y);
            const auto bad = ! lanes::isFinite (filtered);
            if (bad.left())
                left.resetBiquad();
            if (bad.right())
                right.resetBiquad();
            pair.resetWhere (bad);

            if (i % 997 == 0 || bad.any())
            {
                BiquadFilter l2 = left, r2 = right;
                pair.writeBack (l2, r2);
                ASSERT_TRUE (sameMemory (l2, left, anyNaN)) << "left memory at sample " << i;
                ASSERT_TRUE (sameMemory (r2, right, anyNaN)) << "right memory at sample " << i;
            }
        }
    }
}

// Two steps in one call (the fast block loops take samples in twos) are two steps: outputs and
// memories to the bit, for pairs whose offsets agree or not, for one filter alone, from a memory
// of either offset's turn.
TEST (BiquadPair, TwoStepsAtOnceAreTwoSteps)
{
    struct Case
    {
        const char* name;
        int typeR;
        double frequencyR;
        bool oppositeOffsets;
    };
    const Case cases[] = {
        { "twin 4 Hz high-passes", BiquadFilter::highPass, 4.0, false },
        { "offsets of opposite sign", BiquadFilter::highPass, 4.0, true },
        { "different designs per lane", BiquadFilter::peaking, 1000.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BiquadFilter left (48000.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
        BiquadFilter right (44100.0, c.typeR, c.frequencyR, 0.5, 6.0);
        if (c.oppositeOffsets)
            right.processBiquadStep (0.0);

        BiquadPair pair (left, right), twos (left, right);
        BiquadLanes<double> one (left), oneInTwos (left);
        Random random (11);
        for (int i = 0; i < 20000; ++i)
        {
            Pair in[2];
            for (auto& x : in)
            {
                const float l = i % 5000 < 200 ? 0.0f : (float) random.uniform (-1.0, 1.0);
                x = Pair::ofFloats (l, (float) random.uniform (-1.0, 1.0));
            }
            if (i == 19990)
                in[1] = Pair::ofFloats (inf, nan); // the same operations carry these alike too

            const Pair first = pair.step (in[0]), second = pair.step (in[1]);
            Pair firstOfTwo, secondOfTwo;
            twos.stepTwo (in[0], in[1], firstOfTwo, secondOfTwo);
            ASSERT_TRUE (sameBits (firstOfTwo.left(), first.left(), anyNaN) && sameBits (firstOfTwo.right(), first.right(), anyNaN)
                         && sameBits (secondOfTwo.left(), second.left(), anyNaN) && sameBits (secondOfTwo.right(), second.right(), anyNaN))
                << "pair " << i;

            const double a = one.step (in[0].left()), b = one.step (in[1].left());
            double aOfTwo, bOfTwo;
            oneInTwos.stepTwo (in[0].left(), in[1].left(), aOfTwo, bOfTwo);
            ASSERT_TRUE (sameBits (aOfTwo, a, anyNaN) && sameBits (bOfTwo, b, anyNaN)) << "pair " << i;

            if (i % 499 == 0 || i >= 19990)
            {
                BiquadFilter l1 = left, r1 = right, l2 = left, r2 = right, o1 = left, o2 = left;
                pair.writeBack (l1, r1);
                twos.writeBack (l2, r2);
                one.writeBack (o1);
                oneInTwos.writeBack (o2);
                ASSERT_TRUE (sameMemory (l2, l1, anyNaN) && sameMemory (r2, r1, anyNaN) && sameMemory (o2, o1, anyNaN)) << "after pair " << i;
            }
        }
    }
}

// Only the second-order types can share a pass; the others keep their own steps.
TEST (BiquadPair, RunsOnlyFiltersOfTheSecondOrderRecursion)
{
    const BiquadFilter highPass (48000.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    for (int type : { (int) BiquadFilter::passThrough, (int) BiquadFilter::onePoleHighPass, (int) BiquadFilter::onePoleLowPass })
    {
        const BiquadFilter other (48000.0, type, 4.0, 0.5, 0.0);
        EXPECT_FALSE (BiquadPair::canRun (highPass, other)) << type;
        EXPECT_FALSE (BiquadPair::canRun (other, highPass)) << type;
    }
    EXPECT_TRUE (BiquadPair::canRun (highPass, highPass));
}
} // namespace
