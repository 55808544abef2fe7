#pragma once

#include "MeterProcessor.h"

namespace qiv
{
// A host-facing parameter of a meter processor. The value lives in the processor, whose own
// getParameter/setParameter keep the modes and side effects (such as the hold reset) in one
// place; this object only gives hosts a stable ID, a name and texts for any value.
class MeterParameter : public juce::AudioProcessorParameterWithID
{
public:
    MeterParameter (MeterProcessor& p, int indexInProcessor, const juce::String& id, const juce::String& parameterName)
        : juce::AudioProcessorParameterWithID (juce::ParameterID (id, 1), parameterName), processor (p), index (indexInProcessor)
    {
    }

    float getValue() const override { return processor.getParameter (index); }
    void setValue (float newValue) override { processor.setParameter (index, newValue); }
    float getDefaultValue() const override { return 0.0f; }

    juce::String getText (float value, int maximumLength) const override
    {
        return processor.parameterText (index, value).substring (0, juce::jmax (0, maximumLength));
    }

    float getValueForText (const juce::String& text) const override { return processor.parameterValueForText (index, text); }

private:
    MeterProcessor& processor;
    const int index;
};
} // namespace qiv
