#include "OndrelProcessor.h"

// The factory that the format wrappers call for every new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ondrel::QivOndrelAudioProcessor();
}
