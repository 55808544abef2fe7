#pragma once

#include "FollowerEditor.h"
#include "OndrelPages.h"
#include "OndrelProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ondrel
{
// Qiv Ondrel's window: the front page with the needle meter over its backlit face and the back
// page with the version. A 20 ms tick moves the needle from what the audio thread published;
// the hold selector becomes the host parameter; the face row follows the backlight setting; the
// settings follow Qiv Tessil's saved ones (see qiv::FollowerEditor).
class QivOndrelAudioProcessorEditor : public qiv::FollowerEditor
{
public:
    explicit QivOndrelAudioProcessorEditor (QivOndrelAudioProcessor& owner);
    ~QivOndrelAudioProcessorEditor() override;

    // Sets the hold selector from the parameter and the face row from the backlight setting
    // (only when asked to: never while the user is operating a control).
    void syncControls (bool apply) override;

    // The tick's meter steps; called with the callback lock held.
    void updateMeters() override;

    std::unique_ptr<FrontPanel> frontPanel;
    std::unique_ptr<BackPanel> backPanel;

private:
    void reloadSettings() override;

    // The face row of the backlight setting, drawn whenever a control has changed.
    void controlsChanged() override;

    // The backlight setting's face row, drawn into the front page and shown.
    void showFaceRow (int row);
    int backlightRow() const;

    QivOndrelAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivOndrelAudioProcessorEditor)
};
} // namespace ondrel
