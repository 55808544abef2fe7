#pragma once

#include "MeterEditor.h"
#include "OndrelPages.h"
#include "OndrelProcessor.h"
#include "SettingsPoller.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ondrel
{
// Qiv Ondrel's window: the front page with the needle meter over its backlit face and the back
// page with the version. A 20 ms tick moves the needle from what the audio thread published;
// the hold selector becomes the host parameter; the face row follows the backlight setting; the
// settings follow Qiv Tessil's saved ones: re-read when the window opens, when the user returns
// from the back page, and every 1501st tick in the one window of the process that holds the
// polling role.
class QivOndrelAudioProcessorEditor : public qiv::MeterEditor
{
public:
    explicit QivOndrelAudioProcessorEditor (QivOndrelAudioProcessor& owner);
    ~QivOndrelAudioProcessorEditor() override;

    void handleCommandMessage (int) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Sets the hold selector from the parameter and the face row from the backlight setting
    // (only when asked to: never while the user is operating a control).
    void syncControls (bool apply);

    // The tick's meter steps; called with the callback lock held.
    void updateMeters() override;

    std::unique_ptr<FrontPanel> frontPanel;
    std::unique_ptr<BackPanel> backPanel;
    bool overLatch = false;
    qiv::SettingsPoller poller;

private:
    // The controls' sync and the polling step; the periodic reload reads the store here, with no
    // lock held, so the audio thread never waits on file access.
    void updateWithoutLock() override;
    void leavingBackPage() override;

    // The backlight setting's face row, drawn into the front page and shown.
    void showFaceRow (int row);
    int backlightRow() const;

    QivOndrelAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivOndrelAudioProcessorEditor)
};
} // namespace ondrel
