#include "TessilProcessor.h"

#include "TessilEditor.h"

#include "MeterRules.h"
#include "VuBlock.h"

#include <cmath>

namespace tessil
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

qiv::ProcessorIdentity tessilIdentity()
{
    return { "Qiv Tessil",
             { { 2, 2 }, { 1, 2 }, { 1, 1 } },
             "QIVTESSILsettings",
             { { "lrms", " LR/MS ", "LRMS", qiv::ParameterKind::lrms },
               { "hold", "Hold", "hold", qiv::ParameterKind::hold } },
             qiv::BlockDurationPrecision::singleCountDoubleRate,
             " " }; // indices beyond the two parameters have a blank for a name and a text
}
} // namespace

QivTessilAudioProcessor::QivTessilAudioProcessor (vu::Settings& settingsToUse)
    : qiv::MeterProcessor (tessilIdentity()), meterSettings (settingsToUse)
{
    riseFilterL = vu::makeNeedleFilter();
    riseFilterR = vu::makeNeedleFilter();
    fallFilterL = vu::makeNeedleFilter();
    fallFilterR = vu::makeNeedleFilter();
    preFilterL = qiv::makeInputHighPass();
    preFilterR = qiv::makeInputHighPass();

    if (! meterSettings.settingsLoaded.exchange (true))
        meterSettings.load();

    // Nothing steps the filters yet: tune them to the settings as they stand.
    applySettings (true);
}

QivTessilAudioProcessor::~QivTessilAudioProcessor()
{
    // Every closing instance saves the shared set, so what the user dialled in survives even
    // when the window was closed on the settings page.
    meterSettings.save();
}

void QivTessilAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock sl (getCallbackLock());

    // A host that reports no usable rate keeps the previous one: the designs divide by it.
    if (acceptSampleRate (sampleRate))
        for (auto* f : { riseFilterL.get(), riseFilterR.get(), fallFilterL.get(), fallFilterR.get(), preFilterL.get(),
                         preFilterR.get() })
            f->setBiquadSampleRate (sampleRate);

    applySettings (true);
}

void QivTessilAudioProcessor::releaseResources()
{
    const juce::ScopedLock sl (getCallbackLock());
    for (auto* f : { riseFilterL.get(), riseFilterR.get(), fallFilterL.get(), fallFilterR.get(), preFilterL.get(),
                     preFilterR.get() })
    {
        f->resetBiquad();
        f->designBiquad();
    }
    levelL = levelR = holdL = holdR = holdAgeL = holdAgeR = 0.0f;
    overCountL = overCountR = 0.0;
}

void QivTessilAudioProcessor::applySettings (bool force) noexcept
{
    applied.apply (meterSettings, meterSampleRate.load (relaxed), force,
                   { { riseFilterL.get(), fallFilterL.get() }, { riseFilterR.get(), fallFilterR.get() } }, holdSamples,
                   holdDecay);
}

void QivTessilAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numIn = startBlock (buffer, resultsL(), resultsR());
    if (numIn == 0)
        return;

    applySettings (false);

    // The settings as they stand at the block's start, each read once as a whole value.
    const auto& s = meterSettings;
    const auto k = vu::blockSettingsFor (s, holdSamples, holdDecay);
    const auto gain = lanes::Pair::of ((double) qiv::midGainFor (s.midAttenSetting.load (relaxed)), 1.0);

    // Working copies of the channels for the block, written back once at its end.
    vu::StereoNeedles needles { resultsL().read<vu::Channel>(), resultsR().read<vu::Channel>(),
                                *riseFilterL, *fallFilterL, *riseFilterR, *fallFilterR,
                                k, isMidSide (lrmsParam.load (relaxed)), gain };
    vu::meterBlock (needles, *preFilterL, *preFilterR, qiv::MeteredInputs::of (buffer, numIn));
    resultsL().write (needles.left);
    resultsR().write (needles.right);
}

juce::AudioProcessorEditor* QivTessilAudioProcessor::createEditor()
{
    return new QivTessilAudioProcessorEditor (*this);
}

float QivTessilAudioProcessor::interpolateHoldL (float f)
{
    return displayHoldL = vu::interpolateHold (holdL, startHoldL, f, holdMode.load (relaxed) == 1.0f, holdMaxL, false);
}

float QivTessilAudioProcessor::interpolateHoldR (float f)
{
    return displayHoldR = vu::interpolateHold (holdR, startHoldR, f, holdMode.load (relaxed) == 1.0f, holdMaxR, true);
}

void QivTessilAudioProcessor::resetHoldMaxima (float f)
{
    if (holdMode.load (relaxed) != 1.0f)
        return;

    if (holdMaxR != qiv::emptyHoldMaximum)
        holdMaxR = qiv::keptHoldMaximum (interpolateNeedleR (f));
    if (holdMaxL != qiv::emptyHoldMaximum)
        holdMaxL = qiv::keptHoldMaximum (interpolateNeedleL (f));
    holdR = (float) holdMaxR;
    holdL = (float) holdMaxL;
    holdAgeL = holdAgeR = 0.0f;

    // The holds restart here: the display must not glide down from the block-start values they
    // had before, or its next step would raise the fresh maxima most of the way back up.
    startHoldR = holdR;
    startHoldL = holdL;
}

float QivTessilAudioProcessor::getParameter (int index)
{
    switch (index)
    {
        case lrmsIndex: return lrmsParam.load (relaxed);
        case holdIndex: return holdParam.load (relaxed);
        default: return 0.0f;
    }
}

void QivTessilAudioProcessor::setParameter (int index, float value)
{
    value = sanitiseParameter (value);

    if (index == lrmsIndex)
    {
        lrmsParam.store (value, relaxed);
    }
    else if (index == holdIndex)
    {
        holdParam.store (value, relaxed);
        holdMode.store (holdModeFor (value), relaxed);

        // Every write of "Hold" starts a new running maximum, also when the mode stays. The two
        // maxima change together under the callback lock, held for these two stores only.
        const juce::ScopedLock sl (getCallbackLock());
        holdMaxL = holdMaxR = -0.05;
    }
}

void QivTessilAudioProcessor::restoreParameter (int index, float value)
{
    // A restored project sets the values and the hold mode; levels, holds and maxima stay.
    if (index == lrmsIndex)
    {
        lrmsParam.store (value, relaxed);
    }
    else if (index == holdIndex)
    {
        holdParam.store (value, relaxed);
        holdMode.store (holdModeFor (value), relaxed);
    }
}

void QivTessilAudioProcessor::setMeterSetting (int type, float value)
{
    meterSettings.set (type, value);
    if (type == vu::integrationType)
        updateNeedleFilters();
}
} // namespace tessil
