#pragma once

#include "MeterEditor.h"
#include "MeterProcessor.h"
#include "NeedleMeter.h"
#include "SettingsPoller.h"
#include "SingleNeedlePages.h"

#include <juce_audio_processors/juce_audio_processors.h>

// What the single-needle windows do alike. They have no settings page of their own: they follow
// the settings another product saved, re-read when the window opens, when the user returns from
// the back page, and every 1501st tick in the one window of the process that holds the polling
// role. Their only control is the hold selector, which becomes the host parameter "Hold" (index 0).
// A product's editor derives from it, owns its two pages and supplies the meter steps, how its
// controls follow the processor, and how its processor re-reads the settings.
namespace qiv
{
class FollowerEditor : public MeterEditor
{
public:
    void handleCommandMessage (int) override {}

    // The pages' reports: the hold selector's position goes to the host parameter when it selects
    // another mode (see sendParameterIfChanged: a help click must not reset the held peak), then
    // the turn-over requests; the user is no longer operating a control.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        auto& front = *frontPage;
        auto& back = *backPage;

        if (! front.flipRequest && ! back.flipRequest)
        {
            const float hold = holdSelectorSteps.valueAt (front.holdSelector->getValue());
            sendParameterIfChanged (meterProcessor, holdIndex, hold);
            controlsChanged();
        }

        followPageRequests (front, back); // returning to the front re-reads the settings first
    }

    // Sets the controls from the processor (only when asked to: never while the user is
    // operating a control).
    virtual void syncControls (bool apply) = 0;

    bool overLatch = false;
    SettingsPoller poller;

protected:
    static constexpr int holdIndex = 0;

    FollowerEditor (MeterProcessor& owner, PollerClaim& claim) : MeterEditor (owner), poller (claim), meterProcessor (owner) {}

    // Stacks the pages (see stackPages) and remembers them for the steps here.
    void stackFollowerPages (SingleNeedleBackPage& back, SingleNeedleFrontPage& front)
    {
        backPage = &back;
        frontPage = &front;
        stackPages (back, back, front, front);
    }

    // The window's first steps, once its pages stand: the settings as saved now, the controls
    // from the processor, and one pass of the change handler (the face row, in Ondrel); then the
    // display tick starts.
    void startFollowing (int tickMilliseconds)
    {
        reloadSettings();
        syncControls (true);
        frontPage->sendChangeMessage();
        startTimer (tickMilliseconds);
    }

    // Re-reads the followed product's settings into the processor. File I/O, no lock held.
    virtual void reloadSettings() = 0;

    // The over LED step of the one needle (see overLedStep), with the needle's LED state as shown:
    // a click on the meter turns a latched LED off (see overLedAfterClick).
    int stepOverLed (double& overCount, double overCountLimit, NeedleMeter& meter, double shownState)
    {
        const int led = overLedStep (overCount, overCountLimit, overLatch, shownState);
        return overLedAfterClick (led, takeOverClearRequests (meter));
    }

    // After the hold selector's position has reached the host parameter.
    virtual void controlsChanged() {}

    // The controls' sync and the polling step; the periodic reload reads the store here, with no
    // lock held, so the audio thread never waits on file access.
    void updateWithoutLock() override
    {
        syncControls (! frontPage->userChanging && ! backPage->userChanging);

        if (poller.tick())
            reloadSettings();
    }

    // Whatever the followed product saved while the back page was up is in effect when the
    // needle shows again.
    void leavingBackPage() override { reloadSettings(); }

private:
    MeterProcessor& meterProcessor;
    SingleNeedleFrontPage* frontPage = nullptr;
    SingleNeedleBackPage* backPage = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FollowerEditor)
};
} // namespace qiv
