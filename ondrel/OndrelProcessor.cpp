#include "OndrelProcessor.h"

#include "HoldParameter.h"
#include "OndrelEditor.h"

#include "MeterRules.h"
#include "VuBlock.h"
#include "VuDisplay.h"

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

// The needle's magnitude from both inputs: the mean of the two channels' magnitudes (averaged,
// not the signed samples: opposite channels still read).
struct MeanMagnitude
{
    float operator() (lanes::Pair filtered) const noexcept
    {
        const auto m = lanes::abs (filtered);
        return ((float) m.left() + (float) m.right()) * 0.5f;
    }
};
} // namespace

QivOndrelAudioProcessor::QivOndrelAudioProcessor (vu::Settings& settingsToUse)
    : qiv::MeterProcessor (ondrelIdentity()), meterSettings (settingsToUse)
{
    riseFilterL = vu::makeNeedleFilter();
    fallFilterL = vu::makeNeedleFilter();
    preFilterL = qiv::makeInputHighPass();
    preFilterR = qiv::makeInputHighPass();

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
    const int numIn = startBlock (buffer, results());
    if (numIn == 0)
        return;

    applySettings (false);
    const auto k = vu::blockSettingsFor (meterSettings, holdSamples, (double) holdDecay);

    // A working copy of the needle for the block, written back once at its end.
    vu::OneNeedle needle { results().read<vu::Channel>(), *riseFilterL, *fallFilterL, k, MeanMagnitude {} };
    vu::meterBlock (needle, *preFilterL, *preFilterR, qiv::MeteredInputs::of (buffer, numIn));
    results().write (needle.channel);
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
