// Loads one product's built bundles (VST3 and LV2) through the framework's hosting classes and
// drives them the way a host does: description, bus layouts, audio, automation, state chunks.
// Everything here goes through the format boundary, so what is checked is what a host sees.
//
// The same source is compiled once per product; the build describes the product under test
// with the QIV_PRODUCT_* definitions (cmake/QivProduct.cmake, qiv_add_product_host_tests).

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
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

//==============================================================================
// The family's parameters, by ID: the name hosts list, the attribute of the state chunk that
// holds the value. A product has some of them, in its own index order.
enum class Kind
{
    hold,
    lrms
};

struct ParameterKind
{
    Kind kind;
    const char* id;
    const char* name;
    const char* stateAttribute;
};

const ParameterKind familyParameters[] = {
    { Kind::hold, "hold", "Hold", "hold" },
    { Kind::lrms, "lrms", " LR/MS ", "LRMS" },
};

// The family's state elements, for chunks that belong to a sibling product.
const char* const familyStateTags[] = { "QIVBROLTsettings", "QIVTESSILsettings", "QIVGASKELsettings", "QIVONDRELsettings" };

struct ChannelConfig
{
    int ins, outs;
};

struct Product
{
    juce::String name, lv2Uri, stateTag;
    std::vector<ChannelConfig> configs; // in the product's order; the first is the default
    std::vector<ParameterKind> parameters; // in index order
};

const Product& product()
{
    static const Product p = []
    {
        Product made;
        made.name = QIV_PRODUCT_NAME;
        made.lv2Uri = QIV_PRODUCT_LV2_URI;
        made.stateTag = QIV_PRODUCT_STATE_TAG;
        const short configs[][2] = { QIV_PRODUCT_CHANNEL_CONFIGS };
        for (const auto& c : configs)
            made.configs.push_back ({ c[0], c[1] });
        for (const juce::String id : { QIV_PRODUCT_PARAMETERS })
        {
            const auto* kind = std::find_if (std::begin (familyParameters), std::end (familyParameters),
                                             [&] (const ParameterKind& k) { return id == k.id; });
            if (kind == std::end (familyParameters))
                throw std::logic_error ("the test knows no parameter '" + id.toStdString() + "'");
            made.parameters.push_back (*kind);
        }
        return made;
    }();
    return p;
}

// Values the tests give to the parameters, by kind; a product uses those it has.
struct Values
{
    float hold, lrms;

    float of (Kind k) const { return k == Kind::hold ? hold : lrms; }
};

// The product's values in its parameter order, as the tests compare them.
std::vector<float> inProductOrder (Values v)
{
    std::vector<float> result;
    for (const auto& p : product().parameters)
        result.push_back (v.of (p.kind));
    return result;
}

// Texts the plug-in shows for a value, by kind.
struct Texts
{
    const char* hold;
    const char* lrms;

    juce::String of (Kind k) const { return k == Kind::hold ? hold : lrms; }
};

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
juce::File vst3Bundle() { return juce::File (QIV_PRODUCT_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory(); }
juce::File lv2Bundle() { return juce::File (QIV_PRODUCT_LV2_BINARY).getParentDirectory(); }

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
class HostedProduct : public ::testing::TestWithParam<Format>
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
            ASSERT_TRUE (uris.contains (product().lv2Uri)) << uris.joinIntoString (", ");
            format->findAllTypesForFile (found, product().lv2Uri);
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

    static juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const ParameterKind& kind)
    {
        return *parameterNamed (instance, kind.name);
    }

    // The host's values of the product's parameters, in index order.
    static std::vector<float> hostValues (juce::AudioPluginInstance& instance)
    {
        std::vector<float> result;
        for (const auto& p : product().parameters)
            result.push_back (parameter (instance, p).getValue());
        return result;
    }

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

    // The parameters' attributes (in index order) of a product element. The values are floats
    // written as double attributes in decimal text, so they are compared as floats.
    static std::vector<float> attributeValues (const juce::XmlElement& xml)
    {
        std::vector<float> result;
        for (const auto& p : product().parameters)
            result.push_back ((float) xml.getDoubleAttribute (p.stateAttribute, -1.0));
        return result;
    }

    // The parameters as the plug-in itself reports them in its chunk, in index order.
    std::vector<float> savedParameters (juce::AudioPluginInstance& instance)
    {
        const auto xml = productElement (pluginChunk (instance));
        if (xml == nullptr)
        {
            ADD_FAILURE() << "no product element in the state chunk";
            return std::vector<float> (product().parameters.size(), -1.0f);
        }
        return attributeValues (*xml);
    }

    void setParameters (juce::AudioPluginInstance& instance, Values values)
    {
        for (const auto& p : product().parameters)
            parameter (instance, p).setValue (values.of (p.kind));
        runBlock (instance);
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedProduct, ::testing::Values (Format::vst3, Format::lv2), formatName);

//==============================================================================
TEST_P (HostedProduct, DescribesTheProduct)
{
    const auto defaultConfig = product().configs.front();
    EXPECT_EQ (description.name, product().name);
    EXPECT_EQ (description.manufacturerName, "Qivzindrel");
    EXPECT_EQ (description.numInputChannels, defaultConfig.ins);
    EXPECT_EQ (description.numOutputChannels, defaultConfig.outs);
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
        EXPECT_EQ (description.fileOrIdentifier, product().lv2Uri);
        EXPECT_EQ (description.version, "");
    }

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), product().name);
    EXPECT_EQ (instance->getTotalNumInputChannels(), defaultConfig.ins);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), defaultConfig.outs);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
}

// The channel configurations a format offers a host. VST3 negotiates bus arrangements, so
// every configuration of the product is offered; LV2 ports are fixed in the bundle's
// description, so there the product has its first (default) configuration only (stereo: a mono
// LV2 host feeds both inputs itself). (2,1) is none of the family's configurations.
std::vector<ChannelConfig> offeredConfigs (Format format)
{
    const auto& all = product().configs;
    return format == Format::vst3 ? all : std::vector<ChannelConfig> { all.front() };
}

TEST_P (HostedProduct, OffersItsChannelConfigurations)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Case { int ins, outs; bool supported; };
    std::vector<Case> cases;
    for (size_t i = 0; i < product().configs.size(); ++i)
        cases.push_back ({ product().configs[i].ins, product().configs[i].outs, i < offeredConfigs (GetParam()).size() });
    cases.push_back ({ 2, 1, false });

    for (const auto& c : cases)
    {
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.ins, c.outs)), c.supported)
            << "(" << c.ins << "," << c.outs << ")";
    }
}

// Whatever the layout and whatever the meter is set to, the audio leaves exactly as it came in
// (a mono input on both outputs), over blocks of changing size.
TEST_P (HostedProduct, PassesAudioThroughBitExact)
{
    for (const auto c : offeredConfigs (GetParam()))
    {
        for (const auto values : { Values { 0.0f, 0.0f }, Values { 1.0f, 1.0f }, Values { 0.5f, 1.0f } })
        {
            SCOPED_TRACE (testing::Message() << "(" << c.ins << "," << c.outs << ") hold " << values.hold << " lrms " << values.lrms);

            const auto instance = createInstance();
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (instance->setBusesLayout (layoutOf (c.ins, c.outs)));
            prepare (*instance);
            ASSERT_EQ (instance->getTotalNumInputChannels(), c.ins);
            ASSERT_EQ (instance->getTotalNumOutputChannels(), c.outs);
            setParameters (*instance, values);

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
// parameters, the LV2 bundle as its "enabled" port, which the LV2 host lists first. Blanks in
// a name (those of " LR/MS ") survive both formats. The framework's LV2 host lists a plug-in's
// parameters sorted by their URIs, not in index order.
TEST_P (HostedProduct, ListsItsParameters)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Expected { juce::String name, id; };
    std::vector<Expected> expected;
    if (GetParam() == Format::lv2)
        expected.push_back ({ "Bypass", "sym:enabled" });
    auto listed = product().parameters;
    if (GetParam() == Format::lv2)
        std::sort (listed.begin(), listed.end(), [] (const auto& a, const auto& b) { return juce::String (a.id) < juce::String (b.id); });
    for (const auto& p : listed)
    {
        if (GetParam() == Format::vst3)
            expected.push_back ({ p.name, juce::String (juce::String (p.id).hashCode()) });
        else
            expected.push_back ({ p.name, "des:" + product().lv2Uri + ":" + p.id });
    }
    if (GetParam() == Format::vst3)
        expected.push_back ({ "Bypass", "" });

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

    for (const auto& kind : product().parameters)
    {
        auto* p = &parameter (*instance, kind);
        EXPECT_EQ (p->getValue(), 0.0f) << p->getName (100);
        EXPECT_EQ (p->getDefaultValue(), 0.0f) << p->getName (100);
    }
}

// Texts a host shows for values. The VST3 host asks the plug-in; the LV2 bundle declares its
// parameters as plain floats (no scale points), so an LV2 host can only print the number.
TEST_P (HostedProduct, ShowsParameterTexts)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Case { float value; Texts texts; };
    const std::vector<Case> cases = GetParam() == Format::vst3
        ? std::vector<Case> { { 0.0f, { "Off", " LR " } }, { 0.5f, { "Infinity", " LR " } }, { 1.0f, { "On", " MS " } } }
        : std::vector<Case> { { 0.0f, { "0", "0" } }, { 0.5f, { "0.5", "0.5" } }, { 1.0f, { "1", "1" } } };

    for (const auto& c : cases)
        for (const auto& p : product().parameters)
            EXPECT_EQ (parameter (*instance, p).getText (c.value, 1024), c.texts.of (p.kind)) << p.name << " at " << c.value;
}

// Automation: a value the host writes reads back unchanged, shows the right text, and reaches
// the plug-in's processor (its own state chunk reports it after the next block).
TEST_P (HostedProduct, AutomationReachesThePlugin)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    prepare (*instance);

    const bool vst3 = GetParam() == Format::vst3;
    struct Case { float value; Texts texts; };
    for (const auto& c : { Case { 0.25f, { "Infinity", " LR " } }, Case { 0.74f, { "Infinity", " MS " } },
                           Case { 0.75f, { "On", " MS " } }, Case { 1.0f, { "On", " MS " } },
                           Case { 0.2f, { "Off", " LR " } }, Case { 0.0f, { "Off", " LR " } } })
    {
        SCOPED_TRACE (c.value);
        setParameters (*instance, { c.value, c.value });

        for (const auto& p : product().parameters)
        {
            EXPECT_EQ (parameter (*instance, p).getValue(), c.value) << p.name;
            EXPECT_EQ (parameter (*instance, p).getCurrentValueAsText(), vst3 ? c.texts.of (p.kind) : juce::String (c.value)) << p.name;
        }
        EXPECT_EQ (savedParameters (*instance), inProductOrder ({ c.value, c.value }));
    }
}

// A host saves the state of one instance and gives it to a new one (a project reopened).
class HostedProductState : public HostedProduct
{
protected:
    // For each pair of values: one instance set to them saves its state, a second one that
    // starts at other values (so a restore that does nothing shows) loads it.
    template <typename Check>
    void forEachRestore (Check&& check)
    {
        for (const auto values : { Values { 1.0f, 1.0f }, Values { 0.5f, 0.0f }, Values { 0.3f, 0.7f }, Values { 0.0f, 0.0f } })
        {
            SCOPED_TRACE (testing::Message() << "hold " << values.hold << " lrms " << values.lrms);

            const auto source = createInstance();
            const auto target = createInstance();
            ASSERT_TRUE (source != nullptr && target != nullptr);
            prepare (*source);
            prepare (*target);
            setParameters (*target, { 1.0f - values.hold, 1.0f - values.lrms });
            setParameters (*source, values);

            juce::MemoryBlock hostState;
            source->getStateInformation (hostState);

            // What the host keeps holds the product's XML element with the values.
            const auto xml = productElement (GetParam() == Format::vst3 ? StateEnvelope::vst3ComponentState (hostState)
                                                                        : StateEnvelope::lv2Chunk (hostState));
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getTagName(), product().stateTag);
            EXPECT_EQ (attributeValues (*xml), inProductOrder (values));

            target->setStateInformation (hostState.getData(), (int) hostState.getSize());
            runBlock (*target);
            check (*target, values);
        }
    }
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedProductState, ::testing::Values (Format::vst3, Format::lv2), formatName);

TEST_P (HostedProductState, PluginRestoresSavedParameters)
{
    forEachRestore ([this] (juce::AudioPluginInstance& restored, Values values)
    {
        EXPECT_EQ (savedParameters (restored), inProductOrder (values));
    });
}

// After a restore the host's own parameter values (what its automation lanes and generic
// controls show) must follow. The VST3 host re-reads every value from the edit controller.
// An LV2 host only learns of a change the plug-in reports on its output port, and the
// plug-in's wrapper reports only changes announced to the processor's listeners.
TEST_P (HostedProductState, HostSeesRestoredParameters)
{
    forEachRestore ([] (juce::AudioPluginInstance& restored, Values values)
    {
        EXPECT_EQ (hostValues (restored), inProductOrder (values));
        for (const auto& p : product().parameters)
            EXPECT_EQ (parameter (restored, p).getCurrentValueAsText(), parameter (restored, p).getText (values.of (p.kind), 1024)) << p.name;
    });
}

// A chunk that is not the product's own (another product's, damaged, or no state block at all)
// reaches the plug-in through the host's normal path and changes nothing; the instance keeps
// working afterwards.
TEST_P (HostedProduct, IgnoresForeignAndGarbageChunks)
{
    const auto chunkOf = [] (const juce::String& tag, Values values)
    {
        juce::XmlElement xml (tag);
        for (const auto& p : product().parameters)
            xml.setAttribute (p.stateAttribute, (double) values.of (p.kind));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    };

    std::vector<std::pair<const char*, juce::MemoryBlock>> chunks;
    const juce::String sibling = *std::find_if (std::begin (familyStateTags), std::end (familyStateTags),
                                                [] (const char* tag) { return product().stateTag != tag; });
    chunks.emplace_back ("sibling product's element", chunkOf (sibling, { 0.0f, 0.0f }));
    {
        auto whole = chunkOf (product().stateTag, { 0.0f, 0.0f });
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
        juce::XmlElement xml (product().stateTag);
        for (const auto& p : product().parameters)
            xml.setAttribute (p.stateAttribute, 0);
        const auto text = xml.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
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
        setParameters (*instance, { 1.0f, 1.0f });

        const auto hostState = hostStateWithChunk (*instance, chunk);
        instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runBlock (*instance);

        EXPECT_EQ (hostValues (*instance), inProductOrder ({ 1.0f, 1.0f }));
        EXPECT_EQ (savedParameters (*instance), inProductOrder ({ 1.0f, 1.0f }));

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
        setParameters (*instance, { 1.0f, 1.0f });
        const auto hostState = hostStateWithChunk (*instance, chunkOf (product().stateTag, { 0.25f, 0.0f }));
        instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runBlock (*instance);
        EXPECT_EQ (savedParameters (*instance), inProductOrder ({ 0.25f, 0.0f }));
    }

    // Garbage in place of the host's own envelope goes no further than the host.
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    setParameters (*instance, { 1.0f, 1.0f });
    const char garbage[] = "\x01\x02not a state at all";
    instance->setStateInformation (garbage, (int) sizeof (garbage));
    runBlock (*instance);
    EXPECT_EQ (savedParameters (*instance), inProductOrder ({ 1.0f, 1.0f }));
}
} // namespace
