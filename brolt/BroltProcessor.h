#pragma once

#include "BiquadFilter.h"
#include "BroltSettings.h"
#include "MeterProcessor.h"
#include "PeakBallistics.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

// Qiv Brolt's audio side: passes the audio through untouched and meters it with a stereo peak
// programme meter (4 Hz high-pass, optional mid/side, peak ballistics, peak hold, over count).
//
// Threads: processBlock runs on the audio thread under the callback lock. The editor's display
// tick reads and writes the published block results (levels, holds, snapshots, maxima, over
// counters) only while holding that lock. Host parameter and state calls arrive on any thread
// without it: the parameters are atomics, and the one multi-field write they cause (the hold
// reset) takes the callback lock for a few stores.
namespace brolt
{
class QivBroltAudioProcessor : public qiv::MeterProcessor
{
public:
    enum ParameterIndex
    {
        holdIndex = 0,
        lrmsIndex = 1,
        numParameters = 2
    };

    // Meters with the given set of settings: by default the process-wide set of Qiv Brolt,
    // which the first processor of the process loads from the store.
    explicit QivBroltAudioProcessor (peak::Settings& settings = brolt::settings());
    ~QivBroltAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;

    // The processor's own parameter operations; the host-facing parameter objects call these.
    float getParameter (int index) override;
    void setParameter (int index, float value) override;

    // Hold values and maxima restart from the present levels.
    void resetHoldMaxima();

    // Display steps of the editor's tick, called with the callback lock held. f is the elapsed
    // fraction of the latest block: a rising needle jumps to its block-end value, a falling one
    // glides from its block-start value. In Infinity mode the hold shows the running maximum.
    void interpolateNeedle (float f);
    void interpolateHold (float f);

    // Process-wide meter settings, with this processor's rate for the coefficients.
    void setMeterSetting (int type, float value);
    juce::String getMeterSettingText (int type) const;

    //==============================================================================
    // Host parameters, written by any thread.
    std::atomic<double> lrmsParam { 0.0 };
    std::atomic<double> lrmsMode { 0.0 };
    std::atomic<float> holdParam { 0.0f };
    std::atomic<float> holdMode { 0.0f };

    // The settings this processor meters with.
    peak::Settings& meterSettings;

    // Block results, guarded by the callback lock.
    double levelL = 0.0, levelR = 0.0;
    double holdL = 0.0, holdR = 0.0;
    int32_t holdAgeL = 0, holdAgeR = 0;
    double overCountL = 0.0, overCountR = 0.0;
    double holdMaxL = -0.05, holdMaxR = -0.05;
    float startLevelL = 0.0f, startLevelR = 0.0f, startHoldL = 0.0f, startHoldR = 0.0f;
    float displayLevelL = 0.0f, displayLevelR = 0.0f, displayHoldL = 0.0f, displayHoldR = 0.0f;
    std::unique_ptr<BiquadFilter> preFilterL, preFilterR;

protected:
    void restoreParameter (int index, float value) override;

private:
    // Where each channel's block results are published.
    qiv::ChannelResults<double, int32_t> resultsL() noexcept { return { levelL, holdL, holdAgeL, overCountL, startLevelL, startHoldL }; }
    qiv::ChannelResults<double, int32_t> resultsR() noexcept { return { levelR, holdR, holdAgeR, overCountR, startLevelR, startHoldR }; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivBroltAudioProcessor)
};
} // namespace brolt
