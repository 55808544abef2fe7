#pragma once

#include "BiquadFilter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qivtest
{
// A stereo meter processor with its product's default settings, prepared at a rate in a given
// channel configuration; blocks of constant left and right values.
template <typename Processor>
class StereoProcessorTest : public ::testing::Test
{
protected:
    static constexpr double fs = 48000.0;

    // Starts from an empty store and the product's settings cleared.
    template <typename Settings>
    void start (Settings& settings)
    {
        clearSettings();
        settings.clear();
        p = std::make_unique<Processor>();
        configure (2, 2);
    }

    void configure (int ins, int outs, double rate = fs)
    {
        p->setPlayConfigDetails (ins, outs, rate, 512);
        p->prepareToPlay (rate, 512);
    }

    // Takes the high-pass out of the path so tests can place exact values on the meter.
    void bypassFilters()
    {
        p->preFilterL->type = BiquadFilter::passThrough;
        p->preFilterR->type = BiquadFilter::passThrough;
    }

    void run (float left, float right, int samples)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, p->getTotalNumOutputChannels()), samples);
        for (int i = 0; i < samples; ++i)
        {
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, right);
        }
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
    }

    std::unique_ptr<Processor> p;
};
} // namespace qivtest
