// The parts every product is built on, exercised with identities unlike Qiv Brolt's: another
// parameter order and channel configuration order, each block duration rounding, a settings
// table whose default texts and fallbacks differ, and the settings poller of the follower meters.

#include "MeterProcessor.h"
#include "SettingsKey.h"
#include "SettingsPoller.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace
{
//==============================================================================
// A processor with the stereo VU meter's shape: " LR/MS " first, then "Hold".
class TestProcessor : public qiv::MeterProcessor
{
public:
    explicit TestProcessor (qiv::BlockDurationPrecision precision = qiv::BlockDurationPrecision::doublePrecision)
        : qiv::MeterProcessor ({ "Test Meter",
                                 { { 2, 2 }, { 1, 2 }, { 1, 1 } },
                                 "TESTsettings",
                                 { { "lrms", " LR/MS ", "LRMS", qiv::ParameterKind::lrms },
                                   { "hold", "Hold", "hold", qiv::ParameterKind::hold } },
                                 precision })
    {
    }

    float getParameter (int index) override { return values[(size_t) index]; }
    void setParameter (int index, float value) override { values[(size_t) index] = sanitiseParameter (value); }

    void prepareToPlay (double sampleRate, int) override { acceptSampleRate (sampleRate); }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        meteredInputs = passThrough (buffer);
        if (meteredInputs > 0)
            startBlockClock (buffer.getNumSamples());
    }
    using juce::AudioProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    std::vector<float> values { 0.0f, 0.0f };
    int meteredInputs = -1;
};

bool supports (juce::AudioProcessor& p, int in, int out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
    return p.checkBusesLayoutSupported (layout);
}
} // namespace

TEST (MeterProcessor, DescribesItselfFromItsIdentity)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "Test Meter");
    EXPECT_TRUE (supports (p, 2, 2));
    EXPECT_TRUE (supports (p, 1, 2));
    EXPECT_TRUE (supports (p, 1, 1));
    EXPECT_FALSE (supports (p, 2, 1));
    EXPECT_FALSE (supports (p, 2, 4));

    ASSERT_EQ (p.getParameters().size(), 2);
    EXPECT_EQ (p.getParameters()[0]->getName (100), " LR/MS ");
    EXPECT_EQ (p.getParameters()[1]->getName (100), "Hold");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[1])->paramID, "hold");

    // Texts follow each parameter's kind, not its index.
    struct Case { int index; float value; const char* text; };
    const Case cases[] = {
        { 0, 0.0f, " LR " }, { 0, 0.49f, " LR " }, { 0, 0.5f, " LR " }, { 0, 0.51f, " MS " }, { 0, 1.0f, " MS " },
        { 1, 0.0f, "Off" },  { 1, 0.24f, "Off" },  { 1, 0.25f, "Infinity" }, { 1, 0.74f, "Infinity" },
        { 1, 0.75f, "On" },  { 1, std::nanf (""), "Off" }, { 1, 7.0f, "On" },
    };
    for (auto& c : cases)
        EXPECT_EQ (p.getParameters()[c.index]->getText (c.value, 100), c.text) << c.index << " " << c.value;

    EXPECT_EQ (p.getParameters()[0]->getValueForText (" MS "), 1.0f);
    EXPECT_EQ (p.getParameters()[1]->getValueForText ("infinity"), 0.5f);
    EXPECT_EQ (p.getParameters()[1]->getValueForText ("0.8"), 0.8f);
}

TEST (MeterProcessor, StateRoundTripAndForeignChunks)
{
    TestProcessor a;
    a.setParameter (0, 1.0f);
    a.setParameter (1, 0.5f);
    juce::MemoryBlock chunk;
    a.getStateInformation (chunk);

    TestProcessor b;
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (b.values, (std::vector<float> { 1.0f, 0.5f }));
    EXPECT_EQ (b.getParameterText (1), "Infinity");

    // The tag is compared ignoring case; a missing attribute keeps the present value; another
    // element, or values outside 0..1, change nothing beyond their clamp.
    const auto stateOf = [] (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
        return block;
    };
    TestProcessor c;
    c.values = { 0.0f, 1.0f };
    for (auto [xml, expected] : { std::pair<const char*, std::vector<float>> { "<testSETTINGS LRMS=\"1\"/>", { 1.0f, 1.0f } },
                                  { "<other LRMS=\"0\" hold=\"0\"/>", { 1.0f, 1.0f } },
                                  { "<TESTsettings hold=\"-3\"/>", { 1.0f, 0.0f } } })
    {
        const auto block = stateOf (xml);
        c.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (c.values, expected) << xml;
    }
}

TEST (MeterProcessor, PassThroughAndBlockClock)
{
    using P = qiv::BlockDurationPrecision;
    struct Case { P precision; double expected; };
    const Case cases[] = {
        { P::singleQuotient, (double) (3.0f / 44100.0f) },
        { P::singleCountDoubleRate, 3.0 / 44100.0 },
        { P::doublePrecision, 3.0 / 44100.0 },
    };
    for (auto& c : cases)
    {
        TestProcessor p (c.precision);
        juce::AudioBuffer<float> buffer (2, 3);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.blockDuration, c.expected);

        // An empty block leaves the clock alone.
        const double before = p.blockStartTime;
        juce::AudioBuffer<float> empty (2, 0);
        p.processBlock (empty, midi);
        EXPECT_EQ (p.blockDuration, c.expected);
        EXPECT_EQ (p.blockStartTime, before);
    }
    EXPECT_NE ((double) (3.0f / 44100.0f), 3.0 / 44100.0); // the cases above do tell the roundings apart

    // Mono in, stereo out: the input reaches both outputs; only one input is metered.
    TestProcessor p;
    p.setPlayConfigDetails (1, 2, 48000.0, 4);
    juce::AudioBuffer<float> buffer (2, 4);
    for (int i = 0; i < 4; ++i)
    {
        buffer.setSample (0, i, 0.25f * (float) i);
        buffer.setSample (1, i, 9.0f);
    }
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.meteredInputs, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (buffer.getSample (1, i), 0.25f * (float) i);

    // An unusable rate keeps the previous one.
    p.prepareToPlay (96000.0, 4);
    for (double bad : { 0.0, -48000.0, std::nan (""), HUGE_VAL })
        p.prepareToPlay (bad, 4);
    EXPECT_EQ (p.meterSampleRate.load(), 96000.0);
}

//==============================================================================
TEST (SettingsKey, LoadsInTableOrderWithDefaultsAndFallbacks)
{
    qivtest::clearSettings();
    // Default text and fallback differ on purpose, as for a setting whose missing value means
    // one thing and whose damaged value another.
    qiv::SettingsKey key ("HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVTEST",
                          { { 6, "six", "0.25", 0.75f }, { 3, "three", "0.5", 0.0f }, { 5, "five", "0.125", 1.0f } });
    SettingsStore::setValue (key.valuePath (3), "1.5");   // out of range: fallback
    SettingsStore::setValue (key.valuePath (5), "junk");  // no number: 0

    std::vector<std::pair<int, float>> applied;
    std::map<int, float> stored;
    key.load ([&] (int type, float value) { applied.emplace_back (type, value); stored[type] = value; },
              [&] (int type) { return stored[type]; });
    EXPECT_EQ (applied, (std::vector<std::pair<int, float>> { { 6, 0.25f }, { 3, 0.0f }, { 5, 0.0f } }));
    EXPECT_EQ (key.readInRange (42), 0.0f);
    EXPECT_EQ (key.valuePath (42), "");

    // A save writes every value in "%.9g"; a value this process left alone keeps what another
    // process saved meanwhile (or what the user typed, even when it does not read as a number),
    // one it changed is written.
    SettingsStore::setValue (key.valuePath (6), "0.5");   // another process
    SettingsStore::setValue (key.valuePath (3), "0.875"); // another process
    stored[3] = 0.1f;                                     // this process
    ASSERT_TRUE (key.save ([&] (int type) { return stored[type]; }));
    EXPECT_EQ (SettingsStore::getValue (key.valuePath (6), ""), "0.5");
    EXPECT_EQ (SettingsStore::getValue (key.valuePath (3), ""), "0.100000001");
    EXPECT_EQ (SettingsStore::getValue (key.valuePath (5), ""), "junk");
    stored[5] = 0.5f;
    ASSERT_TRUE (key.save ([&] (int type) { return stored[type]; }));
    EXPECT_EQ (SettingsStore::getValue (key.valuePath (5), ""), "0.5");
}

//==============================================================================
TEST (SettingsPoller, OneWindowPollsAndHandsTheRoleOn)
{
    qiv::PollerClaim claim;
    auto first = std::make_unique<qiv::SettingsPoller> (claim);
    qiv::SettingsPoller second (claim);
    EXPECT_TRUE (first->ownsPoller);
    EXPECT_FALSE (second.ownsPoller);

    // The owner reloads on every 1501st tick; the other window never does.
    const auto ticksUntilReload = [] (qiv::SettingsPoller& poller)
    {
        for (int tick = 1; tick <= 5000; ++tick)
            if (poller.tick())
                return tick;
        return -1;
    };
    for (int round = 0; round < 2; ++round)
    {
        for (int tick = 1; tick <= 1500; ++tick)
        {
            ASSERT_FALSE (first->tick()) << tick;
            ASSERT_FALSE (second.tick()) << tick;
        }
        EXPECT_TRUE (first->tick());
        EXPECT_FALSE (second.tick());
    }

    // When the owner closes, the other window takes the role at its next tick and counts from
    // the tick after that.
    first.reset();
    EXPECT_FALSE (claim.pollerClaimed);
    EXPECT_FALSE (second.tick());
    EXPECT_TRUE (second.ownsPoller);
    EXPECT_EQ (ticksUntilReload (second), 1501);

    // A window opened while one polls stays a follower.
    qiv::SettingsPoller third (claim);
    EXPECT_FALSE (third.ownsPoller);
}
