#pragma once

#include "BiquadFilter.h"
#include "MeterProcessor.h"
#include "OndrelSettings.h"
#include "VuBallistics.h"
#include "VuBlockSettings.h"
#include "VuMeterSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Qiv Ondrel's audio side: passes the audio through untouched and meters the mean magnitude of
// both channels (each after its own 4 Hz high-pass) with one VU needle of Qiv Tessil's ballistics,
// using the settings Qiv Tessil saved.
//
// Threads: processBlock runs on the audio thread under the callback lock. The editor's display
// tick reads and writes the published block results only while holding that lock. Host
// parameter and state calls arrive on any thread without it: the parameter is atomic, and
// emptying the maximum takes the callback lock for one store. Settings reloads read the store
// with no lock held and hand each value over as a relaxed atomic; the needle tuning, hold length
// and hold decay are derived from them by the audio thread at the start of its next block.
namespace ondrel
{
class QivOndrelAudioProcessor : public qiv::MeterProcessor
{
public:
    enum ParameterIndex
    {
        holdIndex = 0,
        numParameters = 1
    };

    // Meters with the given set (by default Ondrel's process-wide one), which every instance
    // re-reads from the store when it is made.
    explicit QivOndrelAudioProcessor (vu::Settings& settings = ondrel::settings());
    ~QivOndrelAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;

    float getParameter (int index) override;
    void setParameter (int index, float value) override;

    // Display steps of the editor's tick at elapsed fraction f, called with the callback lock held.
    float interpolateNeedle (float f);
    float interpolateHold (float f);

    // In Infinity: the hold and its maximum restart from the needle as it shows now (an empty
    // maximum stays empty), and the display's hold starts from there too. Callback lock held.
    void resetHoldMaxima (float f);

    // One stored setting by Ondrel's code (its default when missing, unchecked).
    float readMeterSetting (int type) const;

    // Applies one setting (0..1) by Ondrel's code; a new integration time asks for a retune.
    void setMeterSetting (int type, float value);

    // What the window asks for: code 3 gives the backlight setting (the only one it asks for).
    float getMeterSetting (int type) const;

    // Re-reads all seven settings from one read of the store, range-checked, applies them in
    // order and asks for a retune. File I/O: message thread, no lock held. Always true.
    bool reloadMeterSettings();

    // Asks for the needle filters to be tuned to the present meter type and integration time;
    // the audio thread does it at the start of its next block, prepareToPlay at once.
    void updateNeedleFilters() { applied.requestRetune(); }

    //==============================================================================
    // Host parameter, written by any thread.
    std::atomic<float> holdParam { 0.0f };
    std::atomic<float> holdMode { 0.0f };

    // The settings this processor meters with.
    vu::Settings& meterSettings;

    // Block results, guarded by the callback lock.
    float level = 0.0f, startLevel = 0.0f, displayLevel = 0.0f;
    float hold = 0.0f, holdAge = 0.0f, startHold = 0.0f, displayHold = 0.0f;
    double holdMax = 0.0; // running maximum of the shown hold in Infinity; -0.05 means none
    double overCount = 0.0;

    // Owned by the audio thread (and by prepareToPlay and releaseResources, under the callback
    // lock): what the block start last derived from the settings.
    std::unique_ptr<BiquadFilter> riseFilterL, fallFilterL, preFilterL, preFilterR;
    float holdSamples = 0.0f;
    float holdDecay = 0.0f;

protected:
    void restoreParameter (int index, float value) override;

private:
    // Where the needle's block results are published.
    qiv::ChannelResults<float, float> results() noexcept { return { level, hold, holdAge, overCount, startLevel, startHold }; }

    // Applies the present settings at the processor's rate where they differ from the applied
    // ones (or everything when force is set). Audio thread, or with the callback lock held.
    void applySettings (bool force) noexcept;

    vu::AppliedSettings applied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivOndrelAudioProcessor)
};
} // namespace ondrel
