#include "TessilProcessor.h"
#include "StereoProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vu;
using tessil::settings;

namespace
{
constexpr double fs = 48000.0;

// A processor with the default settings at a given rate, in a given channel configuration.
class TessilProcessorTest : public qivtest::StereoProcessorTest<tessil::QivTessilAudioProcessor>
{
protected:
    void SetUp() override { start (settings()); }

    void runBuffer (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
    }
};

juce::AudioBuffer<float> sine (int channels, int samples, double hz, float amplitude, double rate = fs)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return b;
}

// The needle's answer to a 1 kHz tone switched on from silence: the time until it first reaches
// 99 % of where it settles, and how far it swings past that.
struct StepResponse
{
    double msTo99, overshootPercent, settled;
};

StepResponse measureStep (tessil::QivTessilAudioProcessor& p, double rate, double toneHz = 1000.0)
{
    const int total = (int) (3.0 * rate);
    auto tone = sine (2, total, toneHz, 0.25f, rate);
    std::vector<float> levels ((size_t) total);
    juce::MidiBuffer midi;
    for (int i = 0; i < total; ++i)
    {
        juce::AudioBuffer<float> one (tone.getArrayOfWritePointers(), 2, i, 1);
        p.processBlock (one, midi);
        levels[(size_t) i] = p.levelL;
    }
    // Settled: the mean of the last 100 ms (the ripple of the rectified tone is far below 0.1 %).
    double sum = 0.0;
    const int tail = (int) (0.1 * rate);
    for (int i = total - tail; i < total; ++i)
        sum += levels[(size_t) i];
    const double settled = sum / tail;

    StepResponse r { -1.0, 0.0, settled };
    double peak = 0.0;
    for (int i = 0; i < total; ++i)
    {
        if (r.msTo99 < 0.0 && levels[(size_t) i] >= 0.99 * settled)
            r.msTo99 = 1000.0 * i / rate;
        peak = std::max (peak, (double) levels[(size_t) i]);
    }
    r.overshootPercent = 100.0 * (peak / settled - 1.0);
    return r;
}
} // namespace

TEST_F (TessilProcessorTest, IdentityParametersAndTexts)
{
    EXPECT_EQ (p->getName(), "Qiv Tessil");
    const auto& configs = p->getIdentity().channelConfigs;
    ASSERT_EQ (configs.size(), 3u);
    EXPECT_EQ (configs[0].inputs, 2);
    EXPECT_EQ (configs[1].inputs, 1);
    EXPECT_EQ (configs[1].outputs, 2);
    EXPECT_EQ (configs[2].outputs, 1);
    EXPECT_EQ (p->getIdentity().stateTag, "QIVTESSILsettings");
    EXPECT_TRUE (p->hasEditor());

    EXPECT_EQ (p->getNumParameters(), 2);
    EXPECT_EQ (p->getParameterName (0), " LR/MS ");
    EXPECT_EQ (p->getParameterName (1), "Hold");
    EXPECT_EQ (p->getParameterName (2), " ");
    EXPECT_EQ (p->getParameterText (2), " ");
    EXPECT_EQ (p->getParameter (2), 0.0f);

    struct Case
    {
        int index;
        float value;
        const char* text;
        float holdMode;
    };
    const Case cases[] = {
        { 0, 0.0f, " LR ", 0 }, { 0, 0.4999f, " LR ", 0 }, { 0, 0.5f, " LR ", 0 }, { 0, 0.5001f, " MS ", 0 }, { 0, 1.0f, " MS ", 0 },
        { 1, 0.0f, "Off", 0 },  { 1, 0.2499f, "Off", 0 },  { 1, 0.25f, "Infinity", 1 }, { 1, 0.7499f, "Infinity", 1 },
        { 1, 0.75f, "On", 2 },  { 1, 1.0f, "On", 2 },
    };
    for (auto& c : cases)
    {
        p->setParameter (c.index, c.value);
        EXPECT_EQ (p->getParameter (c.index), c.value);
        EXPECT_EQ (p->getParameterText (c.index), c.text) << c.index << " " << c.value;
        if (c.index == 1)
        {
            EXPECT_EQ (p->holdMode.load(), c.holdMode);
        }
    }

    // Host values outside 0..1 or not numbers are limited before use.
    p->setParameter (1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (p->getParameter (1) >= 0.0f && p->getParameter (1) <= 1.0f);
    p->setParameter (0, 7.0f);
    EXPECT_EQ (p->getParameter (0), 1.0f);
    p->setParameter (1, -3.0f);
    EXPECT_EQ (p->getParameter (1), 0.0f);
}

TEST_F (TessilProcessorTest, EveryHoldWriteEmptiesTheMaxima)
{
    for (float v : { 0.5f, 0.5f, 1.0f, 0.0f })
    {
        p->holdMaxL = p->holdMaxR = 1.5;
        p->setParameter (tessil::QivTessilAudioProcessor::holdIndex, v);
        EXPECT_EQ (p->holdMaxL, -0.05);
        EXPECT_EQ (p->holdMaxR, -0.05);
    }
    p->holdMaxL = 1.5;
    p->setParameter (tessil::QivTessilAudioProcessor::lrmsIndex, 1.0f);
    EXPECT_EQ (p->holdMaxL, 1.5);
}

TEST_F (TessilProcessorTest, AudioPassesThroughAndMonoMetersBothNeedles)
{
    auto tone = sine (2, 4800, 440.0, 0.5f);
    auto copy = tone;
    runBuffer (tone);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            ASSERT_EQ (tone.getSample (c, i), copy.getSample (c, i));

    // One input, two outputs: the input reaches both, both needles read alike; in mid/side mode
    // the M needle reads 2 x times the attenuation and S stays at rest.
    configure (1, 2);
    auto mono = sine (2, 4800, 440.0, 0.5f);
    mono.clear (1, 0, 4800);
    runBuffer (mono);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (mono.getSample (1, i), mono.getSample (0, i));
    EXPECT_GT (p->levelL, 0.1f);
    EXPECT_EQ (p->levelL, p->levelR);

    p->setParameter (0, 1.0f);
    p->releaseResources();
    p->prepareToPlay (fs, 512);
    auto mono2 = sine (2, 4800, 440.0, 0.5f);
    runBuffer (mono2);
    EXPECT_GT (p->levelL, 0.1f);
    EXPECT_NEAR (p->levelR, 0.0f, 1e-6f); // only the filters' anti-denormal offset moves it
}

TEST_F (TessilProcessorTest, MidSideOnlyAboveOneHalfWithTheMidAttenuation)
{
    bypassFilters();
    struct Case
    {
        float lrms, midAtten;
        float expectedL; // the needle's input u on the left channel for samples (0.25, 0.125)
    };
    const Case cases[] = {
        { 0.5f, 0.9f, 0.25f },            // exactly one half meters left/right
        { 0.75f, 0.2f, 0.375f },          // M0
        { 0.75f, 0.3f, 0.375f * 0.708f }, // M3
        { 0.75f, 0.6f, 0.1875f },         // M6
    };
    for (auto& c : cases)
    {
        p->releaseResources();
        settings().set (midAttenType, c.midAtten);
        p->setParameter (0, c.lrms);

        // The same needle fed the expected value directly, as a reference.
        tessil::QivTessilAudioProcessor reference;
        reference.setPlayConfigDetails (2, 2, fs, 512);
        reference.prepareToPlay (fs, 512);
        reference.preFilterL->type = BiquadFilter::passThrough;
        reference.preFilterR->type = BiquadFilter::passThrough;

        for (int i = 0; i < 200; ++i)
        {
            run (0.25f, 0.125f, 1);
            juce::AudioBuffer<float> b (2, 1);
            b.setSample (0, 0, c.expectedL);
            b.setSample (1, 0, c.lrms > 0.5f ? 0.125f : 0.125f);
            juce::MidiBuffer midi;
            reference.processBlock (b, midi);
        }
        EXPECT_EQ (p->levelL, reference.levelL) << c.lrms << " " << c.midAtten;
    }
}

TEST_F (TessilProcessorTest, OverThresholdsHitAtAndAboveAndMissBelow)
{
    bypassFilters();
    settings().set (referenceType, 0.5f);
    settings().set (overCountType, 0.0f); // limit 1: every hit stays until cleared
    const double inv = settings().invRefGain.load();

    struct Case
    {
        float overReference, hit, miss;
    };
    // 8 dB above the reference at its exact edge; -3, -1 and 0 dBFS just above and below.
    const Case cases[] = {
        { 0.0f, 0.63096f, 0.63095f },
        { 1.0f / 3.0f, 0.7072f, 0.7070f },
        { 2.0f / 3.0f, 0.8913f, 0.8912f },
        { 1.0f, 1.0001f, 0.9999f },
    };
    for (auto& c : cases)
    {
        settings().set (overReferenceType, c.overReference);
        p->overCountL = p->overCountR = 0.0;
        run (c.miss, -c.miss, 1);
        EXPECT_EQ (p->overCountL, 0.0) << c.overReference << " miss " << (double) (float) ((double) c.miss * inv);
        EXPECT_EQ (p->overCountR, 0.0) << c.overReference;
        run (c.hit, -c.hit, 1);
        EXPECT_EQ (p->overCountL, 1.0) << c.overReference << " hit";
        EXPECT_EQ (p->overCountR, 1.0) << c.overReference;
    }
}

TEST_F (TessilProcessorTest, OverCountLatchesAtTheLimit)
{
    bypassFilters();
    settings().set (overReferenceType, 1.0f); // full scale
    settings().set (overCountType, 0.222f);    // limit 3

    run (1.1f, 1.1f, 2);
    EXPECT_EQ (p->overCountL, 2.0);
    run (0.5f, 0.5f, 1);
    EXPECT_EQ (p->overCountL, 0.0); // two hits and a miss

    run (1.1f, 1.1f, 3);
    run (0.5f, 0.5f, 10);
    EXPECT_EQ (p->overCountL, 3.0); // latched until the display takes it
    run (1.1f, 1.1f, 2);
    EXPECT_EQ (p->overCountL, 5.0);
    p->overCountL = 0.0;
    run (0.5f, 0.5f, 1);
    EXPECT_EQ (p->overCountL, 0.0);
}

TEST_F (TessilProcessorTest, RiseAndFallFiltersShareOneHistory)
{
    bypassFilters();
    auto tone = sine (2, 9600, 50.0, 0.5f);
    for (int i = 0; i < 9600; i += 7)
    {
        const int n = std::min (7, 9600 - i);
        juce::AudioBuffer<float> part (tone.getArrayOfWritePointers(), 2, i, n);
        runBuffer (part);
        for (auto [a, b] : { std::pair { p->riseFilterL.get(), p->fallFilterL.get() }, { p->riseFilterR.get(), p->fallFilterR.get() } })
        {
            ASSERT_EQ (a->y0, b->y0);
            ASSERT_EQ (a->y1, b->y1);
            ASSERT_EQ (a->y2, b->y2);
            ASSERT_EQ (a->x1, b->x1);
            ASSERT_EQ (a->x2, b->x2);
        }
    }

    // A level equal to the drive falls: the fall filter steps, the rise filter does not.
    p->releaseResources();
    const double before = p->riseFilterL->denormalOffset;
    run (0.0f, 0.0f, 1); // level 0, drive 0
    EXPECT_EQ (p->riseFilterL->denormalOffset, before);
    EXPECT_NE (p->fallFilterL->denormalOffset, before);
}

TEST (VuBallistics, HoldTiesRestartTheHoldTimeThenItFalls)
{
    // Pass-through needle filters put the drive itself on the level.
    BiquadFilter rise (48000.0, BiquadFilter::passThrough, 1.0, 0.5, 0.0);
    BiquadFilter fall = rise;
    const BlockSettings k { 1.0, 1.0, 1.0e9, 3.0, 3.0f, 0.5 };
    Channel c;

    for (int i = 0; i < 5; ++i)
        meterSample (c, rise, fall, 0.5f, k);
    const float held = c.hold;
    EXPECT_EQ (held, c.level);
    EXPECT_EQ (c.holdAge, 1.0f); // every equal level restarted it

    const float expected[] = { held, held, held * 0.5f, held * 0.25f };
    for (float e : expected)
    {
        meterSample (c, rise, fall, 0.0f, k);
        EXPECT_EQ (c.hold, e);
    }

    // The age saturates in single precision instead of wrapping.
    c.holdAge = 16777216.0f;
    meterSample (c, rise, fall, 0.0f, k);
    EXPECT_EQ (c.holdAge, 16777216.0f);
}

TEST_F (TessilProcessorTest, HoldLengthAndDecayAt44100)
{
    configure (2, 2, 44100.0);
    EXPECT_EQ (p->holdSamples, 44100.0f);
    EXPECT_NEAR (p->holdDecay, 0.000179563, 1e-9);

    // A tone burst, then silence: the hold stays for the hold time after its last rise, then
    // falls to 1/16 in one integration time (15439.4 samples).
    auto burst = sine (2, 22050, 1000.0, 0.5f, 44100.0);
    runBuffer (burst);
    float held = 0.0f;
    for (int i = 0; i < 100000 && p->holdAgeL != 44100.0f; ++i)
    {
        run (0.0f, 0.0f, 1);
        if (p->holdAgeL == 1.0f)
            held = p->holdL; // raised (or tied) by this sample
    }
    ASSERT_EQ (p->holdAgeL, 44100.0f);
    EXPECT_EQ (p->holdL, held); // 44100 samples after the last rise, still waiting
    run (0.0f, 0.0f, 1);
    EXPECT_LT (p->holdL, held);
    run (0.0f, 0.0f, 15439);
    EXPECT_NEAR (p->holdL / held, 1.0 / 16.0, 0.001);
}

TEST_F (TessilProcessorTest, SettingsReachARunningProcessorAtItsNextBlock)
{
    // No prepareToPlay after the changes: the next block applies them at the processor's rate.
    settings().set (holdTimeType, 1.0f);
    settings().set (integrationType, 0.0f);
    settings().set (meterTypeType, 0.0f);
    run (0.0f, 0.0f, 1);
    EXPECT_EQ (p->holdSamples, (float) (10000.0 * 0.001 * fs));
    EXPECT_DOUBLE_EQ (p->holdDecay, holdDecayFor (settings().integrationMs.load(), fs));
    const auto tuning = needleTuningFor (0.0, settings().integrationMs.load());
    EXPECT_EQ (p->riseFilterL->q, tuning.riseQ);
    EXPECT_EQ (p->riseFilterR->frequency, tuning.riseFrequency);
    EXPECT_EQ (p->fallFilterL->frequency, tuning.fallFrequency);
    EXPECT_EQ (p->fallFilterR->q, tuning.fallQ);

    // The same settings through a fresh processor prepared at the rate give the same designs.
    tessil::QivTessilAudioProcessor fresh;
    fresh.setPlayConfigDetails (2, 2, fs, 512);
    fresh.prepareToPlay (fs, 512);
    for (auto [a, b] : { std::pair { p->riseFilterL.get(), fresh.riseFilterL.get() }, { p->fallFilterR.get(), fresh.fallFilterR.get() } })
    {
        EXPECT_EQ (a->b0, b->b0);
        EXPECT_EQ (a->a1, b->a1);
        EXPECT_EQ (a->a2, b->a2);
    }

    // The hold decay limits the rate to 22050..192000 Hz; the hold length does not.
    EXPECT_EQ (holdDecayFor (350.1, 8000.0), holdDecayFor (350.1, 22050.0));
    EXPECT_EQ (holdDecayFor (350.1, 384000.0), holdDecayFor (350.1, 192000.0));
    EXPECT_EQ (holdSamplesFor (1000.0, 384000.0), 384000.0f);
}

// A retune asked for on the message thread waits for the audio thread's next block, in the
// instance where the setting was changed and in every other one.
TEST_F (TessilProcessorTest, RetunesHappenAtTheNextBlockNeverInTheSettersThread)
{
    tessil::QivTessilAudioProcessor other;
    other.setPlayConfigDetails (2, 2, 96000.0, 512);
    other.prepareToPlay (96000.0, 512);
    run (0.1f, 0.1f, 64);

    const double before = p->riseFilterL->frequency, otherBefore = other.fallFilterR->frequency;
    p->setMeterSetting (integrationType, 1.0f);
    p->updateNeedleFilters();
    EXPECT_EQ (p->riseFilterL->frequency, before); // the setter's thread designs nothing
    EXPECT_EQ (other.fallFilterR->frequency, otherBefore);

    run (0.1f, 0.1f, 0); // an empty block changes nothing either
    EXPECT_EQ (p->riseFilterL->frequency, before);

    run (0.1f, 0.1f, 1);
    juce::AudioBuffer<float> b (2, 1);
    b.clear();
    juce::MidiBuffer midi;
    other.processBlock (b, midi);
    const auto tuning = needleTuningFor (settings().meterType.load(), settings().integrationMs.load());
    EXPECT_EQ (p->riseFilterL->frequency, tuning.riseFrequency);
    EXPECT_EQ (other.fallFilterR->frequency, tuning.fallFrequency);
    EXPECT_EQ (other.fallFilterR->sampleRate, 96000.0);
    EXPECT_EQ (other.holdDecay, holdDecayFor (settings().integrationMs.load(), 96000.0));
}

TEST_F (TessilProcessorTest, NonFiniteSamplesRecoverAndNeverCountAsOvers)
{
    settings().set (overCountType, 0.0f);
    settings().set (overReferenceType, 0.0f);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (float v : bad)
    {
        for (float lrms : { 0.0f, 1.0f })
        {
            p->setParameter (0, lrms);
            p->releaseResources();
            auto tone = sine (2, 4800, 1000.0, 0.1f);
            runBuffer (tone);
            run (v, 0.1f, 1);
            EXPECT_EQ (p->overCountL, 0.0) << v;
            EXPECT_EQ (p->levelL, 0.0f);
            EXPECT_EQ (p->holdL, 0.0f);
            if (lrms == 0.0f)
            {
                EXPECT_GT (p->levelR, 0.0f); // the other channel is untouched
            }

            // The next finite samples meter normally again.
            auto after = sine (2, 4800, 1000.0, 0.1f);
            runBuffer (after);
            EXPECT_TRUE (std::isfinite (p->levelL));
            EXPECT_GT (p->levelL, 0.05f);
            EXPECT_TRUE (std::isfinite (p->preFilterL->y1));
        }
    }
}

TEST_F (TessilProcessorTest, EmptyBlocksAndUnusableRates)
{
    run (0.25f, 0.25f, 480);
    const double start = p->blockStartTime, duration = p->blockDuration;
    EXPECT_EQ (duration, (double) 480.0f / fs);
    const float startLevel = p->startLevelL;
    run (0.5f, 0.5f, 0);
    EXPECT_EQ (p->blockStartTime, start);
    EXPECT_EQ (p->blockDuration, duration);
    EXPECT_EQ (p->startLevelL, startLevel);

    // A rate of 0 (or not a number) keeps the previous one; nothing becomes non-finite.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        p->prepareToPlay (rate, 512);
        run (0.25f, 0.25f, 64);
        EXPECT_EQ (p->preFilterL->sampleRate, fs);
        EXPECT_TRUE (std::isfinite (p->holdDecay));
        EXPECT_TRUE (std::isfinite (p->levelL));
    }

    // Never prepared at all: metering works at the construction rate.
    tessil::QivTessilAudioProcessor unprepared;
    unprepared.setPlayConfigDetails (2, 2, 0.0, 0);
    juce::AudioBuffer<float> b = sine (2, 512, 1000.0, 0.5f);
    juce::MidiBuffer midi;
    unprepared.processBlock (b, midi);
    EXPECT_TRUE (std::isfinite (unprepared.levelL));
    EXPECT_GT (unprepared.levelL, 0.0f);
}

TEST_F (TessilProcessorTest, ReleaseResourcesReturnsToRestAndKeepsTheMaxima)
{
    auto tone = sine (2, 4800, 1000.0, 0.9f);
    runBuffer (tone);
    p->holdMaxL = 0.7;
    p->releaseResources();
    EXPECT_EQ (p->levelL, 0.0f);
    EXPECT_EQ (p->holdR, 0.0f);
    EXPECT_EQ (p->overCountL, 0.0);
    EXPECT_EQ (p->riseFilterL->y1, 0.0);
    EXPECT_EQ (p->preFilterR->x1, 0.0);
    EXPECT_EQ (p->holdMaxL, 0.7);
}

TEST_F (TessilProcessorTest, StateRoundTripsAndForeignStateChangesNothing)
{
    p->setParameter (0, 0.75f);
    p->setParameter (1, 0.5f);
    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QIVTESSILsettings");
    EXPECT_EQ (xml->getDoubleAttribute ("LRMS"), 0.75);
    EXPECT_EQ (xml->getDoubleAttribute ("hold"), 0.5);

    tessil::QivTessilAudioProcessor other;
    other.holdMaxL = 0.3;
    other.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (other.getParameter (0), 0.75f);
    EXPECT_EQ (other.getParameter (1), 0.5f);
    EXPECT_EQ (other.getParameterText (1), "Infinity");
    EXPECT_EQ (other.holdMode.load(), 1.0f);
    EXPECT_EQ (other.holdMaxL, 0.3); // a restore leaves the maxima alone

    struct Case
    {
        const char* xml;
        float lrms, hold; // hold -1: any value within 0..1
    };
    const Case cases[] = {
        { "<qivtessilSETTINGS hold=\"1\"/>", 0.75f, 1.0f },  // the tag is compared ignoring case
        { "<QIVTESSILsettings LRMS=\"0\"/>", 0.0f, 0.5f },    // a missing attribute keeps its value
        { "<QIVBROLTsettings hold=\"0\" LRMS=\"0\"/>", 0.75f, 0.5f },
        { "<QIVTESSILsettings hold=\"0.5\" LRMS=\"7\"/>", 1.0f, 0.5f },   // limited to 0..1
        { "<QIVTESSILsettings hold=\"nan\" LRMS=\"1\"/>", 0.75f, 0.5f }, // not a number the meters write: refused
        { "<QIVTESSILsettings hold=\"1e999\" LRMS=\"-1\"/>", 0.0f, -1.0f },
    };
    for (auto& c : cases)
    {
        tessil::QivTessilAudioProcessor q;
        q.setParameter (0, 0.75f);
        q.setParameter (1, 0.5f);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (c.xml), block);
        q.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (q.getParameter (0), c.lrms) << c.xml;
        EXPECT_TRUE (q.getParameter (1) >= 0.0f && q.getParameter (1) <= 1.0f) << c.xml;
        if (c.hold >= 0.0f)
        {
            EXPECT_EQ (q.getParameter (1), c.hold) << c.xml;
        }
    }
    const char junk[] = "VC2!\xff\xff\xff\x7f<QIVTESSILsettings";
    p->setStateInformation (junk, sizeof (junk));
    EXPECT_EQ (p->getParameter (0), 0.75f);
}

TEST_F (TessilProcessorTest, BallisticsDoNotDependOnTheRate)
{
    for (double meterType : { 0.0, 1.0 })
    {
        settings().set (meterTypeType, (float) meterType);
        std::vector<StepResponse> responses;
        for (double rate : { 44100.0, 96000.0, 192000.0 })
        {
            tessil::QivTessilAudioProcessor q;
            q.setPlayConfigDetails (2, 2, rate, 512);
            q.prepareToPlay (rate, 512);
            EXPECT_EQ (q.riseFilterL->sampleRate, rate);
            EXPECT_EQ (q.preFilterR->sampleRate, rate);
            // A low tone, so that the sampling of its rectified wave reads alike at every rate.
            responses.push_back (measureStep (q, rate, 100.0));
        }
        for (auto& r : responses)
        {
            EXPECT_NEAR (r.msTo99, responses[0].msTo99, 1.0);
            EXPECT_NEAR (r.overshootPercent, responses[0].overshootPercent, 0.05);
            EXPECT_NEAR (r.settled, responses[0].settled, 1e-3 * responses[0].settled);
        }
    }
}

// What the README states about the two types: the time to 99 % of a tone step and the overshoot
// at the default integration time (300ms), measured on the processor.
TEST_F (TessilProcessorTest, StepResponseOfTheTwoTypes)
{
    for (float meterType : { 0.0f, 0.5f })
    {
        settings().set (meterTypeType, meterType);
        tessil::QivTessilAudioProcessor q;
        q.setPlayConfigDetails (2, 2, fs, 512);
        q.prepareToPlay (fs, 512);
        const auto r = measureStep (q, fs);
        std::printf ("type %s: 99 %% after %.1f ms, overshoot %.2f %%\n", meterType < 0.5f ? "A" : "B", r.msTo99, r.overshootPercent);
        EXPECT_GT (r.msTo99, 100.0);
        EXPECT_LT (r.msTo99, 600.0);
        EXPECT_GE (r.overshootPercent, 0.0);
        EXPECT_LT (r.overshootPercent, 10.0);
    }
}
