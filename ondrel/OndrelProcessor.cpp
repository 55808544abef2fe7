#include "OndrelProcessor.h"

#include "HoldParameter.h"
#include "OndrelEditor.h"

#include "FilteredInputs.h"
#include "VuDisplay.h"
#include "VuLanes.h"

#include <cmath>

namespace ondrel
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

qiv::ProcessorIdentity ondrelIdentity()
{
    return { "Qiv Ondrel",
             { { 2, 2 }, { 1, 1 }, { 1, 2 } },
             "QIVONDRELsettings",
             { { "hold", "Hold", "hold", qiv::ParameterKind::hold } },
             qiv::BlockDurationPrecision::doublePrecision,
             " " }; // indices beyond "Hold" have a blank for a name and a text
}

std::unique_ptr<BiquadFilter> needleFilter()
{
    return std::make_unique<BiquadFilter> (44100.0, BiquadFilter::lowPass, 1.5003750937734435, 0.53, 0.0);
}

std::unique_ptr<BiquadFilter> highPass()
{
    return std::make_unique<BiquadFilter> (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
}

// The needle's magnitude: the mean of the two channels' magnitudes (averaged, not the signed
// samples: opposite channels still read), or the one channel's.
float magnitudeOf (lanes::Pair filtered) noexcept
{
    const auto m = lanes::abs (filtered);
    return ((float) m.left() + (float) m.right()) * 0.5f;
}

float magnitudeOf (double filtered) noexcept { return std::abs ((float) filtered); }

// A block in the fast form (see meterMagnitudeWith), with the needle's filters as one memory
// (VuLanes.h), on the caller's working copies. Returns false when something in it was not
// finite: the copies are then of no use.
template <typename Source>
bool meterFiniteBlock (Source& source, int n, const vu::BlockSettings& k, vu::Channel& channel,
                       vu::NeedleLanes<double>& needle) noexcept
{
    using Filtered = decltype (source.filtered (0));
    qiv::forEachFiltered<Filtered> (source, n, [&] (Filtered filtered)
                                    { vu::meterMagnitudeWith<false> (channel, needle, magnitudeOf (filtered), true, k); });
    return std::isfinite (channel.level) && std::isfinite (channel.hold);
}
} // namespace

QivOndrelAudioProcessor::QivOndrelAudioProcessor (vu::Settings& settingsToUse)
    : qiv::MeterProcessor (ondrelIdentity()), meterSettings (settingsToUse)
{
    riseFilterL = needleFilter();
    fallFilterL = needleFilter();
    preFilterL = highPass();
    preFilterR = highPass();

    // Every instance re-reads what Qiv Tessil saved last.
    const auto stored = meterSettings.readStored();
    meterSettings.applyStored (stored);

    // Nothing steps the filters yet: tune them to the settings as they stand.
    applySettings (true);
}

// Ondrel writes nothing to the store.
QivOndrelAudioProcessor::~QivOndrelAudioProcessor() = default;

void QivOndrelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock sl (getCallbackLock());

    // A host that reports no usable rate keeps the previous one: the designs divide by it.
    if (acceptSampleRate (sampleRate))
        for (auto* f : { riseFilterL.get(), fallFilterL.get(), preFilterL.get(), preFilterR.get() })
            f->setBiquadSampleRate (sampleRate);

    applySettings (true);
}

void QivOndrelAudioProcessor::releaseResources()
{
    const juce::ScopedLock sl (getCallbackLock());
    for (auto* f : { riseFilterL.get(), fallFilterL.get(), preFilterL.get(), preFilterR.get() })
    {
        f->resetBiquad();
        f->designBiquad();
    }
    level = hold = holdAge = 0.0f;
    overCount = 0.0;
}

void QivOndrelAudioProcessor::applySettings (bool force) noexcept
{
    applied.apply (meterSettings, meterSampleRate.load (relaxed), force, { { riseFilterL.get(), fallFilterL.get() } },
                   holdSamples, holdDecay);
}

void QivOndrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numIn = passThrough (buffer);
    const int n = buffer.getNumSamples();

    // Hosts flush parameters with empty blocks: those leave the clock and the snapshots alone.
    if (! startBlockClock (n))
        return;

    startLevel = level;
    startHold = hold;

    if (numIn == 0)
        return;

    applySettings (false);
    const auto k = vu::blockSettingsFor (meterSettings, holdSamples, (double) holdDecay);

    const float* inL = buffer.getReadPointer (0);
    const float* inR = numIn >= 2 ? buffer.getReadPointer (1) : nullptr;

    // A working copy of the needle for the block, written back once at its end.
    vu::Channel needle { level, hold, holdAge, overCount };
    auto& preL = *preFilterL;
    auto& preR = *preFilterR;
    auto& rise = *riseFilterL;
    auto& fall = *fallFilterL;

    // Usually the whole block goes through the fast form; a block that holds something not
    // finite (or filters that tests have taken apart) is metered sample by sample below.
    bool metered = false;
    if (vu::runsAsOneMemory (rise, fall))
    {
        auto needleLanes = vu::NeedleLanes<double>::of (rise, fall, rise, fall);
        auto channel = needle;
        if (inR == nullptr && preL.runsSecondOrderStep())
        {
            qiv::OneSecondOrderInput<double> source { BiquadLanes<double> (preL), inL };
            if ((metered = meterFiniteBlock (source, n, k, channel, needleLanes)))
                source.filter.writeBack (preL);
        }
        else if (inR != nullptr && BiquadPair::canRun (preL, preR))
        {
            qiv::PairedInputs source { { preL, preR }, inL, inR };
            if ((metered = meterFiniteBlock (source, n, k, channel, needleLanes)))
                source.filters.writeBack (preL, preR);
        }
        if (metered)
        {
            needle = channel;
            needleLanes.writeBack (rise, fall, rise, fall);
        }
    }

    if (! metered && inR != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto yL = (float) preL.processBiquadStep ((double) inL[i]);
            const auto yR = (float) preR.processBiquadStep ((double) inR[i]);

            const float u = magnitudeOf (lanes::Pair::ofFloats (yL, yR));
            const bool finite = std::isfinite (yL) && std::isfinite (yR);
            vu::meterMagnitude (needle, rise, fall, u, finite, k);

            // A non-finite output poisons the high-pass's memory: clear it before going on.
            if (! finite)
            {
                if (! std::isfinite (yL))
                    preL.resetBiquad();
                if (! std::isfinite (yR))
                    preR.resetBiquad();
            }
        }
    }
    else if (! metered)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto y = (float) preL.processBiquadStep ((double) inL[i]);
            vu::meterSample (needle, rise, fall, y, k);
            if (! std::isfinite (y))
                preL.resetBiquad();
        }
    }

    level = needle.level;
    hold = needle.hold;
    holdAge = needle.holdAge;
    overCount = needle.overCount;
}

juce::AudioProcessorEditor* QivOndrelAudioProcessor::createEditor()
{
    return new QivOndrelAudioProcessorEditor (*this);
}

float QivOndrelAudioProcessor::getParameter (int index)
{
    return index == holdIndex ? holdParam.load (relaxed) : 0.0f;
}

void QivOndrelAudioProcessor::setParameter (int index, float value)
{
    if (index != holdIndex)
        return;

    // Infinity keeps the maximum it has gathered, also when chosen again; any other mode empties
    // it. The display reads the maximum under the callback lock, held here for this store only.
    if (qiv::storeHoldParameter (holdParam, holdMode, sanitiseParameter (value)) != 1.0f)
    {
        const juce::ScopedLock sl (getCallbackLock());
        holdMax = -0.05;
    }
}

void QivOndrelAudioProcessor::restoreParameter (int index, float value)
{
    // A restored project sets the value and its mode; levels, holds and the maximum stay.
    if (index == holdIndex)
        qiv::storeHoldParameter (holdParam, holdMode, value);
}

float QivOndrelAudioProcessor::interpolateNeedle (float f)
{
    displayLevel = vu::interpolateNeedle (level, startLevel, f);
    return displayLevel;
}

float QivOndrelAudioProcessor::interpolateHold (float f)
{
    // Unlike Qiv Tessil's right channel, Ondrel keeps any maximum it has gathered.
    displayHold = vu::interpolateHold (hold, startHold, f, holdMode.load (relaxed) == 1.0f, holdMax, false);
    return displayHold;
}

void QivOndrelAudioProcessor::resetHoldMaxima (float f)
{
    if (holdMode.load (relaxed) != 1.0f)
        return;
    if (holdMax != qiv::emptyHoldMaximum)
        holdMax = qiv::keptHoldMaximum (interpolateNeedle (f));
    hold = (float) holdMax;
    holdAge = 0.0f;

    // The hold restarts here: the display must not glide down from the block-start value it had
    // before, or its next step would raise the fresh maximum most of the way back up.
    startHold = hold;
}

float QivOndrelAudioProcessor::readMeterSetting (int type) const
{
    return meterSettings.readMeterSetting (vuTypeFor (type));
}

void QivOndrelAudioProcessor::setMeterSetting (int type, float value)
{
    const int vuType = vuTypeFor (type);
    if (vuType == 0)
        return;
    meterSettings.set (vuType, value);
    if (vuType == vu::integrationType)
        updateNeedleFilters();
}

float QivOndrelAudioProcessor::getMeterSetting (int type) const
{
    // The window's own numbering: 3 is the backlight (not Ondrel's reference code).
    return type == 3 ? (float) meterSettings.backlightSetting.load (relaxed) : 0.0f;
}

bool QivOndrelAudioProcessor::reloadMeterSettings()
{
    const auto stored = meterSettings.readStored();
    meterSettings.applyStored (stored);
    updateNeedleFilters();
    return true;
}
} // namespace ondrel
