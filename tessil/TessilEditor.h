#pragma once

#include "MeterEditor.h"
#include "TessilPages.h"
#include "TessilProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessil
{
// Qiv Tessil's window: the front page with the two VU movements on backlit faces and the back
// page with the eight meter settings, lying on top of each other. A 20 ms tick moves the needles
// from what the audio thread published; change and command messages from the pages reach the
// host parameters and the process-wide settings; a synchronisation step keeps the controls, the
// faces and the needle filters in line with both, also when another window in the same process
// changed the shared settings. Leaving the back page saves the settings.
class QivTessilAudioProcessorEditor : public qiv::MeterEditor
{
public:
    explicit QivTessilAudioProcessorEditor (QivTessilAudioProcessor& owner);
    ~QivTessilAudioProcessorEditor() override;

    void handleCommandMessage (int commandId) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Pushes parameters and settings into the controls, value labels and faces (only when asked
    // to: never while the user is operating a control).
    void syncControls (bool run);

    // The tick's meter steps: interpolation, Infinity maxima, the hold reset a meter click asked
    // for, the over LEDs and the meters' values. Called with the callback lock held; the meters'
    // repaints follow once the lock is released.
    void updateMeters() override;

    std::unique_ptr<FrontPanel> frontPanel;
    std::unique_ptr<BackPanel> backPanel;
    bool overLatchR = false;
    bool overLatchL = false;

private:
    void updateWithoutLock() override;
    void leavingBackPage() override;

    // Repaints what the meters' needles changed (see qiv::NeedleMeter::repaintChanges).
    void repaintMeters();

    QivTessilAudioProcessor& processor;
    bool metersStepped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivTessilAudioProcessorEditor)
};
} // namespace tessil
