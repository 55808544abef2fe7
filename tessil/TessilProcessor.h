#pragma once

#include "BiquadFilter.h"
#include "MeterProcessor.h"
#include "TessilSettings.h"
#include "VuBallistics.h"
#include "VuBlockSettings.h"
#include "VuDisplay.h"
#include "VuMeterSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Qiv Tessil's audio side: passes the audio through untouched and meters it with a stereo VU
// meter (4 Hz high-pass, optional mid/side, VU ballistics of type A or B, peak hold, over count).
//
// Threads: processBlock runs on the audio thread under the callback lock. The display reads and
// writes the published block results only while holding that lock. Host parameter and state
// calls arrive on any thread without it: the parameters are atomics, and the one multi-field
// write they cause (emptying the maxima) takes the callback lock for two stores.
//
// The needle filters, the hold length and the hold decay belong to the audio thread: at the
// start of every block it compares the present settings and rate with those it last applied and
// derives them afresh when they differ, so a filter is never redesigned while it is stepped, and
// every instance meters with the settings the user sees, whether or not a host prepares it again.
namespace tessil
{
class QivTessilAudioProcessor : public qiv::MeterProcessor
{
public:
    enum ParameterIndex
    {
        lrmsIndex = 0,
        holdIndex = 1,
        numParameters = 2
    };

    // Meters with the given set of settings: by default the process-wide set of Qiv Tessil,
    // which the first processor of the process loads from the store.
    explicit QivTessilAudioProcessor (vu::Settings& settings = tessil::settings());
    ~QivTessilAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;

    float getParameter (int index) override;
    void setParameter (int index, float value) override;

    // Process-wide meter settings. A new integration time asks for a retune of this processor's
    // needle filters; every other processor notices the change at the start of its next block.
    void setMeterSetting (int type, float value);
    float getMeterSetting (int type) const { return meterSettings.getStoredValue (type); }
    juce::String getMeterSettingText (int type) const { return meterSettings.getText (type); }
    void loadMeterSettings() { meterSettings.load(); }

    // Asks for the needle filters to be tuned to the present meter type and integration time.
    // The audio thread does it at the start of its next block (a filter is never redesigned
    // while it is stepped); prepareToPlay does it at once.
    void updateNeedleFilters() { applied.requestRetune(); }

    //==============================================================================
    // The window's display operations, at elapsed fraction f of the latest block. Message thread,
    // with the callback lock held: they read the block results and write the display values.
    //
    // The needle and hold values to show now, per channel (also stored as displayLevel and
    // displayHold). In Infinity mode the hold shows its running maximum, which this raises; the
    // right channel's maximum starts afresh when it has left the meter's range (or is not a number).
    float interpolateNeedleL (float f) { return displayLevelL = vu::interpolateNeedle (levelL, startLevelL, f); }
    float interpolateNeedleR (float f) { return displayLevelR = vu::interpolateNeedle (levelR, startLevelR, f); }
    float interpolateHoldL (float f);
    float interpolateHoldR (float f);

    // A click on a meter in Infinity mode: both maxima, and both holds, drop to where the needles
    // are now (an empty maximum stays empty). Other modes change nothing.
    void resetHoldMaxima (float f);

    //==============================================================================
    // Host parameters, written by any thread.
    std::atomic<float> lrmsParam { 0.0f };
    std::atomic<float> holdParam { 0.0f };
    std::atomic<float> holdMode { 0.0f };

    // The settings this processor meters with.
    vu::Settings& meterSettings;

    // Block results, guarded by the callback lock.
    float levelL = 0.0f, levelR = 0.0f;
    float holdL = 0.0f, holdR = 0.0f;
    float holdAgeL = 0.0f, holdAgeR = 0.0f;
    double overCountL = 0.0, overCountR = 0.0;
    float startLevelL = 0.0f, startLevelR = 0.0f, startHoldL = 0.0f, startHoldR = 0.0f;
    float displayLevelL = 0.0f, displayLevelR = 0.0f, displayHoldL = 0.0f, displayHoldR = 0.0f;
    double holdMaxL = 0.0, holdMaxR = 0.0; // running maxima of the shown holds; -0.05 means none
    float appliedMeterType = 0.0f;         // the display's record of the type it last asked for

    // Owned by the audio thread (and by prepareToPlay and releaseResources, under the callback
    // lock): what the block start last derived from the settings.
    std::unique_ptr<BiquadFilter> riseFilterL, riseFilterR, fallFilterL, fallFilterR, preFilterL, preFilterR;
    float holdSamples = 0.0f;
    double holdDecay = 0.0;

protected:
    void restoreParameter (int index, float value) override;

private:
    // Where each channel's block results are published.
    qiv::ChannelResults<float, float> resultsL() noexcept { return { levelL, holdL, holdAgeL, overCountL, startLevelL, startHoldL }; }
    qiv::ChannelResults<float, float> resultsR() noexcept { return { levelR, holdR, holdAgeR, overCountR, startLevelR, startHoldR }; }

    // Applies the present settings at the processor's rate where they differ from the applied
    // ones (or everything when force is set). Audio thread, or with the callback lock held.
    void applySettings (bool force) noexcept;

    vu::AppliedSettings applied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivTessilAudioProcessor)
};
} // namespace tessil
