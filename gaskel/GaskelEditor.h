#pragma once

#include "FollowerEditor.h"
#include "GaskelPages.h"
#include "GaskelProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace gaskel
{
// Qiv Gaskel's window: the front page with the needle meter and the back page with the version.
// A 30 ms tick moves the needle from what the audio thread published; the hold selector becomes
// the host parameter; the settings follow Qiv Brolt's saved ones (see qiv::FollowerEditor).
class QivGaskelAudioProcessorEditor : public qiv::FollowerEditor
{
public:
    explicit QivGaskelAudioProcessorEditor (QivGaskelAudioProcessor& owner);
    ~QivGaskelAudioProcessorEditor() override;

    // Sets the hold selector from the parameter (only when asked to: never while the user is
    // operating a control).
    void syncControls (bool apply) override;

    // The tick's meter steps; called with the callback lock held.
    void updateMeters() override;

    std::unique_ptr<FrontPanel> frontPanel;
    std::unique_ptr<BackPanel> backPanel;

private:
    void reloadSettings() override;

    QivGaskelAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivGaskelAudioProcessorEditor)
};
} // namespace gaskel
