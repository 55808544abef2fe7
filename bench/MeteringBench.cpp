// Every product's processBlock, in every mode (Qiv Brolt and Qiv Tessil left/right and
// mid/side, Qiv Gaskel, Qiv Ondrel on one and on two inputs), next to a plain loop of the same
// per-sample operations (PlainLoops.h), on the same signals (music-like, a loud noise, a sine)
// and block sizes (64, 512, 4096) at 48 kHz. Before either of a pair is timed, processBlock and
// the plain loop run through the signal from the same start and must agree to the bit after
// every block, or the run stops with an error. The rows come from one table (productRows), one
// row a product and mode.
//
// What the ratio compares: processBlock runs the products' block forms, which meter a stereo
// pair in the two lanes of an SSE2 register (Brolt and Tessil: left and right; Ondrel on two
// inputs: its two high-passes) and step a lone high-pass two samples at a time (Gaskel, Ondrel
// on one input); the plain loops are scalar code of the same operations, one sample and one
// channel at a time, as a straightforward implementation of the rules would run them.
//
// Each plain loop is registered twice: alone (_PlainLoop), and with the block clock that every
// processBlock must stamp for the display (_PlainLoopClocked: the framework's millisecond counter
// and the block's duration, once a block; see plain::BlockClock). The clock is work per block,
// not per sample, and costs the same whoever calls it: the second figure says what processBlock
// costs beyond what it cannot leave out.
//
// Reading the output: "ns/frame" is the time per frame (SI-prefixed, e.g. 5.1n); at the end a
// table gives, for every row, block size and signal, processBlock's time over the plain loop's,
// and over the plain loop's with the block clock.
//
// Instructions per frame, counted by callgrind (stable on a busy machine), for every row (or
// one: e.g. --benchmark_filter='BM_TessilLR_'):
//
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/qiv-bench.%p
//       <build>/bench/metering_bench --benchmark_filter='_(ProcessBlock|PlainLoop)'
//       --benchmark_min_time=0.01                            (one command line)
//   <source>/bench/instructions-per-frame.sh /tmp/qiv-bench.<pid>
//
// Under callgrind each run zeroes the counts where its timed loop starts and dumps them where
// it ends, under the run's name and frame count; the script divides and prints the same table.
//
// The window's side, every 30 ms: one display tick of the editor, and painting the largest
// zone that a tick can invalidate on one meter (the whole dial band). Both run headless with
// the software renderer; repaint requests of a window that is not on screen go nowhere, so the
// tick figures are the editor's own work without the host's invalidation.

#include "BiquadFilter.h"
#include "BroltEditor.h"
#include "PlainLoops.h"
#include "TessilEditor.h"
#include "VuDisplay.h"
#include "VuFace.h"

#include <benchmark/benchmark.h>

#if defined (__has_include)
 #if __has_include(<valgrind/callgrind.h>)
  #include <valgrind/callgrind.h>
  #define QIV_BENCH_CALLGRIND 1
 #endif
#endif
#ifndef QIV_BENCH_CALLGRIND
 #define QIV_BENCH_CALLGRIND 0
#endif

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <cstring>
#include <atomic>
#include <memory>
#include <random>
#include <tuple>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int signalFrames = 1 << 16; // 1.4 s, walked through block by block

enum Signal
{
    music = 0,     // music-like: tones and noise under a swelling and fading envelope, -40 to -6 dBFS
    sine = 1,      // 997 Hz sine at -6 dBFS, right channel a quarter period behind
    loudNoise = 2, // white noise peaking at 0 dBFS: the over counters work too
    numSignals
};

const char* signalName (int s)
{
    switch (s)
    {
        case music: return "music";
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
    double noise = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signalFrames; ++i)
        {
            float v;
            switch (which)
            {
                case music:
                {
                    // Three tones and some low-passed noise; the envelope swells and fades about
                    // three times a second, so the needles rise, fall and leave holds behind.
                    const double t = i / sampleRate;
                    const double swell = std::pow (std::abs (std::sin (3.1 * t + ch)), 3.0);
                    const double envelope = 0.01 + 0.49 * swell;
                    noise = 0.9 * noise + 0.1 * uniform (random);
                    const double tones = 0.4 * std::sin (w * 0.22 * i) + 0.3 * std::sin (w * 0.441 * i + ch) + 0.1 * std::sin (w * 3.3 * i);
                    v = (float) (envelope * (tones + 2.0 * noise));
                    break;
                }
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

//==============================================================================
// A product in one mode: its channel configuration and parameters.
struct Mode
{
    const char* name;
    int inputs;
    bool midSide;
};

template <typename Processor>
void prepare (Processor& p, const Mode& mode, int blockSize)
{
    p.setPlayConfigDetails (mode.inputs, mode.inputs == 1 ? 1 : 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    if constexpr (std::is_same_v<Processor, brolt::QivBroltAudioProcessor> || std::is_same_v<Processor, tessil::QivTessilAudioProcessor>)
        p.setParameter (Processor::lrmsIndex, mode.midSide ? 1.0f : 0.0f);
}

// processBlock and the plain loop from the same start, block after block through the signal
// twice, compared after every block: levels, holds, hold ages, over counts and filter memories.
template <typename Plain>
bool provenIdentical (const Mode& mode, BlockWalk& walk)
{
    typename Plain::Processor processor;
    prepare (processor, mode, walk.blockSize);
    Plain loop (processor);
    juce::MidiBuffer midi;
    for (size_t i = 0; i < 2 * walk.blocks.size(); ++i)
    {
        auto& block = walk.next();
        processor.processBlock (block, midi);
        loop.block (block);
        if (! loop.sameAs (processor))
            return false;
    }
    processor.releaseResources();
    walk.index = 0;
    return true;
}

// The timed loops. Under callgrind (see the top of this file) each run's instructions are
// counted from here to the end of its loop, and dumped under the run's name and frame count.
void startCounting()
{
#if QIV_BENCH_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
}

void stopCounting (const benchmark::State& state, const Mode& mode, const char* kind)
{
#if QIV_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT; // naming the dump is not part of the run
    const auto name = std::string ("BM_") + mode.name + kind + "/block:" + std::to_string (state.range (0)) + "/signal:"
                      + std::to_string (state.range (1)) + " frames=" + std::to_string ((int64_t) state.iterations() * state.range (0));
    CALLGRIND_DUMP_STATS_AT (name.c_str());
    CALLGRIND_TOGGLE_COLLECT;
#else
    juce::ignoreUnused (state, mode, kind);
#endif
}

template <typename Plain>
void processBlockBench (benchmark::State& state, Mode mode)
{
    BlockWalk walk (state);
    if (! provenIdentical<Plain> (mode, walk))
    {
        state.SkipWithError ("processBlock and the plain loop differ");
        return;
    }

    typename Plain::Processor processor;
    prepare (processor, mode, walk.blockSize);
    juce::MidiBuffer midi;

    startCounting();
    for (auto _ : state)
        processor.processBlock (walk.next(), midi);
    stopCounting (state, mode, "_ProcessBlock");

    benchmark::DoNotOptimize (Plain (processor).result());
    processor.releaseResources();
    walk.report (state);
}

template <typename Plain, bool clocked>
void plainLoopBench (benchmark::State& state, Mode mode)
{
    BlockWalk walk (state);
    if (! provenIdentical<Plain> (mode, walk))
    {
        state.SkipWithError ("processBlock and the plain loop differ");
        return;
    }

    typename Plain::Processor processor; // the settings and filter designs to start from
    prepare (processor, mode, walk.blockSize);
    Plain loop (processor);
    plain::BlockClock clock;
    benchmark::DoNotOptimize (&clock); // its stamps are published, as the processor's are

    startCounting();
    for (auto _ : state)
    {
        auto& block = walk.next();
        if constexpr (clocked)
            clock.stamp<Plain> (block.getNumSamples(), processor.meterSampleRate);
        loop.block (block);
    }
    stopCounting (state, mode, clocked ? "_PlainLoopClocked" : "_PlainLoop");

    benchmark::DoNotOptimize (loop.result());
    benchmark::DoNotOptimize (clock.start + clock.duration);
    processor.releaseResources();
    walk.report (state);
}

// The 4 Hz high-pass alone on both channels, per sample as the processors feed it (samples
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

void blockSizesAndSignals (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "signal" });
    for (const int signal : { (int) music, (int) sine, (int) loudNoise })
        for (const int blockSize : { 64, 512, 4096 })
            b->Args ({ blockSize, signal });
}

//==============================================================================
// Every product in every mode: processBlock next to its plain loop, one row each, run side by
// side on the same block sizes and signals.
struct ProductRow
{
    void (*processBlock) (benchmark::State&, Mode);
    void (*plainLoop) (benchmark::State&, Mode);
    void (*plainLoopClocked) (benchmark::State&, Mode);
    Mode mode;
};

template <typename Plain>
ProductRow rowOf (Mode mode)
{
    return { processBlockBench<Plain>, plainLoopBench<Plain, false>, plainLoopBench<Plain, true>, mode };
}

const ProductRow productRows[] = {
    rowOf<plain::Brolt> ({ "BroltLR", 2, false }),  rowOf<plain::Brolt> ({ "BroltMS", 2, true }),
    rowOf<plain::Gaskel> ({ "Gaskel", 2, false }),  rowOf<plain::Tessil> ({ "TessilLR", 2, false }),
    rowOf<plain::Tessil> ({ "TessilMS", 2, true }), rowOf<plain::Ondrel> ({ "Ondrel1in", 1, false }),
    rowOf<plain::Ondrel> ({ "Ondrel2in", 2, false }),
};

bool registerProductRows()
{
    for (const auto& row : productRows)
    {
        const std::string name = std::string ("BM_") + row.mode.name;
        benchmark::RegisterBenchmark ((name + "_ProcessBlock").c_str(), row.processBlock, row.mode)->Apply (blockSizesAndSignals);
        benchmark::RegisterBenchmark ((name + "_PlainLoop").c_str(), row.plainLoop, row.mode)->Apply (blockSizesAndSignals);
        benchmark::RegisterBenchmark ((name + "_PlainLoopClocked").c_str(), row.plainLoopClocked, row.mode)
            ->Apply (blockSizesAndSignals);
    }
    return true;
}

[[maybe_unused]] const bool productRowsRegistered = registerProductRows();

// The floor that every meter of the suite pays.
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

// The console output, and at the end the time of every processBlock over its plain loop, alone
// and with the block clock.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter (OutputOptions options) : ConsoleReporter (options) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With --benchmark_repetitions the median of the repetitions stands for the run.
        for (const auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            else if (! run.error_occurred && run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : medians)
            times[name] = time;
        bool header = false;
        for (const auto& [name, time] : times)
        {
            const auto at = name.find ("_ProcessBlock/");
            if (at == std::string::npos)
                continue;
            const auto ratioTo = [&, time = time] (const char* kind)
            {
                const auto plain = times.find (name.substr (0, at) + kind + name.substr (at + 14));
                return plain == times.end() ? std::string ("-") : std::to_string (time / plain->second);
            };
            const auto alone = ratioTo ("_PlainLoop/"), clocked = ratioTo ("_PlainLoopClocked/");
            if (alone == "-" && clocked == "-")
                continue;
            if (! header)
                std::cout << "\nprocessBlock (the products' block forms: a stereo pair in two SSE2 lanes, a lone high-pass\n"
                             "two samples a step) / the scalar plain loop of the same operations, and / that plain loop\n"
                             "with the block clock (time)\n";
            header = true;
            std::cout << "  " << name.substr (3, at - 3) << " " << name.substr (at + 14) << "  " << alone << "  " << clocked << "\n";
        }
    }

private:
    std::map<std::string, double> times, medians;
};

// The console reporter's options: counters in columns, in colour as --benchmark_color asks (or
// BENCHMARK_COLOR, as the library takes it). Its default, "auto", colours only output to a
// terminal, so a file or a pipe gets no escape codes. The library decides this for its own
// console reporter only, not for one that is handed to it, and takes its flags out of argv in
// Initialize: so this reads the flag first.
benchmark::ConsoleReporter::OutputOptions consoleOptions (int argc, char** argv)
{
    std::string colour = "auto";
    if (const char* fromEnvironment = std::getenv ("BENCHMARK_COLOR"))
        colour = fromEnvironment;
    const std::string flag = "--benchmark_color=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], flag.c_str(), flag.size()) == 0)
            colour = argv[i] + flag.size();

    std::string lower;
    for (char c : colour)
        lower += (char) std::tolower ((unsigned char) c);
    const bool inColour = lower == "auto" ? ::isatty (STDOUT_FILENO) != 0
                                          : ! (lower == "false" || lower == "no" || lower == "off" || lower == "0"
                                               || lower == "f" || lower == "n");
    return inColour ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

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

        const auto options = consoleOptions (argc, argv);
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
        {
            RatioReporter reporter (options);
            benchmark::RunSpecifiedBenchmarks (&reporter);
        }
        benchmark::Shutdown();
    }

    store.deleteRecursively();
    return result;
}
