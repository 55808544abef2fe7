#include "BroltProcessor.h"

#include "BroltEditor.h"

#include "BiquadPair.h"

#include "MeterParameter.h"
#include "PeakBallistics.h"
#include "NumberText.h"
#include "StateChunkGuard.h"

#include <cmath>
#include <limits>

namespace brolt
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Host values outside 0..1 (or not numbers at all) would otherwise end up in the saved project.
float sanitiseParameter (float value)
{
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

float holdModeFor (float value) { return (float) std::trunc (2.0 * (double) value + 0.5); }
double lrmsModeFor (double value) { return std::trunc (value + 0.5); }

const char* const stateTag = "QIVBROLTsettings";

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
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      meterSettings (settingsToUse)
{
    preFilterL = std::make_unique<BiquadFilter> (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    preFilterR = std::make_unique<BiquadFilter> (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);

    auto& s = meterSettings;
    if (! s.settingsLoaded.exchange (true))
        s.load (meterSampleRate.load (relaxed));

    addParameter (new MeterParameter<QivBroltAudioProcessor> (*this, holdIndex, "hold", "Hold"));
    addParameter (new MeterParameter<QivBroltAudioProcessor> (*this, lrmsIndex, "lrms", " LR/MS "));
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
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
    {
        const juce::ScopedLock sl (getCallbackLock());
        preFilterL->setBiquadSampleRate (sampleRate);
        preFilterR->setBiquadSampleRate (sampleRate);
        meterSampleRate.store (sampleRate, relaxed);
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

bool QivBroltAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannels();
    const auto out = layouts.getMainOutputChannels();
    return (in == 2 && out == 2) || (in == 1 && out == 1) || (in == 1 && out == 2);
}

void QivBroltAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int numIn = juce::jmin (getTotalNumInputChannels(), channels);
    const int numOut = juce::jmin (getTotalNumOutputChannels(), channels);

    // The audio leaves as it came in; a mono input reaches both outputs.
    if (numIn >= 2)
    {
        for (int ch = numIn; ch < numOut; ++ch)
            buffer.clear (ch, 0, n);
    }
    else if (numIn == 1)
    {
        if (numOut >= 2 && n > 0)
            buffer.copyFrom (1, 0, buffer, 0, 0, n);
        for (int ch = 2; ch < numOut; ++ch)
            buffer.clear (ch, 0, n);
    }
    else
    {
        for (int ch = 0; ch < numOut; ++ch)
            buffer.clear (ch, 0, n);
        return;
    }

    // Hosts flush parameters with empty blocks; those must not disturb the display's timing.
    if (n <= 0)
        return;

    blockStartTime = juce::Time::getMillisecondCounter() * 0.001;
    blockDuration = (double) ((float) n / (float) meterSampleRate.load (relaxed));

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

const juce::String QivBroltAudioProcessor::getParameterName (int index)
{
    switch (index)
    {
        case holdIndex: return "Hold";
        case lrmsIndex: return " LR/MS ";
        default: return {};
    }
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

namespace
{
juce::String holdModeText (float mode) { return mode == 2.0f ? "On" : mode == 1.0f ? "Infinity" : "Off"; }
juce::String lrmsModeText (double mode) { return mode >= 0.5 ? " MS " : " LR "; }
} // namespace

juce::String QivBroltAudioProcessor::parameterText (int index, float value)
{
    switch (index)
    {
        case holdIndex: return holdModeText (holdModeFor (sanitiseParameter (value)));
        case lrmsIndex: return lrmsModeText (lrmsModeFor ((double) sanitiseParameter (value)));
        default: return {};
    }
}

float QivBroltAudioProcessor::parameterValueForText (int index, const juce::String& text)
{
    const auto t = text.trim();
    if (index == holdIndex)
    {
        if (t.equalsIgnoreCase ("Off")) return 0.0f;
        if (t.equalsIgnoreCase ("Infinity")) return 0.5f;
        if (t.equalsIgnoreCase ("On")) return 1.0f;
    }
    else if (index == lrmsIndex)
    {
        if (t.equalsIgnoreCase ("LR")) return 0.0f;
        if (t.equalsIgnoreCase ("MS")) return 1.0f;
    }
    return sanitiseParameter (NumberText::parse (t));
}

const juce::String QivBroltAudioProcessor::getParameterText (int index)
{
    switch (index)
    {
        case holdIndex: return holdModeText (holdMode.load (relaxed));
        case lrmsIndex: return lrmsModeText (lrmsMode.load (relaxed));
        default: return {};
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
    holdMaxL = levelL;
    holdMaxR = levelR;
    holdAgeL = holdAgeR = 0;
}

namespace
{
float interpolate (double value, float start, float f)
{
    if (value > (double) start)
        return (float) value;
    return (float) ((double) ((1.0f - f) * start) + (double) f * value);
}
} // namespace

void QivBroltAudioProcessor::interpolateNeedle (float f)
{
    displayLevelL = interpolate (levelL, startLevelL, f);
    displayLevelR = interpolate (levelR, startLevelR, f);
}

void QivBroltAudioProcessor::interpolateHold (float f)
{
    const bool infinity = holdMode.load (relaxed) == 1.0f;
    const auto step = [infinity, f] (double hold, float start, float& display, double& maximum)
    {
        display = interpolate (hold, start, f);
        if (infinity)
        {
            if ((double) display > maximum)
                maximum = display;
            else
                display = (float) maximum;
        }
    };
    step (holdL, startHoldL, displayHoldL, holdMaxL);
    step (holdR, startHoldR, displayHoldR, holdMaxR);
}

float QivBroltAudioProcessor::elapsedFraction (double nowSeconds) const
{
    const double f = (nowSeconds - blockStartTime) / blockDuration;
    return (float) (f < 0.0 ? 0.0 : f);
}

void QivBroltAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);
    xml.setAttribute ("hold", (double) holdParam.load (relaxed));
    xml.setAttribute ("LRMS", lrmsParam.load (relaxed));
    copyXmlToBinary (xml, destData);
}

void QivBroltAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // A damaged chunk can crash or hang the framework's XML reader; it changes nothing instead.
    if (! isSafeStateChunk (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    const auto hold = sanitiseParameter ((float) xml->getDoubleAttribute ("hold", (double) holdParam.load (relaxed)));
    const auto lrms = sanitiseParameter ((float) xml->getDoubleAttribute ("LRMS", lrmsParam.load (relaxed)));

    holdParam.store (hold, relaxed);
    holdMode.store (holdModeFor (hold), relaxed);
    lrmsParam.store ((double) lrms, relaxed);
    lrmsMode.store (lrmsModeFor ((double) lrms), relaxed);

    // Hosts and open windows learn the restored values like any other parameter change.
    getParameters()[holdIndex]->sendValueChangedMessageToListeners (hold);
    getParameters()[lrmsIndex]->sendValueChangedMessageToListeners (lrms);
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
