// The processor's metering against a plain model of the metering rules, run side by side over
// long random programmes: every value the display reads (levels, holds, hold ages, over
// counters, block snapshots) and the filter memories must agree bit for bit after every block.
//
// The model is written for clarity, one sample and one rule at a time, so that any rework of
// processBlock for speed (local copies of the state, branch-free updates, a different place for
// the non-finite handling) is held to exactly the same results, last bit included.

#include "BroltProcessor.h"
#include "ModelTestSupport.h"
#include "SameBits.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace peak;
using brolt::settings;

namespace
{
constexpr double fs = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr int32_t maxAge = std::numeric_limits<int32_t>::max();

//==============================================================================
// The metering rules, sample by sample, reading the parameters and settings at every sample
// like the processor does.
struct ModelChannel
{
    double level = 0.0, hold = 0.0, overCount = 0.0;
    int32_t holdAge = 0;
};

// How often the programme reached each rule, so a signal mix that stopped exercising one shows.
struct RuleCoverage
{
    int64_t overHits = 0, overLatched = 0, rests = 0, holdFalls = 0, ageSaturated = 0, midSide = 0;
    int64_t holdFlushes = 0; // holds small enough for the flush to change them
};

struct MeteringModel
{
    BiquadFilter filterL { 44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0 };
    BiquadFilter filterR { 44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0 };
    ModelChannel left, right;
    RuleCoverage coverage;
    float startLevelL = 0.0f, startLevelR = 0.0f, startHoldL = 0.0f, startHoldR = 0.0f;
    double blockDuration = 0.0;

    static double flushed (double v) { return (v + 1.0e-14) - 1.0e-14; }

    static double overThreshold (double overReference, double invRefGain)
    {
        if (overReference < 0.25)
            return 2.5556419010641385;
        if (overReference < 0.5)
            return 0.7071 * invRefGain;
        if (overReference < 0.75)
            return 0.8912509381337456 * invRefGain;
        return invRefGain;
    }

    void meter (ModelChannel& c, float x, float a)
    {
        const auto& s = settings();
        const double threshold = overThreshold (s.overReference.load(), s.invRefGain.load());

        // Over count: a non-finite sample never hits; a count at the limit waits for the display.
        if (std::isfinite (x) && (double) a >= threshold)
        {
            c.overCount = c.overCount + 1.0;
            ++coverage.overHits;
        }
        else if (c.overCount < s.overCountLimit.load())
            c.overCount = 0.0;
        else
            ++coverage.overLatched;

        // Ballistics.
        double coefficient;
        if ((double) a > c.level)
            coefficient = s.attackCoef.load();
        else
            coefficient = s.releaseCoef.load();
        c.level = c.level + ((double) a - c.level) * coefficient;
        c.level = flushed (c.level);

        // A non-finite sample or level sends the channel back to rest.
        if (! std::isfinite (x) || ! std::isfinite (c.level))
        {
            c.level = 0.0;
            c.hold = 0.0;
            c.holdAge = 0;
            ++coverage.rests;
            return;
        }

        // Hold: rises with the level, stays for the hold time, then falls like a released needle.
        if (c.level > c.hold)
        {
            c.hold = c.level;
            c.holdAge = 0;
        }
        if ((double) c.holdAge >= s.holdSamples.load())
        {
            c.hold = c.hold + (0.0 - c.hold) * s.releaseCoef.load();
            ++coverage.holdFalls;
        }
        if (c.holdAge != maxAge)
            c.holdAge = c.holdAge + 1;
        else
            ++coverage.ageSaturated;
        const double unflushed = c.hold;
        c.hold = flushed (c.hold);
        if (c.hold != unflushed)
            ++coverage.holdFlushes;
    }

    // inR is null for a mono input.
    void process (const float* inL, const float* inR, int n, const brolt::QivBroltAudioProcessor& p)
    {
        if (n == 0)
            return;

        blockDuration = (double) ((float) n / (float) p.meterSampleRate.load());
        startHoldL = (float) left.hold;
        startLevelL = (float) left.level;
        startHoldR = (float) right.hold;
        startLevelR = (float) right.level;

        const auto& s = settings();
        for (int i = 0; i < n; ++i)
        {
            float xL = (float) filterL.processBiquadStep ((double) inL[i]);
            float xR = xL;
            if (inR != nullptr)
                xR = (float) filterR.processBiquadStep ((double) inR[i]);

            if (! std::isfinite (xL))
                filterL.resetBiquad();
            if (inR != nullptr && ! std::isfinite (xR))
                filterR.resetBiquad();

            if (p.lrmsParam.load() > 0.5)
            {
                float mid = xL + xR;
                const float side = xL - xR;
                const double atten = s.midAttenSetting.load();
                if (atten >= 0.6)
                    mid = mid * 0.5f;
                else if (atten >= 0.3)
                    mid = mid * 0.708f;
                xL = mid;
                xR = side;
                ++coverage.midSide;
            }

            const float aL = (float) ((double) std::fabs (xL) * s.invRefGain.load());
            const float aR = (float) ((double) std::fabs (xR) * s.invRefGain.load());
            meter (left, xL, aL);
            meter (right, xR, aR);
        }
    }
};

//==============================================================================
::testing::AssertionResult sameValue (const char* what, double actual, double expected)
{
    if (qiv::sameBits (actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": processor " << juce::String (actual, 20) << ", model "
                                         << juce::String (expected, 20);
}

::testing::AssertionResult sameFilter (const char* what, const BiquadFilter& actual, const BiquadFilter& expected)
{
    const double a[] = { actual.x1, actual.x2, actual.y0, actual.y1, actual.y2, actual.denormalOffset };
    const double e[] = { expected.x1, expected.x2, expected.y0, expected.y1, expected.y2, expected.denormalOffset };
    for (size_t i = 0; i < std::size (a); ++i)
        if (! qiv::sameBits (a[i], e[i]))
            return ::testing::AssertionFailure() << what << " memory " << i << ": processor " << a[i] << ", model " << e[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameState (const brolt::QivBroltAudioProcessor& p, const MeteringModel& m, bool stereoInput)
{
    struct { const char* what; double actual, expected; } values[] = {
        { "levelL", p.levelL, m.left.level },         { "levelR", p.levelR, m.right.level },
        { "holdL", p.holdL, m.left.hold },            { "holdR", p.holdR, m.right.hold },
        { "overCountL", p.overCountL, m.left.overCount }, { "overCountR", p.overCountR, m.right.overCount },
        { "holdAgeL", (double) p.holdAgeL, (double) m.left.holdAge },
        { "holdAgeR", (double) p.holdAgeR, (double) m.right.holdAge },
        { "blockDuration", p.blockDuration, m.blockDuration },
    };
    for (const auto& v : values)
        if (auto r = sameValue (v.what, v.actual, v.expected); ! r)
            return r;

    const float snapshots[] = { p.startLevelL, p.startLevelR, p.startHoldL, p.startHoldR };
    const float expectedSnapshots[] = { m.startLevelL, m.startLevelR, m.startHoldL, m.startHoldR };
    for (size_t i = 0; i < std::size (snapshots); ++i)
        if (! qiv::sameBits (snapshots[i], expectedSnapshots[i]))
            return ::testing::AssertionFailure() << "block-start snapshot " << i;

    if (auto r = sameFilter ("left filter", *p.preFilterL, m.filterL); ! r)
        return r;
    if (stereoInput)
        return sameFilter ("right filter", *p.preFilterR, m.filterR);
    return ::testing::AssertionSuccess();
}

//==============================================================================
// Signals: each block is made of a few stretches of different kinds, per channel.
enum Kind
{
    silence,
    quietNoise,
    loudNoise,
    sine,
    nearThreshold, // just around the over threshold of the present settings (exact with bypassed filters)
    denormals,
    nonFinite,     // noise with NaN and infinities strewn in
    huge,          // near the largest floats: the mid sum overflows
    numKinds
};

struct SignalMaker : qivtest::RandomProgramme
{
    using RandomProgramme::RandomProgramme;

    void fill (float* out, int n)
    {
        int i = 0;
        while (i < n)
        {
            const int length = juce::jmin (n - i, 1 + below (below (2) == 0 ? 16 : 3000));
            const auto kind = (Kind) below (numKinds);
            const float gain = uniform (0.0f, 1.0f);
            const auto& s = settings();
            const double threshold = MeteringModel::overThreshold (s.overReference.load(), s.invRefGain.load());
            const float atThreshold = (float) (threshold / s.invRefGain.load());

            for (int k = 0; k < length; ++k, ++i)
            {
                float v = 0.0f;
                switch (kind)
                {
                    case silence: v = 0.0f; break;
                    case quietNoise: v = 0.001f * uniform (-1.0f, 1.0f); break;
                    case loudNoise: v = uniform (-1.0f, 1.0f) * (0.5f + gain); break;
                    case sine:
                        phase += 0.01 + 0.2 * gain;
                        v = (float) (gain * std::sin (phase));
                        break;
                    case nearThreshold:
                    {
                        v = atThreshold;
                        for (int steps = below (5) - 2; steps != 0; steps += steps > 0 ? -1 : 1)
                            v = std::nextafter (v, steps > 0 ? inf : 0.0f);
                        if (below (2) == 0)
                            v = -v;
                        break;
                    }
                    case denormals: v = std::numeric_limits<float>::denorm_min() * (float) below (1000); break;
                    case nonFinite:
                    {
                        const float choices[] = { nan, inf, -inf, -nan };
                        v = below (4) == 0 ? choices[below (4)] : uniform (-1.0f, 1.0f);
                        break;
                    }
                    case huge:
                        v = std::numeric_limits<float>::max() * uniform (0.5f, 1.0f) * (below (2) == 0 ? 1.0f : -1.0f);
                        break;
                    default: break;
                }
                out[i] = v;
            }
        }
    }
};

//==============================================================================
// Settings to meter with, as setting values 0..1 of types 3..9 (the knobs' whole range and
// some points in between; integration 0 makes every rise immediate).
struct SettingsCase
{
    const char* name;
    float reference, integration, holdTime, returnTime, overCount, overReference, midAtten;
};

const SettingsCase settingsCases[] = {
    { "defaults", 0.5f, 0.52f, 0.5f, 0.5f, 0.222f, 0.0f, 0.5f },
    { "all zero", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { "all one", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { "-3 dBFS overs, M3", 0.25f, 0.1f, 0.05f, 0.1f, 0.111f, 0.333f, 0.3f },
    { "-1 dBFS overs, M6", 0.75f, 0.0f, 0.0f, 0.05f, 0.333f, 0.666f, 0.6f },
    { "0 dBFS overs, M0", 0.99998f, 0.3f, 0.2f, 0.9f, 0.999f, 0.999f, 0.29f },
};

void apply (const SettingsCase& c, brolt::QivBroltAudioProcessor& p)
{
    const float values[] = { c.reference, c.integration, c.holdTime, c.returnTime, c.overCount, c.overReference, c.midAtten };
    for (int type = firstType; type <= lastType; ++type)
        p.setMeterSetting (type, values[type - firstType]);
}

struct Layout
{
    const char* name;
    int ins, outs;
    bool bypassFilters;
};

const Layout layouts[] = {
    { "stereo", 2, 2, false },
    { "mono to stereo", 1, 2, false },
    { "mono", 1, 1, false },
    { "stereo, filters bypassed", 2, 2, true },
};

class MeteringEquivalence : public ::testing::TestWithParam<std::tuple<int, int>>
{
protected:
    void SetUp() override
    {
        qivtest::clearSettings();
        settings().clear();
    }
};

// Runs one layout and one settings case for a long random programme: LR/MS and the settings
// change between blocks, the display consumes over counts and resets holds now and then, and
// hold ages are pushed to the saturation point.
TEST_P (MeteringEquivalence, ProcessorMatchesTheModelBitForBitAfterEveryBlock)
{
    const auto& layout = layouts[std::get<0> (GetParam())];
    const auto& settingsCase = settingsCases[std::get<1> (GetParam())];
    SCOPED_TRACE (juce::String (layout.name) + ", " + settingsCase.name);

    brolt::QivBroltAudioProcessor p;
    p.setPlayConfigDetails (layout.ins, layout.outs, fs, 512);
    p.prepareToPlay (fs, 512);
    apply (settingsCase, p);

    MeteringModel model;
    model.filterL.setBiquadSampleRate (fs);
    model.filterR.setBiquadSampleRate (fs);
    if (layout.bypassFilters)
        p.preFilterL->type = p.preFilterR->type = model.filterL.type = model.filterR.type = BiquadFilter::passThrough;

    SignalMaker maker ((unsigned) (1000 + 10 * std::get<0> (GetParam()) + std::get<1> (GetParam())));
    const bool stereoInput = layout.ins == 2;
    const int bufferChannels = juce::jmax (layout.ins, layout.outs);
    juce::MidiBuffer midi;
    int silentFrames = 0;

    for (int block = 0; block < 600; ++block)
    {
        // Between blocks: what the host, the display and the user may do.
        if (maker.below (4) == 0)
            p.setParameter (brolt::QivBroltAudioProcessor::lrmsIndex, maker.below (3) * 0.5f); // 0.5 still meters LR
        if (maker.below (10) == 0)
            p.overCountL = model.left.overCount = 0.0; // the display consumed an over
        if (maker.below (10) == 0)
            p.overCountR = model.right.overCount = 0.0;
        if (maker.below (25) == 0)
        {
            p.resetHoldMaxima();
            model.left.hold = model.left.level;
            model.right.hold = model.right.level;
            model.left.holdAge = model.right.holdAge = 0;
        }
        if (maker.below (30) == 0)
        {
            p.holdAgeL = model.left.holdAge = maxAge - maker.below (5);
            p.holdAgeR = model.right.holdAge = maxAge - maker.below (5000);
        }
        if (maker.below (silentFrames > 0 ? 4 : 15) == 0)
        {
            // Needles, holds and filters that have nearly come to rest, where the flush to zero
            // acts (it would take many seconds of silence to get there).
            const auto tiny = [&maker] { return std::pow (10.0, -12.0 - 20.0 * maker.uniform (0.0f, 1.0f)); };
            p.levelL = model.left.level = tiny();
            p.holdL = model.left.hold = juce::jmax (p.levelL, tiny());
            p.levelR = model.right.level = tiny();
            p.holdR = model.right.hold = juce::jmax (p.levelR, tiny());
            for (auto* f : { p.preFilterL.get(), p.preFilterR.get(), &model.filterL, &model.filterR })
                f->resetBiquad();
        }
        if (maker.below (40) == 0)
            p.setMeterSetting (firstType + maker.below (lastType - firstType + 1), maker.uniform (0.0f, 1.0f));

        // Now and then a long silence, so that needles and holds fall all the way to rest.
        if (silentFrames <= 0 && maker.below (40) == 0)
            silentFrames = 20000 + maker.below (150000);

        const int n = maker.blockSize();
        juce::AudioBuffer<float> buffer (bufferChannels, n);
        if (silentFrames > 0)
        {
            buffer.clear();
            silentFrames -= n;
        }
        else
        {
            for (int ch = 0; ch < bufferChannels; ++ch)
                maker.fill (buffer.getWritePointer (ch), n);
        }
        const juce::AudioBuffer<float> input (buffer);

        p.processBlock (buffer, midi);
        model.process (input.getReadPointer (0), stereoInput ? input.getReadPointer (1) : nullptr, n, p);

        SCOPED_TRACE ("block " + juce::String (block) + " of " + juce::String (n) + " samples");
        ASSERT_TRUE (sameState (p, model, stereoInput));

        // The audio leaves as it came in; a mono input reaches both outputs.
        for (int ch = 0; ch < layout.outs; ++ch)
        {
            const int from = ch < layout.ins ? ch : 0;
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (from), sizeof (float) * (size_t) n), 0)
                << "output channel " << ch;
        }
    }

    const auto& c = model.coverage;
    EXPECT_GT (c.overHits, 0);
    EXPECT_GT (c.overLatched, 0);
    EXPECT_GT (c.rests, 0);
    EXPECT_GT (c.holdFalls, 0);
    EXPECT_GT (c.ageSaturated, 0);
    EXPECT_GT (c.midSide, 0);
    EXPECT_GT (c.holdFlushes, 0);
}

// Both channels share one pass in the processor; a sample that is not finite on one channel
// must send that channel alone back to rest and clear that channel's filter alone. A table of
// patterns that differ between the channels, in LR and MS (where the mid sum can overflow on
// one channel only), each checked against the model after every block.
TEST (MeteringEquivalencePerChannel, NonFiniteSamplesOnOneChannelLeaveTheOtherAlone)
{
    struct Case
    {
        const char* name;
        float badL;
        int whereL; // sample of the block where badL goes, -1 for none
        float badR;
        int whereR;
    };
    const float huge = std::numeric_limits<float>::max();
    const Case cases[] = {
        { "left NaN, right fine", nan, 10, 0.0f, -1 },
        { "left fine, right +inf", 0.0f, -1, inf, 10 },
        { "left -inf, right NaN a sample later", -inf, 10, nan, 11 },
        { "both NaN on the same sample", nan, 10, -nan, 10 },
        { "left NaN, right -inf on the block's last sample", nan, 63, -inf, 63 },
        { "both at the largest float: the mid sum overflows, the side is 0", huge, 10, huge, 10 },
        { "largest floats of opposite sign: the side overflows", huge, 10, -huge, 10 },
    };

    for (const auto& c : cases)
        for (const float lrms : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (c.name) + (lrms > 0.5f ? ", MS" : ", LR"));
            qivtest::clearSettings();
            settings().clear();
            brolt::QivBroltAudioProcessor p;
            p.setPlayConfigDetails (2, 2, fs, 64);
            p.prepareToPlay (fs, 64);
            p.setMeterSetting (overCountType, 0.0f);
            p.setParameter (brolt::QivBroltAudioProcessor::lrmsIndex, lrms);

            MeteringModel model;
            model.filterL.setBiquadSampleRate (fs);
            model.filterR.setBiquadSampleRate (fs);
            juce::MidiBuffer midi;

            for (int block = 0; block < 6; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 64);
                for (int i = 0; i < 64; ++i)
                {
                    buffer.setSample (0, i, (float) (0.8 * std::sin (0.05 * (64 * block + i))));
                    buffer.setSample (1, i, (float) (0.6 * std::sin (0.07 * (64 * block + i))));
                }
                if (block == 2 && c.whereL >= 0)
                    buffer.setSample (0, c.whereL, c.badL);
                if (block == 2 && c.whereR >= 0)
                    buffer.setSample (1, c.whereR, c.badR);
                const juce::AudioBuffer<float> input (buffer);

                p.processBlock (buffer, midi);
                model.process (input.getReadPointer (0), input.getReadPointer (1), 64, p);
                SCOPED_TRACE ("block " + juce::String (block));
                ASSERT_TRUE (sameState (p, model, true));
            }
            EXPECT_GT (model.coverage.rests, 0);
        }
}

INSTANTIATE_TEST_SUITE_P (LayoutsAndSettings, MeteringEquivalence,
                          ::testing::Combine (::testing::Range (0, (int) std::size (layouts)),
                                              ::testing::Range (0, (int) std::size (settingsCases))));
} // namespace
