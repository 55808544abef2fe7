// Qiv Ondrel's settings follower and processor: the figures of its settings read from Tessil's
// stored values, the processor's identity, parameter, state, channels and ballistics, the
// hand-over of reloaded settings to every instance, and its metering against a plain per-sample
// model of the rules, bit for bit after every block.

#include "HostTestSupport.h"
#include "ModelTestSupport.h"
#include "OndrelProcessor.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using Processor = ondrel::QivOndrelAudioProcessor;

void store (const char* valueName, const juce::String& text) { qivtest::storeValue (vu::keyPath, valueName, text); }

using qivtest::process;

// A block of a square wave (alternating signs) on every channel.
juce::AudioBuffer<float> square (int channels, int n, float level)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, (i & 1) ? level : -level);
    return b;
}

class OndrelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qivtest::clearSettings();
        ondrel::settings().clear();
    }
    const vu::Settings& s() const { return ondrel::settings(); }
};
} // namespace

//==============================================================================
TEST_F (OndrelTest, CodesMapOntoTheFamilysCodesWithoutTheMAttenuation)
{
    const std::pair<int, int> codes[] = { { 1, 0 },
                                          { 2, vu::meterTypeType },
                                          { 3, vu::referenceType },
                                          { 4, vu::integrationType },
                                          { 5, vu::backlightType },
                                          { 6, vu::holdTimeType },
                                          { 7, vu::overCountType },
                                          { 8, vu::overReferenceType },
                                          { 9, 0 },
                                          { 0, 0 } };
    for (auto [ondrelType, vuType] : codes)
        EXPECT_EQ (ondrel::vuTypeFor (ondrelType), vuType) << ondrelType;

    // The load order: integration, reference, type, backlight, hold, over count, over reference.
    juce::StringArray names;
    for (auto& e : ondrel::settingEntries())
        names.add (e.valueName);
    EXPECT_EQ (names.joinIntoString (","), "vuIntegration,vuReference,vuType,vuBacklit,vuHold,vuOver,vuOverRef");

    // Codes outside 2..8 change nothing; the others set what the family's code sets.
    Processor p;
    const auto before = s().holdTimeMs.load();
    for (int code : { 0, 1, 9 })
        p.setMeterSetting (code, 0.0f);
    EXPECT_EQ (s().holdTimeMs.load(), before);
    EXPECT_EQ (s().midAttenSetting.load(), 0.0f);
    p.setMeterSetting (ondrel::holdTimeType, 0.0f);
    EXPECT_DOUBLE_EQ (s().holdTimeMs.load(), 100.0);
    p.setMeterSetting (ondrel::backlightType, 0.75f);
    EXPECT_EQ (p.getMeterSetting (3), 0.75f); // the window's code 3 is the backlight
    EXPECT_EQ (p.getMeterSetting (5), 0.0f);
}

TEST_F (OndrelTest, AnEmptyStoreGivesTheDefaultSet)
{
    Processor p;
    EXPECT_EQ (s().meterType.load(), 0.5f); // type B
    EXPECT_NEAR (s().invRefGain.load(), 3.98107, 1e-5);
    EXPECT_NEAR (s().integrationMs.load(), 350.1, 0.005);
    EXPECT_EQ (p.getMeterSetting (3), 0.5f);
    EXPECT_DOUBLE_EQ (s().holdTimeMs.load(), 1000.0);
    EXPECT_EQ (s().overCountLimit.load(), 3.0); // 0.222 x 9 + 0.5 truncates to 2
    EXPECT_EQ (s().overReference.load(), 1.0);
    EXPECT_EQ (p.reloadMeterSettings(), true);
}

TEST_F (OndrelTest, StoredTextsAreCheckedAndOutOfRangeOnesTakeTheirFallbacks)
{
    struct Case
    {
        const char* valueName;
        const char* text; // nullptr: the value is missing
        std::function<double()> derived;
        double expected;
        double tolerance;
    };
    const auto type = [this] { return (double) s().meterType.load(); };
    const auto integration = [this] { return s().integrationMs.load(); };
    const auto holdMs = [this] { return s().holdTimeMs.load(); };
    const auto overRef = [this] { return s().overReference.load(); };
    const auto overLimit = [this] { return s().overCountLimit.load(); };
    const auto backlight = [this] { return s().backlightSetting.load(); };
    const auto invRef = [this] { return s().invRefGain.load(); };

    const Case cases[] = {
        { "vuType", nullptr, type, 0.5, 0.0 },       // missing: its default text, type B
        { "vuType", "1.5", type, 0.0, 0.0 },         // out of range: its fallback, type A
        { "vuType", "0.3", type, 0.3, 1e-7 },        // unquantised
        { "vuHold", "0.0875", holdMs, 100.0 * std::pow (100.0, (double) 0.08f), 1e-9 }, // 1.75 moved to 1.6
        { "vuHold", "0.5", holdMs, 1000.0, 1e-9 },
        { "vuHold", "1e999", holdMs, 1000.0, 1e-9 }, // too large for a number: the fallback
        { "vuOverRef", "-0.1", overRef, 1.0, 0.0 },
        { "vuOverRef", "0.4", overRef, 1.0 / 3.0, 0.0 },
        { "vuIntegration", "abc", integration, 61.89, 0.005 }, // no number reads as 0, which is used
        { "vuIntegration", "1", integration, 1980.46, 0.005 },
        { "vuIntegration", "-3", integration, 350.1, 0.005 },
        { "vuOver", "2", overLimit, 3.0, 0.0 },
        { "vuOver", "1", overLimit, 10.0, 0.0 },
        { "vuBacklit", "7", backlight, 0.5, 0.0 },
        { "vuBacklit", "0.9", backlight, (double) 0.9f, 0.0 },
        { "vuReference", "1", invRef, 1.0, 0.0 },
        { "vuReference", "nan", invRef, std::pow (10.0, 24.0 * (double) 0.05f), 1e-9 }, // reads as 0: -24 dB
    };

    Processor p;
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.valueName) + " = " + (c.text != nullptr ? c.text : "(missing)"));
        qivtest::clearSettings();
        if (c.text != nullptr)
            store (c.valueName, c.text);
        p.reloadMeterSettings();
        EXPECT_NEAR (c.derived(), c.expected, c.tolerance);
    }

    // readMeterSetting gives the stored number unchecked, by Ondrel's code.
    store ("vuOver", "1.5");
    EXPECT_EQ (p.readMeterSetting (ondrel::overCountType), 1.5f);
    EXPECT_EQ (p.readMeterSetting (1), 0.0f);
}

// Ondrel finds the hold knob's step from 80 v in single precision, Qiv Tessil from 80 v in
// double: next to a half step they land on neighbouring steps.
TEST_F (OndrelTest, HoldStepsComeFromASinglePrecisionProduct)
{
    struct Case
    {
        float v;
        float tessilStep, ondrelStep;
    };
    const Case cases[] = {
        { 0.0437499993f, 3.0f, 4.0f },
        { 0.0375f, 3.0f, 3.0f },
        { 0.5f, 40.0f, 40.0f },
        { 1.0f, 80.0f, 80.0f },
        { 0.0f, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.v);
        EXPECT_EQ (vu::quantiseHoldTime (c.v, vu::HoldStepProduct::doublePrecision), (float) (c.tessilStep * 0.0125));
        EXPECT_EQ (vu::quantiseHoldTime (c.v, vu::HoldStepProduct::singlePrecision), (float) (c.ondrelStep * 0.0125));
    }

    // Through the store, the same hand-edited text gives each product its own step.
    store ("vuHold", "0.0437499993");
    vu::Settings tessilLike;
    tessilLike.load();
    Processor p;
    EXPECT_EQ (tessilLike.holdTimeSetting.load(), (float) (3 * 0.0125));
    EXPECT_EQ (s().holdTimeSetting.load(), (float) (4 * 0.0125));
    EXPECT_NEAR (s().holdTimeMs.load(), 100.0 * std::pow (100.0, (double) 0.05f), 1e-9); // position 1.0
}

TEST_F (OndrelTest, NeedleTuningByTypeAndIntegrationTime)
{
    struct Case
    {
        const char* type;
        const char* integration;
        double riseQ, riseHz, fallQ, fallHz;
    };
    const Case cases[] = {
        { "0", "0.5", 0.57, 857.6 / 350.1, 0.68, 536.0 / 350.1 }, // 2.45 Hz and 1.53 Hz
        { "1", "0.5", 0.5, 804.0 / 350.1, 0.8972, 469.0 / 350.1 },
        { "0", "0", 0.57, 857.6 / 61.89, 0.68, 536.0 / 61.89 },
        { "1", "1", 0.5, 804.0 / 1980.46, 0.8972, 469.0 / 1980.46 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + "/" + c.integration);
        store ("vuType", c.type);
        store ("vuIntegration", c.integration);
        Processor p;
        p.prepareToPlay (96000.0, 512);
        EXPECT_EQ (p.riseFilterL->q, c.riseQ);
        EXPECT_NEAR (p.riseFilterL->frequency, c.riseHz, c.riseHz * 2e-5);
        EXPECT_EQ (p.fallFilterL->q, c.fallQ);
        EXPECT_NEAR (p.fallFilterL->frequency, c.fallHz, c.fallHz * 2e-5);
        for (auto* f : { p.riseFilterL.get(), p.fallFilterL.get(), p.preFilterL.get(), p.preFilterR.get() })
            EXPECT_EQ (f->sampleRate, 96000.0); // the ballistics do not depend on the rate
    }
    EXPECT_NEAR (857.6 / 350.1, 2.45, 0.005);
    EXPECT_NEAR (536.0 / 350.1, 1.53, 0.005);
}

//==============================================================================
TEST_F (OndrelTest, IdentityParameterAndTexts)
{
    Processor p;
    EXPECT_EQ (p.getName(), "Qiv Ondrel");
    EXPECT_EQ (p.getNumParameters(), 1);
    EXPECT_EQ (p.getParameterName (0), "Hold");
    EXPECT_EQ (p.getParameterName (1), " ");
    EXPECT_EQ (p.getParameterText (1), " ");
    EXPECT_EQ (p.getParameter (1), 0.0f);
    EXPECT_EQ (p.getParameters()[0]->getName (64), "Hold");
    EXPECT_EQ (p.getIdentity().stateTag, "QIVONDRELsettings");
    EXPECT_EQ (p.getIdentity().blockDurationPrecision, qiv::BlockDurationPrecision::doublePrecision);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi());
    EXPECT_EQ (p.holdMax, 0.0);

    struct Case
    {
        float value, stored, mode;
        const char* text;
    };
    const Case cases[] = {
        { 0.24f, 0.24f, 0.0f, "Off" }, { 0.25f, 0.25f, 1.0f, "Infinity" }, { 0.5f, 0.5f, 1.0f, "Infinity" },
        { 0.75f, 0.75f, 2.0f, "On" },  { 1.0f, 1.0f, 2.0f, "On" },           { 7.0f, 1.0f, 2.0f, "On" },
        { -1.0f, 0.0f, 0.0f, "Off" },  { nanValue, 0.0f, 0.0f, "Off" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        p.setParameter (0, c.value);
        EXPECT_EQ (p.getParameter (0), c.stored);
        EXPECT_EQ (p.holdMode.load(), c.mode);
        EXPECT_EQ (p.getParameterText (0), c.text);
    }
    p.setParameter (1, 0.0f); // no such parameter
    EXPECT_EQ (p.getParameter (0), 0.0f);
}

TEST_F (OndrelTest, InfinityKeepsItsMaximumAndEveryOtherModeEmptiesIt)
{
    Processor p;
    p.setParameter (0, 0.5f);
    p.holdMax = 0.7;
    p.setParameter (0, 0.5f); // Infinity again keeps it
    EXPECT_EQ (p.holdMax, 0.7);
    p.setParameter (0, 0.3f); // still Infinity
    EXPECT_EQ (p.holdMax, 0.7);
    p.setParameter (0, 1.0f);
    EXPECT_EQ (p.holdMax, -0.05);
    p.holdMax = 0.7;
    p.setParameter (0, 0.0f);
    EXPECT_EQ (p.holdMax, -0.05);
}

TEST_F (OndrelTest, StateKeepsHoldAndRestoresItsMode)
{
    Processor p;
    p.setParameter (0, 0.5f);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QIVONDRELsettings");
    EXPECT_EQ (xml->getDoubleAttribute ("hold"), 0.5);

    Processor q;
    q.level = 0.3f;
    q.hold = 0.4f;
    q.holdMax = 0.6;
    q.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (q.getParameter (0), 0.5f);
    EXPECT_EQ (q.getParameterText (0), "Infinity");
    EXPECT_EQ (q.level, 0.3f); // levels, holds and the maximum stay
    EXPECT_EQ (q.hold, 0.4f);
    EXPECT_EQ (q.holdMax, 0.6);

    // Another product's element, a missing attribute and garbage change nothing.
    const auto restore = [&q] (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        q.setStateInformation (block.getData(), (int) block.getSize());
    };
    restore ("<QIVTESSILsettings hold=\"1.0\"/>");
    EXPECT_EQ (q.getParameter (0), 0.5f);
    restore ("<qivondrelSETTINGS/>");
    EXPECT_EQ (q.getParameter (0), 0.5f);
    restore ("<qivondrelSETTINGS hold=\"9\"/>"); // the tag ignoring case; the value limited to 0..1
    EXPECT_EQ (q.getParameter (0), 1.0f);
    EXPECT_EQ (q.getParameterText (0), "On");
    const char junk[] = "VC2!\xff\xff\xff\x7f<";
    q.setStateInformation (junk, (int) sizeof junk);
    EXPECT_EQ (q.getParameter (0), 1.0f);
}

//==============================================================================
TEST_F (OndrelTest, MagnitudesOfBothChannelsAreAveraged)
{
    const auto run = [] (int ins, int outs, std::function<float (int ch, int i)> signal)
    {
        Processor p;
        p.setPlayConfigDetails (ins, outs, 48000.0, 480);
        p.prepareToPlay (48000.0, 480);
        juce::AudioBuffer<float> b (std::max (ins, outs), 480);
        for (int block = 0; block < 20; ++block)
        {
            b.clear();
            for (int ch = 0; ch < ins; ++ch)
                for (int i = 0; i < 480; ++i)
                    b.setSample (ch, i, signal (ch, i));
            process (p, b);
        }
        return std::make_pair (p.level, b);
    };
    const auto tone = [] (int i) { return (float) (0.3 * std::sin (0.05 * i)); };

    const auto same = run (2, 2, [&] (int, int i) { return tone (i); });
    const auto negated = run (2, 2, [&] (int ch, int i) { return ch == 0 ? tone (i) : -tone (i); });
    const auto oneSilent = run (2, 2, [&] (int ch, int i) { return ch == 0 ? tone (i) : 0.0f; });
    const auto mono = run (1, 2, [&] (int, int i) { return tone (i); });

    EXPECT_GT (same.first, 0.1f);
    EXPECT_EQ (negated.first, same.first); // magnitudes, not signed samples, are averaged
    EXPECT_NEAR (mono.first, 2.0f * oneSilent.first, 1e-6f * mono.first);
    EXPECT_NEAR (mono.first, same.first, 1e-6f * mono.first);

    // Mono in, stereo out: the input reaches both outputs unchanged.
    for (int i = 0; i < 480; ++i)
    {
        ASSERT_EQ (mono.second.getSample (0, i), tone (i));
        ASSERT_EQ (mono.second.getSample (1, i), tone (i));
    }
}

TEST_F (OndrelTest, ADriveEqualToTheLevelRunsTheFallFilter)
{
    // Both filters of the needle, each with its own memory: whichever runs hands its memory over.
    BiquadFilter rise (48000.0, BiquadFilter::lowPass, 2.3, 0.5, 0.0), fall (48000.0, BiquadFilter::lowPass, 1.3, 0.8972, 0.0);
    rise.y1 = rise.y2 = 0.25;
    fall.y1 = fall.y2 = 0.5;
    vu::Channel c; // level 0
    const vu::BlockSettings k { 1.0, 1.096, 2.5, 3.0, 1000.0f, 0.001 };
    vu::meterMagnitude (c, rise, fall, 0.0f, true, k); // drive 0 equals the level 0
    EXPECT_EQ (rise.y1, fall.y1);
    EXPECT_EQ (c.level, (float) fall.y0);
    EXPECT_LE (c.level, 0.5f); // the fall filter's memory, not the rise filter's, went on
    EXPECT_GT (c.level, 0.45f);
}

TEST_F (OndrelTest, OverThresholdsAndTheCountThatWaitsForTheDisplay)
{
    Processor p;
    auto& settings = ondrel::settings();
    p.setMeterSetting (ondrel::referenceType, 0.5f);
    p.setMeterSetting (ondrel::overCountType, 0.222f); // 3
    BiquadFilter rise (48000.0, BiquadFilter::lowPass, 2.3, 0.5, 0.0), fall = rise;

    struct Case
    {
        float overReference, u;
        bool hits;
    };
    const double inv = settings.invRefGain.load();
    // w is rounded to single precision before it meets the threshold: a magnitude of exactly 1
    // gives a w just below the reference's double value, the next float above 1 reaches it.
    const Case cases[] = {
        { 0.0f, 0.63096f, true },  // w = 2.5118971: 8 dB over the reference
        { 0.0f, 0.63095f, false }, // w = 2.5118570
        { 1.0f, 1.0000001f, true }, // full scale whatever the reference
        { 1.0f, 1.0f, false },
        { 0.6f, 0.8912510f, true }, // -1 dBFS
        { 0.6f, 0.8912f, false },
        { 0.4f, 0.70711f, true }, // -3 dBFS
        { 0.4f, 0.7070f, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.overReference) + " " + juce::String (c.u, 7));
        p.setMeterSetting (ondrel::overReferenceType, c.overReference);
        const auto k = vu::blockSettingsFor (settings, 1.0e9f, 0.0);
        vu::Channel ch;
        vu::meterMagnitude (ch, rise, fall, c.u, true, k);
        EXPECT_EQ (ch.overCount, c.hits ? 1.0 : 0.0) << (float) (c.u * inv);
        vu::meterMagnitude (ch, rise, fall, inf, false, k); // a sample that was not finite never counts
        EXPECT_EQ (ch.overCount, 0.0);
    }

    // Over limit 3: two hits and a miss start again; three hits stay through misses and go on
    // counting until the display takes them.
    p.setMeterSetting (ondrel::overReferenceType, 1.0f);
    const auto k = vu::blockSettingsFor (settings, 1.0e9f, 0.0);
    vu::Channel ch;
    const std::pair<float, double> steps[] = { { 1.1f, 1 }, { 1.1f, 2 }, { 0.0f, 0 }, { 1.1f, 1 }, { 1.1f, 2 },
                                               { 1.1f, 3 }, { 0.0f, 3 }, { 0.0f, 3 }, { 1.1f, 4 }, { 1.1f, 5 } };
    for (auto [u, count] : steps)
    {
        vu::meterMagnitude (ch, rise, fall, u, true, k);
        EXPECT_EQ (ch.overCount, count);
    }
}

TEST_F (OndrelTest, HoldWaitsItsTimeThenFallsToASixteenthInOneIntegrationTime)
{
    Processor p; // hold 1000 ms, integration 350.1 ms
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.holdSamples, 44100.0f);
    const auto decay = (float) (1.0 - std::pow (0.0625, 1.0 / (ondrel::settings().integrationMs.load() * 44.1)));
    EXPECT_EQ (p.holdDecay, decay); // kept in single precision
    EXPECT_NEAR (p.holdDecay, 0.000179563, 1e-9);

    // A rate outside 22050..192000 limits the decay's rate but not the hold length.
    p.prepareToPlay (8000.0, 512);
    EXPECT_EQ (p.holdSamples, 8000.0f);
    EXPECT_EQ (p.holdDecay, (float) (1.0 - std::pow (0.0625, 1.0 / (ondrel::settings().integrationMs.load() * 22.05))));
}

// A reload changes the set that every Ondrel meters with; each one applies the whole of it, its
// needle tuning and hold timing included, at the start of its next block.
TEST_F (OndrelTest, EveryInstanceAppliesReloadedSettingsAtItsNextBlock)
{
    Processor a, b;
    for (auto* p : { &a, &b })
    {
        p->setPlayConfigDetails (2, 2, 48000.0, 64);
        p->prepareToPlay (48000.0, 64);
    }
    const double riseBefore = b.riseFilterL->frequency;

    store ("vuType", "0");
    store ("vuIntegration", "0");
    store ("vuHold", "0");
    a.reloadMeterSettings();

    // Nothing steps a filter that the message thread redesigned.
    EXPECT_EQ (a.riseFilterL->frequency, riseBefore);
    EXPECT_EQ (b.riseFilterL->frequency, riseBefore);

    for (auto* p : { &a, &b })
    {
        auto block = square (2, 64, 0.1f);
        process (*p, block);
        EXPECT_NEAR (p->riseFilterL->frequency, 857.6 / 61.89, 1e-3);
        EXPECT_EQ (p->riseFilterL->q, 0.57);
        EXPECT_NEAR (p->fallFilterL->frequency, 536.0 / 61.89, 1e-3);
        EXPECT_EQ (p->holdSamples, 4800.0f); // 100 ms
        EXPECT_EQ (p->holdDecay, (float) (1.0 - std::pow (0.0625, 1.0 / (ondrel::settings().integrationMs.load() * 48.0))));
    }

    // A block with no input channel or no samples applies nothing and meters nothing.
    store ("vuHold", "1");
    a.reloadMeterSettings();
    juce::AudioBuffer<float> empty (2, 0);
    process (a, empty);
    EXPECT_EQ (a.holdSamples, 4800.0f);
}

TEST_F (OndrelTest, BadInputLeavesAWorkingMeterAndAnUndisturbedClock)
{
    Processor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 480);
    p.prepareToPlay (48000.0, 480);

    // The hold's age stops growing at 2^24 instead of wrapping or overflowing.
    p.holdAge = 16777215.0f;
    p.hold = 10.0f; // far above the needle: it has waited and falls
    for (int n = 0; n < 3; ++n)
    {
        auto quiet = square (2, 480, 0.0f);
        process (p, quiet);
    }
    EXPECT_EQ (p.holdAge, 16777216.0f);
    EXPECT_LT (p.hold, 10.0f);

    p.holdAge = 0.0f;

    for (float bad : { nanValue, inf, -inf, std::numeric_limits<float>::max() })
    {
        SCOPED_TRACE (bad);
        auto poisoned = square (2, 480, 0.5f);
        poisoned.setSample (1, 100, bad);
        process (p, poisoned);
        EXPECT_TRUE (std::isfinite (p.level) && std::isfinite (p.hold));
        for (int n = 0; n < 20; ++n)
        {
            auto block = square (2, 480, 0.5f);
            process (p, block);
        }
        EXPECT_GT (p.level, 0.5f); // the needle meters again
        EXPECT_TRUE (std::isfinite (p.level));
        EXPECT_TRUE (std::isfinite (p.preFilterR->y1));
    }

    // The block clock in double precision; empty blocks and unusable rates leave it alone.
    auto block = square (2, 480, 0.1f);
    process (p, block);
    EXPECT_EQ (p.blockDuration, 480.0 / 48000.0);
    const double start = p.blockStartTime;
    p.startLevel = -1.0f;
    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);
    EXPECT_EQ (p.blockStartTime, start);
    EXPECT_EQ (p.blockDuration, 480.0 / 48000.0);
    EXPECT_EQ (p.startLevel, -1.0f);

    for (double rate : { 0.0, -48000.0, (double) nanValue, (double) inf })
        p.prepareToPlay (rate, 480);
    EXPECT_EQ (p.meterSampleRate.load(), 48000.0);
    EXPECT_EQ (p.riseFilterL->sampleRate, 48000.0);
    auto odd = square (2, 7, 0.1f);
    process (p, odd);
    EXPECT_EQ (p.blockDuration, 7.0 / 48000.0);

    // releaseResources: needle, hold and count back at rest.
    p.overCount = 4.0;
    p.releaseResources();
    EXPECT_EQ (p.level, 0.0f);
    EXPECT_EQ (p.hold, 0.0f);
    EXPECT_EQ (p.overCount, 0.0);
}

//==============================================================================
// The processor against a plain model of the rules, written out sample by sample with separate
// filter objects and compared bit for bit after every block.
namespace
{
constexpr double fs = 48000.0;

struct Model
{
    BiquadFilter preL { 44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0 };
    BiquadFilter preR { 44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0 };
    BiquadFilter rise { 44100.0, BiquadFilter::lowPass, 1.5003750937734435, 0.53, 0.0 };
    BiquadFilter fall { 44100.0, BiquadFilter::lowPass, 1.5003750937734435, 0.53, 0.0 };
    float level = 0.0f, hold = 0.0f, holdAge = 0.0f;
    double overCount = 0.0;
    bool retuneAsked = true;
    double tunedIntegration = -1.0;
    bool tunedTypeB = false;
    int overHits = 0, rests = 0, holdFalls = 0, retunes = 0, riseToFall = 0;

    void prepare (double rate)
    {
        for (auto* f : { &preL, &preR, &rise, &fall })
            f->setBiquadSampleRate (rate);
        retuneAsked = true;
        tune();
    }

    void tune()
    {
        const auto& s = ondrel::settings();
        const double t = s.integrationMs.load();
        const bool b = ! (s.meterType.load() < 0.5f);
        if (! retuneAsked && t == tunedIntegration && b == tunedTypeB)
            return;
        retuneAsked = false;
        ++retunes;
        rise.setBiquadQ (b ? 0.5 : 0.57);
        rise.setBiquadFrequency ((b ? 804.0 : 857.6) / t);
        fall.setBiquadQ (b ? 0.8972 : 0.68);
        fall.setBiquadFrequency ((b ? 469.0 : 536.0) / t);
        tunedIntegration = t;
        tunedTypeB = b;
    }

    void process (const float* inL, const float* inR, int n)
    {
        if (n == 0)
            return;
        tune();
        const auto& s = ondrel::settings();
        const double invRefGain = s.invRefGain.load();
        const double k = s.meterType.load() < 0.5f ? 1.114 : 1.096;
        const double overRef = s.overReference.load();
        const double threshold = overRef < 0.25 ? 2.51188643150958
                                 : overRef < 0.5 ? 0.7071 * invRefGain
                                 : overRef < 0.75 ? 0.8912509381337456 * invRefGain
                                                  : invRefGain;
        const double limit = s.overCountLimit.load();
        const auto holdSamples = (float) (s.holdTimeMs.load() * 0.001 * fs);
        const auto holdDecay = (float) (1.0 - std::pow (0.0625, 1.0 / (s.integrationMs.load() * fs * 0.001)));

        for (int i = 0; i < n; ++i)
        {
            const auto yL = (float) preL.processBiquadStep ((double) inL[i]);
            const auto yR = inR != nullptr ? (float) preR.processBiquadStep ((double) inR[i]) : 0.0f;
            const float u = inR != nullptr ? (std::fabs (yL) + std::fabs (yR)) * 0.5f : std::fabs (yL);
            const bool finite = std::isfinite (yL) && std::isfinite (yR);

            const double d = (double) u * 1.4142136 * k * invRefGain * 0.8 * 1.033;
            BiquadFilter& ran = d > (double) level ? rise : fall;
            BiquadFilter& other = &ran == &rise ? fall : rise;
            const double y = ran.processBiquadOnlyStep (d);
            other.x1 = ran.x1, other.x2 = ran.x2, other.y0 = ran.y0, other.y1 = ran.y1, other.y2 = ran.y2;
            if (&ran == &fall && level > 0.0f)
                ++riseToFall;
            level = (float) y;

            const auto w = (float) ((double) u * invRefGain);
            if (finite && (double) w >= threshold)
            {
                overCount = overCount + 1.0;
                ++overHits;
            }
            else if (overCount < limit)
                overCount = 0.0;

            if (level >= hold)
            {
                hold = level;
                holdAge = 0.0f;
            }
            if (holdAge >= holdSamples)
            {
                hold = (float) ((double) hold + (0.0 - (double) hold) * (double) holdDecay);
                ++holdFalls;
            }
            holdAge = holdAge + 1.0f;

            if (! std::isfinite (level) || ! std::isfinite (hold))
            {
                rise.resetBiquad();
                fall.resetBiquad();
                level = hold = holdAge = 0.0f;
                ++rests;
            }
            if (! std::isfinite (yL))
                preL.resetBiquad();
            if (inR != nullptr && ! std::isfinite (yR))
                preR.resetBiquad();
        }
    }
};

using qivtest::sameFilter;

::testing::AssertionResult sameState (const Processor& p, const Model& m)
{
    using qiv::sameBits;
    if (! sameBits (p.level, m.level) || ! sameBits (p.hold, m.hold) || p.holdAge != m.holdAge)
        return ::testing::AssertionFailure() << "level " << p.level << " vs " << m.level << ", hold " << p.hold << " vs "
                                             << m.hold << ", age " << p.holdAge << " vs " << m.holdAge;
    if (p.overCount != m.overCount)
        return ::testing::AssertionFailure() << "over count " << p.overCount << " vs " << m.overCount;
    if (! sameFilter (*p.preFilterL, m.preL) || ! sameFilter (*p.preFilterR, m.preR) || ! sameFilter (*p.riseFilterL, m.rise)
        || ! sameFilter (*p.fallFilterL, m.fall))
        return ::testing::AssertionFailure() << "filters differ";
    return ::testing::AssertionSuccess();
}

using SignalMaker = qivtest::VuSignalMaker;

class OndrelEquivalence : public ::testing::TestWithParam<std::tuple<int, const char*>>
{
protected:
    void SetUp() override
    {
        qivtest::clearSettings();
        ondrel::settings().clear();
    }
};
} // namespace

// Settings change through the store between blocks, as Qiv Tessil saves them and a window
// reloads them; the display consumes over counts and the hold age runs up to where it stops.
TEST_P (OndrelEquivalence, ProcessorMatchesTheModelBitForBitAfterEveryBlock)
{
    const int ins = std::get<0> (GetParam());
    store ("vuType", std::get<1> (GetParam()));

    Processor p;
    p.setPlayConfigDetails (ins, 2, fs, 512);
    p.prepareToPlay (fs, 512);
    Model model;
    model.prepare (fs);

    SignalMaker maker ((unsigned) (31 + 7 * ins + (std::get<1> (GetParam())[0] == '1' ? 100 : 0)));
    const char* names[] = { "vuType", "vuReference", "vuIntegration", "vuBacklit", "vuHold", "vuOver", "vuOverRef" };
    int silentFrames = 0;
    juce::MidiBuffer midi;

    for (int block = 0; block < 700; ++block)
    {
        if (maker.below (12) == 0)
        {
            const int pick = maker.below (6);
            const juce::String text = pick == 0 ? "0" : pick == 1 ? "1" : pick == 2 ? "7" : juce::String (maker.uniform (0.0f, 1.0f));
            store (names[maker.below (7)], text);
            p.reloadMeterSettings();
            model.retuneAsked = true;
        }
        if (maker.below (8) == 0)
            p.overCount = model.overCount = 0.0;
        if (maker.below (30) == 0)
            p.holdAge = model.holdAge = 16777216.0f - (float) maker.below (5);
        if (silentFrames <= 0 && maker.below (40) == 0)
            silentFrames = 20000 + maker.below (100000);

        const int n = maker.blockSize();
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        if (silentFrames > 0)
            silentFrames -= n;
        else
            for (int ch = 0; ch < ins; ++ch)
                maker.fill (buffer.getWritePointer (ch), n);
        const juce::AudioBuffer<float> input (buffer);

        p.processBlock (buffer, midi);
        model.process (input.getReadPointer (0), ins == 2 ? input.getReadPointer (1) : nullptr, n);

        SCOPED_TRACE ("block " + juce::String (block) + " of " + juce::String (n) + " samples");
        ASSERT_TRUE (sameState (p, model));
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch < ins ? ch : 0), sizeof (float) * (size_t) n), 0);
    }

    EXPECT_GT (model.overHits, 0);
    EXPECT_GT (model.rests, 0);
    EXPECT_GT (model.holdFalls, 0);
    EXPECT_GT (model.retunes, 2);
    EXPECT_GT (model.riseToFall, 0);
}

INSTANTIATE_TEST_SUITE_P (LayoutsAndTypes, OndrelEquivalence,
                          ::testing::Combine (::testing::Values (1, 2), ::testing::Values ("0", "1")));
