#pragma once

#include "BroltPages.h"
#include "BroltProcessor.h"
#include "MeterEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brolt
{
// Qiv Brolt's window: the front page with the two needle meters and the back page with the
// meter settings, lying on top of each other. A 30 ms tick moves the needles from what the audio
// thread published; change and command messages from the pages reach the host parameters and
// the process-wide settings; a synchronisation step keeps the controls in line with both, also
// when another window in the same process changed the shared settings.
class QivBroltAudioProcessorEditor : public qiv::MeterEditor
{
public:
    explicit QivBroltAudioProcessorEditor (QivBroltAudioProcessor& owner);
    ~QivBroltAudioProcessorEditor() override;

    void handleCommandMessage (int commandId) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Pushes parameters and settings into the controls and value labels (only when asked to:
    // never while the user is operating a control).
    void syncControls (bool synchroniseNow);

    // The tick's meter steps: interpolation, Infinity maxima, the hold reset a meter click asked
    // for, the over LEDs, and the meters' values and repaints. Called with the callback lock held.
    void updateMeters() override;

    std::unique_ptr<FrontPanel> frontPanel;
    std::unique_ptr<BackPanel> backPanel;
    bool overLatchR = false;
    bool overLatchL = false;

private:
    void updateWithoutLock() override;
    void leavingBackPage() override;

    QivBroltAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivBroltAudioProcessorEditor)
};
} // namespace brolt
