/*
 * Behaviour shared by the meter processors. The constructor registers one MeterParameter per
 * identity entry, and each calls back into the product's getParameter and setParameter by index.
 * Values map to mode texts and back, are sanitised into 0..1, and are saved as XML attributes that
 * are restored only after a chunk check. On the audio side, startBlock passes the audio through,
 * then stamps blockStartTime and blockDuration. The display reads those two values through
 * elapsedFraction and eases its needles with interpolateDisplay and holdDisplay.
 */
#include "MeterProcessor.h"

#include "MeterParameter.h"
#include "NumberText.h"
#include "StateChunkGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qiv
{
MeterProcessor::MeterProcessor (ProcessorIdentity id)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      identity (std::move (id))
{
    // Parameter index i is identity.parameters[i], and the processor owns the object once it is
    // added.
    for (size_t i = 0; i < identity.parameters.size(); ++i)
        addParameter (new MeterParameter (*this, (int) i, identity.parameters[i].id, identity.parameters[i].name));
}

MeterProcessor::~MeterProcessor() = default;

bool MeterProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannels();
    const auto out = layouts.getMainOutputChannels();
    // The counts must match exactly; a {1, 2} entry, for instance, accepts mono in with stereo
    // out.
    for (auto& c : identity.channelConfigs)
        if (c.inputs == in && c.outputs == out)
            return true;
    return false;
}

//==============================================================================
float MeterProcessor::sanitiseParameter (float value)
{
    // NaN and infinities give 0; 1.3 gives 1 and -0.2 gives 0.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

juce::String MeterProcessor::holdModeText (float mode)
{
    // Any mode other than exactly 1 or 2 reads as Off.
    return mode == 2.0f ? "On" : mode == 1.0f ? "Infinity" : "Off";
}

juce::String MeterProcessor::lrmsModeText (bool midSide)
{
    return midSide ? " MS " : " LR ";
}

const juce::String MeterProcessor::getParameterName (int index)
{
    // An index beyond the parameters gets textBeyondParameters, both as its name and as its text.
    if (juce::isPositiveAndBelow (index, identity.parameters.size()))
        return identity.parameters[(size_t) index].name;
    return identity.textBeyondParameters;
}

const juce::String MeterProcessor::getParameterText (int index)
{
    if (! juce::isPositiveAndBelow (index, identity.parameters.size()))
        return identity.textBeyondParameters;
    return parameterText (index, getParameter (index));
}

juce::String MeterProcessor::parameterText (int index, float value) const
{
    if (! juce::isPositiveAndBelow (index, identity.parameters.size()))
        return {};

    switch (identity.parameters[(size_t) index].kind)
    {
        case ParameterKind::hold: return holdModeText (parameterMode (index, value));
        // Sanitised first, so NaN gives 0 and reads as LR.
        case ParameterKind::lrms: return lrmsModeText (isMidSide (sanitiseParameter (value)));
    }
    return {};
}

float MeterProcessor::parameterMode (int index, float value) const
{
    if (! juce::isPositiveAndBelow (index, identity.parameters.size()))
        return 0.0f;

    value = sanitiseParameter (value);
    switch (identity.parameters[(size_t) index].kind)
    {
        // For example, 0.24 gives trunc(0.98) = 0 (Off), 0.5 gives trunc(1.5) = 1 (Infinity) and
        // 0.75 gives trunc(2.0) = 2 (On).
        case ParameterKind::hold: return holdModeFor (value);
        // Exactly 0.5 is LR.
        case ParameterKind::lrms: return isMidSide (value) ? 1.0f : 0.0f;
    }
    return 0.0f;
}

float MeterProcessor::parameterValueForText (int index, const juce::String& text) const
{
    // Trimming lets the padded " LR " and " MS " texts map back to their values.
    const auto t = text.trim();
    if (juce::isPositiveAndBelow (index, identity.parameters.size()))
    {
        switch (identity.parameters[(size_t) index].kind)
        {
            case ParameterKind::hold:
                if (t.equalsIgnoreCase ("Off")) return 0.0f;
                // 0.5 is the value holdModeFor turns into Infinity.
                if (t.equalsIgnoreCase ("Infinity")) return 0.5f;
                if (t.equalsIgnoreCase ("On")) return 1.0f;
                break;
            case ParameterKind::lrms:
                if (t.equalsIgnoreCase ("LR")) return 0.0f;
                if (t.equalsIgnoreCase ("MS")) return 1.0f;
                break;
        }
    }
    // Unmatched text, or an index beyond the parameters, falls back to a number, clamped into
    // 0..1.
    return sanitiseParameter (NumberText::parse (t));
}

//==============================================================================
void MeterProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // "hold" comes first in every product's element, whatever the parameters' index order;
    // reading goes by name.
    juce::XmlElement xml (identity.stateTag);
    for (const auto kind : { ParameterKind::hold, ParameterKind::lrms })
        for (size_t i = 0; i < identity.parameters.size(); ++i)
            if (identity.parameters[i].kind == kind)
                xml.setAttribute (identity.parameters[i].stateAttribute, (double) getParameter ((int) i));
    copyXmlToBinary (xml, destData);
}

void MeterProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Null or empty data leaves every parameter unchanged.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Only the form getStateInformation writes reaches the framework's XML reader, which a
    // damaged chunk could crash or hang; anything else changes nothing.
    if (! isMeterStateChunk (data, sizeInBytes, identity.stateTag.toRawUTF8()))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (identity.stateTag))
        return;

    // Every value is read before any is applied; a missing attribute keeps the present value.
    std::vector<float> values;
    for (size_t i = 0; i < identity.parameters.size(); ++i)
        values.push_back (sanitiseParameter ((float) xml->getDoubleAttribute (identity.parameters[i].stateAttribute,
                                                                               (double) getParameter ((int) i))));

    for (size_t i = 0; i < values.size(); ++i)
        restoreParameter ((int) i, values[i]);

    // Hosts and open windows learn the restored values like any other parameter change.
    for (size_t i = 0; i < values.size(); ++i)
        parameterObject ((int) i).sendValueChangedMessageToListeners (values[i]);
}

//==============================================================================
bool MeterProcessor::acceptSampleRate (double sampleRate)
{
    // The negated test also rejects NaN, which fails every comparison.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return false;
    meterSampleRate.store (sampleRate, std::memory_order_relaxed);
    return true;
}

int MeterProcessor::copyAndClearOutputs (juce::AudioBuffer<float>& buffer, int numIn) const
{
    const int n = buffer.getNumSamples();
    const int numOut = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (numIn >= 2)
    {
        // Stereo or more in: only outputs beyond the inputs are cleared, for example channels 2
        // and 3 of four outputs.
        for (int ch = numIn; ch < numOut; ++ch)
            buffer.clear (ch, 0, n);
    }
    else if (numIn == 1)
    {
        // Mono in: channel 0 is copied to channel 1, and outputs from channel 2 on are cleared.
        if (numOut >= 2 && n > 0)
            buffer.copyFrom (1, 0, buffer, 0, 0, n);
        for (int ch = 2; ch < numOut; ++ch)
            buffer.clear (ch, 0, n);
    }
    else
    {
        // No inputs: every output is silenced.
        for (int ch = 0; ch < numOut; ++ch)
            buffer.clear (ch, 0, n);
    }
    return juce::jmax (0, numIn);
}

bool MeterProcessor::startBlockClock (int n)
{
    if (n <= 0)
        return false;

    const double rate = meterSampleRate.load (std::memory_order_relaxed);
    // Seconds of the millisecond counter, the same clock that elapsedFraction's nowSeconds uses.
    blockStartTime = juce::Time::getMillisecondCounter() * 0.001;
    // For example, 512 samples at 44100 Hz give about 0.01161 s; the three rules differ only in
    // rounding.
    switch (identity.blockDurationPrecision)
    {
        case BlockDurationPrecision::singleQuotient: blockDuration = (double) ((float) n / (float) rate); break;
        case BlockDurationPrecision::singleCountDoubleRate: blockDuration = (double) (float) n / rate; break;
        case BlockDurationPrecision::doublePrecision: blockDuration = (double) n / rate; break;
    }
    return true;
}

float MeterProcessor::interpolateDisplay (double value, float start, float f)
{
    // For a falling value the display moves along a straight line from start to value. With start
    // 0.8, value 0.4 and f 0.5 it shows 0.6. With f 2 it shows 0, since f keeps growing while no
    // new block arrives.
    if (value > (double) start)
        return (float) value;
    return (float) ((double) ((1.0f - f) * start) + (double) f * value);
}

float MeterProcessor::holdDisplay (double hold, float start, float f, bool infinity, double& maximum)
{
    auto display = interpolateDisplay (hold, start, f);
    if (infinity)
    {
        maximum = keptHoldMaximum (maximum);
        // A display above the kept maximum raises it; otherwise the maximum is shown instead.
        if ((double) display > maximum)
            maximum = display;
        else
            display = (float) maximum;
    }
    return display;
}

float MeterProcessor::elapsedFraction (double nowSeconds) const
{
    // Before the first block there is no duration to divide by: the display shows the block-start
    // values (the rest position), never a fraction that would make the needles not-a-number.
    if (! (blockDuration > 0.0))
        return 0.0f;
    // For example, 5 ms into a 10 ms block gives 0.5.
    const double f = (nowSeconds - blockStartTime) / blockDuration;
    // A negative or NaN result, such as one from a clock read before the stamp, gives 0.
    if (! (f > 0.0))
        return 0.0f;
    // The cap keeps the float cast from overflowing to infinity after a long stop.
    return (float) std::min (f, (double) std::numeric_limits<float>::max());
}
} // namespace qiv
