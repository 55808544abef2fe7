// Qiv Gaskel's settings follower and processor: the figures of its settings read from Brolt's
// stored values, the processor's channels, parameter, state and ballistics, and its metering
// against Brolt's left channel bit for bit.

#include "BroltProcessor.h"
#include "GaskelProcessor.h"
#include "HostTestSupport.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{

void store (const char* valueName, const juce::String& text) { qivtest::storeValue (peak::keyPath, valueName, text); }

using qivtest::process;

double dB (double ratio) { return 20.0 * std::log10 (ratio); }

class GaskelSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qivtest::clearSettings();
        gaskel::settings().clear();
    }
    const peak::Settings& s() const { return gaskel::settings(); }
};
} // namespace

TEST_F (GaskelSettingsTest, TypeCodesMapOntoTheFamilysCodesWithoutTheMAttenuation)
{
    const std::pair<int, int> codes[] = { { 1, 0 }, { 2, peak::referenceType }, { 3, peak::integrationType },
                                          { 4, peak::holdTimeType }, { 5, peak::returnTimeType },
                                          { 6, peak::overCountType }, { 7, peak::overReferenceType }, { 8, 0 }, { 9, 0 } };
    for (auto [gaskelType, peakType] : codes)
        EXPECT_EQ (gaskel::peakTypeFor (gaskelType), peakType) << gaskelType;

    juce::StringArray names;
    for (auto& e : gaskel::settingEntries())
        names.add (e.valueName);
    EXPECT_EQ (names.joinIntoString (","), "broltReference,broltIntegration,broltHold,broltReturn,broltOver,broltOverReference");

    // Each Gaskel code sets what the family's code does for Brolt, with the processor's rate.
    gaskel::QivGaskelAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.setMeterSetting (gaskel::holdTimeType, 0.0f);
    EXPECT_DOUBLE_EQ (s().holdTimeMs.load(), 100.0);
    EXPECT_DOUBLE_EQ (s().holdSamples.load(), 4800.0);
    p.setMeterSetting (8, 0.0f); // no such Gaskel setting: the M attenuation's family code is 9, not 8's
    EXPECT_EQ (s().overReference.load(), 0.0);
    p.setMeterSetting (gaskel::overReferenceType, 1.0f);
    EXPECT_EQ (s().overReference.load(), 1.0);
}

TEST_F (GaskelSettingsTest, AnEmptyStoreGivesTheDefaultSet)
{
    gaskel::QivGaskelAudioProcessor p;
    EXPECT_NEAR (s().refGain.load(), 0.2512, 1e-4);
    EXPECT_NEAR (s().invRefGain.load(), 3.981, 1e-3);
    EXPECT_NEAR (s().integrationMs.load(), 10.15, 0.005); // step 41, position 10.25 moved to 10.45
    EXPECT_DOUBLE_EQ (s().integrationSetting.load(), 41 * 0.0125);
    EXPECT_NEAR (s().holdTimeMs.load(), 1000.0, 1e-9);
    EXPECT_NEAR (s().returnTimeMs.load(), 1000.0, 1e-9);
    EXPECT_NEAR (s().holdSamples.load(), 44100.0, 1e-6); // no rate prepared yet anywhere: 44100
    EXPECT_EQ (s().overCountLimit.load(), 3.0);
    EXPECT_EQ (s().overReference.load(), 0.0);
}

TEST_F (GaskelSettingsTest, StoredTextsAreCheckedAndOutOfRangeOnesTakeTheirFallbacks)
{
    struct Case
    {
        const char* text;
        float read;      // what readMeterSetting gives (unchecked)
        double holdMs;   // what the reload applies
    };
    // Texts are read as the suite has always read them: no leading decimal number reads as 0;
    // a number too large for a double as not-a-number, which the range check refuses.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "1.5", 1.5f, 1000.0 }, { "0", 0.0f, 100.0 },    { "1", 1.0f, 10000.0 },   { "abc", 0.0f, 100.0 },
        { "-0.1", -0.1f, 1000.0 }, { "nan", 0.0f, 100.0 }, { "inf", 0.0f, 100.0 },   { "1e999", nan, 1000.0 },
        { "0.25", 0.25f, 100.0 * std::pow (100.0, 0.25) },
    };
    gaskel::QivGaskelAudioProcessor p;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        store ("broltHold", c.text);
        const float read = p.readMeterSetting (gaskel::holdTimeType);
        if (std::isnan (c.read))
            EXPECT_FALSE (read >= 0.0f && read <= 1.0f) << read;
        else
            EXPECT_EQ (read, c.read);
        p.reloadMeterSettings();
        EXPECT_NEAR (s().holdTimeMs.load(), c.holdMs, 1e-6);
    }

    // The time settings keep one of 80 steps: 0.35 as a float times 80 truncates to 28.
    store ("broltIntegration", "0.35");
    p.reloadMeterSettings();
    EXPECT_DOUBLE_EQ (s().integrationSetting.load(), 28 * 0.0125);

    // The other fallbacks: reference 0.5, integration 0.52, return 0.5, over count 0.222, over
    // reference 0.
    for (auto name : { "broltReference", "broltIntegration", "broltReturn", "broltOver", "broltOverReference" })
        store (name, "2");
    p.reloadMeterSettings();
    EXPECT_NEAR (s().invRefGain.load(), 3.981, 1e-3);
    EXPECT_NEAR (s().integrationMs.load(), 10.15, 0.005);
    EXPECT_NEAR (s().returnTimeMs.load(), 1000.0, 1e-9);
    EXPECT_EQ (s().overCountLimit.load(), 3.0);
    EXPECT_EQ (s().overReference.load(), 0.0);
}

// A host that adds an instance (or scans the plug-in) must not put the running instances on
// 44.1 kHz ballistics: every reload computes the coefficients at the process's running rate.
TEST_F (GaskelSettingsTest, ANewInstanceKeepsTheRunningInstancesOnTheirRate)
{
    gaskel::QivGaskelAudioProcessor running;
    running.prepareToPlay (96000.0, 512);
    const double attack = s().attackCoef.load(), release = s().releaseCoef.load();
    EXPECT_DOUBLE_EQ (s().holdSamples.load(), 96000.0);

    gaskel::QivGaskelAudioProcessor added;
    EXPECT_DOUBLE_EQ (s().holdSamples.load(), 96000.0); // 1000 ms, not about 459 ms
    EXPECT_EQ (s().attackCoef.load(), attack);
    EXPECT_EQ (s().releaseCoef.load(), release);

    // A host that reports no usable rate changes nothing.
    for (double bad : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        added.prepareToPlay (bad, 512);
        EXPECT_DOUBLE_EQ (s().holdSamples.load(), 96000.0) << bad;
    }
    added.reloadMeterSettings();
    EXPECT_EQ (s().releaseCoef.load(), release);

    // The last usable rate wins, as for the prepared coefficients.
    added.prepareToPlay (48000.0, 512);
    running.reloadMeterSettings();
    EXPECT_DOUBLE_EQ (s().holdSamples.load(), 48000.0);
}

// Brolt saves with one replacement of the file; a reload reads that file once, so it sees either
// the whole old set or the whole new one, never some values of each.
TEST_F (GaskelSettingsTest, AReloadNeverMixesTwoSaves)
{
    const juce::StringArray names { "broltReference", "broltIntegration", "broltHold", "broltReturn", "broltOver",
                                    "broltOverReference" };
    juce::StringPairArray setA, setB;
    for (auto& n : names)
    {
        setA.set (n, "0.125");
        setB.set (n, "0.875");
    }
    ASSERT_TRUE (SettingsStore::setValues (peak::keyPath, setA));

    gaskel::QivGaskelAudioProcessor p;
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    std::thread brolt ([&]
                       {
                           while (! stop)
                           {
                               SettingsStore::setValues (peak::keyPath, (saves % 2) == 0 ? setB : setA);
                               ++saves;
                           }
                       });

    int mixed = 0, reloads = 0;
    while (reloads < 400 || saves < 50)
    {
        p.reloadMeterSettings();
        ++reloads;
        const float first = s().getStoredValue (peak::referenceType);
        for (int type = peak::integrationType; type <= peak::overReferenceType; ++type)
        {
            // Every stored value of one set quantises to itself (0.125 and 0.875 are whole steps).
            if ((s().getStoredValue (type) < 0.5f) != (first < 0.5f))
            {
                ++mixed;
                break;
            }
        }
    }
    stop = true;
    brolt.join();
    EXPECT_EQ (mixed, 0) << "of " << reloads << " reloads during " << saves << " saves";
}

//==============================================================================
TEST (GaskelProcessor, IdentityParameterAndTexts)
{
    qivtest::clearSettings();
    gaskel::QivGaskelAudioProcessor p;
    EXPECT_EQ (p.getName(), "Qiv Gaskel");
    EXPECT_EQ (p.getNumParameters(), 1);
    EXPECT_EQ (p.getParameterName (0), "Hold");
    EXPECT_EQ (p.getParameterName (1), "");
    EXPECT_EQ (p.getParameter (1), 0.0f);
    auto* hold = dynamic_cast<juce::AudioProcessorParameterWithID*> (&p.parameterObject (0));
    ASSERT_NE (hold, nullptr);
    EXPECT_EQ (hold->getParameterID(), "hold");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getInputChannelName (0), "1");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);

    // Hold modes: round (2 v); Off and On start the hold afresh, Infinity keeps it.
    struct Case
    {
        float value;
        const char* text;
        bool resets;
    };
    const Case cases[] = { { 0.24f, "Off", true }, { 0.25f, "Infinity", false }, { 0.3f, "Infinity", false },
                           { 0.8f, "On", true },   { 0.75f, "On", true }, { 0.74f, "Infinity", false },        { 2.0f, "On", true },
                           { -1.0f, "Off", true } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        p.level = 0.5;
        p.hold = 2.0;
        p.holdMax = 3.0;
        p.holdAge = 77;
        p.setParameter (0, c.value);
        EXPECT_EQ (p.getParameterText (0), c.text);
        EXPECT_TRUE (p.getParameter (0) >= 0.0f && p.getParameter (0) <= 1.0f);
        EXPECT_EQ (p.hold, c.resets ? 0.5 : 2.0);
        EXPECT_EQ (p.holdMax, c.resets ? 0.5 : 3.0);
        EXPECT_EQ (p.holdAge, c.resets ? 0 : 77);
    }
}

TEST (GaskelProcessor, StateKeepsTheHoldAndIgnoresAnythingElse)
{
    qivtest::clearSettings();
    gaskel::QivGaskelAudioProcessor saved;
    saved.setParameter (0, 1.0f);
    juce::MemoryBlock chunk;
    saved.getStateInformation (chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QIVGASKELsettings");
    EXPECT_EQ (xml->getDoubleAttribute ("hold"), 1.0);

    gaskel::QivGaskelAudioProcessor restored;
    restored.level = 0.7;
    restored.holdMax = 0.1;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (restored.getParameterText (0), "On");
    EXPECT_EQ (restored.holdMax, 0.1); // a restore sets the mode, it does not reset the hold

    const auto restore = [&restored] (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        restored.setStateInformation (block.getData(), (int) block.getSize());
    };
    restore ("<qivgaskelSETTINGS hold=\"0.5\"/>"); // the tag is compared ignoring case
    EXPECT_EQ (restored.getParameterText (0), "Infinity");
    restore ("<QIVBROLTsettings hold=\"1.0\"/>");
    EXPECT_EQ (restored.getParameter (0), 0.5f);
    restore ("<QIVGASKELsettings other=\"1.0\"/>");
    EXPECT_EQ (restored.getParameter (0), 0.5f);
    restore ("<QIVGASKELsettings hold=\"7.5\"/>");
    EXPECT_EQ (restored.getParameter (0), 1.0f);
    const char garbage[] = "VC2!\xff\xff\xff\x7f<";
    restored.setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (restored.getParameter (0), 1.0f);
}

TEST (GaskelProcessor, PassesAudioThroughAndMetersInputOneOnly)
{
    qivtest::clearSettings();
    gaskel::QivGaskelAudioProcessor mono;
    mono.setPlayConfigDetails (1, 2, 48000.0, 64);
    mono.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        b.setSample (0, i, (i & 1) ? 0.5f : -0.5f);
        b.setSample (1, i, 0.9f);
    }
    process (mono, b);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (b.getSample (1, i), b.getSample (0, i));
    EXPECT_EQ (b.getSample (0, 1), 0.5f);
    EXPECT_GT (mono.level, 0.0);

    // Stereo: both channels untouched; the second input changes no meter value.
    gaskel::QivGaskelAudioProcessor a, c;
    for (auto* p : { &a, &c })
    {
        p->setPlayConfigDetails (2, 2, 48000.0, 64);
        p->prepareToPlay (48000.0, 64);
    }
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> x (2, 64), y (2, 64);
        for (int i = 0; i < 64; ++i)
        {
            const float s = u (rng);
            x.setSample (0, i, s);
            y.setSample (0, i, s);
            x.setSample (1, i, u (rng));
            y.setSample (1, i, block % 3 == 0 ? std::numeric_limits<float>::infinity() : 1.0f);
        }
        juce::AudioBuffer<float> before;
        before.makeCopyOf (y);
        process (a, x);
        process (c, y);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (y.getSample (1, i), before.getSample (1, i));
    }
    EXPECT_EQ (a.level, c.level);
    EXPECT_EQ (a.hold, c.hold);
    EXPECT_EQ (a.overCount, c.overCount);
}

// A steady full-scale sine with the reference at -12 dB: full scale relative to the reference is
// 3.981; the 10.15 ms integration (with the 1000 ms return and the 4 Hz high-pass) lets the needle
// settle about 0.2 dB below it, at low, middle and high frequencies alike.
TEST (GaskelProcessor, FullScaleSineReadsFullScaleWithinAQuarterOfADecibel)
{
    qivtest::clearSettings();
    for (double frequency : { 100.0, 1000.0, 5000.0 })
    {
        SCOPED_TRACE (frequency);
        gaskel::QivGaskelAudioProcessor p;
        p.setPlayConfigDetails (2, 2, 44100.0, 441);
        p.prepareToPlay (44100.0, 441);
        juce::AudioBuffer<float> b (2, 441);
        double highest = 0.0;
        int64_t n = 0;
        for (int block = 0; block < 300; ++block)
        {
            for (int i = 0; i < 441; ++i, ++n)
                b.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) n / 44100.0));
            b.clear (1, 0, 441);
            process (p, b);
            if (block >= 200)
                highest = std::max (highest, p.level);
        }
        EXPECT_LT (std::abs (dB (highest / 3.981)), 0.25) << highest;
        EXPECT_LT (highest, 3.981);
        EXPECT_GT (p.overCount, 0.0); // +12 dB over the reference passes the +8.15 dB over level
    }
}

TEST (GaskelProcessor, BadSamplesBlocksAndReleaseLeaveAWorkingMeter)
{
    qivtest::clearSettings();
    gaskel::QivGaskelAudioProcessor p;
    p.setPlayConfigDetails (1, 1, 48000.0, 32);
    p.prepareToPlay (48000.0, 32);
    juce::AudioBuffer<float> b (1, 32);
    b.clear();
    b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    b.setSample (0, 9, std::numeric_limits<float>::infinity());
    process (p, b);
    const double duration = p.blockDuration;
    EXPECT_TRUE (std::isfinite (p.level));

    juce::AudioBuffer<float> empty (1, 0);
    process (p, empty);
    EXPECT_EQ (p.blockDuration, duration); // a 0-sample block leaves the clock alone

    for (int block = 0; block < 10; ++block)
    {
        for (int i = 0; i < 32; ++i)
            b.setSample (0, i, (i & 1) ? 0.5f : -0.5f);
        process (p, b);
    }
    EXPECT_GT (p.level, 1.0); // the meter came back
    EXPECT_TRUE (std::isfinite (p.hold));

    p.holdMax = 1.5;
    const auto age = p.holdAge;
    p.releaseResources();
    EXPECT_EQ (p.level, 0.0);
    EXPECT_EQ (p.hold, 0.0);
    EXPECT_EQ (p.overCount, 0.0);
    EXPECT_EQ (p.holdMax, 1.5);
    EXPECT_EQ (p.holdAge, age);
}

//==============================================================================
// The same mono programme, the same stored settings: Gaskel's meter equals Brolt's left channel in
// LR mode bit for bit, over every block size and with each setting changed through the store.
TEST (GaskelAgainstBrolt, SameProgrammeAndStoredSettingsGiveTheSameMeterBitForBit)
{
    for (int broltInputs : { 1, 2 })
    {
        SCOPED_TRACE (broltInputs);
        qivtest::clearSettings();
        brolt::settings().clear();
        gaskel::settings().clear();
        constexpr double fs = 48000.0;

        brolt::QivBroltAudioProcessor b;
        b.setPlayConfigDetails (broltInputs, 2, fs, 4096);
        b.prepareToPlay (fs, 4096);
        gaskel::QivGaskelAudioProcessor g;
        g.setPlayConfigDetails (2, 2, fs, 4096);
        g.prepareToPlay (fs, 4096);

        std::mt19937 rng (11 + (unsigned) broltInputs);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        const char* names[] = { "broltReference", "broltIntegration", "broltHold", "broltReturn", "broltOver",
                                "broltOverReference" };
        const float values[] = { 0.0f, 1.0f, 0.35f, 0.5f, 0.52f, 0.222f, 0.9f, 0.1f, 0.66f };
        const int blockSizes[] = { 0, 1, 37, 4096, 255 };

        int64_t n = 0;
        for (int segment = 0; segment < 120; ++segment)
        {
            // One setting changed through the store, and both products re-read it.
            store (names[segment % 6], qiv::settingToText (values[(size_t) segment % std::size (values)]));
            brolt::settings().load (fs);
            g.reloadMeterSettings();

            if (segment % 7 == 3)
            {
                const float hold = (float) (segment % 3) * 0.5f;
                b.setParameter (brolt::QivBroltAudioProcessor::holdIndex, hold);
                g.setParameter (gaskel::QivGaskelAudioProcessor::holdIndex, hold);
            }

            const float loudness = segment % 5 == 0 ? 0.0f : segment % 5 == 1 ? 1.0f : u (rng) * u (rng);
            const int size = blockSizes[segment % 5];
            for (int block = 0; block < 6; ++block)
            {
                juce::AudioBuffer<float> forBrolt (2, size), forGaskel (2, size);
                for (int i = 0; i < size; ++i, ++n)
                {
                    float x = loudness * (segment % 2 ? u (rng) : (float) std::sin (0.05 * (double) n));
                    if (segment % 11 == 4 && i == size / 2)
                        x = (i & 1) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                    forBrolt.setSample (0, i, x);
                    forGaskel.setSample (0, i, x);
                    forBrolt.setSample (1, i, u (rng));
                    forGaskel.setSample (1, i, u (rng));
                }
                process (b, forBrolt);
                process (g, forGaskel);
                ASSERT_EQ (g.level, b.levelL) << "segment " << segment;
                ASSERT_EQ (g.hold, b.holdL) << "segment " << segment;
                ASSERT_EQ (g.overCount, b.overCountL) << "segment " << segment;
                ASSERT_EQ (g.holdAge, b.holdAgeL) << "segment " << segment;
                ASSERT_EQ (g.startLevel, b.startLevelL);
                ASSERT_EQ (g.startHold, b.startHoldL);
            }
        }

        // And both display the same at a tick.
        b.interpolateNeedle (0.3f);
        b.interpolateHold (0.3f);
        g.interpolateNeedle (0.3f);
        g.interpolateHold (0.3f);
        EXPECT_EQ (g.displayLevel, b.displayLevelL);
        EXPECT_EQ (g.displayHold, b.displayHoldL);
    }
}
