#pragma once

// Plain loops for the metering benchmark (MeteringBench.cpp): each product's per-sample
// operations written straight out as scalar code, one sample and one channel after the other,
// with the settings read once per block, the filters as bare coefficients and memories, and the
// state in locals for the block (so that how the compiler treats the members does not decide the
// figure). A VU needle is what its rules make it: two filters, the rise and the fall filter,
// sharing one memory, and the one that the level calls for steps it.
//
// They are what a straightforward implementation of the rules would be, and the yardstick for
// processBlock, which runs the same operations in the products' block forms (a stereo pair in
// the two lanes of an SSE2 register, see LanePair.h). They share nothing with the products'
// per-sample code; they leave out what only a non-finite sample needs (the benchmark's signals
// have none), as well as anything a processBlock does once per block besides reading the
// settings (the block clock, the pass-through of the audio, the snapshots for the display). Each
// knows how its product rounds the block's duration, for the runs with the block clock
// (BlockClock below).
//
// Each product's loop (Brolt, Gaskel, Tessil, Ondrel) starts from a prepared processor's
// settings and filters, meters a block with block (buffer), and says with sameAs (processor)
// whether it stands where the processor stands after the same blocks, to the bit.

#include "BiquadFilter.h"
#include "BroltProcessor.h"
#include "GaskelProcessor.h"
#include "OndrelProcessor.h"
#include "SameBits.h"
#include "TessilProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace plain
{
// A second-order section's coefficients and its offset, whose sign flips at every step it takes.
struct Section
{
    double b0, b1, b2, a1, a2, offset;

    static Section of (const BiquadFilter& f) { return { f.b0, f.b1, f.b2, f.a1, f.a2, f.denormalOffset }; }
};

// The memory of a second-order recursion.
struct Memory
{
    double x1, x2, y0, y1, y2;

    static Memory of (const BiquadFilter& f) { return { f.x1, f.x2, f.y0, f.y1, f.y2 }; }

    // Everything the loop leaves behind, so that none of it can be optimised away.
    double sum() const { return x1 + x2 + y0 + y1 + y2; }
};

// One step of the section s on the memory m.
inline double step (Section& s, Memory& m, double input)
{
    s.offset = -s.offset;
    const double x = input + s.offset;
    const double y = s.b0 * x + s.b1 * m.x1 + s.b2 * m.x2 - s.a1 * m.y1 - s.a2 * m.y2;
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y0 = y;
    m.y1 = y + s.offset;
    return y;
}

// A filter: one section with a memory of its own, taken from a designed filter.
struct Biquad
{
    Section section;
    Memory memory;

    static Biquad of (const BiquadFilter& f) { return { Section::of (f), Memory::of (f) }; }

    double step (double input) { return plain::step (section, memory, input); }

    double sum() const { return section.offset + memory.sum(); }
};

// The processor's state against a loop's, each value to the bit (the tests' sameness, SameBits.h).
using qiv::sameBits;

inline bool sameMemory (const BiquadFilter& f, const Memory& m)
{
    return sameBits (f.x1, m.x1) && sameBits (f.x2, m.x2) && sameBits (f.y0, m.y0) && sameBits (f.y1, m.y1)
           && sameBits (f.y2, m.y2);
}

inline bool sameFilter (const BiquadFilter& f, const Biquad& p)
{
    return sameBits (f.denormalOffset, p.section.offset) && sameMemory (f, p.memory);
}

// The over threshold on the scaled magnitude: a fixed one above the reference (each family its
// own), -3 dBFS, -1 dBFS or full scale.
inline double threshold (double overReference, double invRefGain, double aboveReference)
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
inline void midSide (float& xL, float& xR, float midGain)
{
    const float mid = xL + xR;
    const float side = xL - xR;
    xL = mid * midGain;
    xR = side;
}

// A block of a stereo product: both high-passes, the mid/side step, then meter (channel, sample)
// on each channel, with the state in locals for the block.
template <typename Channel, typename Meter>
void stereoBlock (const juce::AudioBuffer<float>& b, Biquad& filterL, Biquad& filterR, Channel& left, Channel& right,
                  bool isMidSide, float midGain, Meter meter)
{
    const float* inL = b.getReadPointer (0);
    const float* inR = b.getReadPointer (1);
    auto fL = filterL, fR = filterR;
    auto l = left, r = right;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        float xL = (float) fL.step ((double) inL[i]);
        float xR = (float) fR.step ((double) inR[i]);
        if (isMidSide)
            midSide (xL, xR, midGain);
        meter (l, xL);
        meter (r, xR);
    }
    filterL = fL, filterR = fR;
    left = l, right = r;
}

//==============================================================================
// The peak programme ballistics of one channel.
struct Peak
{
    double level = 0.0, hold = 0.0, overCount = 0.0;
    int32_t holdAge = 0;

    double sum() const { return level + hold + overCount + holdAge; }
};

struct PeakSettings
{
    double invRefGain, threshold, overLimit, attack, release, holdSamples;

    static PeakSettings read (const peak::Settings& s)
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const double inv = s.invRefGain.load (relaxed);
        const double over = plain::threshold (s.overReference.load (relaxed), inv, 2.5556419010641385);
        return { inv, over, s.overCountLimit.load (relaxed), s.attackCoef.load (relaxed), s.releaseCoef.load (relaxed),
                 s.holdSamples.load (relaxed) };
    }
};

inline void peakSample (Peak& c, float x, const PeakSettings& k)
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

inline bool samePeak (double level, double hold, double overCount, int32_t holdAge, const Peak& p)
{
    return sameBits (level, p.level) && sameBits (hold, p.hold) && sameBits (overCount, p.overCount) && holdAge == p.holdAge;
}

// Qiv Brolt: both high-passes, the mid/side step, rectify and scale, the ballistics of each channel.
struct Brolt
{
    using Processor = brolt::QivBroltAudioProcessor;

    explicit Brolt (const Processor& p)
        : settings (p.meterSettings), lrms (p.lrmsParam), filterL (Biquad::of (*p.preFilterL)),
          filterR (Biquad::of (*p.preFilterR))
    {
    }

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto k = PeakSettings::read (settings);
        const bool isMidSide = lrms.load (std::memory_order_relaxed) > 0.5;
        const double midAtten = settings.midAttenSetting.load (std::memory_order_relaxed);
        const float midGain = midAtten >= 0.6 ? 0.5f : midAtten >= 0.3 ? 0.708f : 1.0f;
        stereoBlock (b, filterL, filterR, left, right, isMidSide, midGain,
                     [&k] (Peak& c, float x) { peakSample (c, x, k); });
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
    Biquad filterL, filterR;
    Peak left, right;
};

// Qiv Gaskel: the high-pass of input 1, rectify and scale, the ballistics.
struct Gaskel
{
    using Processor = gaskel::QivGaskelAudioProcessor;

    explicit Gaskel (const Processor& p) : settings (p.meterSettings), filter (Biquad::of (*p.preFilterL)) {}

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto k = PeakSettings::read (settings);
        const float* in = b.getReadPointer (0);
        auto f = filter;
        auto m = meter;
        for (int i = 0; i < b.getNumSamples(); ++i)
            peakSample (m, (float) f.step ((double) in[i]), k);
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
    Biquad filter;
    Peak meter;
};

//==============================================================================
// The VU ballistics of one needle: drive, a step of the rise or the fall filter on the needle's
// one memory, over count, hold.
struct Needle
{
    Section rise, fall;
    Memory memory;
    float level = 0.0f, hold = 0.0f, holdAge = 0.0f;
    double overCount = 0.0;

    // The processor's two filter objects hold the same memory (the one that ran hands its memory
    // to the other); the rise filter's is taken.
    static Needle of (const BiquadFilter& riseFilter, const BiquadFilter& fallFilter)
    {
        Needle n;
        n.rise = Section::of (riseFilter);
        n.fall = Section::of (fallFilter);
        n.memory = Memory::of (riseFilter);
        return n;
    }

    double sum() const { return rise.offset + fall.offset + memory.sum() + level + hold + holdAge + overCount; }
};

struct VuSettings
{
    double invRefGain, k, threshold, overLimit;
    float holdSamples;
    double holdDecay;

    static VuSettings read (const vu::Settings& s, float holdSamples, double holdDecay)
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const double inv = s.invRefGain.load (relaxed);
        const double over = plain::threshold (s.overReference.load (relaxed), inv, 2.51188643150958);
        const double k = (double) s.meterType.load (relaxed) < 0.5 ? 1.114 : 1.096;
        return { inv, k, over, s.overCountLimit.load (relaxed), holdSamples, holdDecay };
    }
};

inline void needleSample (Needle& c, float u, const VuSettings& k)
{
    const double drive = (double) u * 1.4142136 * k.k * k.invRefGain * 0.8 * 1.033;
    double y;
    if ((double) c.level < drive)
        y = step (c.rise, c.memory, drive);
    else
        y = step (c.fall, c.memory, drive);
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

// Both of the processor's filter objects must hold the needle's one memory.
inline bool sameNeedle (float level, float hold, float holdAge, double overCount, const BiquadFilter& riseFilter,
                        const BiquadFilter& fallFilter, const Needle& p)
{
    return level == p.level && hold == p.hold && holdAge == p.holdAge && sameBits (overCount, p.overCount)
           && sameBits (riseFilter.denormalOffset, p.rise.offset) && sameBits (fallFilter.denormalOffset, p.fall.offset)
           && sameMemory (riseFilter, p.memory) && sameMemory (fallFilter, p.memory);
}

// Qiv Tessil: both high-passes, the mid/side step, the needle of each channel.
struct Tessil
{
    using Processor = tessil::QivTessilAudioProcessor;

    explicit Tessil (const Processor& p)
        : processor (p), preL (Biquad::of (*p.preFilterL)), preR (Biquad::of (*p.preFilterR)),
          left (Needle::of (*p.riseFilterL, *p.fallFilterL)), right (Needle::of (*p.riseFilterR, *p.fallFilterR))
    {
    }

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto& s = processor.meterSettings;
        const auto k = VuSettings::read (s, processor.holdSamples, processor.holdDecay);
        const bool isMidSide = processor.lrmsParam.load (std::memory_order_relaxed) > 0.5f;
        const float midAtten = s.midAttenSetting.load (std::memory_order_relaxed);
        const float midGain = midAtten >= 0.6f ? 0.5f : midAtten >= 0.3f ? 0.708f : 1.0f;
        stereoBlock (b, preL, preR, left, right, isMidSide, midGain,
                     [&k] (Needle& c, float x) { needleSample (c, std::fabs (x), k); });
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
    Biquad preL, preR;
    Needle left, right;
};

// Qiv Ondrel: the high-passes of its inputs, the mean of the two magnitudes (or the one input's),
// the needle.
struct Ondrel
{
    using Processor = ondrel::QivOndrelAudioProcessor;

    explicit Ondrel (const Processor& p)
        : processor (p), preL (Biquad::of (*p.preFilterL)), preR (Biquad::of (*p.preFilterR)),
          needle (Needle::of (*p.riseFilterL, *p.fallFilterL)), twoInputs (p.getTotalNumInputChannels() >= 2)
    {
    }

    void block (const juce::AudioBuffer<float>& b)
    {
        const auto k = VuSettings::read (processor.meterSettings, processor.holdSamples, (double) processor.holdDecay);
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
                needleSample (c, (std::fabs (yL) + std::fabs (yR)) * 0.5f, k);
            }
        }
        else
        {
            for (int i = 0; i < b.getNumSamples(); ++i)
                needleSample (c, std::fabs ((float) fL.step ((double) inL[i])), k);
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
    Biquad preL, preR;
    Needle needle;
    const bool twoInputs;
};

//==============================================================================
// The block clock as every processBlock stamps it before metering: the start in seconds of the
// framework's millisecond counter, and the duration from the sample count and the current rate.
struct BlockClock
{
    double start = 0.0, duration = 0.0;

    template <typename Loop>
    void stamp (int n, const std::atomic<double>& rate)
    {
        start = juce::Time::getMillisecondCounter() * 0.001;
        duration = Loop::blockDuration (n, rate.load (std::memory_order_relaxed));
    }
};
} // namespace plain
