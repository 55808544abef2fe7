#include "BroltProcessor.h"
#include "StereoProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace peak;
using brolt::settings;

namespace
{
constexpr double fs = 48000.0;

// A processor at 48 kHz with the default settings, in a given channel configuration.
class BroltProcessorTest : public qivtest::StereoProcessorTest<brolt::QivBroltAudioProcessor>
{
protected:
    void SetUp() override { start (settings()); }

    // Feeds a constant value sample by sample and returns the level after each one.
    std::vector<double> levelsFor (float value, int samples)
    {
        std::vector<double> levels;
        for (int i = 0; i < samples; ++i)
        {
            run (value, value, 1);
            levels.push_back (p->levelL);
        }
        return levels;
    }
};

juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::Random rng (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, rng.nextFloat() * 2.0f - 1.0f);
    return b;
}
} // namespace

TEST_F (BroltProcessorTest, IdentityAndHostFacingDescription)
{
    EXPECT_EQ (p->getName(), "Qiv Brolt");
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getNumPrograms(), 0);
    EXPECT_EQ (p->getInputChannelName (0), "1");
    EXPECT_EQ (p->getOutputChannelName (1), "2");

    auto& params = p->getParameters();
    ASSERT_EQ (params.size(), 2);
    EXPECT_EQ (params[0]->getName (64), "Hold");
    EXPECT_EQ (params[1]->getName (64), " LR/MS ");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[0])->paramID, "hold");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[1])->paramID, "lrms");
    EXPECT_EQ (params[0]->getDefaultValue(), 0.0f);
    EXPECT_EQ (p->getParameterName (2), "");

    using Layout = juce::AudioProcessor::BusesLayout;
    auto layout = [] (int in, int out)
    {
        Layout l;
        l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
        l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
        return l;
    };
    EXPECT_TRUE (p->isBusesLayoutSupported (layout (2, 2)));
    EXPECT_TRUE (p->isBusesLayoutSupported (layout (1, 1)));
    EXPECT_TRUE (p->isBusesLayoutSupported (layout (1, 2)));
    EXPECT_FALSE (p->isBusesLayoutSupported (layout (2, 1)));
    EXPECT_FALSE (p->isBusesLayoutSupported (layout (6, 6)));
}

TEST_F (BroltProcessorTest, AudioPassesThroughUntouched)
{
    struct Case
    {
        int ins, outs;
    };
    for (auto c : { Case { 2, 2 }, Case { 1, 1 }, Case { 1, 2 } })
    {
        configure (c.ins, c.outs);
        auto buffer = noise (juce::jmax (c.ins, c.outs), 777, c.ins * 10 + c.outs);
        const auto original = buffer;
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);

        for (int ch = 0; ch < c.outs; ++ch)
        {
            const int source = ch < c.ins ? ch : 0; // a mono input reaches both outputs
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), original.getReadPointer (source), 777 * sizeof (float)), 0)
                << c.ins << " in, " << c.outs << " out, channel " << ch;
        }
    }
}

TEST_F (BroltProcessorTest, MonoInputMetersBothNeedlesAndMidSideDoublesTheMid)
{
    configure (1, 2);
    bypassFilters();
    run (0.1f, 0.0f, 4800);
    EXPECT_GT (p->levelL, 0.0);
    EXPECT_EQ (p->levelL, p->levelR);

    struct Case
    {
        float midAtten, factor;
    };
    for (auto c : { Case { 1.0f, 0.5f }, Case { 0.6f, 0.5f }, Case { 0.5f, 0.708f }, Case { 0.3f, 0.708f }, Case { 0.29f, 1.0f } })
    {
        p->setMeterSetting (midAttenType, c.midAtten);
        p->setMeterSetting (integrationType, 0.0f); // the level follows each sample at once
        p->setParameter (brolt::QivBroltAudioProcessor::lrmsIndex, 1.0f);
        p->releaseResources(); // from rest, so the side needle has nothing to fall from
        run (0.1f, 0.0f, 1);
        const float m = (0.1f + 0.1f) * c.factor;
        EXPECT_EQ (p->levelL, (double) (float) ((double) m * settings().invRefGain.load())) << c.midAtten;
        EXPECT_EQ (p->levelR, 0.0);
        p->setParameter (brolt::QivBroltAudioProcessor::lrmsIndex, 0.0f);
    }
}

TEST_F (BroltProcessorTest, MidSideOnlyAboveOneHalfAndTheTextSaysSo)
{
    bypassFilters();
    p->setMeterSetting (integrationType, 0.0f);
    p->setParameter (brolt::QivBroltAudioProcessor::lrmsIndex, 0.5f);
    EXPECT_EQ (p->getParameterText (brolt::QivBroltAudioProcessor::lrmsIndex), " LR ");
    EXPECT_EQ (p->lrmsMode.load(), 0.0);
    run (0.25f, 0.0f, 1);
    EXPECT_EQ (p->levelR, 0.0); // still left/right: the right input is silent
    p->setParameter (brolt::QivBroltAudioProcessor::lrmsIndex, 0.5001f);
    EXPECT_EQ (p->getParameterText (brolt::QivBroltAudioProcessor::lrmsIndex), " MS ");
    run (0.25f, 0.0f, 1);
    EXPECT_GT (p->levelR, 0.0); // side of a left-only signal
}

TEST_F (BroltProcessorTest, ParameterTextsAndModes)
{
    struct Case
    {
        float value;
        const char* hold;
        const char* lrms;
    };
    const Case cases[] = {
        { 0.0f, "Off", " LR " },       { 0.24f, "Off", " LR " }, { 0.25f, "Infinity", " LR " },
        { 0.5f, "Infinity", " LR " },  { 0.74f, "Infinity", " MS " }, { 0.75f, "On", " MS " },
        { 1.0f, "On", " MS " },
    };
    auto& params = p->getParameters();
    for (auto& c : cases)
    {
        p->setParameter (0, c.value);
        p->setParameter (1, c.value);
        EXPECT_EQ (p->getParameterText (0), c.hold) << c.value;
        EXPECT_EQ (p->getParameterText (1), c.lrms) << c.value;
        EXPECT_EQ (p->getParameter (0), c.value);
        EXPECT_EQ (params[0]->getText (c.value, 64), c.hold);
        EXPECT_EQ (params[1]->getText (c.value, 64), c.lrms);
    }
    EXPECT_EQ (p->getParameterText (7), "");
    EXPECT_EQ (p->getParameter (7), 0.0f);

    // The host's parameter objects drive the same state, and texts parse back.
    params[0]->setValueNotifyingHost (params[0]->getValueForText ("Infinity"));
    EXPECT_EQ (p->holdMode.load(), 1.0f);
    params[1]->setValueNotifyingHost (params[1]->getValueForText (" MS "));
    EXPECT_EQ (p->lrmsMode.load(), 1.0);
    EXPECT_EQ (params[1]->getValue(), 1.0f);

    // Values a host should never send are kept within range.
    p->setParameter (0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p->getParameter (0), 0.0f);
    p->setParameter (1, 7.0f);
    EXPECT_EQ (p->getParameter (1), 1.0f);
}

TEST_F (BroltProcessorTest, HoldWritesResetTheHoldsUnlessInfinity)
{
    bypassFilters();
    run (0.5f, 0.25f, 4800);
    run (0.05f, 0.05f, 4800); // levels fall below the holds
    ASSERT_GT (p->holdL, p->levelL);

    p->setParameter (0, 0.5f); // Infinity keeps what it has
    EXPECT_GT (p->holdL, p->levelL);

    p->setParameter (0, 1.0f); // On
    EXPECT_EQ (p->holdL, p->levelL);
    EXPECT_EQ (p->holdMaxR, p->levelR);
    EXPECT_EQ (p->holdAgeL, 0);

    run (0.5f, 0.5f, 4800);
    run (0.05f, 0.05f, 4800);
    p->setParameter (0, 1.0f); // On again: resets again
    EXPECT_EQ (p->holdL, p->levelL);
    EXPECT_EQ (p->holdMaxL, p->levelL);
}

TEST_F (BroltProcessorTest, OverThresholdAtTheDefaultReference)
{
    // Reference -12 dB, over reference 0: the threshold lies 8.15 dB above the reference.
    bypassFilters();
    p->setMeterSetting (overCountType, 0.0f); // one sample lights the LED
    run (0.642f, -0.642f, 1);
    EXPECT_EQ (p->overCountL, 1.0);
    EXPECT_EQ (p->overCountR, 1.0);
    p->overCountL = p->overCountR = 0.0;
    run (0.641f, -0.641f, 1);
    EXPECT_EQ (p->overCountL, 0.0);
    EXPECT_EQ (p->overCountR, 0.0);
}

TEST_F (BroltProcessorTest, OverThresholdsFollowTheOverReference)
{
    bypassFilters();
    p->setMeterSetting (overCountType, 0.0f);
    struct Case
    {
        float overReference, hits, misses;
    };
    const Case cases[] = {
        { 0.333f, 0.70711f, 0.70709f }, { 0.666f, 0.89126f, 0.89124f }, { 1.0f, 1.00001f, 0.99999f },
    };
    for (auto& c : cases)
    {
        p->setMeterSetting (overReferenceType, c.overReference);
        p->overCountL = 0.0;
        run (c.hits, 0.0f, 1);
        EXPECT_EQ (p->overCountL, 1.0) << c.overReference;
        p->overCountL = 0.0;
        run (c.misses, 0.0f, 1);
        EXPECT_EQ (p->overCountL, 0.0) << c.overReference;
    }
}

// A sample whose rectified, scaled value a lies exactly on the over threshold is an over; the
// float just below it is not. a is a float and the thresholds are doubles, so each case picks a
// gain (written straight into the settings, as the reference level would) that puts a float
// exactly on its threshold where the threshold's formula allows it: at reference 1 the threshold
// is the gain itself, at 1/3 and 2/3 it is the gain times a factor, and a gain is chosen whose
// product comes out as a float. The fixed threshold of reference 0 is no float; there the
// smallest float above it must count and the one below must not.
//
// The real 4 Hz high-pass stays in the path: the input that makes the wanted a is found by
// running copies of the processor's filters on candidate inputs, so the filtered value is exact.
// Each sample puts a on the threshold on one channel and one float below on the other, then the
// other way round.
TEST_F (BroltProcessorTest, OverThresholdIsReachedByAValueExactlyOnIt)
{
    p->setMeterSetting (overCountType, 0.0f); // one sample lights the LED
    constexpr double fixedThreshold = 2.5556419010641385;

    struct Case
    {
        float overReference;
        double factor; // threshold = factor * gain; 0 for the fixed threshold
    };
    const Case cases[] = { { 0.0f, 0.0 }, { 0.333f, 0.7071 }, { 0.666f, 0.8912509381337456 }, { 1.0f, 1.0 } };

    const auto below = [] (float f) { return std::nextafter (f, 0.0f); };

    // The input of the given sign that makes the filter (a copy, left as it is) put a float
    // a == target on the meter with this gain, or NaN if no input does.
    const auto inputFor = [] (const BiquadFilter& filter, double gain, float target, double sign)
    {
        const auto aFor = [&filter, gain] (float x)
        {
            auto copy = filter;
            const float filtered = (float) copy.processBiquadStep ((double) x);
            return (float) ((double) std::fabs (filtered) * gain);
        };
        // The filter's output is affine in the input for a given memory: aim, then search nearby.
        auto c0 = filter, c1 = filter;
        const double y0 = c0.processBiquadStep (0.0), y1 = c1.processBiquadStep (1.0);
        constexpr float inf = std::numeric_limits<float>::infinity();
        float x = (float) ((sign * (double) target / gain - y0) / (y1 - y0));
        for (int k = 0; k < 64; ++k)
            x = std::nextafter (x, -inf);
        for (int k = 0; k < 128; ++k, x = std::nextafter (x, inf))
            if (aFor (x) == target)
                return x;
        return std::numeric_limits<float>::quiet_NaN();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("over reference " + juce::String (c.overReference));
        p->setMeterSetting (overReferenceType, c.overReference);
        bool exactlyOn = false;

        for (const bool leftOnThreshold : { true, false })
        {
            // The value of a to put on the threshold and a gain for it: for the fixed threshold
            // the smallest float above it, with one of a few gains; otherwise candidates from 2 up,
            // one float at a time, until one is exactly the threshold of its gain. Taken when the
            // filters' present memories can produce it on one channel and the float below it on
            // the other. At reference 1 a lands on the gain only from a filtered value of exactly
            // 1, which the present memories may not produce: then a quiet sample moves them on.
            float xOn = 0.0f, xBelow = 0.0f, on = 0.0f;
            double gain = 0.0;
            bool found = false;
            for (int attempt = 0; attempt < 50 && ! found; ++attempt)
            {
                if (attempt > 0)
                    run (0.001f * (float) attempt, -0.001f * (float) attempt, 1);

                on = c.factor == 0.0 ? (float) fixedThreshold : 2.0f;
                if ((double) on < fixedThreshold && c.factor == 0.0)
                    on = std::nextafter (on, 4.0f);

                for (int tries = 0; tries < 400 && ! found; ++tries)
                {
                    if (c.factor == 0.0)
                        gain = 2.1 + 0.001 * tries; // the fixed threshold does not depend on it
                    else
                    {
                        if (tries > 0)
                            on = std::nextafter (on, 4.0f);
                        gain = (double) on / c.factor;
                        if (c.factor * gain != (double) on)
                            continue;
                    }
                    const auto& filterOn = leftOnThreshold ? *p->preFilterL : *p->preFilterR;
                    const auto& filterBelow = leftOnThreshold ? *p->preFilterR : *p->preFilterL;
                    xOn = inputFor (filterOn, gain, on, 1.0);
                    xBelow = inputFor (filterBelow, gain, below (on), -1.0); // rectified
                    found = ! std::isnan (xOn) && ! std::isnan (xBelow);
                }
            }
            ASSERT_TRUE (found);

            const double threshold = c.factor == 0.0 ? fixedThreshold : c.factor * gain;
            ASSERT_GE ((double) on, threshold);
            ASSERT_LT ((double) below (on), threshold);
            exactlyOn = exactlyOn || (double) on == threshold;

            settings().invRefGain.store (gain);
            p->overCountL = p->overCountR = 0.0;
            if (leftOnThreshold)
                run (xOn, xBelow, 1);
            else
                run (xBelow, xOn, 1);

            EXPECT_EQ (p->overCountL, leftOnThreshold ? 1.0 : 0.0) << "left, on threshold: " << leftOnThreshold;
            EXPECT_EQ (p->overCountR, leftOnThreshold ? 0.0 : 1.0) << "right, on threshold: " << ! leftOnThreshold;
        }

        // Every threshold but the fixed one was met exactly, not merely passed.
        EXPECT_EQ (exactlyOn, c.factor != 0.0);
    }
}

TEST_F (BroltProcessorTest, OverCountLatchesAtTheLimit)
{
    bypassFilters(); // default limit 3
    const float over = 0.9f, under = 0.1f;

    run (over, over, 2);
    run (under, under, 1);
    EXPECT_EQ (p->overCountL, 0.0); // two hits, then a miss: back to 0

    run (over, over, 3);
    run (under, under, 10);
    EXPECT_EQ (p->overCountL, 3.0); // reached: kept for the display

    run (over, over, 2);
    EXPECT_EQ (p->overCountL, 5.0);

    p->overCountL = 0.0; // the display consumed it
    run (under, under, 1);
    EXPECT_EQ (p->overCountL, 0.0);
}

TEST_F (BroltProcessorTest, BallisticsRiseAndReturnTimes)
{
    bypassFilters();
    const float a = (float) (1.0 / settings().invRefGain.load()); // exactly reference level on the meter
    const double target = (double) (float) ((double) a * settings().invRefGain.load());

    const double riseSamples = settings().integrationMs.load() * fs / 1000.0; // about 487
    const auto rise = levelsFor (a, (int) riseSamples + 2);
    EXPECT_LT (rise[(size_t) std::floor (riseSamples) - 2], 0.99 * target);
    EXPECT_GE (rise[(size_t) std::ceil (riseSamples) - 1], 0.99 * target * (1 - 1e-9));

    levelsFor (a, 48000); // settle on the target
    const double start = p->levelL;
    const double holdStart = p->holdL;

    const double holdSamples = settings().holdSamples.load();   // 1 s
    const double returnSamples = settings().returnTimeMs.load() * fs / 1000.0;
    const auto fall = levelsFor (0.0f, (int) (holdSamples + returnSamples) + 10);

    // The needle falls to 1/16 of its value within the return time.
    EXPECT_GT (fall[(size_t) returnSamples - 3], start / 16.0);
    EXPECT_LE (fall[(size_t) returnSamples], start / 16.0 * (1 + 1e-9));

    // The hold stays put for the hold time, then falls like a released needle.
    levelsFor (a, 48000);
    p->resetHoldMaxima();
    levelsFor (a, 10);
    std::vector<double> holds;
    for (int i = 0; i < (int) (holdSamples + returnSamples) + 10; ++i)
    {
        run (0.0f, 0.0f, 1);
        holds.push_back (p->holdL);
    }
    EXPECT_EQ (holds[(size_t) holdSamples - 12], holdStart);
    EXPECT_LT (holds[(size_t) holdSamples + 2], holdStart);
    EXPECT_LE (holds.back(), holdStart / 16.0);
}

TEST_F (BroltProcessorTest, ZeroIntegrationFollowsEveryRiseAtOnce)
{
    bypassFilters();
    p->setMeterSetting (integrationType, 0.0f);
    run (0.3f, 0.3f, 1);
    EXPECT_EQ (p->levelL, (double) (float) (0.3f * settings().invRefGain.load()));
}

TEST_F (BroltProcessorTest, NonFiniteSamplesRecoverAndNeverCountAsOvers)
{
    p->setMeterSetting (overCountType, 0.0f);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        for (float lrms : { 0.0f, 1.0f })
        {
            p->setParameter (1, lrms);
            run (0.1f, 0.1f, 4800);
            p->overCountL = p->overCountR = 0.0;
            run (bad, 0.1f, 1);
            EXPECT_EQ (p->overCountL, 0.0) << bad;
            EXPECT_TRUE (std::isfinite (p->levelL) && std::isfinite (p->holdL));
            EXPECT_TRUE (std::isfinite (p->preFilterL->y1));

            run (0.1f, 0.1f, 4800); // good audio meters normally again
            EXPECT_GT (p->levelL, 0.1);
            EXPECT_TRUE (std::isfinite (p->levelR) && std::isfinite (p->holdR));
        }
    }
}

TEST_F (BroltProcessorTest, EmptyBlocksLeaveTheBlockTimingAlone)
{
    run (0.5f, 0.5f, 480);
    const double start = p->blockStartTime, duration = p->blockDuration;
    const float snapshot = p->startLevelL;
    EXPECT_DOUBLE_EQ (duration, (double) (480.0f / 48000.0f));

    juce::Thread::sleep (5);
    run (0.5f, 0.5f, 0);
    EXPECT_EQ (p->blockStartTime, start);
    EXPECT_EQ (p->blockDuration, duration);
    EXPECT_EQ (p->startLevelL, snapshot);
}

TEST_F (BroltProcessorTest, UnusableSampleRatesKeepThePreviousOne)
{
    for (double bad : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        p->prepareToPlay (bad, 512);
        EXPECT_EQ (p->meterSampleRate.load(), fs);
        EXPECT_EQ (p->preFilterL->sampleRate, fs);
        EXPECT_TRUE (std::isfinite (settings().releaseCoef.load()));
        run (0.5f, 0.5f, 64);
        EXPECT_TRUE (std::isfinite (p->levelL));
    }
}

TEST_F (BroltProcessorTest, HoldAgeSaturates)
{
    bypassFilters(); // silence then never raises the hold
    p->holdAgeL = std::numeric_limits<int32_t>::max() - 1;
    run (0.0f, 0.0f, 5);
    EXPECT_EQ (p->holdAgeL, std::numeric_limits<int32_t>::max());
}

TEST_F (BroltProcessorTest, ReleaseResourcesReturnsToRest)
{
    run (0.9f, 0.9f, 4800);
    p->releaseResources();
    EXPECT_EQ (p->levelL, 0.0);
    EXPECT_EQ (p->holdR, 0.0);
    EXPECT_EQ (p->overCountL, 0.0);
    EXPECT_EQ (p->preFilterL->x1, 0.0);
    EXPECT_EQ (p->preFilterR->y1, 0.0);
}

TEST_F (BroltProcessorTest, StateRoundTripsAndForeignStateChangesNothing)
{
    p->setParameter (0, 0.5f);
    p->setParameter (1, 1.0f);
    juce::MemoryBlock state;
    p->getStateInformation (state);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QIVBROLTsettings");
    EXPECT_EQ (xml->getDoubleAttribute ("hold"), 0.5);
    EXPECT_EQ (xml->getDoubleAttribute ("LRMS"), 1.0);

    brolt::QivBroltAudioProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (other.getParameterText (0), "Infinity");
    EXPECT_EQ (other.getParameterText (1), " MS ");

    // Tag compared ignoring case; a missing attribute keeps the present value.
    auto chunk = [] (const juce::String& xmlText)
    {
        juce::MemoryBlock m;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), m);
        return m;
    };
    const auto partial = chunk ("<qivbroltSETTINGS hold=\"1\"/>");
    other.setStateInformation (partial.getData(), (int) partial.getSize());
    EXPECT_EQ (other.getParameterText (0), "On");
    EXPECT_EQ (other.getParameterText (1), " MS ");

    const juce::MemoryBlock foreign[] = { chunk ("<QIVTESSILsettings hold=\"0\" LRMS=\"0\"/>"), juce::MemoryBlock ("garbage", 7),
                                          juce::MemoryBlock(), juce::MemoryBlock (state.getData(), 8) };
    for (auto& f : foreign)
    {
        other.setStateInformation (f.getData(), (int) f.getSize());
        EXPECT_EQ (other.getParameter (0), 1.0f);
        EXPECT_EQ (other.getParameter (1), 1.0f);
    }
    other.setStateInformation (nullptr, 100);
    other.setStateInformation (state.getData(), -5);
    EXPECT_EQ (other.getParameter (0), 1.0f);
}
