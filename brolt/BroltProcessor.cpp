#include "BroltProcessor.h"

#include "BroltEditor.h"

#include "BiquadPair.h"
#include "MeterRules.h"
#include "PeakBlock.h"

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

// Meters a block, left/right or mid/side (see peak::meterBlock). Kept out of processBlock, so
// that the block loops compile alike whatever processBlock does around them (inlined there,
// their register use followed every change at the block's start).
template <typename MakeSource, typename Finish>
[[gnu::noinline]] void meterFrom (MakeSource makeSource, Finish finish, bool midSide, int n,
                                  peak::StereoMeter& meters, const peak::BlockValues<lanes::Pair>& b)
{
    if (midSide)
        peak::meterBlock<true> (makeSource, finish, n, meters, b);
    else
        peak::meterBlock<false> (makeSource, finish, n, meters, b);
}
} // namespace

QivBroltAudioProcessor::QivBroltAudioProcessor (peak::Settings& settingsToUse)
    : qiv::MeterProcessor (broltIdentity()), meterSettings (settingsToUse)
{
    preFilterL = qiv::makeInputHighPass();
    preFilterR = qiv::makeInputHighPass();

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
    const int numIn = startBlock (buffer, resultsL(), resultsR());
    if (numIn == 0)
        return;

    const auto in = qiv::MeteredInputs::of (buffer, numIn);

    // The parameters and settings, each read once as a whole value: a change takes effect at the
    // next block.
    const auto& s = meterSettings;
    const bool midSide = isMidSide (lrmsParam.load (relaxed));
    const auto b = peak::blockValuesFor (s, lanes::Pair::of (qiv::midGainFor (s.midAttenSetting.load (relaxed)), 1.0));

    // Both channels share one pass, left in one lane and right in the other (see LanePair.h),
    // with exactly the roundings of the one-channel form. The state is worked on in locals and
    // written back once at the end of the block.
    auto meters = peak::StereoMeter::of (resultsL().read<peak::ChannelMeter>(), resultsR().read<peak::ChannelMeter>());

    auto& filterL = *preFilterL;
    auto& filterR = *preFilterR;
    if (in.right == nullptr)
    {
        // A mono input meters the same signal on both channels; the right filter stays untouched.
        if (filterL.runsSecondOrderStep())
            meterFrom ([&] { return qiv::OneSecondOrderInput<lanes::Pair> { BiquadLanes<double> (filterL), in.left }; },
                       [&] (const auto& source) { source.filter.writeBack (filterL); }, midSide, in.numSamples, meters, b);
        else
            meterFrom ([&] { return qiv::OneInput<lanes::Pair> { filterL, in.left }; },
                       [&] (const auto& source) { filterL = source.filter; }, midSide, in.numSamples, meters, b);
    }
    else if (BiquadPair::canRun (filterL, filterR))
    {
        meterFrom ([&] { return qiv::PairedInputs { { filterL, filterR }, in.left, in.right }; },
                   [&] (const auto& source) { source.filters.writeBack (filterL, filterR); }, midSide, in.numSamples, meters, b);
    }
    else
    {
        meterFrom ([&] { return qiv::SeparateInputs { filterL, filterR, in.left, in.right }; },
                   [&] (const auto& source)
                   {
                       filterL = source.filterL;
                       filterR = source.filterR;
                   },
                   midSide, in.numSamples, meters, b);
    }

    resultsL().write (meters.left());
    resultsR().write (meters.right());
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
