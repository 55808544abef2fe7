#pragma once

#include "BiquadFilter.h"
#include "GaskelSettings.h"
#include "MeterProcessor.h"
#include "PeakBallistics.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

// Qiv Gaskel's audio side: passes the audio through untouched and meters input 1 alone with the
// peak programme meter of Qiv Brolt's left channel (4 Hz high-pass, ballistics, peak hold, over
// count), using the settings Qiv Brolt saved.
//
// Threads: processBlock runs on the audio thread under the callback lock. The editor's display
// tick reads and writes the published block results only while holding that lock. Host
// parameter and state calls arrive on any thread without it: the parameter is atomic, and the
// hold reset takes the callback lock for a few stores. Settings reloads read the store with no
// lock held and hand each value over as a relaxed atomic.
namespace gaskel
{
class QivGaskelAudioProcessor : public qiv::MeterProcessor
{
public:
    enum ParameterIndex
    {
        holdIndex = 0,
        numParameters = 1
    };

    // Meters with the given set (by default Gaskel's process-wide one), which it reloads from the
    // store at the process's running rate.
    explicit QivGaskelAudioProcessor (peak::Settings& settings = gaskel::settings());
    ~QivGaskelAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;

    float getParameter (int index) override;
    void setParameter (int index, float value) override;

    // The hold and its maximum restart from the present level.
    void resetHoldMaxima();

    // Display steps of the editor's tick, called with the callback lock held.
    void interpolateNeedle (float f);
    void interpolateHold (float f);

    // One stored setting by Gaskel's type code (its default when missing, unchecked).
    float readMeterSetting (int type) const;

    // Applies one setting (0..1) by Gaskel's type code, with this processor's rate.
    void setMeterSetting (int type, float value);

    // Re-reads all six settings from one read of the store, range-checked, and applies them in
    // type order at the process's running rate. File I/O: message thread, no lock held.
    void reloadMeterSettings();

    //==============================================================================
    std::atomic<float> holdParam { 0.0f };
    std::atomic<float> holdMode { 0.0f };

    peak::Settings& meterSettings;

    // Block results, guarded by the callback lock.
    double level = 0.0;
    double hold = 0.0;
    int32_t holdAge = 0;
    double overCount = 0.0;
    double holdMax = 0.0;
    float startLevel = 0.0f, startHold = 0.0f;
    float displayLevel = 0.0f, displayHold = 0.0f;
    std::unique_ptr<BiquadFilter> preFilterL;

protected:
    void restoreParameter (int index, float value) override;

private:
    // Where the needle's block results are published.
    qiv::ChannelResults<double, int32_t> results() noexcept { return { level, hold, holdAge, overCount, startLevel, startHold }; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivGaskelAudioProcessor)
};
} // namespace gaskel
