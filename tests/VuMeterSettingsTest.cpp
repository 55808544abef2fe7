/*
 * Tests the VU meter settings held in the shared tessil::settings() object. The tests cover the
 * defaults of an empty store, the table that fixes load order and value names, and the fallbacks
 * for stored texts that are out of range or not numbers. They also check the laws turning knob
 * positions into times, gains and counts, the needle tuning, and that saved texts reload to the
 * same floats. Each test starts from an emptied settings folder and a cleared settings object. The
 * last test checks that a later processor does not reload the store, yet each processor's changes
 * reach it.
 */
#include "SettingsStore.h"
#include "TessilProcessor.h"
#include "TestSupport.h"
#include "VuMeterSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vu;
using tessil::settings;

namespace
{
class VuMeterSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both are emptied because the settings object is shared by every test: clearing only the
        // folder would keep values loaded or set by an earlier test.
        qivtest::clearSettings();
        settings().clear();
    }

    // Writes the raw text under the store path of that setting type, where load reads it back.
    static void store (int type, const juce::String& text) { SettingsStore::setValue (settings().storePath (type), text); }

    // Loads from an empty store except for the given texts.
    static void loadWith (std::initializer_list<std::pair<int, const char*>> texts)
    {
        qivtest::clearSettings();
        settings().clear();
        for (auto& [type, text] : texts)
            store (type, text);
        // Every type not given in texts is loaded from an empty entry, so it takes the same value
        // as on an empty store.
        settings().load();
    }

    // A hold setting at knob position p (0..20 in quarters).
    static float holdPosition (double p) { return (float) (p / 20.0); }
};
} // namespace

TEST_F (VuMeterSettingsTest, DefaultsWhenTheStoreIsEmpty)
{
    // Constructing the processor loads the settings from the empty store, so the defaults below
    // are what a first processor sees.
    tessil::QivTessilAudioProcessor p;
    auto& s = settings();

    EXPECT_EQ (s.meterType.load(), 0.5f); // type B
    EXPECT_TRUE (isTypeB (s.meterType.load()));
    EXPECT_EQ (s.midAttenSetting.load(), 0.5f);
    EXPECT_NEAR (s.refGain.load(), 0.2511886, 1e-7);
    EXPECT_EQ (p.getMeterSettingText (referenceType), "-12.0dBFS");
    EXPECT_NEAR (s.integrationMs.load(), 350.1, 1e-6);
    EXPECT_EQ (p.getMeterSettingText (integrationType), "300ms");
    // The backlight setting scaled to 0..4 and rounded half up: the default 0.5 gives 2.5,
    // truncated to face row 2.
    EXPECT_EQ (std::trunc (4.0 * s.backlightSetting.load() + 0.5), 2.0); // face row 2
    EXPECT_NEAR (s.holdTimeMs.load(), 1000.0, 1e-9);
    EXPECT_EQ (p.getMeterSettingText (holdTimeType), "1.00s");
    EXPECT_EQ (s.overCountLimit.load(), 3.0);
    EXPECT_EQ (s.overReference.load(), 1.0);
}

TEST_F (VuMeterSettingsTest, TableOrderNamesDefaultsAndFallbacks)
{
    // Loaded and saved in this order: the integration time before anything else.
    const auto entries = settingEntries();
    const int order[] = { 6, 5, 3, 7, 4, 8, 9, 10 };
    const char* names[] = { "vuIntegration", "vuReference", "vuType", "vuBacklit", "vuM", "vuHold", "vuOver", "vuOverRef" };
    ASSERT_EQ (entries.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (entries[i].type, order[i]);
        EXPECT_STREQ (entries[i].valueName, names[i]);
    }
    EXPECT_EQ (settings().storePath (meterTypeType), "HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVTESSIL\\vuType");

    // The meter type: missing gives type B, out of range type A, not a number 0 (type A).
    struct Case
    {
        int type;
        const char* text;
        float expected;
    };
    // The fallbacks differ by type: an out of range meter type gives 0 (type A), while an out of
    // range backlight text such as "2" gives the default 0.5.
    const Case cases[] = {
        { meterTypeType, "1.5", 0.0f },     { meterTypeType, "abc", 0.0f },  { meterTypeType, "1", 1.0f },
        { overCountType, "7", 0.222f },     { overReferenceType, "-1", 1.0f }, { referenceType, "nan", 0.0f },
        { referenceType, "-inf", 0.0f },     { integrationType, "1e999", 0.5f }, { integrationType, "0.5e3000000000", 0.5f },
        { holdTimeType, "-0.0001", 0.5f },  { midAttenType, "0.25", 0.25f }, { backlightType, "2", 0.5f },
    };
    for (auto& c : cases)
    {
        loadWith ({ { c.type, c.text } });
        EXPECT_EQ (settings().getStoredValue (c.type), c.expected) << "type " << c.type << " text '" << c.text << "'";
        // Whatever the bad text, every stored value and the derived integration time and inverse
        // reference gain stay finite.
        for (int type = firstType; type <= lastType; ++type)
            EXPECT_TRUE (std::isfinite (settings().getStoredValue (type)));
        EXPECT_TRUE (std::isfinite (settings().integrationMs.load()));
        EXPECT_TRUE (std::isfinite (settings().invRefGain.load()));
    }
    loadWith ({});
    EXPECT_EQ (settings().getStoredValue (meterTypeType), 0.5f);
    EXPECT_EQ (settings().overCountLimit.load(), 3.0); // 0.222 gives round (1.998) + 1
}

TEST_F (VuMeterSettingsTest, LawsAndTextsAtTheirPositions)
{
    auto& s = settings();
    struct Integration
    {
        float x;
        double ms;
        const char* text;
    };
    const Integration integrations[] = {
        { 0.0f, 61.89, "53ms" }, { 0.35f, 208.2, "178ms" }, { 0.5f, 350.1, "300ms" }, { 1.0f, 1980.46, "1697ms" },
    };
    for (auto& c : integrations)
    {
        // set updates integrationMs at once, and the text is not that value: at 0.5 the time is
        // 350.1 ms but the text reads 300ms.
        s.set (integrationType, c.x);
        EXPECT_NEAR (s.integrationMs.load(), c.ms, 0.05) << c.x;
        EXPECT_EQ (s.getText (integrationType), c.text) << c.x;
    }

    struct Reference
    {
        float x;
        const char* text;
    };
    const Reference references[] = {
        { 0.0f, "-24.0dBFS" }, { 0.5f, "-12.0dBFS" }, { (float) (24 * (double) 0.041666f), "-0.0dBFS" }, { 1.0f, "0.0dBFS" },
    };
    for (auto& c : references)
    {
        s.set (referenceType, c.x);
        EXPECT_EQ (s.getText (referenceType), c.text) << c.x;
        // invRefGain is kept as the exact inverse of refGain at each position, including the
        // near-full 0.999984 that prints as "-0.0dBFS".
        EXPECT_DOUBLE_EQ (s.invRefGain.load() * s.refGain.load(), 1.0);
    }
    s.set (referenceType, 0.5f);
    // At 0.5 the reference is -12 dB, and refGain is 10^(-12 * 0.05f), about 0.2512, the same as
    // the default.
    EXPECT_DOUBLE_EQ (s.refGain.load(), std::pow (10.0, -12.0 * (double) 0.05f));

    // Hold: the detents move 2, 6, 12, 14, 16, 18 and 18.5 onto round times; 13 follows the law.
    struct Hold
    {
        double position, ms;
        const char* text;
    };
    const Hold holds[] = {
        { 0, 100.0, "0.10s" },   { 2, 147.9, "0.15s" },   { 6, 371.5, "0.37s" },    { 10, 1000.0, "1.00s" },
        { 12, 1499.7, "1.50s" }, { 13, 1995.3, "2.00s" }, { 14, 2799.0, "2.80s" },  { 16, 4004.1, "4.00s" },
        { 18, 7000.0, "7.00s" }, { 18.5, 7244.4, "7.24s" }, { 20, 10000.0, "10.00s" },
    };
    for (auto& c : holds)
    {
        s.set (holdTimeType, holdPosition (c.position));
        EXPECT_NEAR (s.holdTimeMs.load(), c.ms, 0.05) << c.position;
        EXPECT_EQ (s.getText (holdTimeType), c.text) << c.position;
    }

    // The hold setting is stored as one of 81 steps, rounded half up.
    s.set (holdTimeType, 0.33f);
    // 0.33 * 80 = 26.4, which rounds to step 26 and is stored as 26 * 0.0125 = 0.325.
    EXPECT_EQ (s.getStoredValue (holdTimeType), (float) (26 * 0.0125));
    s.set (holdTimeType, (float) (0.5 / 80.0));
    // Exactly half a step rounds up to step 1.
    EXPECT_EQ (s.getStoredValue (holdTimeType), 0.0125f);

    struct Step
    {
        int type;
        float x;
        double expected;
    };
    const Step steps[] = {
        { overCountType, 0.05f, 1.0 },      { overCountType, 0.999f, 10.0 },       { overCountType, 0.0f, 1.0 },
        { overReferenceType, 0.999f, 1.0 }, { overReferenceType, 0.15f, 0.0 },    { overReferenceType, 0.2f, 1.0 / 3.0 },
        { overReferenceType, 0.5f, 2.0 / 3.0 },
    };
    for (auto& c : steps)
    {
        s.set (c.type, c.x);
        // The over counts match round (9x) + 1: 0.05 gives round (0.45) + 1 = 1, and 0.999 gives
        // round (8.991) + 1 = 10.
        EXPECT_EQ (c.type == overCountType ? s.overCountLimit.load() : s.overReference.load(), c.expected) << c.type << " " << c.x;
    }

    // Types outside 3..10 change nothing.
    const float before = s.getStoredValue (meterTypeType);
    s.set (2, 0.9f);
    s.set (11, 0.9f);
    EXPECT_EQ (s.getStoredValue (meterTypeType), before);
}

TEST_F (VuMeterSettingsTest, NeedleTuningTable)
{
    struct Case
    {
        double meterType, ms, riseQ, riseHz, fallQ, fallHz;
    };
    const Case cases[] = {
        { 0.0, 350.1, 0.57, 2.4496, 0.68, 1.5310 },     { 0.5, 350.1, 0.5, 2.2965, 0.8972, 1.3396 },
        { 0.49, 61.89, 0.57, 13.857, 0.68, 8.661 },     { 1.0, 61.89, 0.5, 12.991, 0.8972, 7.578 },
        { 0.0, 1980.46, 0.57, 0.4330, 0.68, 0.2706 },   { 0.75, 1980.46, 0.5, 0.4060, 0.8972, 0.2368 },
    };
    for (auto& c : cases)
    {
        // The Q values depend only on the meter type: 0.49 and below get 0.57 and 0.68, while 0.5
        // and above get 0.5 and 0.8972. Frequency times integration time stays constant per type.
        // For example, 2.2965 Hz * 350.1 / 61.89 gives the 12.991 Hz expected at 61.89 ms.
        const auto t = needleTuningFor (c.meterType, c.ms);
        EXPECT_EQ (t.riseQ, c.riseQ);
        EXPECT_EQ (t.fallQ, c.fallQ);
        EXPECT_NEAR (t.riseFrequency, c.riseHz, 0.001) << c.meterType << " " << c.ms;
        EXPECT_NEAR (t.fallFrequency, c.fallHz, 0.001) << c.meterType << " " << c.ms;
    }
}

TEST_F (VuMeterSettingsTest, TextsStoreAndReloadExactly)
{
    auto& s = settings();
    const float values[] = { 0.5f, 1.0f, 0.0f, 0.25f, 7 * 0.05f, (float) (24 * (double) 0.041666f), 0.123456789f };
    for (float v : values)
    {
        for (int type = firstType; type <= lastType; ++type)
            s.set (type, v);
        ASSERT_TRUE (s.save());
        // The saved text is settingToText of the float itself, so 0.35f is written with nine
        // digits as "0.349999994" and reloads to the same float.
        EXPECT_EQ (SettingsStore::getValue (s.storePath (midAttenType), {}), qiv::settingToText (v));

        // Snapshots the values as stored after set, since some types store a stepped value rather
        // than v, for example the hold setting.
        const auto stored = [&] { std::vector<float> r; for (int t = firstType; t <= lastType; ++t) r.push_back (s.getStoredValue (t)); return r; }();
        s.clear();
        s.load();
        for (int type = firstType; type <= lastType; ++type)
            EXPECT_EQ (s.getStoredValue (type), stored[(size_t) (type - firstType)]) << type << " " << v;
    }
    EXPECT_EQ (qiv::settingToText (7 * 0.05f), "0.349999994");
    EXPECT_EQ (qiv::settingToText ((float) (24 * (double) 0.041666f)), "0.999984026");
}

TEST_F (VuMeterSettingsTest, OnlyTheFirstProcessorLoadsAndEveryOneSaves)
{
    store (referenceType, "0.25");
    auto first = std::make_unique<tessil::QivTessilAudioProcessor>();
    // The first processor loads the stored 0.25.
    EXPECT_EQ (settings().referenceSetting.load(), 0.25);

    store (referenceType, "0.75");
    auto second = std::make_unique<tessil::QivTessilAudioProcessor>();
    // The second processor does not reload the store, so the 0.75 written before it was made is
    // not seen.
    EXPECT_EQ (settings().referenceSetting.load(), 0.25);

    second->setMeterSetting (meterTypeType, 0.0f);
    second.reset();
    // After the second processor is destroyed, the store holds the meter type it set.
    EXPECT_EQ (settings().readMeterSetting (meterTypeType), 0.0f);

    first->setMeterSetting (referenceType, 0.375f);
    first.reset();
    // The first processor's later change is also in the store once it is destroyed.
    EXPECT_EQ (settings().readMeterSetting (referenceType), 0.375f);
}
