/*
 * Tests for the meter settings that all processor instances share through settings() and
 * SettingsStore. They cover the defaults, how stored texts are parsed or fall back, how time
 * settings snap to 81 steps with detent texts, the reference, over-count and over-reference steps,
 * and the nine-digit text used for saving. They also cover loading on the first processor only,
 * merging on save, and coefficients that follow the last sample rate. Each test starts from an
 * empty store and cleared settings, because both outlive any single processor.
 */
#include "BroltProcessor.h"
#include "PeakMeterSettings.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace peak;
using brolt::saveMeterDefaults;
using brolt::settings;
using qiv::formatFixed;
using qiv::settingToText;

namespace
{
class PeakMeterSettingsTest : public ::testing::Test
{
protected:
    // Both the store and the in-memory settings are cleared, because settings() is one shared
    // object, so values from an earlier test would leak into the next.
    void SetUp() override
    {
        qivtest::clearSettings();
        settings().clear();
    }

    // Writes raw text under the type's store path without any parsing, so tests can plant
    // malformed or out-of-range texts.
    static void store (int type, const juce::String& text) { SettingsStore::setValue (settings().storePath (type), text); }

    // Sets a time setting to the step whose knob position is p (0..20 in quarters).
    static void setPosition (brolt::QivBroltAudioProcessor& p, int type, double position)
    {
        // position * 4 / 80 equals position / 20, so position 10 gives 0.5 and position 10.25
        // gives 0.5125.
        p.setMeterSetting (type, (float) (position * 4.0 / 80.0));
    }
};
} // namespace

TEST_F (PeakMeterSettingsTest, DefaultsWhenTheStoreIsEmpty)
{
    brolt::QivBroltAudioProcessor p;
    auto& s = settings();

    // 0.2511886 is 10^(-12/20), the linear gain for -12 dB, and invRefGain is its reciprocal.
    EXPECT_NEAR (s.refGain.load(), 0.2511886, 1e-7);
    EXPECT_NEAR (s.invRefGain.load(), 3.9810717, 1e-7);
    EXPECT_EQ (p.getMeterSettingText (referenceType), "-12.0dBFS");

    // The default is 41 steps of 1/80. A setting of 0.52 truncates to the same step (0.52 * 80 =
    // 41.6), but that step reports position 10.45 rather than 41 / 4 = 10.25.
    EXPECT_EQ (s.integrationSetting.load(), 41 * 0.0125);
    EXPECT_EQ (quantiseTime (0.52f, integrationType).position, 10.45f);
    EXPECT_NEAR (s.integrationMs.load(), 10.1495637, 1e-7);
    EXPECT_EQ (p.getMeterSettingText (integrationType), "10.1ms");

    EXPECT_NEAR (s.holdTimeMs.load(), 1000.0, 1e-9);
    EXPECT_NEAR (s.returnTimeMs.load(), 1000.0, 1e-9);
    EXPECT_EQ (p.getMeterSettingText (holdTimeType), "1.00s");
    EXPECT_EQ (p.getMeterSettingText (returnTimeType), "1.00s");

    // The default over count of 3 matches the 0.222 setting checked in
    // OverCountAndOverReferenceSteps.
    EXPECT_EQ (s.overCountLimit.load(), 3.0);
    EXPECT_EQ (s.overReference.load(), 0.0);
    EXPECT_EQ (s.midAttenSetting.load(), 0.5); // M3

    // The coefficients first hold values for 44.1 kHz.
    EXPECT_DOUBLE_EQ (s.holdSamples.load(), 44100.0);
    // With c = 1 - 0.0625^(1/N), the level falls to 1/16 after N samples, which is one second at
    // 44100 Hz, the default return time.
    EXPECT_DOUBLE_EQ (s.releaseCoef.load(), 1.0 - std::pow (0.0625, 1.0 / 44100.0));
    // The attack coefficient reaches 1% remaining after integrationMs worth of samples.
    EXPECT_DOUBLE_EQ (s.attackCoef.load(), 1.0 - std::pow (0.01, 1.0 / (44100.0 * s.integrationMs.load() * 0.001)));
}

TEST_F (PeakMeterSettingsTest, StoredTextsOutsideTheRangeFallBack)
{
    struct Case
    {
        const char* text;
        double expectedReference;
    };
    // Per the table, texts that parse to a number outside 0..1, including overflow such as
    // "1e999", fall back to 0.5. Unparsable text, "nan", an empty string and underflow such as
    // "1e-400" give 0. A leading number followed by junk ("+0.75x") is kept. The expected values
    // are floats widened to double.
    const Case cases[] = {
        { "1", 1.0 },        { "0", 0.0 },       { "0.75", (double) 0.75f }, { "1.0001", 0.5 },
        { "-0.01", 0.5 },    { "abc", 0.0 },     { "nan", 0.0 },             { "1e999", 0.5 },
        { "  0.25", 0.25 },  { "", 0.0 },        { "0.5e3000000000", 0.5 },  { "1e-400", 0.0 },
        { "+0.75x", (double) 0.75f }, { ".25", 0.25 }, { "-", 0.0 },
    };
    for (auto& c : cases)
    {
        // Both the store and the settings are reset for every case, so each load sees only this
        // case's text.
        qivtest::clearSettings();
        settings().clear();
        store (referenceType, c.text);
        settings().load (44100.0);
        EXPECT_EQ (settings().referenceSetting.load(), c.expectedReference) << "stored text '" << c.text << "'";
    }

    // Each type has its own default number.
    qivtest::clearSettings();
    // Every type gets the out-of-range text "2", so each must fall back to its own default.
    for (int type = firstType; type <= lastType; ++type)
        store (type, "2");
    settings().load (44100.0);
    EXPECT_EQ (settings().getStoredValue (referenceType), 0.5f);
    EXPECT_EQ (settings().integrationSetting.load(), 41 * 0.0125);
    EXPECT_EQ (settings().getStoredValue (overCountType), 0.222f);
    EXPECT_EQ (settings().getStoredValue (overReferenceType), 0.0f);
    EXPECT_EQ (settings().getStoredValue (midAttenType), 0.5f);
}

TEST_F (PeakMeterSettingsTest, IntegrationEndsAndSmallestStep)
{
    brolt::QivBroltAudioProcessor p;
    // At setting 0 the integration time is 0 ms and attackCoef is exactly 1, so the meter follows
    // the input with no smoothing.
    p.setMeterSetting (integrationType, 0.0f);
    EXPECT_EQ (settings().integrationMs.load(), 0.0);
    EXPECT_EQ (settings().attackCoef.load(), 1.0);
    EXPECT_EQ (p.getMeterSettingText (integrationType), "0.0ms");

    // The smallest non-zero step, 1/80, already gives about 0.0594 ms and a coefficient below 1.
    p.setMeterSetting (integrationType, 0.0125f);
    EXPECT_NEAR (settings().integrationMs.load(), 0.0594, 1e-4);
    EXPECT_LT (settings().attackCoef.load(), 1.0);

    p.setMeterSetting (integrationType, 1.0f);
    EXPECT_EQ (p.getMeterSettingText (integrationType), "100.0ms");
}

TEST_F (PeakMeterSettingsTest, QuantisationTruncatesInSinglePrecision)
{
    // 0.5125 in single precision lies just below 41/80, yet its product with 80, rounded to
    // single precision, is exactly 41.
    EXPECT_EQ (quantiseTime (0.5125f, holdTimeType).index, 41);
    // 0.5124 * 80 = 40.992 truncates down to 40. The top setting 1.0 is index 80, so there are 81
    // steps.
    EXPECT_EQ (quantiseTime (0.5124f, holdTimeType).index, 40);
    EXPECT_EQ (quantiseTime (1.0f, holdTimeType).index, 80);
    EXPECT_EQ (quantiseTime (0.0f, holdTimeType).index, 0);
}

TEST_F (PeakMeterSettingsTest, DetentTablesGiveTheirTexts)
{
    struct Row
    {
        int type;
        double position;
        const char* text;
    };
    // Each row sets a knob position in quarters and expects the text of its step. Whole positions
    // and fractional positions come from detent tables that differ per type, and the return time
    // uses the same table as the hold time.
    const Row rows[] = {
        { integrationType, 1.75, "0.4ms" },  { integrationType, 2, "0.5ms" },      { integrationType, 6, "3.2ms" },
        { integrationType, 6.25, "3.4ms" },  { integrationType, 8, "5.5ms" },      { integrationType, 10, "10.0ms" },
        { integrationType, 10.25, "10.1ms" }, { integrationType, 10.5, "10.5ms" }, { integrationType, 11.75, "13.5ms" },
        { integrationType, 12, "14.0ms" },   { integrationType, 14, "25.0ms" },    { integrationType, 16, "40.0ms" },
        { integrationType, 18, "70.0ms" },   { integrationType, 18.25, "70.4ms" }, { integrationType, 18.5, "73.0ms" },
        { holdTimeType, 1.75, "0.14s" },     { holdTimeType, 2, "0.15s" },         { holdTimeType, 5.75, "0.36s" },
        { holdTimeType, 6, "0.37s" },        { holdTimeType, 8, "0.65s" },         { holdTimeType, 11.75, "1.45s" },
        { holdTimeType, 12, "1.50s" },       { holdTimeType, 14, "2.80s" },        { holdTimeType, 14.25, "2.83s" },
        { holdTimeType, 14.5, "2.88s" },     { holdTimeType, 16, "4.00s" },        { holdTimeType, 18, "7.00s" },
        { holdTimeType, 18.25, "7.08s" },    { returnTimeType, 18.5, "7.24s" },    { returnTimeType, 12, "1.50s" },
        { holdTimeType, 0, "0.10s" },        { returnTimeType, 20, "10.00s" },     { holdTimeType, 10, "1.00s" },
    };

    brolt::QivBroltAudioProcessor p;
    for (auto& r : rows)
    {
        setPosition (p, r.type, r.position);
        EXPECT_EQ (p.getMeterSettingText (r.type), r.text) << "type " << r.type << " position " << r.position;
    }

    // A replacement is not looked up again: 18.25 becomes 18.5, not 18.65.
    EXPECT_EQ (quantiseTime ((float) (18.25 / 20.0), integrationType).position, 18.5f);
    // Fed in directly, 18.5 maps to its own replacement, 18.65.
    EXPECT_EQ (quantiseTime ((float) (18.5 / 20.0), integrationType).position, 18.65f);
}

TEST_F (PeakMeterSettingsTest, ReferenceTexts)
{
    brolt::QivBroltAudioProcessor p;
    // The reference setting spans -24 to 0 dBFS, 12 dB per half. 0.99998 rounds to "-0.0dBFS"
    // because formatFixed keeps the sign after rounding.
    const std::pair<float, const char*> cases[] = {
        { 1.0f, "0.0dBFS" }, { 0.5f, "-12.0dBFS" }, { 0.0f, "-24.0dBFS" }, { 0.99998f, "-0.0dBFS" }, { 0.75f, "-6.0dBFS" },
    };
    for (auto& c : cases)
    {
        p.setMeterSetting (referenceType, c.first);
        EXPECT_EQ (p.getMeterSettingText (referenceType), c.second) << c.first;
        // refGain and invRefGain are updated together, so they stay reciprocal after every change.
        EXPECT_DOUBLE_EQ (settings().invRefGain.load() * settings().refGain.load(), 1.0);
    }
}

TEST_F (PeakMeterSettingsTest, OverCountAndOverReferenceSteps)
{
    brolt::QivBroltAudioProcessor p;
    // The over count goes from 1 to 10 in steps of about 1/9 (0.111 gives 2), and both 0.999 and
    // 1.0 give 10.
    const std::pair<float, double> counts[] = { { 0.0f, 1 }, { 0.111f, 2 }, { 0.222f, 3 }, { 0.999f, 10 }, { 1.0f, 10 } };
    for (auto& c : counts)
    {
        p.setMeterSetting (overCountType, c.first);
        EXPECT_EQ (settings().overCountLimit.load(), c.second) << c.first;
    }
    // The over reference has four steps of 1/3, from 0 to 1.
    const std::pair<float, double> refs[] = { { 0.0f, 0.0 }, { 0.333f, 1.0 / 3 }, { 0.666f, 2.0 / 3 }, { 0.999f, 1.0 } };
    for (auto& r : refs)
    {
        p.setMeterSetting (overReferenceType, r.first);
        EXPECT_EQ (settings().overReference.load(), r.second) << r.first;
    }

    // Types outside the family change nothing.
    const auto before = settings().getStoredValue (overReferenceType);
    p.setMeterSetting (2, 0.7f);
    p.setMeterSetting (10, 0.7f);
    EXPECT_EQ (settings().getStoredValue (overReferenceType), before);
    // An unhandled type reads back as an empty text.
    EXPECT_EQ (p.getMeterSettingText (7), "");
}

TEST_F (PeakMeterSettingsTest, WrittenTextUsesNineSignificantDigits)
{
    // Nine significant digits let any float be read back exactly. Trailing zeros are dropped, so
    // 0.5 gives "0.5" and 0 gives "0".
    EXPECT_EQ (settingToText (0.5f), "0.5");
    EXPECT_EQ (settingToText ((float) (41 * 0.0125)), "0.512499988");
    EXPECT_EQ (settingToText (0.222f), "0.222000003");
    EXPECT_EQ (settingToText (0.0f), "0");
    EXPECT_EQ (settingToText (1.0f), "1");

    brolt::QivBroltAudioProcessor p;
    // saveMeterDefaults writes all seven types. The file holds one key=value line per type, in the
    // order checked below.
    saveMeterDefaults();
    EXPECT_EQ (SettingsStore::getValue (settings().storePath (integrationType)).value_or (""), "0.512499988");
    EXPECT_EQ (SettingsStore::getValue (settings().storePath (overReferenceType)).value_or (""), "0");
    EXPECT_EQ (SettingsStore::fileForKey ("HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVBROLT").loadFileAsString(),
               "broltReference=0.5\nbroltIntegration=0.512499988\nbroltHold=0.5\nbroltReturn=0.5\n"
               "broltOver=0.222000003\nbroltOverReference=0\nbroltMS=0.5\n");

    settings().writeMeterSetting (midAttenType, 0.25f);
    EXPECT_EQ (settings().readMeterSetting (midAttenType), 0.25f);
}

TEST_F (PeakMeterSettingsTest, EveryTimeStepSurvivesTheStore)
{
    for (int type : { integrationType, holdTimeType, returnTimeType })
    {
        for (int k = 0; k <= 80; ++k)
        {
            // For each of the 81 steps and each time type, the value is written as text, read back
            // and set again. The step index and the stored float must both come through unchanged.
            settings().set (type, (float) (k / 80.0), 48000.0);
            const auto written = settings().getStoredValue (type);
            settings().writeMeterSetting (type, written);
            settings().set (type, settings().readMeterSetting (type), 48000.0);
            EXPECT_EQ (quantiseTime (settings().getStoredValue (type), type).index, k) << "type " << type;
            EXPECT_EQ (settings().getStoredValue (type), written);
        }
    }
}

TEST_F (PeakMeterSettingsTest, OnlyTheFirstProcessorLoadsAndEveryOneSaves)
{
    // Only the first processor loads from the store; the second processor leaves the 0.25 already
    // in memory.
    store (referenceType, "0.25");
    auto first = std::make_unique<brolt::QivBroltAudioProcessor>();
    EXPECT_EQ (settings().referenceSetting.load(), 0.25);

    store (referenceType, "0.75");
    auto second = std::make_unique<brolt::QivBroltAudioProcessor>();
    EXPECT_EQ (settings().referenceSetting.load(), 0.25);

    // Closing one instance writes the whole set, except that a value this process has not changed
    // keeps what another process saved meanwhile (the 0.75 stored above).
    second->setMeterSetting (returnTimeType, 0.25f);
    second.reset();
    // Closing the second processor keeps the 0.75 stored by another process for the unchanged
    // reference, but writes the return time this process set.
    EXPECT_EQ (settings().readMeterSetting (referenceType), 0.75f);
    EXPECT_EQ (settings().readMeterSetting (returnTimeType), 0.25f);

    // Once this process changes it, its value is written.
    first->setMeterSetting (referenceType, 0.375f);
    // Once the first processor changes the reference, its own 0.375 overrides the stored 0.75 when
    // it closes.
    first.reset();
    EXPECT_EQ (settings().readMeterSetting (referenceType), 0.375f);
}

TEST_F (PeakMeterSettingsTest, CoefficientsFollowTheLastRate)
{
    brolt::QivBroltAudioProcessor a, b;
    a.prepareToPlay (48000.0, 512);
    // holdSamples is the hold time times the rate: 1 s at 48000 Hz gives 48000. Each prepareToPlay
    // recomputes the shared value, so the last rate wins.
    EXPECT_DOUBLE_EQ (settings().holdSamples.load(), 48000.0);
    b.prepareToPlay (96000.0, 512);
    EXPECT_DOUBLE_EQ (settings().holdSamples.load(), 96000.0);

    // A setting changed through one processor uses that processor's rate.
    a.setMeterSetting (returnTimeType, 0.5f);
    // b prepared at 96000 Hz, but a change made through a recomputes with a's 48000 Hz.
    EXPECT_DOUBLE_EQ (settings().releaseCoef.load(), 1.0 - std::pow (0.0625, 1.0 / 48000.0));
}

TEST (FormatFixed, RoundsMagnitudeHalfUpAndKeepsTheSign)
{
    // Half-up rounding is applied to the magnitude and the sign is put back afterwards: -0.25
    // gives "-0.3", -0.01 gives "-0.0", and 9.999 carries over to "10.00".
    const std::tuple<double, int, const char*> cases[] = {
        { 0.25, 1, "0.3" },  { -0.25, 1, "-0.3" }, { -0.01, 1, "-0.0" }, { 10.1495637, 1, "10.1" },
        { 1.0, 2, "1.00" },  { 9.999, 2, "10.00" }, { 0.0, 0, "0" },     { 123.456, 2, "123.46" },
    };
    for (auto& [value, decimals, text] : cases)
        EXPECT_EQ (formatFixed (value, decimals), text) << value;
}
