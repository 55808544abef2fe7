// What hosts and audio can throw at a meter: samples that are not numbers, infinities,
// denormals and full-scale squares; empty, single-sample and odd blocks; unusual and invalid
// sample rates; every channel configuration; damaged state chunks. The audio must leave
// untouched, the meters must stay finite (or at rest), non-finite samples must never count as
// overs, a channel hit by one must meter normally again with the next good audio, and a state
// chunk of any form but the one the meters write must change nothing.

#include "MeterProcessor.h"
#include "Products.h"
#include "../TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
using namespace qivrel;

constexpr double validRates[] = { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 };
constexpr double invalidRates[] = { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() };
constexpr int blockSizes[] = { 0, 1, 3, 4097 };

enum class Signal
{
    fullScaleSquare,
    notANumber,
    positiveInfinity,
    negativeInfinity,
    denormal,
    sineWithBadSamples, // finite audio with a NaN and infinities here and there
};

const char* nameOf (Signal s)
{
    switch (s)
    {
        case Signal::fullScaleSquare: return "full-scale square";
        case Signal::notANumber: return "NaN";
        case Signal::positiveInfinity: return "+inf";
        case Signal::negativeInfinity: return "-inf";
        case Signal::denormal: return "denormals";
        case Signal::sineWithBadSamples: return "sine with bad samples";
    }
    return "?";
}

bool isAllNonFinite (Signal s)
{
    return s == Signal::notANumber || s == Signal::positiveInfinity || s == Signal::negativeInfinity;
}

float sampleOf (Signal s, int i, int channel)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    switch (s)
    {
        case Signal::fullScaleSquare: return ((i / 20) % 2 == 0) == (channel == 0) ? 1.0f : -1.0f;
        case Signal::notANumber: return std::numeric_limits<float>::quiet_NaN();
        case Signal::positiveInfinity: return inf;
        case Signal::negativeInfinity: return -inf;
        case Signal::denormal: return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + i % 1000);
        case Signal::sineWithBadSamples:
            if (i % 97 == 13) return std::numeric_limits<float>::quiet_NaN();
            if (i % 89 == 7) return channel == 0 ? inf : -inf;
            return 0.9f * (float) std::sin (0.05 * i + channel);
    }
    return 0.0f;
}

// The order matters: squares first, so that the non-finite blocks find over counts to grow.
constexpr Signal signalSequence[] = { Signal::fullScaleSquare, Signal::notANumber,      Signal::fullScaleSquare,
                                      Signal::positiveInfinity, Signal::fullScaleSquare, Signal::negativeInfinity,
                                      Signal::denormal,         Signal::sineWithBadSamples, Signal::fullScaleSquare };

// A sentinel in outputs that have no input: the processor must clear it.
constexpr float sentinel = 12345.0f;

void fill (juce::AudioBuffer<float>& buffer, int numIn, Signal s)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, ch < numIn ? sampleOf (s, i, ch) : sentinel);
}

// Bit-exact comparison: NaN payloads and signs of zero included.
bool sameBits (const float* a, const float* b, int n)
{
    return n == 0 || std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}

void expectPassedThrough (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, Layout layout)
{
    const int n = in.getNumSamples();
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const float* got = out.getReadPointer (ch);
        if (ch < layout.inputs)
        {
            EXPECT_TRUE (sameBits (got, in.getReadPointer (ch), n)) << "input channel " << ch << " changed";
        }
        else if (layout.inputs == 1 && ch == 1)
        {
            EXPECT_TRUE (sameBits (got, in.getReadPointer (0), n)) << "mono input not copied to channel 1";
        }
        else
        {
            for (int i = 0; i < n; ++i)
                if (got[i] != 0.0f)
                {
                    ADD_FAILURE() << "output channel " << ch << " without input not cleared at " << i;
                    break;
                }
        }
    }
}

struct Case
{
    const Product* product;
    Layout layout;
    double rate;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (auto& product : products())
        for (auto layout : product.layouts)
        {
            for (auto rate : validRates)
                cases.push_back ({ &product, layout, rate });
            for (auto rate : invalidRates)
                cases.push_back ({ &product, layout, rate });
        }
    return cases;
}

std::string describe (const Case& c)
{
    return c.product->name.toStdString() + " (" + std::to_string (c.layout.inputs) + "," + std::to_string (c.layout.outputs)
           + ") at " + std::to_string (c.rate) + " Hz";
}

class BadInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every case starts from the default settings.
        qivtest::clearSettings();
        for (auto& product : products())
            product.forgetSettings();
    }
};

TEST_F (BadInput, AudioPassesUntouchedAndMetersStayFiniteForEveryRateBlockSizeAndLayout)
{
    juce::MidiBuffer midi;
    for (auto& c : allCases())
    {
        SCOPED_TRACE (describe (c));
        auto p = c.product->create();
        ASSERT_TRUE (setLayout (*p, c.layout));
        const int channels = juce::jmax (c.layout.inputs, c.layout.outputs);

        for (int blockSize : blockSizes)
        {
            // A new activation per block size, as a host changing its buffer size does.
            p->releaseResources();
            p->setRateAndBufferSizeDetails (c.rate, blockSize);
            p->prepareToPlay (c.rate, blockSize);

            for (auto signal : signalSequence)
            {
                SCOPED_TRACE (std::string (nameOf (signal)) + ", block of " + std::to_string (blockSize));
                juce::AudioBuffer<float> input (channels, blockSize), buffer (channels, blockSize);
                fill (input, c.layout.inputs, signal);
                buffer.makeCopyOf (input);

                const auto before = c.product->readMeters (*p);
                {
                    const juce::ScopedLock sl (p->getCallbackLock());
                    p->processBlock (buffer, midi);
                }
                const auto after = c.product->readMeters (*p);

                expectPassedThrough (input, buffer, c.layout);
                EXPECT_TRUE (isFiniteAndAtOrAboveRest (after)) << qivrel::describe (after);
                if (isAllNonFinite (signal))
                {
                    EXPECT_LE (after.overCountL, before.overCountL);
                    EXPECT_LE (after.overCountR, before.overCountR);
                }
                if (HasFailure())
                    return; // one broken case is enough to read; the rest would repeat it
            }
        }
    }
}

// After a bad sample the channel starts again from rest: the next good audio must read as it
// would on a meter that had rested until then.
TEST_F (BadInput, AChannelHitByANonFiniteSampleMetersTheNextGoodAudioNormally)
{
    constexpr float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    constexpr int n = 4096, badAt = 1000;
    juce::MidiBuffer midi;

    for (auto& product : products())
        for (auto layout : product.layouts)
            for (float badSample : bad)
                for (int paramValue : { 0, 1 }) // every parameter at 0, then at 1 (mid/side where there is one)
                {
                    SCOPED_TRACE (product.name.toStdString() + " (" + std::to_string (layout.inputs) + ","
                                  + std::to_string (layout.outputs) + "), bad sample " + std::to_string (badSample)
                                  + ", parameters at " + std::to_string (paramValue));

                    auto hit = product.create();
                    auto rested = product.create();
                    for (auto* p : { hit.get(), rested.get() })
                    {
                        ASSERT_TRUE (setLayout (*p, layout));
                        p->setRateAndBufferSizeDetails (48000.0, n);
                        p->prepareToPlay (48000.0, n);
                        for (auto* param : p->getParameters())
                            param->setValue ((float) paramValue);
                    }

                    // A sine below every over threshold, so that both meters count no overs.
                    const int channels = juce::jmax (layout.inputs, layout.outputs);
                    juce::AudioBuffer<float> a (channels, n), b (channels, n);
                    a.clear();
                    b.clear();
                    for (int ch = 0; ch < layout.inputs; ++ch)
                        for (int i = 0; i < n; ++i)
                        {
                            const float x = 0.4f * (float) std::sin (0.13 * i + 0.7 * ch);
                            a.setSample (ch, i, i == badAt ? badSample : x);
                            b.setSample (ch, i, i <= badAt ? 0.0f : x);
                        }

                    hit->processBlock (a, midi);
                    rested->processBlock (b, midi);

                    const auto got = product.readMeters (*hit);
                    const auto want = product.readMeters (*rested);
                    ASSERT_TRUE (isFiniteAndAtOrAboveRest (got)) << qivrel::describe (got);
                    EXPECT_GT (want.levelL, 0.01) << "the good audio must move the needle for this to mean anything";
                    // A needle near rest carries its filters' anti-denormal residue, which depends on
                    // the filters' history: a few 1e-9 of the reference level (below -160 dB) in the
                    // VU needle, whose rise and fall filters take turns; far below anything shown.
                    for (auto [g, w] : { std::pair { got.levelL, want.levelL }, { got.levelR, want.levelR },
                                         { got.holdL, want.holdL }, { got.holdR, want.holdR } })
                        EXPECT_NEAR (g, w, 1.0e-8 + 1.0e-6 * std::abs (w)) << qivrel::describe (got) << " vs " << qivrel::describe (want);
                    EXPECT_EQ (got.overCountL, want.overCountL);
                    EXPECT_EQ (got.overCountR, want.overCountR);
                }
}

// A block that brings nothing to meter, no samples or no input channel, leaves the block clock
// (and with it the display's interpolation) alone: the display goes on from the last block that
// metered, as when blocks stop arriving.
TEST_F (BadInput, BlocksWithNothingToMeterLeaveTheBlockClockAlone)
{
    juce::MidiBuffer midi;
    for (auto& product : products())
    {
        SCOPED_TRACE (product.name.toStdString());
        auto p = product.create();
        auto& meter = dynamic_cast<qiv::MeterProcessor&> (*p);
        ASSERT_TRUE (setLayout (*p, { 2, 2 }));
        p->setRateAndBufferSizeDetails (48000.0, 480);
        p->prepareToPlay (48000.0, 480);

        juce::AudioBuffer<float> block (2, 480);
        fill (block, 2, Signal::fullScaleSquare);
        p->processBlock (block, midi);
        const double duration = meter.blockDuration;
        ASSERT_GT (duration, 0.0);
        meter.blockStartTime = -1.0; // a start no block clock can stamp

        juce::AudioBuffer<float> noInputs (0, 480), noSamples (2, 0);
        for (auto* nothing : { &noInputs, &noSamples })
        {
            p->processBlock (*nothing, midi);
            EXPECT_EQ (meter.blockStartTime, -1.0) << nothing->getNumChannels() << " channels";
            EXPECT_EQ (meter.blockDuration, duration);
        }
    }
}

// A host may ask for any channel counts; the product takes exactly the configurations it
// declares and keeps its previous one otherwise (hosts with more outputs than inputs included).
TEST_F (BadInput, OnlyTheDeclaredChannelConfigurationsAreAccepted)
{
    for (auto& product : products())
    {
        auto p = product.create();
        for (int ins = 0; ins <= 3; ++ins)
            for (int outs = 0; outs <= 4; ++outs)
            {
                const Layout wanted { ins, outs };
                const bool declared = std::any_of (product.layouts.begin(), product.layouts.end(),
                                                   [&] (Layout l) { return l.inputs == ins && l.outputs == outs; });
                ASSERT_TRUE (setLayout (*p, product.layouts.front()));
                EXPECT_EQ (setLayout (*p, wanted), declared) << product.name << " (" << ins << "," << outs << ")";
                if (! declared)
                {
                    EXPECT_EQ (p->getTotalNumInputChannels(), product.layouts.front().inputs);
                    EXPECT_EQ (p->getTotalNumOutputChannels(), product.layouts.front().outputs);
                }
            }
    }
}
//==============================================================================
// State chunks. A text below stands for what a product's chunk holds, with {tag} for the
// product's state tag and {0}, {1} for its parameters' attributes by index (name="value"; {1}
// is empty for a product with one parameter).

// A state block laid out as copyXmlToBinary lays it out. A positive cut leaves that many bytes
// of the text out of the chunk while its length still counts them, as in a chunk cut short.
juce::MemoryBlock stateBlock (std::string_view text, size_t cut = 0)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size() - juce::jmin (cut, text.size()));
    if (cut == 0)
        out.writeByte (0);
    return block;
}

std::string expand (std::string_view form, const qiv::ProcessorIdentity& identity, const std::vector<std::string>& values)
{
    std::string text;
    for (size_t i = 0; i < form.size(); ++i)
    {
        if (form.compare (i, 5, "{tag}") == 0)
        {
            text += identity.stateTag.toStdString();
            i += 4;
        }
        else if (form.compare (i, 3, "{0}") == 0 || form.compare (i, 3, "{1}") == 0)
        {
            const auto index = (size_t) (form[i + 1] - '0');
            if (index < identity.parameters.size())
                text += std::string (identity.parameters[index].stateAttribute) + "=\"" + values[index] + "\"";
            i += 2;
        }
        else
        {
            text += form[i];
        }
    }
    return text;
}

std::vector<float> parameterValues (const juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

std::string printable (std::string_view text)
{
    std::string s;
    for (char c : text)
        s += (c >= ' ' && c <= '~') ? std::string (1, c) : "\\x" + juce::String::toHexString ((int) (unsigned char) c).toStdString();
    return s;
}

using namespace std::string_view_literals;

// Each holds an element that would set every parameter to 1 if the rest were overlooked, or
// what made the framework's reader read past its buffer, hang or overflow.
struct DamagedChunk
{
    const char* what;
    std::string_view form;
    size_t cut = 0;
};

const DamagedChunk damagedChunks[] = {
    { "reference cut off after an element (found by fuzzing)", "<z> `&#xe"sv },
    { "reference cut off in our element's text", "<{tag} {0} {1}>&#x"sv },
    { "named reference cut off", "<{tag} {0} {1}>&1"sv },
    { "reference before a zero byte", "<{tag} {0} {1}>&#x\0<{tag}/>"sv },
    { "reference cut off in a value", "<{tag} {0} {1} hold=\"&#x"sv },
    { "reference in a value", "<{tag} {0} {1} other=\"&#49;\"/>"sv },
    { "reference after the element", "<{tag} {0} {1}/>&#x"sv },
    { "comment before the element", "<!-- saved --><{tag} {0} {1}/>"sv },
    { "comment after the element", "<{tag} {0} {1}/><!-- saved -->"sv },
    { "comment cut off", "<{tag} {0} {1}><!-- sav"sv },
    { "CDATA", "<{tag} {0} {1}><![CDATA[x]]></{tag}>"sv },
    { "CDATA cut off", "<{tag} {0} {1}><![CDATA[x"sv },
    { "processing instruction in the element (hung the reader)", "<{tag} {0} {1}><?x?>b</{tag}>"sv },
    { "processing instruction after the declaration", "<?xml version=\"1.0\"?><?x?><{tag} {0} {1}/>"sv },
    { "declaration cut off", "<?xml version=\"1.0\" encoding=\"UT"sv },
    { "declaration not closed", "<?xml version=\"1.0\" <{tag} {0} {1}/>"sv },
    { "DOCTYPE", "<!DOCTYPE {tag}><{tag} {0} {1}/>"sv },
    { "DOCTYPE cut off", "<!DOCTYPE {tag} [<!ENTITY"sv },
    { "tag cut off after its attributes", "<{tag} {0} {1}"sv },
    { "tag cut off before its end", "<{tag} {0} {1}/"sv },
    { "tag cut off in a value", "<{tag} {0} {1} other=\"1"sv },
    { "element opened and never closed", "<{tag} {0} {1}>"sv },
    { "closing tag cut off", "<{tag} {0} {1}></{tag}"sv },
    { "declared length past the end of the chunk", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <{tag} {0} {1}/>"sv, 3 },
    { "zero byte inside the element", "<{tag} {0} {1}\0/>"sv },
    { "zero byte after the element, within the length", "<{tag} {0} {1}/>\0"sv },
    { "text after the element", "<{tag} {0} {1}/>x"sv },
    { "second element", "<{tag} {0} {1}/><{tag} {0} {1}/>"sv },
    { "another tag", "<QIVOTHERsettings {0} {1}/>"sv },
    { "the tag with more after it", "<{tag}2 {0} {1}/>"sv },
    { "the tag inside a foreign element", "<project><{tag} {0} {1}/></project>"sv },
    { "an element inside ours", "<{tag} {0} {1}><{tag} {0} {1}/></{tag}>"sv },
    { "text inside ours", "<{tag} {0} {1}>1</{tag}>"sv },
    { "word as a value", "<{tag} {0} {1} other=\"on\"/>"sv },
    { "empty value", "<{tag} {0} {1} other=\"\"/>"sv },
    { "not a number", "<{tag} {0} {1} other=\"nan\"/>"sv },
    { "infinity", "<{tag} {0} {1} other=\"inf\"/>"sv },
    { "number with a blank", "<{tag} {0} {1} other=\" 1\"/>"sv },
    { "number followed by text", "<{tag} {0} {1} other=\"1x\"/>"sv },
    { "hexadecimal number", "<{tag} {0} {1} other=\"0x1\"/>"sv },
    { "exponent of ten digits (overflowed the number reader)", "<{tag} hold=\"0.5e3000000000\" {0} {1}/>"sv },
    { "value in single quotes", "<{tag} {0} {1} other='1'/>"sv },
    { "attribute without a value", "<{tag} {0} {1} other/>"sv },
    { "attributes not set apart", "<{tag} {0}other=\"1\" {1}/>"sv },
    { "bytes beyond ASCII", "<{tag} {0} {1} other=\"1\"/> \xe2"sv },
    { "byte-order mark", "\xef\xbb\xbf<{tag} {0} {1}/>"sv },
};

TEST_F (BadInput, AStateChunkInAnyOtherFormThanTheMetersWriteChangesNothing)
{
    for (auto& product : products())
    {
        auto p = product.create();
        auto* meter = dynamic_cast<qiv::MeterProcessor*> (p.get());
        ASSERT_NE (meter, nullptr) << product.name;
        const auto restore = [&p] (const juce::MemoryBlock& block)
        {
            for (auto* param : p->getParameters())
                param->setValue (0.25f);
            p->setStateInformation (block.getData(), (int) block.getSize());
        };
        const std::vector<float> unchanged (p->getParameters().size(), 0.25f);

        const std::vector<std::string> ones (meter->getIdentity().parameters.size(), "1");
        for (auto& c : damagedChunks)
        {
            const auto text = expand (c.form, meter->getIdentity(), ones);
            restore (stateBlock (text, c.cut));
            EXPECT_EQ (parameterValues (*p), unchanged) << product.name << ", " << c.what << ": " << printable (text);
        }

        // The block around a good text: a length of 0, beyond the int range or short of the text.
        const auto good = expand ("<{tag} {0} {1}/>", meter->getIdentity(), ones);
        restore (stateBlock (good));
        ASSERT_NE (parameterValues (*p), unchanged) << "the good text must restore for these to mean anything";
        for (auto declared : { 0u, 0x80000000u, 0xffffffffu, (unsigned) good.size() - 1 })
        {
            auto block = stateBlock (good);
            static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (declared);
            restore (block);
            EXPECT_EQ (parameterValues (*p), unchanged) << product.name << ", declared length " << declared;
        }
    }
}

// Chunks the meters wrote, with this framework version and the older one that wrote no
// declaration and printed doubles with C's %g (three exponent digits on some systems), restore
// exactly: each attribute present sets its parameter, a missing one keeps the present value.
TEST_F (BadInput, ChunksInTheMetersFormRestoreExactly)
{
    struct ValidChunk
    {
        const char* what;
        const char* form;
        const char* value0; // {0}'s value
        float expected0;
        const char* value1; // {1}'s value (where there is one); null when the form leaves it out
        float expected1;
    };
    constexpr float kept = 0.25f; // every parameter's value before the restore
    const ValidChunk cases[] = {
        { "as written now", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <{tag} {0} {1}/>", "1.0", 1.0f, "0.0", 0.0f },
        { "as written now, long numbers", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <{tag} {0} {1}/>",
          "0.300000011920929", 0.3f, "0.6999999880790710", 0.7f },
        { "tiny numbers", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <{tag} {0} {1}/>", "1e-06", 1.0e-6f,
          "1.401298464324817e-45", std::numeric_limits<float>::denorm_min() },
        { "without the declaration, %g numbers", "<{tag} {0} {1}/>", "0.300000012", 0.3f, "1", 1.0f },
        { "three exponent digits, signed numbers", "<{tag} {0} {1}/>", "1.40129846e-045", std::numeric_limits<float>::denorm_min(),
          "+5E-1", 0.5f },
        { "negative zero", "<{tag} {0} {1}/>", "-0.0", 0.0f, "-0", 0.0f },
        { "attributes the other way round", "<{tag} {1} {0}/>", "0.5", 0.5f, "1.0", 1.0f },
        { "second attribute missing", "<{tag} {0}/>", "1.0", 1.0f, nullptr, kept },
        { "first attribute missing", "<?xml version=\"1.0\"?><{tag} {1}/>", nullptr, kept, "1.0", 1.0f },
        { "no attributes", "<{tag}/>", nullptr, kept, nullptr, kept },
        { "an attribute of a later version", "<{tag} {0} future=\"3\" {1}/>", "0.5", 0.5f, "0.0", 0.0f },
        { "blanks and line ends everywhere", "\r\n <?xml version=\"1.0\"?>\r\n\t<{tag}\n  {0}\n  {1}\n/>\n\n",
          "1.0", 1.0f, "0.5", 0.5f },
        { "blank before the end of the tag", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <{tag} {0} {1} />", "0", 0.0f, "1",
          1.0f },
        { "values beyond 0..1 are limited", "<{tag} {0} {1}/>", "7.5", 1.0f, "-3", 0.0f },
        { "a huge exponent within three digits", "<{tag} {0} {1}/>", "1e999", 0.0f, "1e-999", 0.0f },
    };

    for (auto& product : products())
        for (auto& c : cases)
        {
            auto p = product.create();
            auto* meter = dynamic_cast<qiv::MeterProcessor*> (p.get());
            ASSERT_NE (meter, nullptr) << product.name;
            const auto& identity = meter->getIdentity();

            for (auto* param : p->getParameters())
                param->setValue (kept);
            const char* values[] = { c.value0, c.value1 };
            const float expectations[] = { c.expected0, c.expected1 };

            std::string form = c.form;
            std::vector<std::string> written;
            std::vector<float> expected;
            for (size_t i = 0; i < identity.parameters.size(); ++i)
            {
                written.push_back (values[i] != nullptr ? values[i] : "");
                expected.push_back (expectations[i]);
                if (values[i] == nullptr)
                    form = juce::String (form).replace ("{" + juce::String ((int) i) + "}", "").toStdString();
            }

            const auto text = expand (form, identity, written);
            const auto block = stateBlock (text);
            p->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (parameterValues (*p), expected) << product.name << ", " << c.what << ": " << text;

            // A host that keeps more bytes after the block than the meter wrote changes nothing.
            for (auto* param : p->getParameters())
                param->setValue (kept);
            auto padded = stateBlock (text);
            padded.append ("\xff\xfe", 2);
            p->setStateInformation (padded.getData(), (int) padded.getSize());
            EXPECT_EQ (parameterValues (*p), expected) << product.name << ", " << c.what << ", padded: " << text;
        }
}
} // namespace
