#pragma once

#include "BiquadFilter.h"
#include "BroltSettings.h"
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
class QivBroltAudioProcessor : public juce::AudioProcessor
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

    const juce::String getName() const override { return "Qiv Brolt"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    const juce::String getInputChannelName (int index) const override { return juce::String (index + 1); }
    const juce::String getOutputChannelName (int index) const override { return juce::String (index + 1); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The processor's own parameter operations; the host-facing parameter objects call these.
    int getNumParameters() override { return numParameters; }
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float value) override;

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Hold values and maxima restart from the present levels.
    void resetHoldMaxima();

    // Display steps of the editor's tick, called with the callback lock held. f is the elapsed
    // fraction of the latest block: a rising needle jumps to its block-end value, a falling one
    // glides from its block-start value. In Infinity mode the hold shows the running maximum.
    void interpolateNeedle (float f);
    void interpolateHold (float f);

    // The elapsed fraction of the latest block at a moment given in seconds of the system
    // millisecond counter; never negative, and above 1 when blocks have stopped arriving.
    float elapsedFraction (double nowSeconds) const;

    // Process-wide meter settings, with this processor's rate for the coefficients.
    void setMeterSetting (int type, float value);
    juce::String getMeterSettingText (int type) const;

    // Texts for any parameter value (what the host shows while automating), and back.
    static juce::String parameterText (int index, float value);
    static float parameterValueForText (int index, const juce::String& text);

    //==============================================================================
    // Host parameters, written by any thread.
    std::atomic<double> lrmsParam { 0.0 };
    std::atomic<double> lrmsMode { 0.0 };
    std::atomic<float> holdParam { 0.0f };
    std::atomic<float> holdMode { 0.0f };

    // The rate of the process-wide coefficients; written by prepareToPlay, read by the editor.
    std::atomic<double> meterSampleRate { 44100.0 };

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
    double blockStartTime = 0.0;
    double blockDuration = 0.0;

private:
    // The per-sample metering of one block, from the filtered samples a Source hands out.
    template <typename Source>
    void meterBlock (Source& source, int numSamples, peak::StereoMeter& meters) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivBroltAudioProcessor)
};
} // namespace brolt
