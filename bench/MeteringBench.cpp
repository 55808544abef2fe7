// Every product's processBlock runs next to its own plain loop of the same per-sample
// operations; the pairs are registered from one table (productRows), one row a product, so a
// new product is one more row. Qiv Ondrel meters one needle on the mean magnitude of both
// channels.
//
// Cost of Qiv Brolt's metering per stereo frame, next to three loops of plain scalar code on the
// same signals and block sizes at 48 kHz:
//   - BM_PlainMeteringLoop: the same per-sample operations as processBlock (high-pass, mid/side
//     switch, rectify and scale, over count, level and hold of both channels, parameters and
//     settings read at every sample), one channel after the other, as straightforward code;
//   - BM_RecursionsOnly: only what carries from one sample to the next (the two high-passes,
//     over counts, levels and holds), with the settings taken once per block;
//   - BM_HighPassOnly: the 4 Hz high-pass alone (one filter per channel), which every meter of
//     the suite runs.
//
// Qiv Gaskel meters input 1 alone with the same ballistics: BM_GaskelProcessBlock next to
// BM_PlainOneChannelLoop, the same per-sample operations for one channel as straightforward code
// ("ns/frame" is then per frame of which one channel is metered).
//
// Reading the output: "ns/frame" is the time per stereo frame (SI-prefixed, e.g. 5.1n);
// items_per_second counts frames. The ratios processBlock / plain loop and processBlock /
// recursions at the same block size and signal are the figures of interest.
//
// The window's side, every 30 ms: one display tick of the editor, and painting the largest
// zone that a tick can invalidate on one meter (the whole dial band). Both run headless with
// the software renderer; repaint requests of a window that is not on screen go nowhere, so the
// tick figures are the editor's own work without the host's invalidation.

#include "BiquadFilter.h"
#include "BroltEditor.h"
#include "BroltProcessor.h"
#include "GaskelProcessor.h"
#include "OndrelProcessor.h"
#include "PeakBallistics.h"
#include "TessilEditor.h"
#include "VuDisplay.h"
#include "VuFace.h"
#include "TessilProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <random>
#include <tuple>
#include <type_traits>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int signalFrames = 1 << 16; // 1.4 s, walked through block by block

enum Signal
{
    quietNoise = 0, // white noise at -40 dBFS
    sine = 1,       // 997 Hz sine at -6 dBFS, right channel a quarter period behind
    loudNoise = 2,  // white noise peaking at 0 dBFS: the over counters work too
    numSignals
};

const char* signalName (int s)
{
    switch (s)
    {
        case quietNoise: return "noise-40dB";
        case sine: return "sine-6dB";
        default: return "noise0dB";
    }
}

// Two channels of signalFrames samples.
std::vector<std::vector<float>> makeSignal (int which)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) signalFrames));
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const double w = 2.0 * 3.141592653589793 * 997.0 / sampleRate;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signalFrames; ++i)
        {
            float v;
            switch (which)
            {
                case quietNoise: v = 0.01f * uniform (random); break;
                case sine: v = (float) (0.5 * std::sin (w * i - ch * 1.5707963267948966)); break;
                default: v = uniform (random); break;
            }
            channels[(size_t) ch][(size_t) i] = v;
        }
    return channels;
}

// Buffers that refer to consecutive blocks of the signal, made before timing starts.
std::vector<juce::AudioBuffer<float>> blocksOf (std::vector<std::vector<float>>& signal, int blockSize)
{
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int start = 0; start + blockSize <= signalFrames; start += blockSize)
    {
        float* channels[] = { signal[0].data() + start, signal[1].data() + start };
        blocks.emplace_back (channels, 2, blockSize);
    }
    return blocks;
}

void reportFrames (benchmark::State& state, int blockSize, int signal)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["ns/frame"] = benchmark::Counter ((double) blockSize,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel (signalName (signal));
}

// The signal and block size of a run (its two arguments), walked through block by block.
struct BlockWalk
{
    explicit BlockWalk (const benchmark::State& state)
        : blockSize ((int) state.range (0)), signal ((int) state.range (1)), samples (makeSignal (signal)),
          blocks (blocksOf (samples, blockSize))
    {
    }

    BlockWalk (const BlockWalk&) = delete; // the blocks point into the samples

    // The next block, from the start again after the last.
    juce::AudioBuffer<float>& next()
    {
        auto& b = blocks[index];
        index = index + 1 < blocks.size() ? index + 1 : 0;
        return b;
    }

    void report (benchmark::State& state) const { reportFrames (state, blockSize, signal); }

    const int blockSize, signal;
    std::vector<std::vector<float>> samples;
    std::vector<juce::AudioBuffer<float>> blocks;
    size_t index = 0;
};

// Stereo products publish levelL/levelR..., one-needle products level and hold.
template <typename P, typename = void>
struct HasTwoNeedles : std::false_type
{
};
template <typename P>
struct HasTwoNeedles<P, std::void_t<decltype (&P::levelL)>> : std::true_type
{
};

// The whole processBlock of a product's instance on a stereo track, as a host calls it; the
// needles' published values are read once at the end so that none of the work can be dropped.
template <typename Processor>
void processBlockBench (benchmark::State& state)
{
    BlockWalk walk (state);
    const int blockSize = walk.blockSize;

    Processor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        auto& block = walk.next();
        processor.processBlock (block, midi);
    }
    if constexpr (HasTwoNeedles<Processor>::value)
        benchmark::DoNotOptimize (processor.levelL + processor.levelR + processor.holdL + processor.holdR);
    else
        benchmark::DoNotOptimize (processor.level + processor.hold);
    processor.releaseResources();
    walk.report (state);
}

// The 4 Hz high-pass alone on both channels, per sample as the processor feeds it (samples
// widened to double, results rounded to float), writing its output like an in-place filter.
void BM_HighPassOnly (benchmark::State& state)
{
    BlockWalk walk (state);
    const int blockSize = walk.blockSize;
    std::vector<float> outL ((size_t) blockSize), outR ((size_t) blockSize);

    BiquadFilter left (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    BiquadFilter right (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);

    for (auto _ : state)
    {
        auto& block = walk.next();
        const float* inL = block.getReadPointer (0);
        const float* inR = block.getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            outL[(size_t) i] = (float) left.processBiquadStep ((double) inL[i]);
            outR[(size_t) i] = (float) right.processBiquadStep ((double) inR[i]);
        }
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
    }
    walk.report (state);
}

// Plain scalar code doing processBlock's per-sample operations: both high-passes, the mid/side
// switch read from an atomic parameter, rectify and scale, and the ballistics of each channel
// with the settings read at every sample. Only the recovery from non-finite samples is left
// out, which these signals never need.
void BM_PlainMeteringLoop (benchmark::State& state)
{
    BlockWalk walk (state);
    const int blockSize = walk.blockSize;

    brolt::QivBroltAudioProcessor processor; // loads the default settings
    processor.prepareToPlay (sampleRate, blockSize);
    const auto& s = processor.meterSettings;
    const std::atomic<double>& lrms = processor.lrmsParam;
    constexpr auto relaxed = std::memory_order_relaxed;

    BiquadFilter filterL (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    BiquadFilter filterR (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    peak::ChannelMeter left {}, right {};

    for (auto _ : state)
    {
        auto& block = walk.next();
        const float* inL = block.getReadPointer (0);
        const float* inR = block.getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            float xL = (float) filterL.processBiquadStep ((double) inL[i]);
            float xR = (float) filterR.processBiquadStep ((double) inR[i]);
            if (lrms.load (relaxed) > 0.5)
            {
                float m = xL + xR;
                const float side = xL - xR;
                const double midAtten = s.midAttenSetting.load (relaxed);
                if (midAtten >= 0.6)
                    m *= 0.5f;
                else if (midAtten >= 0.3)
                    m *= 0.708f;
                xL = m;
                xR = side;
            }
            const double invRefGain = s.invRefGain.load (relaxed);
            const float aL = (float) ((double) std::fabs (xL) * invRefGain);
            const float aR = (float) ((double) std::fabs (xR) * invRefGain);
            const auto step = peak::currentStep (s, invRefGain);
            peak::meterSample (left, xL, aL, step);
            peak::meterSample (right, xR, aR, step);
        }
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    processor.releaseResources();
    walk.report (state);
}

// Only the recursions that carry from sample to sample: both high-passes and the ballistics of
// each channel, with the settings taken once per block and no mid/side switch; the floor that
// any form of the metering has to pay.
void BM_RecursionsOnly (benchmark::State& state)
{
    BlockWalk walk (state);
    const int blockSize = walk.blockSize;

    brolt::QivBroltAudioProcessor processor; // loads the default settings
    processor.prepareToPlay (sampleRate, blockSize);
    const auto& s = processor.meterSettings;

    BiquadFilter filterL (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    BiquadFilter filterR (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    peak::ChannelMeter left {}, right {};

    for (auto _ : state)
    {
        auto& block = walk.next();
        const double invRefGain = s.invRefGain.load (std::memory_order_relaxed);
        const auto step = peak::currentStep (s, invRefGain);
        const float* inL = block.getReadPointer (0);
        const float* inR = block.getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            const float xL = (float) filterL.processBiquadStep ((double) inL[i]);
            const float xR = (float) filterR.processBiquadStep ((double) inR[i]);
            peak::meterSample (left, xL, (float) ((double) std::fabs (xL) * invRefGain), step);
            peak::meterSample (right, xR, (float) ((double) std::fabs (xR) * invRefGain), step);
        }
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    processor.releaseResources();
    walk.report (state);
}

// Plain scalar code doing Gaskel's per-sample operations on input 1: the high-pass, rectify and
// scale, and the ballistics with the settings read at every sample, plus the finiteness test on
// the level that processBlock makes.
void BM_PlainOneChannelLoop (benchmark::State& state)
{
    BlockWalk walk (state);
    const int blockSize = walk.blockSize;

    gaskel::QivGaskelAudioProcessor processor; // loads the default settings
    processor.prepareToPlay (sampleRate, blockSize);
    const auto& s = processor.meterSettings;
    constexpr auto relaxed = std::memory_order_relaxed;

    BiquadFilter filter (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    peak::ChannelMeter meter {};

    for (auto _ : state)
    {
        auto& block = walk.next();
        const float* in = block.getReadPointer (0);
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = (float) filter.processBiquadStep ((double) in[i]);
            const double invRefGain = s.invRefGain.load (relaxed);
            peak::meterSample (meter, x, (float) ((double) std::fabs (x) * invRefGain), peak::currentStep (s, invRefGain));
            if (! std::isfinite (meter.level))
                peak::restIfNotFinite (meter);
        }
        benchmark::DoNotOptimize (meter);
    }
    processor.releaseResources();
    walk.report (state);
}

void blockSizesAndSignals (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "signal" });
    for (const int signal : { (int) quietNoise, (int) sine, (int) loudNoise })
        for (const int blockSize : { 64, 512, 4096 })
            b->Args ({ blockSize, signal });
}


//==============================================================================
// Qiv Tessil: its processBlock, and the same per-sample operations as straightforward code
// (high-pass, mid/side switch, rectify, drive, rise or fall needle filter with the state copy,
// over count, hold of both channels, one channel after the other, settings read once per block).
struct PlainVuChannel
{
    BiquadFilter pre { sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0 };
    BiquadFilter rise { sampleRate, BiquadFilter::lowPass, 2.2965, 0.5, 0.0 };
    BiquadFilter fall { sampleRate, BiquadFilter::lowPass, 1.3396, 0.8972, 0.0 };
    float level = 0.0f, hold = 0.0f, holdAge = 0.0f;
    double overCount = 0.0;
};

// One needle's step on the rectified sample u (finite when the samples it came from are).
void plainVuNeedle (PlainVuChannel& c, float u, bool finite, double invRefGain, double k, double threshold, double limit,
                    float holdSamples, double holdDecay)
{
    const double drive = (double) u * 1.4142136 * k * invRefGain * 0.8 * 1.033;
    double y;
    if ((double) c.level < drive)
    {
        y = c.rise.processBiquadOnlyStep (drive);
        c.fall.y0 = c.rise.y0, c.fall.y1 = c.rise.y1, c.fall.y2 = c.rise.y2, c.fall.x1 = c.rise.x1, c.fall.x2 = c.rise.x2;
    }
    else
    {
        y = c.fall.processBiquadOnlyStep (drive);
        c.rise.y0 = c.fall.y0, c.rise.y1 = c.fall.y1, c.rise.y2 = c.fall.y2, c.rise.x1 = c.fall.x1, c.rise.x2 = c.fall.x2;
    }
    c.level = (float) y;
    const float w = (float) ((double) u * invRefGain);
    if (finite && (double) w >= threshold)
        c.overCount += 1.0;
    else if (c.overCount < limit)
        c.overCount = 0.0;
    if (c.hold <= c.level)
    {
        c.hold = c.level;
        c.holdAge = 0.0f;
    }
    if (c.holdAge >= holdSamples)
        c.hold = (float) ((double) c.hold + (0.0 - (double) c.hold) * holdDecay);
    c.holdAge += 1.0f;
    if (! (std::isfinite (c.level) && std::isfinite (c.hold)))
    {
        c.rise.resetBiquad();
        c.fall.resetBiquad();
        c.level = c.hold = c.holdAge = 0.0f;
    }
}

// The VU settings the plain loops meter with, held as the processors hold them (atomics, at
// their defaults) and read once per block: 1 / reference gain, the over threshold, the over
// count limit.
struct PlainVuSettings
{
    std::atomic<double> invRefGain { 3.981071705534973 }, overReference { 1.0 }, limit { 3.0 };

    std::tuple<double, double, double> read() const
    {
        const double inv = invRefGain.load (std::memory_order_relaxed);
        const double threshold = overReference.load (std::memory_order_relaxed) < 0.75 ? 2.51188643150958 : inv;
        return { inv, threshold, limit.load (std::memory_order_relaxed) };
    }
};

void plainVuSample (PlainVuChannel& c, float x, double invRefGain, double k, double threshold, double limit,
                    float holdSamples, double holdDecay)
{
    plainVuNeedle (c, std::fabs (x), std::isfinite (x), invRefGain, k, threshold, limit, holdSamples, holdDecay);
}

void BM_TessilPlainLoop (benchmark::State& state)
{
    BlockWalk walk (state);
    const int blockSize = walk.blockSize;

    PlainVuChannel left, right;
    std::atomic<float> lrms { 0.0f }, midAtten { 0.5f };
    PlainVuSettings settings;
    const float holdSamples = 48000.0f;
    const double holdDecay = 1.0 - std::pow (0.0625, 1.0 / (350.1 * 48.0));

    for (auto _ : state)
    {
        auto& block = walk.next();
        const float* inL = block.getReadPointer (0);
        const float* inR = block.getReadPointer (1);
        const auto [inv, threshold, lim] = settings.read();
        const bool midSide = lrms.load (std::memory_order_relaxed) > 0.5f;
        const float m = midAtten.load (std::memory_order_relaxed);
        const float midGain = m >= 0.6f ? 0.5f : m >= 0.3f ? 0.708f : 1.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            const float fl = (float) left.pre.processBiquadStep ((double) inL[i]);
            const float fr = (float) right.pre.processBiquadStep ((double) inR[i]);
            float xl = fl, xr = fr;
            if (midSide)
            {
                xl = (fl + fr) * midGain;
                xr = fl - fr;
            }
            plainVuSample (left, xl, inv, 1.096, threshold, lim, holdSamples, holdDecay);
            plainVuSample (right, xr, inv, 1.096, threshold, lim, holdSamples, holdDecay);
            if (! std::isfinite (fl))
                left.pre.resetBiquad();
            if (! std::isfinite (fr))
                right.pre.resetBiquad();
        }
    }
    benchmark::DoNotOptimize (left.level + right.level + left.hold + right.hold);
    walk.report (state);
}

//==============================================================================
// Qiv Ondrel: its processBlock, and the same per-sample operations as straightforward code (two
// high-passes, the mean of the two magnitudes, drive, rise or fall needle filter with the state
// copy, over count and hold of the one needle, settings read once per block).
void BM_OndrelPlainLoop (benchmark::State& state)
{
    BlockWalk walk (state);
    const int blockSize = walk.blockSize;

    PlainVuChannel needle;
    BiquadFilter preR { sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0 };
    PlainVuSettings settings;
    const float holdSamples = 48000.0f;
    const auto holdDecay = (float) (1.0 - std::pow (0.0625, 1.0 / (350.1 * 48.0)));

    for (auto _ : state)
    {
        auto& block = walk.next();
        const float* inL = block.getReadPointer (0);
        const float* inR = block.getReadPointer (1);
        const auto [inv, threshold, lim] = settings.read();
        for (int i = 0; i < blockSize; ++i)
        {
            const float yl = (float) needle.pre.processBiquadStep ((double) inL[i]);
            const float yr = (float) preR.processBiquadStep ((double) inR[i]);
            const float u = (std::fabs (yl) + std::fabs (yr)) * 0.5f;
            const bool finite = std::isfinite (yl) && std::isfinite (yr);

            plainVuNeedle (needle, u, finite, inv, 1.096, threshold, lim, holdSamples, (double) holdDecay);
            if (! std::isfinite (yl))
                needle.pre.resetBiquad();
            if (! std::isfinite (yr))
                preR.resetBiquad();
        }
    }
    benchmark::DoNotOptimize (needle.level + needle.hold);
    walk.report (state);
}


//==============================================================================
// Every product's processBlock next to its plain loop of the same per-sample operations, one row
// a product, run side by side on the same block sizes and signals.
struct ProductRow
{
    const char* processBlockName;
    void (*processBlock) (benchmark::State&);
    const char* plainLoopName;
    void (*plainLoop) (benchmark::State&);
};

const ProductRow productRows[] = {
    { "BM_BroltProcessBlock", processBlockBench<brolt::QivBroltAudioProcessor>, "BM_PlainMeteringLoop", BM_PlainMeteringLoop },
    { "BM_GaskelProcessBlock", processBlockBench<gaskel::QivGaskelAudioProcessor>, "BM_PlainOneChannelLoop", BM_PlainOneChannelLoop },
    { "BM_TessilProcessBlock", processBlockBench<tessil::QivTessilAudioProcessor>, "BM_TessilPlainLoop", BM_TessilPlainLoop },
    { "BM_OndrelProcessBlock", processBlockBench<ondrel::QivOndrelAudioProcessor>, "BM_OndrelPlainLoop", BM_OndrelPlainLoop },
};

bool registerProductRows()
{
    for (const auto& row : productRows)
    {
        benchmark::RegisterBenchmark (row.processBlockName, row.processBlock)->Apply (blockSizesAndSignals);
        benchmark::RegisterBenchmark (row.plainLoopName, row.plainLoop)->Apply (blockSizesAndSignals);
    }
    return true;
}

[[maybe_unused]] const bool productRowsRegistered = registerProductRows();

// Brolt's floors: only the recursions, and the high-pass alone.
BENCHMARK (BM_RecursionsOnly)->Apply (blockSizesAndSignals);
BENCHMARK (BM_HighPassOnly)->Apply (blockSizesAndSignals);

//==============================================================================
// A processor that has metered a block of a loud sine (needles and holds well up the scale,
// an over pending on the left), with its editor; the editor's timer is stopped so that ticks
// happen only where a benchmark makes them.
template <typename Processor, typename Editor>
struct WindowFixture
{
    explicit WindowFixture (float holdParameter)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);
        processor.setParameter (Processor::holdIndex, holdParameter);

        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            block.setSample (0, i, (float) (0.9 * std::sin (0.13 * i)));
            block.setSample (1, i, (float) (0.3 * std::sin (0.13 * i)));
        }
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);

        editor.reset (dynamic_cast<Editor*> (processor.createEditor()));
        editor->stopTimer();
        editor->timerCallback(); // the first tick sets every control and label
    }

    ~WindowFixture()
    {
        editor.reset();
        processor.releaseResources();
    }

    Processor processor;
    std::unique_ptr<Editor> editor;
};

struct EditorFixture : WindowFixture<brolt::QivBroltAudioProcessor, brolt::QivBroltAudioProcessorEditor>
{
    EditorFixture() : WindowFixture (1.0f) {} // hold needle shown
};

// The whole tick as the timer runs it.
template <typename Fixture>
void displayTickBench (benchmark::State& state)
{
    Fixture fixture;
    auto& editor = *fixture.editor;
    for (auto _ : state)
        editor.timerCallback();
}

// The meter steps of the tick alone, the editor's own updateMeters. The tick calls it with the
// callback lock held, which this takes once around the loop.
template <typename Fixture>
void displayTickMetersBench (benchmark::State& state)
{
    Fixture fixture;
    auto& editor = *fixture.editor;
    const juce::ScopedLock lock (fixture.processor.getCallbackLock());
    for (auto _ : state)
    {
        editor.updateMeters();
        benchmark::DoNotOptimize (fixture.processor.displayLevelL);
    }
}

// The whole tick as the timer runs it: try-lock, interpolation, LEDs, both meters, and the
// controls' synchronisation (texts compared, nothing changed).
void BM_DisplayTick (benchmark::State& state) { displayTickBench<EditorFixture> (state); }

// The meter steps of the tick alone, the editor's own code for them: interpolateNeedle,
// interpolateHold, the over LED step of each channel, setValues and repaintZones on both meters.
// The tick calls them with the callback lock held, which this takes once around the loop.
void BM_DisplayTickMeters (benchmark::State& state) { displayTickMetersBench<EditorFixture> (state); }

// The dial band that a needle crossing the middle of the scale invalidates: the largest zone of
// a meter, inside the meter at (18, 28), 217 x 87.
const juce::Rectangle<int> largestZone { 18, 28, 217, 87 };

// Needles on both sides of the band, hold needle shown, LED lit: all that a zone can hold.
void showEverything (peak::COldVuMeter2& meter)
{
    meter.holdShown = true;
    meter.setValues (0.7f, 1.0f, 2.5f);
}

// Painting the largest zone of the left meter as the window does it: the front page draws its
// background into the clip, then the meter draws its needles and LED over it.
void BM_PaintLargestZoneFrontPage (benchmark::State& state)
{
    EditorFixture fixture;
    auto& front = *fixture.editor->frontPanel;
    showEverything (*front.meterL);
    const auto zone = largestZone + front.meterL->getPosition();
    juce::Image image (juce::Image::ARGB, front.getWidth(), front.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (zone);
        front.paintEntireComponent (g, false);
    }
    state.SetLabel ("zone " + zone.toString().toStdString());
}

// The same zone with one meter alone over its part of the page's background.
void BM_PaintLargestZoneMeter (benchmark::State& state)
{
    EditorFixture fixture;
    auto& front = *fixture.editor->frontPanel;
    auto& meter = *front.meterL;
    showEverything (meter);
    const auto background = front.background.getClippedImage (meter.getBounds());
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (largestZone);
        g.drawImageAt (background, 0, 0);
        meter.paintEntireComponent (g, false);
    }
}

BENCHMARK (BM_DisplayTick);
BENCHMARK (BM_DisplayTickMeters);
BENCHMARK (BM_PaintLargestZoneFrontPage)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintLargestZoneMeter)->Unit (benchmark::kMicrosecond);

//==============================================================================
// Qiv Tessil's window, every 20 ms: one display tick (the meter steps under the callback lock,
// then the meters' repaint requests and the controls' synchronisation), the meter steps alone,
// and the same per-tick arithmetic as plain code (four interpolations, the Infinity maxima, two
// over LED steps, the values clamped as the meters store them). Then the face composition,
// which runs only when the backlight or the LR/MS mode changes: a copy of the base picture with
// one strip row drawn into both face rectangles, next to a plain loop copying the same pixels.
struct TessilEditorFixture : WindowFixture<tessil::QivTessilAudioProcessor, tessil::QivTessilAudioProcessorEditor>
{
    TessilEditorFixture() : WindowFixture (0.5f) // Infinity
    {
        // Delivers the messages the opening posted, then ticks once more.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        editor->timerCallback();
    }
};

void BM_TessilDisplayTick (benchmark::State& state) { displayTickBench<TessilEditorFixture> (state); }

void BM_TessilDisplayTickMeters (benchmark::State& state) { displayTickMetersBench<TessilEditorFixture> (state); }

void BM_TessilPlainTickLoop (benchmark::State& state)
{
    TessilEditorFixture fixture;
    auto& p = fixture.processor;
    const float f = 0.4f;
    float shown[4] {};
    double maxL = p.holdMaxL, maxR = p.holdMaxR, countL = p.overCountL, countR = p.overCountR;
    bool latchL = false, latchR = false;
    const double limit = p.meterSettings.overCountLimit.load();
    const auto clamp = [] (float v) { return std::isnan (v) ? -0.5f : std::min (3.0f, std::max (-0.05f, v)); };
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (p.levelL);
        shown[0] = clamp (p.startLevelL < p.levelL ? p.levelL : (1.0f - f) * p.startLevelL + f * p.levelL);
        shown[1] = clamp (p.startLevelR < p.levelR ? p.levelR : (1.0f - f) * p.startLevelR + f * p.levelR);
        float hL = p.startHoldL < p.holdL ? p.holdL : (1.0f - f) * p.startHoldL + f * p.holdL;
        float hR = p.startHoldR < p.holdR ? p.holdR : (1.0f - f) * p.startHoldR + f * p.holdR;
        if (! (maxR > -0.05 && maxR < 3.0))
            maxR = -0.05;
        if ((double) hL > maxL) maxL = hL; else hL = (float) maxL;
        if ((double) hR > maxR) maxR = hR; else hR = (float) maxR;
        shown[2] = clamp (hL);
        shown[3] = clamp (hR);
        for (auto c : { std::make_pair (&countL, &latchL), std::make_pair (&countR, &latchR) })
            if (*c.first >= limit) { *c.first = 0.0; *c.second = true; }
        benchmark::DoNotOptimize (shown);
        benchmark::DoNotOptimize (latchL);
        benchmark::DoNotOptimize (latchR);
    }
}

void BM_TessilComposeFaces (benchmark::State& state)
{
    TessilEditorFixture fixture;
    auto& front = *fixture.editor->frontPanel;
    int row = 0;
    for (auto _ : state)
    {
        front.setBacklightLevel (row);
        front.composeFaces();
        row = (row + 1) % 5;
        benchmark::DoNotOptimize (front.background.getPixelData());
    }
}

void BM_TessilPlainFaceCopy (benchmark::State& state)
{
    TessilEditorFixture fixture;
    auto& front = *fixture.editor->frontPanel;
    const juce::Image base = front.lrBaseImage.convertedToFormat (juce::Image::ARGB);
    const juce::Image strip = front.faceStrip.convertedToFormat (juce::Image::ARGB);
    int row = 0;
    for (auto _ : state)
    {
        juce::Image out (juce::Image::ARGB, base.getWidth(), base.getHeight(), false);
        const juce::Image::BitmapData from (base, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData faces (strip, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < base.getHeight(); ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) from.lineStride);
        for (int x : { 12, 277 })
            for (int y = 0; y < vu::faceHeight; ++y)
                std::memcpy (to.getPixelPointer (x, 16 + y), faces.getPixelPointer (0, row * vu::faceHeight + y),
                             (size_t) vu::faceWidth * 4);
        row = (row + 1) % 5;
        benchmark::DoNotOptimize (out.getPixelData());
    }
}

BENCHMARK (BM_TessilDisplayTick);
BENCHMARK (BM_TessilDisplayTickMeters);
BENCHMARK (BM_TessilPlainTickLoop);
BENCHMARK (BM_TessilComposeFaces)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TessilPlainFaceCopy)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // The processor loads the meter settings from the user's store and saves them when it is
    // destroyed: give this run an empty store of its own, so it meters with the defaults and
    // never writes into the real one.
    const auto store = juce::File::createTempFile ("qiv-bench-settings");
    store.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", store.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        // The editor benchmarks need the framework's message manager and fonts.
        const juce::ScopedJuceInitialiser_GUI framework;

        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    store.deleteRecursively();
    return result;
}
