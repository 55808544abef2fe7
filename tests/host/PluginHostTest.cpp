// Loads the built Qiv Brolt bundles (VST3 and LV2) through the framework's hosting classes and
// drives them the way a host does: description, bus layouts, audio, automation, state chunks.
// Everything here goes through the format boundary, so what is checked is what a host sees.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace
{
// Before main(): the LV2 host unpacks resources into a folder under $TMPDIR, which a crashed
// run leaves behind, and it also loads every bundle under ~/.lv2, where an installed copy of
// the product would shadow the build under test. Both point into the build tree instead.
const struct PrivateEnvironment
{
    PrivateEnvironment()
    {
        const std::filesystem::path root (QIV_HOST_TEST_DIR);
        std::filesystem::create_directories (root / "tmp");
        std::filesystem::create_directories (root / "home");
        ::setenv ("TMPDIR", (root / "tmp").c_str(), 1);
        ::setenv ("HOME", (root / "home").c_str(), 1);
    }
} privateEnvironment;

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;

enum class Format
{
    vst3,
    lv2
};

std::string formatName (const ::testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

// The bundle folders, from the binaries the build made: <name>.vst3/Contents/<arch>/<name>.so
// and <name>.lv2/lib<name>.so.
juce::File vst3Bundle() { return juce::File (QIV_BROLT_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory(); }
juce::File lv2Bundle() { return juce::File (QIV_BROLT_LV2_BINARY).getParentDirectory(); }

juce::AudioProcessor::BusesLayout layoutOf (int numIns, int numOuts)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numIns));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOuts));
    return layout;
}

// Noise at several levels, a sine, full-scale and over-full-scale samples, a denormal and
// exact zeros: anything a metering plug-in might be tempted to touch.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = std::pow (10.0f, (float) (i % 7 - 5)); // -100 dB .. +20 dB
            d[i] = (i % 3 == 0) ? gain * (2.0f * random.nextFloat() - 1.0f)
                                : 0.5f * std::sin (0.013f * (float) (i + 97 * ch));
        }
        d[0] = 1.0f;
        d[1 % numSamples] = -4.0f;
        d[2 % numSamples] = 1.0e-40f;
        d[3 % numSamples] = 0.0f;
    }
    return buffer;
}

bool bitIdentical (const float* a, const float* b, int n) { return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0; }

//==============================================================================
// The host's view of the product's state chunk. A host saves what getStateInformation of the
// hosted instance returns; inside that envelope (format-specific) sits the chunk that the
// plug-in itself wrote.
struct StateEnvelope
{
    // VST3: the framework's host keeps the component state base64-encoded in an XML block;
    // the plug-in's wrapper appends its own private trailer after the product's chunk.
    static juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock result;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                result.fromBase64Encoding (component->getAllSubText());
        return result;
    }

    static juce::MemoryBlock vst3WithComponentState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (xml, result);
        return result;
    }

    // LV2: a Turtle preset whose state property "StateString" holds the chunk base64-encoded.
    static juce::Range<int> lv2StateStringRange (const juce::String& turtle)
    {
        const juce::String key = ":StateString> \"";
        const auto start = turtle.indexOf (key);
        if (start < 0)
            return {};
        const auto begin = start + key.length();
        return { begin, turtle.indexOfChar (begin, '"') };
    }

    static juce::MemoryBlock lv2Chunk (const juce::MemoryBlock& hostState)
    {
        const auto turtle = hostState.toString();
        juce::MemoryBlock result;
        const auto range = lv2StateStringRange (turtle);
        if (! range.isEmpty())
            result.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd()));
        return result;
    }

    static juce::MemoryBlock lv2WithChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
    {
        auto turtle = hostState.toString();
        const auto range = lv2StateStringRange (turtle);
        turtle = turtle.replaceSection (range.getStart(), range.getLength(), chunk.toBase64Encoding());
        return { turtle.toRawUTF8(), turtle.getNumBytesAsUTF8() };
    }
};

// The product's element from a chunk as the plug-in wrote it.
std::unique_ptr<juce::XmlElement> productElement (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

//==============================================================================
class HostedBrolt : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;

        if (GetParam() == Format::vst3)
        {
            auto* format = new juce::VST3PluginFormat();
            formats.addFormat (format);
            ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
            format->findAllTypesForFile (found, vst3Bundle().getFullPathName());
        }
        else
        {
            auto* format = new juce::LV2PluginFormat();
            formats.addFormat (format);
            ASSERT_TRUE (lv2Bundle().isDirectory()) << lv2Bundle().getFullPathName();
            // The framework's LV2 host reads no LV2_PATH: it is told where to look.
            const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), true);
            ASSERT_TRUE (uris.contains (QIV_BROLT_LV2_URI)) << uris.joinIntoString (", ");
            format->findAllTypesForFile (found, QIV_BROLT_LV2_URI);
        }

        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, sampleRate, maxBlockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static void prepare (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (sampleRate, maxBlockSize);
    }

    // A short block of audio: queued parameter changes and state restores reach the plug-in's
    // processor, and the plug-in's reports of its parameter values reach the host.
    static void runBlock (juce::AudioPluginInstance& instance, int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), numSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }

    // The host's parameter objects of the product, found by the names the plug-in declares.
    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (1024) == name)
                return p;
        ADD_FAILURE() << "no parameter named '" << name << "'";
        return nullptr;
    }

    juce::AudioProcessorParameter& hold (juce::AudioPluginInstance& instance) { return *parameterNamed (instance, "Hold"); }
    juce::AudioProcessorParameter& lrms (juce::AudioPluginInstance& instance) { return *parameterNamed (instance, " LR/MS "); }

    // The product's own chunk inside what the host would save in its project.
    juce::MemoryBlock pluginChunk (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        return GetParam() == Format::vst3 ? StateEnvelope::vst3ComponentState (hostState) : StateEnvelope::lv2Chunk (hostState);
    }

    // What a host would hand back when a project holds this chunk for the plug-in.
    juce::MemoryBlock hostStateWithChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
    {
        if (GetParam() == Format::vst3)
            return StateEnvelope::vst3WithComponentState (chunk);

        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        return StateEnvelope::lv2WithChunk (hostState, chunk);
    }

    // hold and LRMS as the plug-in itself reports them in its chunk. The values are floats
    // written as double attributes in decimal text, so they are compared as floats.
    std::pair<float, float> savedParameters (juce::AudioPluginInstance& instance)
    {
        const auto xml = productElement (pluginChunk (instance));
        if (xml == nullptr)
        {
            ADD_FAILURE() << "no product element in the state chunk";
            return { -1.0f, -1.0f };
        }
        return { (float) xml->getDoubleAttribute ("hold", -1.0), (float) xml->getDoubleAttribute ("LRMS", -1.0) };
    }

    void setParameters (juce::AudioPluginInstance& instance, float holdValue, float lrmsValue)
    {
        hold (instance).setValue (holdValue);
        lrms (instance).setValue (lrmsValue);
        runBlock (instance);
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedBrolt, ::testing::Values (Format::vst3, Format::lv2), formatName);

//==============================================================================
TEST_P (HostedBrolt, DescribesTheProduct)
{
    EXPECT_EQ (description.name, "Qiv Brolt");
    EXPECT_EQ (description.manufacturerName, "Qivzindrel");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, "2.0.1");
        EXPECT_EQ (description.category, "Fx|Analyzer");
    }
    else
    {
        // The LV2 host takes the URI as the identifier and reads no version from the bundle
        // (the release is in dsp.ttl as doap:revision; the independent-host script checks it).
        EXPECT_EQ (description.fileOrIdentifier, QIV_BROLT_LV2_URI);
        EXPECT_EQ (description.version, "");
    }

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Qiv Brolt");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
}

// The product runs with (2,2), (1,1) and (1,2). VST3 negotiates bus arrangements, so all three
// are offered to a host; LV2 ports are fixed in the bundle's description, so there the product
// is stereo only (a mono LV2 host feeds both inputs itself).
TEST_P (HostedBrolt, OffersItsChannelConfigurations)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const bool vst3 = GetParam() == Format::vst3;
    struct Case { int ins, outs; bool supported; };
    for (const auto& c : { Case { 2, 2, true }, Case { 1, 1, vst3 }, Case { 1, 2, vst3 },
                           Case { 2, 1, false } })
    {
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.ins, c.outs)), c.supported)
            << "(" << c.ins << "," << c.outs << ")";
    }
}

// Whatever the layout and whatever the meter is set to, the audio leaves exactly as it came in
// (a mono input on both outputs), over blocks of changing size.
TEST_P (HostedBrolt, PassesAudioThroughBitExact)
{
    struct Case { int ins, outs; };
    std::vector<Case> cases { { 2, 2 } };
    if (GetParam() == Format::vst3)
        cases.insert (cases.end(), { { 1, 1 }, { 1, 2 } });

    for (const auto c : cases)
    {
        for (const auto& [holdValue, lrmsValue] : { std::pair (0.0f, 0.0f), std::pair (1.0f, 1.0f), std::pair (0.5f, 1.0f) })
        {
            SCOPED_TRACE (testing::Message() << "(" << c.ins << "," << c.outs << ") hold " << holdValue << " lrms " << lrmsValue);

            const auto instance = createInstance();
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (instance->setBusesLayout (layoutOf (c.ins, c.outs)));
            prepare (*instance);
            ASSERT_EQ (instance->getTotalNumInputChannels(), c.ins);
            ASSERT_EQ (instance->getTotalNumOutputChannels(), c.outs);
            setParameters (*instance, holdValue, lrmsValue);

            int seed = 1;
            for (const int blockSize : { maxBlockSize, 1, 37, maxBlockSize, 255 })
            {
                const auto input = testSignal (c.ins, blockSize, seed++);

                // The buffer holds max(ins, outs) channels; output channels beyond the inputs
                // start with junk that the plug-in must overwrite.
                juce::AudioBuffer<float> buffer (juce::jmax (c.ins, c.outs), blockSize);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 123.0f + (float) i);
                for (int ch = 0; ch < c.ins; ++ch)
                    buffer.copyFrom (ch, 0, input, ch, 0, blockSize);

                juce::MidiBuffer midi;
                instance->processBlock (buffer, midi);

                for (int ch = 0; ch < c.outs; ++ch)
                {
                    const int source = c.ins == 1 ? 0 : ch;
                    EXPECT_TRUE (bitIdentical (buffer.getReadPointer (ch), input.getReadPointer (source), blockSize))
                        << "output " << ch << " differs from input " << source << ", block of " << blockSize;
                }
            }
            instance->releaseResources();
        }
    }
}

// The parameters a host lists, their IDs (what saved automation refers to) and their defaults.
// Each format adds a bypass parameter of its own: the VST3 wrapper after the product's
// parameters, the LV2 bundle as its "enabled" port, which the LV2 host lists first. The blanks
// of " LR/MS " survive both formats.
TEST_P (HostedBrolt, ListsItsParameters)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Expected { juce::String name, id; };
    std::vector<Expected> expected;
    if (GetParam() == Format::vst3)
        expected = { { "Hold", juce::String (juce::String ("hold").hashCode()) },
                     { " LR/MS ", juce::String (juce::String ("lrms").hashCode()) },
                     { "Bypass", "" } };
    else
        expected = { { "Bypass", "sym:enabled" },
                     { "Hold", "des:" QIV_BROLT_LV2_URI ":hold" },
                     { " LR/MS ", "des:" QIV_BROLT_LV2_URI ":lrms" } };

    const auto& params = instance->getParameters();
    ASSERT_EQ ((size_t) params.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (1024), expected[i].name) << "parameter " << i;
        if (expected[i].id.isNotEmpty())
        {
            EXPECT_EQ (p->getParameterID(), expected[i].id) << "parameter " << i;
        }
        EXPECT_TRUE (p->isAutomatable());
    }

    for (auto* p : { &hold (*instance), &lrms (*instance) })
    {
        EXPECT_EQ (p->getValue(), 0.0f) << p->getName (100);
        EXPECT_EQ (p->getDefaultValue(), 0.0f) << p->getName (100);
    }
}

// Texts a host shows for values. The VST3 host asks the plug-in; the LV2 bundle declares its
// parameters as plain floats (no scale points), so an LV2 host can only print the number.
TEST_P (HostedBrolt, ShowsParameterTexts)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Case { float value; const char* holdText; const char* lrmsText; };
    const std::vector<Case> cases = GetParam() == Format::vst3
        ? std::vector<Case> { { 0.0f, "Off", " LR " }, { 0.5f, "Infinity", " MS " }, { 1.0f, "On", " MS " } }
        : std::vector<Case> { { 0.0f, "0", "0" }, { 0.5f, "0.5", "0.5" }, { 1.0f, "1", "1" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (hold (*instance).getText (c.value, 1024), c.holdText) << c.value;
        EXPECT_EQ (lrms (*instance).getText (c.value, 1024), c.lrmsText) << c.value;
    }
}

// Automation: a value the host writes reads back unchanged, shows the right text, and reaches
// the plug-in's processor (its own state chunk reports it after the next block).
TEST_P (HostedBrolt, AutomationReachesThePlugin)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    prepare (*instance);

    const bool vst3 = GetParam() == Format::vst3;
    struct Case { float value; const char* holdText; const char* lrmsText; };
    for (const auto& c : { Case { 0.25f, "Infinity", " LR " }, Case { 0.74f, "Infinity", " MS " },
                           Case { 0.75f, "On", " MS " }, Case { 1.0f, "On", " MS " },
                           Case { 0.2f, "Off", " LR " }, Case { 0.0f, "Off", " LR " } })
    {
        SCOPED_TRACE (c.value);
        setParameters (*instance, c.value, c.value);

        EXPECT_EQ (hold (*instance).getValue(), c.value);
        EXPECT_EQ (lrms (*instance).getValue(), c.value);
        EXPECT_EQ (hold (*instance).getCurrentValueAsText(), vst3 ? juce::String (c.holdText) : juce::String (c.value));
        EXPECT_EQ (lrms (*instance).getCurrentValueAsText(), vst3 ? juce::String (c.lrmsText) : juce::String (c.value));

        const auto [savedHold, savedLrms] = savedParameters (*instance);
        EXPECT_EQ (savedHold, c.value);
        EXPECT_EQ (savedLrms, c.value);
    }
}

// A host saves the state of one instance and gives it to a new one (a project reopened).
class HostedBroltState : public HostedBrolt
{
protected:
    // For each pair of values: one instance set to them saves its state, a second one that
    // starts at other values (so a restore that does nothing shows) loads it.
    template <typename Check>
    void forEachRestore (Check&& check)
    {
        for (const auto& [holdValue, lrmsValue] : { std::pair (1.0f, 1.0f), std::pair (0.5f, 0.0f), std::pair (0.3f, 0.7f), std::pair (0.0f, 0.0f) })
        {
            SCOPED_TRACE (testing::Message() << "hold " << holdValue << " lrms " << lrmsValue);

            const auto source = createInstance();
            const auto target = createInstance();
            ASSERT_TRUE (source != nullptr && target != nullptr);
            prepare (*source);
            prepare (*target);
            setParameters (*target, 1.0f - holdValue, 1.0f - lrmsValue);
            setParameters (*source, holdValue, lrmsValue);

            juce::MemoryBlock hostState;
            source->getStateInformation (hostState);

            // What the host keeps holds the product's XML element with the two values.
            const auto xml = productElement (GetParam() == Format::vst3 ? StateEnvelope::vst3ComponentState (hostState)
                                                                        : StateEnvelope::lv2Chunk (hostState));
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getTagName(), "QIVBROLTsettings");
            EXPECT_EQ ((float) xml->getDoubleAttribute ("hold", -1.0), holdValue);
            EXPECT_EQ ((float) xml->getDoubleAttribute ("LRMS", -1.0), lrmsValue);

            target->setStateInformation (hostState.getData(), (int) hostState.getSize());
            runBlock (*target);
            check (*target, holdValue, lrmsValue);
        }
    }
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedBroltState, ::testing::Values (Format::vst3, Format::lv2), formatName);

TEST_P (HostedBroltState, PluginRestoresSavedParameters)
{
    forEachRestore ([this] (juce::AudioPluginInstance& restored, float holdValue, float lrmsValue)
    {
        const auto [savedHold, savedLrms] = savedParameters (restored);
        EXPECT_EQ (savedHold, holdValue);
        EXPECT_EQ (savedLrms, lrmsValue);
    });
}

// After a restore the host's own parameter values (what its automation lanes and generic
// controls show) must follow. The VST3 host re-reads every value from the edit controller.
// An LV2 host only learns of a change the plug-in reports on its output port, and the
// plug-in's wrapper reports only changes announced to the processor's listeners.
TEST_P (HostedBroltState, HostSeesRestoredParameters)
{
    forEachRestore ([this] (juce::AudioPluginInstance& restored, float holdValue, float lrmsValue)
    {
        EXPECT_EQ (hold (restored).getValue(), holdValue);
        EXPECT_EQ (lrms (restored).getValue(), lrmsValue);
        EXPECT_EQ (hold (restored).getCurrentValueAsText(), hold (restored).getText (holdValue, 1024));
    });
}

// A chunk that is not the product's own (another product's, damaged, or no state block at all)
// reaches the plug-in through the host's normal path and changes nothing; the instance keeps
// working afterwards.
TEST_P (HostedBrolt, IgnoresForeignAndGarbageChunks)
{
    const auto chunkOf = [] (const juce::String& tag, double holdValue, double lrmsValue)
    {
        juce::XmlElement xml (tag);
        xml.setAttribute ("hold", holdValue);
        xml.setAttribute ("LRMS", lrmsValue);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    };

    std::vector<std::pair<const char*, juce::MemoryBlock>> chunks;
    chunks.emplace_back ("sibling product's element", chunkOf ("QIVTESSILsettings", 0.0, 0.0));
    {
        auto whole = chunkOf ("QIVBROLTsettings", 0.0, 0.0);
        chunks.emplace_back ("own chunk cut short", juce::MemoryBlock (whole.getData(), whole.getSize() / 2));
    }
    {
        juce::MemoryBlock noise (300);
        juce::Random random (42);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) random.nextInt (256);
        chunks.emplace_back ("random bytes", noise);
    }
    {
        const juce::String text ("<QIVBROLTsettings hold=\"0\" LRMS=\"0\"/>");
        chunks.emplace_back ("XML without the state block header", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
    {
        // The block header's magic with a length far beyond the data.
        const unsigned char header[] = { 0x56, 0x43, 0x32, 0x21, 0xff, 0xff, 0xff, 0x7f, '<', 'Q' };
        chunks.emplace_back ("header claiming 2 GB", juce::MemoryBlock (header, sizeof (header)));
    }
    chunks.emplace_back ("empty chunk", juce::MemoryBlock());

    for (const auto& [what, chunk] : chunks)
    {
        SCOPED_TRACE (what);
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        prepare (*instance);
        setParameters (*instance, 1.0f, 1.0f);

        const auto hostState = hostStateWithChunk (*instance, chunk);
        instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runBlock (*instance);

        EXPECT_EQ (hold (*instance).getValue(), 1.0f);
        EXPECT_EQ (lrms (*instance).getValue(), 1.0f);
        const auto [savedHold, savedLrms] = savedParameters (*instance);
        EXPECT_EQ (savedHold, 1.0f);
        EXPECT_EQ (savedLrms, 1.0f);

        // Still processing: one more block passes through untouched.
        const auto input = testSignal (2, 128, 7);
        auto buffer = input;
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        EXPECT_TRUE (bitIdentical (buffer.getReadPointer (1), input.getReadPointer (1), 128));
    }

    // The same route does deliver a well-formed chunk of the product's own.
    {
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        prepare (*instance);
        setParameters (*instance, 1.0f, 1.0f);
        const auto hostState = hostStateWithChunk (*instance, chunkOf ("QIVBROLTsettings", 0.25, 0.0));
        instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runBlock (*instance);
        EXPECT_EQ (savedParameters (*instance), std::make_pair (0.25f, 0.0f));
    }

    // Garbage in place of the host's own envelope goes no further than the host.
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    setParameters (*instance, 1.0f, 1.0f);
    const char garbage[] = "\x01\x02not a state at all";
    instance->setStateInformation (garbage, (int) sizeof (garbage));
    runBlock (*instance);
    EXPECT_EQ (savedParameters (*instance), std::make_pair (1.0f, 1.0f));
}
} // namespace
