#include "TessilProcessor.h"

#include "TessilEditor.h"

#include "FilteredInputs.h"
#include "VuLanes.h"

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

std::unique_ptr<BiquadFilter> needleFilter()
{
    return std::make_unique<BiquadFilter> (44100.0, BiquadFilter::lowPass, 1.5003750937734435, 0.53, 0.0);
}

std::unique_ptr<BiquadFilter> highPass()
{
    return std::make_unique<BiquadFilter> (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
}

vu::Channel channelOf (float level, float hold, float holdAge, double overCount)
{
    return { level, hold, holdAge, overCount };
}

using lanes::Pair;

// A block of both channels at once, left in one lane and right in the other, in the fast form of
// VuLanes.h, on the caller's working copies. Returns false when something in the block was not
// finite: the copies are then of no use.
template <bool midSide, typename Source>
bool meterFiniteBlock (Source& source, int n, Pair midGain, const vu::BlockLanes<Pair>& k,
                       vu::ChannelLanes<Pair>& channels, vu::NeedleLanes<Pair>& needles) noexcept
{
    qiv::forEachFiltered<Pair> (source, n,
                                [&] (Pair x)
                                {
                                    if constexpr (midSide)
                                        x = qiv::midAndSide (x, midGain);
                                    vu::meterFiniteMagnitude (channels, needles, lanes::abs (x), k);
                                });
    return channels.finite();
}

template <typename Source>
bool meterFiniteBlock (Source& source, bool midSide, int n, Pair midGain, const vu::BlockLanes<Pair>& k,
                       vu::ChannelLanes<Pair>& channels, vu::NeedleLanes<Pair>& needles) noexcept
{
    return midSide ? meterFiniteBlock<true> (source, n, midGain, k, channels, needles)
                   : meterFiniteBlock<false> (source, n, midGain, k, channels, needles);
}
} // namespace

QivTessilAudioProcessor::QivTessilAudioProcessor (vu::Settings& settingsToUse)
    : qiv::MeterProcessor (tessilIdentity()), meterSettings (settingsToUse)
{
    riseFilterL = needleFilter();
    riseFilterR = needleFilter();
    fallFilterL = needleFilter();
    fallFilterR = needleFilter();
    preFilterL = highPass();
    preFilterR = highPass();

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
    const int numIn = passThrough (buffer);
    const int n = buffer.getNumSamples();

    // Hosts flush parameters with empty blocks: those leave the clock and the snapshots alone.
    if (! startBlockClock (n))
        return;

    startLevelL = levelL;
    startLevelR = levelR;
    startHoldL = holdL;
    startHoldR = holdR;

    if (numIn == 0)
        return;

    applySettings (false);

    // The settings as they stand at the block's start, each read once as a whole value.
    const auto& s = meterSettings;
    const auto k = vu::blockSettingsFor (s, holdSamples, holdDecay);
    const bool midSide = isMidSide (lrmsParam.load (relaxed));
    const auto gain = Pair::of ((double) vu::midGainFor (s.midAttenSetting.load (relaxed)), 1.0);

    const float* inL = buffer.getReadPointer (0);
    const float* inR = numIn >= 2 ? buffer.getReadPointer (1) : nullptr;

    // Working copies of the channels for the block, written back once at its end.
    auto left = channelOf (levelL, holdL, holdAgeL, overCountL);
    auto right = channelOf (levelR, holdR, holdAgeR, overCountR);
    auto& preL = *preFilterL;
    auto& preR = *preFilterR;
    auto& riseL = *riseFilterL;
    auto& fallL = *fallFilterL;
    auto& riseR = *riseFilterR;
    auto& fallR = *fallFilterR;

    // Usually the whole block goes through the fast form; a block that holds something not
    // finite (or filters that tests have taken apart) is metered sample by sample below.
    bool metered = false;
    if (vu::runsAsOneMemory (riseL, fallL) && vu::runsAsOneMemory (riseR, fallR))
    {
        const auto kLanes = vu::BlockLanes<Pair>::of (k);
        auto channels = vu::ChannelLanes<Pair>::of (left, right);
        auto needles = vu::NeedleLanes<Pair>::of (riseL, fallL, riseR, fallR);
        if (inR == nullptr && preL.runsSecondOrderStep())
        {
            qiv::OneSecondOrderInput<Pair> source { BiquadLanes<double> (preL), inL };
            if ((metered = meterFiniteBlock (source, midSide, n, gain, kLanes, channels, needles)))
                source.filter.writeBack (preL);
        }
        else if (inR != nullptr && BiquadPair::canRun (preL, preR))
        {
            qiv::PairedInputs source { { preL, preR }, inL, inR };
            if ((metered = meterFiniteBlock (source, midSide, n, gain, kLanes, channels, needles)))
                source.filters.writeBack (preL, preR);
        }
        if (metered)
        {
            channels.writeBack (left, right);
            needles.writeBack (riseL, fallL, riseR, fallR);
        }
    }

    if (! metered)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto filteredL = (float) preL.processBiquadStep ((double) inL[i]);
            const auto filteredR = inR != nullptr ? (float) preR.processBiquadStep ((double) inR[i]) : filteredL;

            float xL = filteredL, xR = filteredR;
            if (midSide)
            {
                const auto midAndSide = qiv::midAndSide (Pair::ofFloats (xL, xR), gain);
                xL = (float) midAndSide.left();
                xR = (float) midAndSide.right();
            }

            vu::meterSample (left, riseL, fallL, xL, k);
            vu::meterSample (right, riseR, fallR, xR, k);

            // A non-finite output poisons the high-pass's memory: clear it before going on.
            if (! std::isfinite (filteredL))
                preL.resetBiquad();
            if (inR != nullptr && ! std::isfinite (filteredR))
                preR.resetBiquad();
        }
    }

    levelL = left.level;
    holdL = left.hold;
    holdAgeL = left.holdAge;
    overCountL = left.overCount;
    levelR = right.level;
    holdR = right.hold;
    holdAgeR = right.holdAge;
    overCountR = right.overCount;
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
