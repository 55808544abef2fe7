// What hosts and audio can throw at a meter: samples that are not numbers, infinities,
// denormals and full-scale squares; empty, single-sample and odd blocks; unusual and invalid
// sample rates; every channel configuration. The audio must leave untouched, the meters must
// stay finite (or at rest), non-finite samples must never count as overs, and a channel hit
// by one must meter normally again with the next good audio.

#include "MeterProcessor.h"
#include "Products.h"
#include "../TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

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
} // namespace
