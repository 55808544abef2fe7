#pragma once

#include "ControlSteps.h"
#include "MeterPages.h"
#include "MeterProcessor.h"
#include "NeedleMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

// What every meter window does alike: two pages lying on top of each other (the front with the
// meters, the back with the settings or the version), turned over by a click; a display tick
// that moves the needles from what the audio thread published without ever waiting for it; and
// the over LED latch. A product's editor derives from it, owns its two pages and supplies the
// tick's steps and what leaving the back page means (the stereo meters save their settings,
// the single-needle meters re-read their sibling's).
namespace qiv
{
class MeterEditor : public juce::AudioProcessorEditor,
                    public juce::Timer,
                    public juce::ChangeListener
{
public:
    ~MeterEditor() override;

    // The pages cover the window; only the Standalone's margins beside them are painted here.
    void paint (juce::Graphics&) override;

    // The narrowest window the Standalone application shows (see stackPages).
    static constexpr int standaloneMinimumWidth = 400;

    // One display tick: with the processor's callback lock, taken only if free, the meter steps
    // (updateMeters); then, always, the steps that need no lock (updateWithoutLock). When the
    // audio thread holds the lock the needles keep their places for this tick.
    void timerCallback() override;

    // The meter steps of a tick; the caller holds the processor's callback lock.
    virtual void updateMeters() = 0;

    // One over LED step of a channel: 1 when the count has reached the limit (the count is then
    // consumed and the latch set), else 0 while latched and -1 when not; a latch whose meter
    // last showed -1 (cleared by a click) drops here.
    static int overLedStep (double& overCount, double overCountLimit, bool& latch, double shownState);

    // Whether the user moved a settings control off the position its setting shows there
    // (shownPosition before the control's own snapping to its steps, shownState for a switch).
    // A control cannot hold every value a setting may have: a switch shows the meter type 0.5 as
    // type B, a knob of whole steps shows an over count of 0.5 (4.5 steps) at step 5. Its
    // position then stands for the setting as it is, and writing it back would save a value
    // nobody chose, over what another process may save.
    static bool movedFrom (const juce::Slider& control, double shownPosition);
    static bool movedFrom (const juce::Button& control, bool shownState) { return control.getToggleState() != shownState; }

    // The change step of a settings control: the setting becomes the value its position stores
    // (see ControlSteps), or for a switch 1 when on and 0 when off, only when the user moved the
    // control.
    template <typename Processor>
    static void applySettingControl (Processor& p, int type, const juce::Slider& control, double shownPosition,
                                     const ControlSteps& steps)
    {
        if (movedFrom (control, shownPosition))
            p.setMeterSetting (type, steps.valueAt (control.getValue()));
    }

    template <typename Processor>
    static void applySettingControl (Processor& p, int type, const juce::Button& control, bool shownState)
    {
        if (movedFrom (control, shownState))
            p.setMeterSetting (type, control.getToggleState() ? 1.0f : 0.0f);
    }

    // Writes the value a front-page control stands for into a host parameter and tells the host,
    // but only when it selects another mode than the parameter's present value: every change
    // message of the pages comes here, also from the help button and the settings knobs, and a
    // needless write of "Hold" would reset the holds or empty the Infinity maxima. Each real
    // change of the control reaches the host; a value the host set keeps its exact figure.
    static void sendParameterIfChanged (MeterProcessor& processor, int index, float value);

    // A click on either meter of a stereo window resets both holds: true once per click, with
    // both meters' requests consumed.
    static bool takeHoldResetRequest (NeedleMeter& left, NeedleMeter& right);

    // The click rule of the over LEDs: after a click on a meter of the window, an LED that is only
    // latched (state 0) shows -1, off, and one that a new over lit on this tick (state 1) stays
    // lit; the latch itself drops at the next step, which sees the meter show -1 (see overLedStep).
    static int overLedAfterClick (int ledState, bool clicked) { return clicked && ledState == 0 ? -1 : ledState; }

    // Whether any of the meters was clicked since the last tick; consumes their requests.
    template <typename... Meter>
    static bool takeOverClearRequests (Meter&... meters)
    {
        const bool clicked = (meters.overClearRequest || ...);
        ((meters.overClearRequest = false), ...);
        return clicked;
    }

    // The over LED steps of a stereo window's two channels (see overLedStep), each meter's shown
    // state taken from its ledState; a click on either meter clears both (see overLedAfterClick).
    // Returns the left and right states.
    template <typename Meter>
    static std::pair<int, int> stereoOverLedSteps (double& overCountL, double& overCountR, double overCountLimit,
                                                   bool& latchL, bool& latchR, Meter& meterL, Meter& meterR)
    {
        const int ledL = overLedStep (overCountL, overCountLimit, latchL, meterL.ledState);
        const int ledR = overLedStep (overCountR, overCountLimit, latchR, meterR.ledState);
        const bool clicked = takeOverClearRequests (meterL, meterR);
        return { overLedAfterClick (ledL, clicked), overLedAfterClick (ledR, clicked) };
    }

protected:
    explicit MeterEditor (juce::AudioProcessor& owner);

    // Stacks the pages: the back page hidden under the front page, both filling the window and
    // reporting their changes to this editor. In the Standalone application, which shows the
    // framework's notice of a muted input across the top of a window as wide as this one, a
    // narrow window (the single-needle meters') would cut the notice off; there the window is
    // made standaloneMinimumWidth wide with the pages in its middle. Hosts get the pages' size.
    void stackPages (juce::Component& back, juce::ChangeBroadcaster& backChanges,
                     juce::Component& front, juce::ChangeBroadcaster& frontChanges);

    // Stops the tick and the pages' reports; call first in the product's destructor, while the
    // pages still exist.
    void unstackPages();

    // Turns the panel over; the page turned to takes the keyboard focus (the page itself when it
    // wants it, else its first control that does). Leaving the back page first runs
    // leavingBackPage.
    void showBackPage();
    void showFrontPage();
    virtual void leavingBackPage() {}

    // The end of every change message from the pages: turns the panel over if a page asked for
    // it (the front page's request first) and ends the user's operation of the controls.
    void followPageRequests (PanelPage& front, PanelPage& back);

    // The tick's steps that need no lock (synchronising the controls, polling the settings).
    virtual void updateWithoutLock() {}

private:
    juce::Component* frontPage = nullptr;
    juce::Component* backPage = nullptr;
    juce::ChangeBroadcaster* frontChanges = nullptr;
    juce::ChangeBroadcaster* backChanges = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MeterEditor)
};
} // namespace qiv
