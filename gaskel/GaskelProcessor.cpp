#include "GaskelProcessor.h"

#include "GaskelEditor.h"
#include "HoldParameter.h"
#include "MeterRules.h"
#include "PeakBlock.h"

#include <cmath>

namespace gaskel
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

qiv::ProcessorIdentity gaskelIdentity()
{
    return { "Qiv Gaskel",
             { { 2, 2 }, { 1, 1 }, { 1, 2 } },
             "QIVGASKELsettings",
             { { "hold", "Hold", "hold", qiv::ParameterKind::hold } },
             qiv::BlockDurationPrecision::singleQuotient };
}
} // namespace

QivGaskelAudioProcessor::QivGaskelAudioProcessor (peak::Settings& settingsToUse)
    : qiv::MeterProcessor (gaskelIdentity()), meterSettings (settingsToUse)
{
    preFilterL = qiv::makeInputHighPass();

    // Every instance re-reads what Qiv Brolt saved last.
    reloadMeterSettings();
    resetHoldMaxima();
}

// Gaskel writes nothing to the store.
QivGaskelAudioProcessor::~QivGaskelAudioProcessor() = default;

void QivGaskelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    {
        const juce::ScopedLock sl (getCallbackLock());
        if (acceptSampleRate (sampleRate))
        {
            preFilterL->setBiquadSampleRate (sampleRate);
            runningRate().store (sampleRate, relaxed);
        }
    }

    // The set is shared: its coefficients follow the latest usable rate in the process, also
    // when this host reported none.
    meterSettings.updateForSampleRate (runningRate().load (relaxed));
}

void QivGaskelAudioProcessor::releaseResources()
{
    const juce::ScopedLock sl (getCallbackLock());
    level = hold = overCount = 0.0;
    preFilterL->resetBiquad();
    preFilterL->designBiquad();
}

void QivGaskelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (startBlock (buffer, results()) == 0)
        return;

    // The settings, each read once as a whole value: a reload takes effect at the next block.
    const auto b = peak::blockValuesFor (meterSettings, 1.0);

    // The state is worked on in locals, written back once at the end of the block.
    auto meter = results().read<peak::MeterLanes<double>>();
    const int n = buffer.getNumSamples();
    const float* in = buffer.getReadPointer (0);

    auto& filter = *preFilterL;
    if (filter.runsSecondOrderStep())
        peak::meterBlock<false> ([&] { return qiv::OneSecondOrderInput<double> { BiquadLanes<double> (filter), in }; },
                                 [&] (const auto& source) { source.filter.writeBack (filter); }, n, meter, b);
    else
        peak::meterBlock<false> ([&] { return qiv::OneInput<double> { filter, in }; },
                                 [&] (const auto& source) { filter = source.filter; }, n, meter, b);

    results().write (meter);
}

juce::AudioProcessorEditor* QivGaskelAudioProcessor::createEditor()
{
    return new QivGaskelAudioProcessorEditor (*this);
}

float QivGaskelAudioProcessor::getParameter (int index)
{
    return index == holdIndex ? holdParam.load (relaxed) : 0.0f;
}

void QivGaskelAudioProcessor::setParameter (int index, float value)
{
    if (index != holdIndex)
        return;

    // Infinity keeps the maximum it has gathered; any other write starts the hold afresh.
    if (qiv::storeHoldParameter (holdParam, holdMode, sanitiseParameter (value)) != 1.0f)
        resetHoldMaxima();
}

void QivGaskelAudioProcessor::restoreParameter (int index, float value)
{
    // A restored project sets the value and its mode; the hold and its maximum stay as they are.
    if (index == holdIndex)
        qiv::storeHoldParameter (holdParam, holdMode, value);
}

void QivGaskelAudioProcessor::resetHoldMaxima()
{
    // Several fields change together; the callback lock keeps a running block from seeing (or
    // overwriting) half of them. It is held only for these stores.
    const juce::ScopedLock sl (getCallbackLock());
    hold = level;
    holdMax = qiv::keptHoldMaximum (level);
    holdAge = 0;
}

void QivGaskelAudioProcessor::interpolateNeedle (float f)
{
    displayLevel = interpolateDisplay (level, startLevel, f);
}

void QivGaskelAudioProcessor::interpolateHold (float f)
{
    displayHold = holdDisplay (hold, startHold, f, holdMode.load (relaxed) == 1.0f, holdMax);
}

float QivGaskelAudioProcessor::readMeterSetting (int type) const
{
    return meterSettings.readMeterSetting (peakTypeFor (type));
}

void QivGaskelAudioProcessor::setMeterSetting (int type, float value)
{
    if (const int peakType = peakTypeFor (type); peakType != 0)
        meterSettings.set (peakType, value, meterSampleRate.load (relaxed));
}

void QivGaskelAudioProcessor::reloadMeterSettings()
{
    const auto stored = meterSettings.readStored();
    meterSettings.applyStored (stored, runningRate().load (relaxed));
}
} // namespace gaskel
