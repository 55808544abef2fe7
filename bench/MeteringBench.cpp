// Every product's processBlock, in every mode (Qiv Brolt and Qiv Tessil left/right and
// mid/side, Qiv Gaskel, Qiv Ondrel on one and on two inputs), next to a plain loop of the same
// per-sample operations written straight out here (see "Plain loops" below), on the same
// signals (music-like, a loud noise, a sine) and block sizes (64, 512, 4096) at 48 kHz. Before
// either of a pair is timed, processBlock and the plain loop run through the signal from the same
// start and must agree to the bit after every block, or the run stops with an error. The rows
// come from one table (productRows), one row a product and mode.
//
// Each plain loop is registered twice: alone (_PlainLoop), and with the block clock that every
// processBlock must stamp for the display (_PlainLoopClocked: the framework's millisecond counter
// and the block's duration, once a block; see PlainBlockClock). The clock is work per block, not
// per sample, and costs the same whoever calls it: the second figure says what processBlock costs
// beyond what it cannot leave out.
//
// Reading the output: "ns/frame" is the time per frame (SI-prefixed, e.g. 5.1n); at the end a
// table gives, for every row, block size and signal, processBlock's time over the plain loop's,
// and over the plain loop's with the block clock.
//
// Instructions per frame, counted by callgrind (stable on a busy machine), for one row or all:
//
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/qiv-bench.%p
//       <build>/bench/metering_bench --benchmark_filter='BM_(Brolt|Gaskel|Tessil|Ondrel)'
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
#include "BroltProcessor.h"
#include "GaskelProcessor.h"
#include "OndrelProcessor.h"
#include "TessilEditor.h"
#include "VuDisplay.h"
#include "VuFace.h"
#include "TessilProcessor.h"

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
// Plain loops: each product's per-sample operations written straight out as scalar code, one
// channel after the other, with the settings read once per block, the filters as bare
// coefficients and memories, and the state in locals for the block (so that how the compiler
// treats the members does not decide the figure). They share nothing with the products' own
// per-sample code; they leave out what only a non-finite sample needs (these signals have none),
// as well as anything a processBlock does once per block besides reading the settings (the
// block clock, the pass-through of the audio, the snapshots for the display). Each knows how its
// product rounds the block's duration, for the clocked runs.

// One second-order section, the coefficients taken from a designed filter.
struct PlainBiquad
{
    double b0, b1, b2, a1, a2, offset, x1, x2, y0, y1, y2;

    static PlainBiquad of (const BiquadFilter& f)
    {
        return { f.b0, f.b1, f.b2, f.a1, f.a2, f.denormalOffset, f.x1, f.x2, f.y0, f.y1, f.y2 };
    }

    double step (double input)
    {
        offset = -offset;
        const double x = input + offset;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y0 = y;
        y1 = y + offset;
        return y;
    }

    // Everything the loop leaves behind, so that none of it can be optimised away.
    double sum() const { return offset + x1 + x2 + y0 + y1 + y2; }

    // The memory of the filter that ran goes to its twin.
    void takeMemoryOf (const PlainBiquad& o)
    {
        x1 = o.x1;
        x2 = o.x2;
        y0 = o.y0;
        y1 = o.y1;
        y2 = o.y2;
    }
};

uint64_t bitsOf (double v)
{
    uint64_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

bool same (double a, double b) { return bitsOf (a) == bitsOf (b); }

bool sameFilter (const BiquadFilter& f, const PlainBiquad& p)
{
    return same (f.denormalOffset, p.offset) && same (f.x1, p.x1) && same (f.x2, p.x2) && same (f.y0, p.y0)
           && same (f.y1, p.y1) && same (f.y2, p.y2);
}

// The over threshold on the scaled magnitude: a fixed one above the reference (each family its
// own), -3 dBFS, -1 dBFS or full scale.
double plainThreshold (double overReference, double invRefGain, double aboveReference)
{
    if (overReference < 0.25)
        return aboveReference;
    if (overReference < 0.5)
        return 0.7071 * invRefGain;
    if (overReference < 0.75)
        return 0.8912509381337456 * invRefGain;
    return invRefGain;
}

// Mid (times its gain) and side in place of left and right.
inline void plainMidSide (float& xL, float& xR, float midGain)
{
    const float mid = xL + xR;
    const float side = xL - xR;
    xL = mid * midGain;
    xR = side;
}

// A block of a stereo product: both high-passes, the mid/side step, then meter (channel, sample)
// on each channel, with the state in locals for the block.
template <typename Channel, typename Meter>
void plainStereoBlock (const juce::AudioBuffer<float>& b, PlainBiquad& filterL, PlainBiquad& filterR, Channel& left,
                       Channel& right, bool midSide, float midGain, Meter meter)
{
    const float* inL = b.getReadPointer (0);
    const float* inR = b.getReadPointer (1);
    auto fL = filterL, fR = filterR;
    auto l = left, r = right;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        float xL = (float) fL.step ((double) inL[i]);
        float xR = (float) fR.step ((double) inR[i]);
        if (midSide)
            plainMidSide (xL, xR, midGain);
        meter (l, xL);
        meter (r, xR);
    }
    filterL = fL, filterR = fR;
    left = l, right = r;
}

// The peak programme ballistics of one channel.
struct PlainPeak
{
    double level = 0.0, hold = 0.0, overCount = 0.0;
    int32_t holdAge = 0;

    double sum() const { return level + hold + overCount + holdAge; }
};

struct PlainPeakSettings
{
    double invRefGain, threshold, overLimit, attack, release, holdSamples;

    static PlainPeakSettings read (const peak::Settings& s)
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const double inv = s.invRefGain.load (relaxed);
        const double threshold = plainThreshold (s.overReference.load (relaxed), inv, 2.5556419010641385);
        return { inv, threshold, s.overCountLimit.load (relaxed), s.attackCoef.load (relaxed), s.releaseCoef.load (relaxed),
                 s.holdSamples.load (relaxed) };
    }
};

inline void plainPeakSample (PlainPeak& c, float x, const PlainPeakSettings& k)
{
    const double a = (double) (float) ((double) std::fabs (x) * k.invRefGain);
    if (a >= k.threshold)
        c.overCount += 1.0;
    else if (c.overCount < k.overLimit)
        c.overCount = 0.0;

    if (a > c.level)
        c.level = c.level + (a - c.level) * k.attack;
    else
        c.level = c.level + (a - c.level) * k.release;
    c.level = (c.level + 1.0e-14) - 1.0e-14;

    if (c.level > c.hold)
    {
        c.hold = c.level;
        c.holdAge = 0;
    }
    if ((double) c.holdAge >= k.holdSamples)
        c.hold = c.hold + (0.0 - c.hold) * k.release;
    c.holdAge += 1;
    c.hold = (c.hold + 1.0e-14) - 1.0e-14;
}

bool samePeak (double level, double hold, double overCount, int32_t holdAge, const PlainPeak& p)
{
    return same (level, p.level) && same (hold, p.hold) && same (overCount, p.overCount) && holdAge == p.holdAge;
}

// Qiv Brolt: both high-passes, the mid/side step, rectify and scale, the ballistics of each channel.
struct PlainBrolt
{
    using Processor = brolt::QivBroltAudioProcessor;

    explicit PlainBrolt (const Processor& p)
        : settings (p.meterSettings), lrms (p.lrmsParam), filterL (PlainBiquad::of (*p.preFilterL)),
          filterR (PlainBiquad::of (*p.preFilterR))
    {
    }

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto k = PlainPeakSettings::read (settings);
        const bool midSide = lrms.load (std::memory_order_relaxed) > 0.5;
        const double midAtten = settings.midAttenSetting.load (std::memory_order_relaxed);
        const float midGain = midAtten >= 0.6 ? 0.5f : midAtten >= 0.3 ? 0.708f : 1.0f;
        plainStereoBlock (b, filterL, filterR, left, right, midSide, midGain,
                          [&k] (PlainPeak& c, float x) { plainPeakSample (c, x, k); });
    }

    bool sameAs (const Processor& p) const
    {
        return samePeak (p.levelL, p.holdL, p.overCountL, p.holdAgeL, left)
               && samePeak (p.levelR, p.holdR, p.overCountR, p.holdAgeR, right) && sameFilter (*p.preFilterL, filterL)
               && sameFilter (*p.preFilterR, filterR);
    }

    double result() const { return left.sum() + right.sum() + filterL.sum() + filterR.sum(); }

    static double blockDuration (int n, double rate) { return (double) ((float) n / (float) rate); }

    const peak::Settings& settings;
    const std::atomic<double>& lrms;
    PlainBiquad filterL, filterR;
    PlainPeak left, right;
};

// Qiv Gaskel: the high-pass of input 1, rectify and scale, the ballistics.
struct PlainGaskel
{
    using Processor = gaskel::QivGaskelAudioProcessor;

    explicit PlainGaskel (const Processor& p) : settings (p.meterSettings), filter (PlainBiquad::of (*p.preFilterL)) {}

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto k = PlainPeakSettings::read (settings);
        const float* in = b.getReadPointer (0);
        auto f = filter;
        auto m = meter;
        for (int i = 0; i < b.getNumSamples(); ++i)
            plainPeakSample (m, (float) f.step ((double) in[i]), k);
        filter = f;
        meter = m;
    }

    bool sameAs (const Processor& p) const
    {
        return samePeak (p.level, p.hold, p.overCount, p.holdAge, meter) && sameFilter (*p.preFilterL, filter);
    }

    double result() const { return meter.sum() + filter.sum(); }

    static double blockDuration (int n, double rate) { return (double) ((float) n / (float) rate); }

    const peak::Settings& settings;
    PlainBiquad filter;
    PlainPeak meter;
};

// The VU ballistics of one needle: drive, the rise or the fall filter with the memory handed to
// the other, over count, hold.
struct PlainNeedle
{
    PlainBiquad rise, fall;
    float level = 0.0f, hold = 0.0f, holdAge = 0.0f;
    double overCount = 0.0;

    double sum() const { return rise.sum() + fall.sum() + level + hold + holdAge + overCount; }
};

struct PlainVuSettings
{
    double invRefGain, k, threshold, overLimit;
    float holdSamples;
    double holdDecay;

    static PlainVuSettings read (const vu::Settings& s, float holdSamples, double holdDecay)
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const double inv = s.invRefGain.load (relaxed);
        const double threshold = plainThreshold (s.overReference.load (relaxed), inv, 2.51188643150958);
        const double k = (double) s.meterType.load (relaxed) < 0.5 ? 1.114 : 1.096;
        return { inv, k, threshold, s.overCountLimit.load (relaxed), holdSamples, holdDecay };
    }
};

inline void plainNeedleSample (PlainNeedle& c, float u, const PlainVuSettings& k)
{
    const double drive = (double) u * 1.4142136 * k.k * k.invRefGain * 0.8 * 1.033;
    double y;
    if ((double) c.level < drive)
    {
        y = c.rise.step (drive);
        c.fall.takeMemoryOf (c.rise);
    }
    else
    {
        y = c.fall.step (drive);
        c.rise.takeMemoryOf (c.fall);
    }
    c.level = (float) y;

    const float w = (float) ((double) u * k.invRefGain);
    if ((double) w >= k.threshold)
        c.overCount += 1.0;
    else if (c.overCount < k.overLimit)
        c.overCount = 0.0;

    if (c.hold <= c.level)
    {
        c.hold = c.level;
        c.holdAge = 0.0f;
    }
    if (c.holdAge >= k.holdSamples)
        c.hold = (float) ((double) c.hold + (0.0 - (double) c.hold) * k.holdDecay);
    c.holdAge += 1.0f;
}

bool sameNeedle (float level, float hold, float holdAge, double overCount, const BiquadFilter& rise,
                 const BiquadFilter& fall, const PlainNeedle& p)
{
    return level == p.level && hold == p.hold && holdAge == p.holdAge && same (overCount, p.overCount)
           && sameFilter (rise, p.rise) && sameFilter (fall, p.fall);
}

PlainNeedle plainNeedleOf (const BiquadFilter& rise, const BiquadFilter& fall)
{
    PlainNeedle n;
    n.rise = PlainBiquad::of (rise);
    n.fall = PlainBiquad::of (fall);
    return n;
}

// Qiv Tessil: both high-passes, the mid/side step, the needle of each channel.
struct PlainTessil
{
    using Processor = tessil::QivTessilAudioProcessor;

    explicit PlainTessil (const Processor& p)
        : processor (p), preL (PlainBiquad::of (*p.preFilterL)), preR (PlainBiquad::of (*p.preFilterR)),
          left (plainNeedleOf (*p.riseFilterL, *p.fallFilterL)), right (plainNeedleOf (*p.riseFilterR, *p.fallFilterR))
    {
    }

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto& s = processor.meterSettings;
        const auto k = PlainVuSettings::read (s, processor.holdSamples, processor.holdDecay);
        const bool midSide = processor.lrmsParam.load (std::memory_order_relaxed) > 0.5f;
        const float midAtten = s.midAttenSetting.load (std::memory_order_relaxed);
        const float midGain = midAtten >= 0.6f ? 0.5f : midAtten >= 0.3f ? 0.708f : 1.0f;
        plainStereoBlock (b, preL, preR, left, right, midSide, midGain,
                          [&k] (PlainNeedle& c, float x) { plainNeedleSample (c, std::fabs (x), k); });
    }

    bool sameAs (const Processor& p) const
    {
        return sameNeedle (p.levelL, p.holdL, p.holdAgeL, p.overCountL, *p.riseFilterL, *p.fallFilterL, left)
               && sameNeedle (p.levelR, p.holdR, p.holdAgeR, p.overCountR, *p.riseFilterR, *p.fallFilterR, right)
               && sameFilter (*p.preFilterL, preL) && sameFilter (*p.preFilterR, preR);
    }

    double result() const { return left.sum() + right.sum() + preL.sum() + preR.sum(); }

    static double blockDuration (int n, double rate) { return (double) (float) n / rate; }

    const Processor& processor;
    PlainBiquad preL, preR;
    PlainNeedle left, right;
};

// Qiv Ondrel: the high-passes of its inputs, the mean of the two magnitudes (or the one input's),
// the needle.
struct PlainOndrel
{
    using Processor = ondrel::QivOndrelAudioProcessor;

    explicit PlainOndrel (const Processor& p)
        : processor (p), preL (PlainBiquad::of (*p.preFilterL)), preR (PlainBiquad::of (*p.preFilterR)),
          needle (plainNeedleOf (*p.riseFilterL, *p.fallFilterL)), twoInputs (p.getTotalNumInputChannels() >= 2)
    {
    }

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto k = PlainVuSettings::read (processor.meterSettings, processor.holdSamples, (double) processor.holdDecay);
        const float* inL = b.getReadPointer (0);
        const float* inR = b.getReadPointer (1);
        auto fL = preL, fR = preR;
        auto c = needle;
        if (twoInputs)
        {
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float yL = (float) fL.step ((double) inL[i]);
                const float yR = (float) fR.step ((double) inR[i]);
                plainNeedleSample (c, (std::fabs (yL) + std::fabs (yR)) * 0.5f, k);
            }
        }
        else
        {
            for (int i = 0; i < b.getNumSamples(); ++i)
                plainNeedleSample (c, std::fabs ((float) fL.step ((double) inL[i])), k);
        }
        preL = fL, preR = fR;
        needle = c;
    }

    bool sameAs (const Processor& p) const
    {
        return sameNeedle (p.level, p.hold, p.holdAge, p.overCount, *p.riseFilterL, *p.fallFilterL, needle)
               && sameFilter (*p.preFilterL, preL) && sameFilter (*p.preFilterR, preR);
    }

    double result() const { return needle.sum() + preL.sum() + preR.sum(); }

    static double blockDuration (int n, double rate) { return (double) n / rate; }

    const Processor& processor;
    PlainBiquad preL, preR;
    PlainNeedle needle;
    const bool twoInputs;
};

// The block clock as every processBlock stamps it before metering: the start in seconds of the
// framework's millisecond counter, and the duration from the sample count and the current rate.
struct PlainBlockClock
{
    double start = 0.0, duration = 0.0;

    template <typename Plain>
    void stamp (int n, const std::atomic<double>& rate)
    {
        start = juce::Time::getMillisecondCounter() * 0.001;
        duration = Plain::blockDuration (n, rate.load (std::memory_order_relaxed));
    }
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
    Plain plain (processor);
    juce::MidiBuffer midi;
    for (size_t i = 0; i < 2 * walk.blocks.size(); ++i)
    {
        auto& block = walk.next();
        processor.processBlock (block, midi);
        plain.block (block);
        if (! plain.sameAs (processor))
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
    Plain plain (processor);
    PlainBlockClock clock;
    benchmark::DoNotOptimize (&clock); // its stamps are published, as the processor's are

    startCounting();
    for (auto _ : state)
    {
        auto& block = walk.next();
        if constexpr (clocked)
            clock.stamp<Plain> (block.getNumSamples(), processor.meterSampleRate);
        plain.block (block);
    }
    stopCounting (state, mode, clocked ? "_PlainLoopClocked" : "_PlainLoop");

    benchmark::DoNotOptimize (plain.result());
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
    rowOf<PlainBrolt> ({ "BroltLR", 2, false }),  rowOf<PlainBrolt> ({ "BroltMS", 2, true }),
    rowOf<PlainGaskel> ({ "Gaskel", 2, false }),  rowOf<PlainTessil> ({ "TessilLR", 2, false }),
    rowOf<PlainTessil> ({ "TessilMS", 2, true }), rowOf<PlainOndrel> ({ "Ondrel1in", 1, false }),
    rowOf<PlainOndrel> ({ "Ondrel2in", 2, false }),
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
                std::cout << "\nprocessBlock / plain loop, and / plain loop with the block clock (time)\n";
            header = true;
            std::cout << "  " << name.substr (3, at - 3) << " " << name.substr (at + 14) << "  " << alone << "  " << clocked << "\n";
        }
    }

private:
    std::map<std::string, double> times, medians;
};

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
        {
            RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks (&reporter);
        }
        benchmark::Shutdown();
    }

    store.deleteRecursively();
    return result;
}
