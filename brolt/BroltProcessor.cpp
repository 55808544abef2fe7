#include "BroltProcessor.h"

#include "BroltEditor.h"

#include "BiquadPair.h"
#include "PeakBallistics.h"

#include <cmath>
#include <limits>

namespace brolt
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// 1 for MS, 0 for LR, as the metering reads the value.
double lrmsModeFor (double value) { return qiv::MeterProcessor::isMidSide (value) ? 1.0 : 0.0; }

qiv::ProcessorIdentity broltIdentity()
{
    return { "Qiv Brolt",
             { { 2, 2 }, { 1, 1 }, { 1, 2 } },
             "QIVBROLTsettings",
             { { "hold", "Hold", "hold", qiv::ParameterKind::hold },
               { "lrms", " LR/MS ", "LRMS", qiv::ParameterKind::lrms } },
             qiv::BlockDurationPrecision::singleQuotient };
}

// Where processBlock's samples come from: the 4 Hz high-pass output of each channel, rounded
// to float, as a pair; and clearing a filter whose output was not finite.

// A stereo input whose filters run the second-order recursion: both filters in one pass.
struct PairedFilters
{
    BiquadPair filters;
    const float* inL;
    const float* inR;

    lanes::Pair filtered (int i) noexcept
    {
        return lanes::roundToFloat (filters.step (lanes::Pair::ofFloats (inL[i], inR[i])));
    }

    void resetWhereNotFinite (lanes::Pair filtered) noexcept { filters.resetWhere (! lanes::isFinite (filtered)); }
};

// A stereo input with filters of other types (the tests take them out of the path).
struct SeparateFilters
{
    BiquadFilter& filterL;
    BiquadFilter& filterR;
    const float* inL;
    const float* inR;

    lanes::Pair filtered (int i) noexcept
    {
        return lanes::Pair::ofFloats ((float) filterL.processBiquadStep ((double) inL[i]),
                                      (float) filterR.processBiquadStep ((double) inR[i]));
    }

    void resetWhereNotFinite (lanes::Pair filtered) noexcept
    {
        if (! std::isfinite (filtered.left()))
            filterL.resetBiquad();
        if (! std::isfinite (filtered.right()))
            filterR.resetBiquad();
    }
};

// A mono input meters the same signal on both channels; the right filter stays untouched.
struct MonoInput
{
    BiquadFilter& filterL;
    const float* inL;

    lanes::Pair filtered (int i) noexcept
    {
        return lanes::Pair::both ((double) (float) filterL.processBiquadStep ((double) inL[i]));
    }

    void resetWhereNotFinite (lanes::Pair filtered) noexcept
    {
        if (! std::isfinite (filtered.left()))
            filterL.resetBiquad();
    }
};
} // namespace

QivBroltAudioProcessor::QivBroltAudioProcessor (peak::Settings& settingsToUse)
    : qiv::MeterProcessor (broltIdentity()), meterSettings (settingsToUse)
{
    preFilterL = std::make_unique<BiquadFilter> (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    preFilterR = std::make_unique<BiquadFilter> (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);

    auto& s = meterSettings;
    if (! s.settingsLoaded.exchange (true))
        s.load (meterSampleRate.load (relaxed));
}

QivBroltAudioProcessor::~QivBroltAudioProcessor()
{
    // Every closing instance saves the shared set, so what the user dialled in survives even
    // when the window was closed on the settings page.
    meterSettings.save();
}

void QivBroltAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A host that reports no usable rate keeps the previous one: the filter designs divide by it.
    {
        const juce::ScopedLock sl (getCallbackLock());
        if (acceptSampleRate (sampleRate))
        {
            preFilterL->setBiquadSampleRate (sampleRate);
            preFilterR->setBiquadSampleRate (sampleRate);
        }
    }

    meterSettings.updateForSampleRate (meterSampleRate.load (relaxed));
}

void QivBroltAudioProcessor::releaseResources()
{
    const juce::ScopedLock sl (getCallbackLock());
    levelL = levelR = holdL = holdR = overCountL = overCountR = 0.0;
    for (auto* f : { preFilterL.get(), preFilterR.get() })
    {
        f->resetBiquad();
        f->designBiquad();
    }
}

void QivBroltAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numIn = passThrough (buffer);
    const int n = buffer.getNumSamples();
    if (numIn == 0 || ! startBlockClock (n))
        return;

    startHoldL = (float) holdL;
    startLevelL = (float) levelL;
    startHoldR = (float) holdR;
    startLevelR = (float) levelR;

    const float* inL = buffer.getReadPointer (0);
    const float* inR = numIn >= 2 ? buffer.getReadPointer (1) : nullptr;

    // Working copies for the block, so that the compiler keeps them in registers across samples;
    // they are written back once at the end of the block, the filters included.
    auto meters = peak::StereoMeter::of ({ levelL, holdL, overCountL, holdAgeL }, { levelR, holdR, overCountR, holdAgeR });
    BiquadFilter filterL = *preFilterL;
    BiquadFilter filterR = *preFilterR;

    if (inR == nullptr)
    {
        MonoInput source { filterL, inL };
        meterBlock (source, n, meters);
    }
    else if (BiquadPair::canRun (filterL, filterR))
    {
        PairedFilters source { { filterL, filterR }, inL, inR };
        meterBlock (source, n, meters);
        source.filters.writeBack (filterL, filterR);
    }
    else
    {
        SeparateFilters source { filterL, filterR, inL, inR };
        meterBlock (source, n, meters);
    }

    const auto left = meters.left();
    const auto right = meters.right();
    levelL = left.level;
    holdL = left.hold;
    overCountL = left.overCount;
    holdAgeL = left.holdAge;
    levelR = right.level;
    holdR = right.hold;
    overCountR = right.overCount;
    holdAgeR = right.holdAge;
    *preFilterL = filterL;
    *preFilterR = filterR;
}

// Both channels share one pass: every step below works on a pair, left in one lane and right
// in the other (see LanePair.h), with exactly the roundings of the one-channel form. Where the
// one-channel form rounds to float, the pair is rounded to float precision at the same point.
template <typename Source>
void QivBroltAudioProcessor::meterBlock (Source& source, int n, peak::StereoMeter& meters) noexcept
{
    using lanes::Pair;
    const auto& s = meterSettings;

    for (int i = 0; i < n; ++i)
    {
        const Pair filtered = source.filtered (i);

        // Parameters and settings are read at every sample, so a change takes effect within the block.
        Pair x = filtered;
        if (lrmsParam.load (relaxed) > 0.5)
        {
            // Mid (left + right, attenuated) to the left lane, side (left - right) to the right;
            // the side's factor of 1 changes nothing.
            const double midAtten = s.midAttenSetting.load (relaxed);
            const double midGain = midAtten >= 0.6 ? (double) 0.5f : midAtten >= 0.3 ? (double) 0.708f : 1.0;
            const Pair other = lanes::swapped (x);
            const Pair midAndSide = lanes::roundToFloat (lanes::leftsOf (x + other, x - other));
            x = lanes::roundToFloat (midAndSide * Pair::of (midGain, 1.0));
        }

        const double invRefGain = s.invRefGain.load (relaxed);
        const Pair a = lanes::roundToFloat (lanes::abs (x) * Pair::both (invRefGain));

        peak::meterSamplePair (meters, x, a, peak::currentStep (s, invRefGain));

        // Rare: something was not finite. A non-finite filter output always leaves a non-finite
        // level behind (see restIfNotFinite), so one test on the two levels stands for all.
        if (peak::anyNotFinite (meters))
        {
            // A non-finite output poisons the filter's memory: clear it before going on.
            source.resetWhereNotFinite (filtered);
            peak::restIfNotFinite (meters);
        }
    }
}

juce::AudioProcessorEditor* QivBroltAudioProcessor::createEditor()
{
    return new QivBroltAudioProcessorEditor (*this);
}

float QivBroltAudioProcessor::getParameter (int index)
{
    switch (index)
    {
        case holdIndex: return holdParam.load (relaxed);
        case lrmsIndex: return (float) lrmsParam.load (relaxed);
        default: return 0.0f;
    }
}

void QivBroltAudioProcessor::setParameter (int index, float value)
{
    value = sanitiseParameter (value);

    if (index == lrmsIndex)
    {
        lrmsParam.store ((double) value, relaxed);
        lrmsMode.store (lrmsModeFor ((double) value), relaxed);
    }
    else if (index == holdIndex)
    {
        const auto mode = holdModeFor (value);
        holdParam.store (value, relaxed);
        holdMode.store (mode, relaxed);

        // Infinity keeps the maxima it has gathered; any other write starts the holds afresh.
        if (mode != 1.0f)
            resetHoldMaxima();
    }
}

void QivBroltAudioProcessor::resetHoldMaxima()
{
    // Several fields change together; the callback lock keeps a running block from seeing (or
    // overwriting) half of them. It is held only for these stores.
    const juce::ScopedLock sl (getCallbackLock());
    holdL = levelL;
    holdR = levelR;
    holdMaxL = qiv::keptHoldMaximum (levelL);
    holdMaxR = qiv::keptHoldMaximum (levelR);
    holdAgeL = holdAgeR = 0;
}

void QivBroltAudioProcessor::interpolateNeedle (float f)
{
    displayLevelL = interpolateDisplay (levelL, startLevelL, f);
    displayLevelR = interpolateDisplay (levelR, startLevelR, f);
}

void QivBroltAudioProcessor::interpolateHold (float f)
{
    const bool infinity = holdMode.load (relaxed) == 1.0f;
    displayHoldL = holdDisplay (holdL, startHoldL, f, infinity, holdMaxL);
    displayHoldR = holdDisplay (holdR, startHoldR, f, infinity, holdMaxR);
}

void QivBroltAudioProcessor::restoreParameter (int index, float value)
{
    // A restored project sets the values and their modes; the holds and maxima stay as they are.
    if (index == holdIndex)
    {
        holdParam.store (value, relaxed);
        holdMode.store (holdModeFor (value), relaxed);
    }
    else if (index == lrmsIndex)
    {
        lrmsParam.store ((double) value, relaxed);
        lrmsMode.store (lrmsModeFor ((double) value), relaxed);
    }
}

void QivBroltAudioProcessor::setMeterSetting (int type, float value)
{
    meterSettings.set (type, value, meterSampleRate.load (relaxed));
}

juce::String QivBroltAudioProcessor::getMeterSettingText (int type) const
{
    return meterSettings.getText (type);
}
} // namespace brolt
