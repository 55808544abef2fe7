/*
 * Runs Qiv Brolt's window on top of qiv::MeterEditor. The constructor builds and stacks the back
 * and front pages, pulls the current parameters and settings into their controls, runs one change
 * pass and starts a 30 ms timer. updateMeters turns the processor's published levels into
 * interpolated needle, hold and over-LED values. updateWithoutLock keeps the controls following
 * the parameters and settings unless the user is moving one. Page changes reach
 * changeListenerCallback, which writes the stepped controls to settings and the hold and LR/MS
 * switches to parameters; knob moves arrive as command messages and go to setMeterSetting.
 */
#include "BroltEditor.h"

namespace brolt
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// The steps of the back page's stepped controls (over reference, over count, M attenuation).
const qiv::ControlSteps& stepsOf (int type)
{
    // Any type other than the two over controls falls to the M attenuation steps, so an unexpected
    // type gets those steps rather than failing.
    switch (type)
    {
        case peak::overReferenceType: return qiv::overReferenceSteps;
        case peak::overCountType: return qiv::overCountSteps;
        default: return qiv::midAttenSteps;
    }
}

// The position at which a stepped control shows its setting, before the control snaps it to its steps.
double shownPosition (const peak::Settings& s, int type)
{
    // Maps the stored value to a control position through the same step table the control uses, so
    // setting this position leaves the control on a step.
    return stepsOf (type).positionOf (s.getStoredValue (type));
}
} // namespace

QivBroltAudioProcessorEditor::QivBroltAudioProcessorEditor (QivBroltAudioProcessor& owner)
    : qiv::MeterEditor (owner), processor (owner)
{
    setSize (540, 167);

    backPanel = std::make_unique<BackPanel>();
    frontPanel = std::make_unique<FrontPanel>();
    // Both panels must exist before stacking, since stackPages takes references to them.
    stackPages (*backPanel, *backPanel, *frontPanel, *frontPanel);

    // The over LEDs start unlatched with no pending clear, so the first tick's LED steps start
    // from a known state.
    frontPanel->meterL->overClearRequest = false;
    frontPanel->meterR->overClearRequest = false;
    overLatchR = overLatchL = false;

    // true forces the controls to take the current parameters and settings before the change pass
    // below reads them back.
    syncControls (true);

    // One pass of the change handler after construction applies the controls (a parameter
    // reaches the host only if its control shows another mode, see sendParameterIfChanged).
    frontPanel->sendChangeMessage();

    startTimer (30);
}

QivBroltAudioProcessorEditor::~QivBroltAudioProcessorEditor()
{
    // The pages are unstacked before their owners reset them, so the base never keeps a reference
    // to a destroyed page.
    unstackPages();
    backPanel.reset();
    frontPanel.reset();
}

void QivBroltAudioProcessorEditor::updateMeters()
{
    auto& p = processor;
    auto& meterL = *frontPanel->meterL;
    auto& meterR = *frontPanel->meterR;

    // f places the current time, in seconds from the millisecond counter, between the processor's
    // published values; needle and hold interpolation both use this f so they move together.
    const float f = p.elapsedFraction (juce::Time::getMillisecondCounter() * 0.001);

    // The reset comes before interpolation, so this tick already draws holds restarted from the
    // current level.
    if (takeHoldResetRequest (meterL, meterR))
        p.resetHoldMaxima();

    p.interpolateNeedle (f);
    p.interpolateHold (f);

    const double limit = processor.meterSettings.overCountLimit.load (relaxed);
    // overLatchL and overLatchR are passed in, so the LED state carries over from tick to tick.
    const auto [ledL, ledR] = stereoOverLedSteps (p.overCountL, p.overCountR, limit, overLatchL, overLatchR, meterL, meterR);

    // Hold mode 0 hides the hold needle; every other mode shows it.
    const bool holdShown = p.holdMode.load (relaxed) != 0.0f;
    meterL.holdShown = holdShown;
    meterR.holdShown = holdShown;
    meterL.setValues (p.displayLevelL, (float) ledL, p.displayHoldL);
    meterR.setValues (p.displayLevelR, (float) ledR, p.displayHoldR);
    meterR.repaintChanges();
    meterL.repaintChanges();
}

void QivBroltAudioProcessorEditor::updateWithoutLock()
{
    // The controls follow the parameters and settings also on ticks that skip the meters.
    syncControls (! frontPanel->userChanging && ! backPanel->userChanging);
}

void QivBroltAudioProcessorEditor::leavingBackPage()
{
    // Leaving the back page writes the shared settings out, the same save the processor's
    // destructor does.
    processor.meterSettings.save();
}

void QivBroltAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& front = *frontPanel;
    auto& back = *backPanel;

    // During a page turn the controls are not applied; followPageRequests alone handles the flip.
    if (! front.flipRequest && ! back.flipRequest)
    {
        // A setting follows its control only when the user moved the control (see movedFrom).
        const auto apply = [this] (int type, const juce::Slider& control)
        {
            applySettingControl (processor, type, control, shownPosition (processor.meterSettings, type), stepsOf (type));
        };
        apply (peak::overReferenceType, *back.overReferenceKnob);
        apply (peak::overCountType, *back.overCountKnob);

        // The selector position goes through its step table to the parameter value, the reverse of
        // the mapping in syncControls.
        sendParameterIfChanged (processor, QivBroltAudioProcessor::holdIndex,
                                qiv::holdSelectorSteps.valueAt (front.holdSelector->getValue()));

        apply (peak::midAttenType, *back.midAttenSelector);

        const bool ms = front.lrmsButton->getToggleState();
        sendParameterIfChanged (processor, QivBroltAudioProcessor::lrmsIndex, ms ? 1.0f : 0.0f);

        // The background swaps here as well as in syncControls, so the front art matches the
        // toggle whichever path changed it.
        front.background = ms ? front.msBaseImage : front.lrBaseImage;
        front.repaint();

        // The labels are refilled from the settings' own text after each change pass, so they show
        // the value as stored.
        back.referenceText = processor.getMeterSettingText (peak::referenceType);
        back.integrationText = processor.getMeterSettingText (peak::integrationType);
        back.holdTimeText = processor.getMeterSettingText (peak::holdTimeType);
        back.returnTimeText = processor.getMeterSettingText (peak::returnTimeType);
        back.repaint();
    }

    followPageRequests (front, back); // turning to the front saves the settings
}

void QivBroltAudioProcessorEditor::handleCommandMessage (int commandId)
{
    auto& back = *backPanel;
    switch (commandId)
    {
        case referenceCommand:
            // Each command ID equals its setting's type code, so commandId is passed on as the
            // type; the reference knob has its own scale factor, and the three time knobs share
            // one.
            processor.setMeterSetting (commandId, qiv::scaledPosition (back.referenceKnob->getValue(), qiv::referenceKnobFactor));
            break;
        case integrationCommand:
            processor.setMeterSetting (commandId, qiv::scaledPosition (back.integrationKnob->getValue(), qiv::timeKnobFactor));
            break;
        case holdTimeCommand:
            processor.setMeterSetting (commandId, qiv::scaledPosition (back.holdTimeKnob->getValue(), qiv::timeKnobFactor));
            break;
        case returnTimeCommand:
            processor.setMeterSetting (commandId, qiv::scaledPosition (back.returnTimeKnob->getValue(), qiv::timeKnobFactor));
            break;
        // Other command IDs change no setting, but the back page is still repainted.
        default:
            break;
    }
    back.repaint();
}

void QivBroltAudioProcessorEditor::syncControls (bool synchroniseNow)
{
    // false makes the call a no-op, which lets updateWithoutLock hand its user-is-changing test
    // straight through.
    if (! synchroniseNow)
        return;

    auto& s = processor.meterSettings;
    auto& front = *frontPanel;
    auto& back = *backPanel;

    // dontSendNotification keeps these moves from reaching slider listeners, so syncing does not
    // look like a user change.
    back.overReferenceKnob->setValue (shownPosition (s, peak::overReferenceType), juce::dontSendNotification);
    back.overCountKnob->setValue (shownPosition (s, peak::overCountType), juce::dontSendNotification);
    back.midAttenSelector->setValue (shownPosition (s, peak::midAttenType), juce::dontSendNotification);

    // Knobs follow only when their text changed; the position is the single-precision product.
    const auto follow = [this, &back] (int type, juce::Slider& knob, juce::String& label, double maximum,
                                       double fineInterval, float setting, juce::Rectangle<int> area)
    {
        // For example, a reference setting of 0.5 gives 0.5f * 24.0f = 12, the middle of the 0 to
        // 24 knob. Only the label's area is repainted, and only when the text changed.
        if (qiv::followSettingText (knob, label, processor.getMeterSettingText (type), maximum, fineInterval,
                                    (double) (setting * (float) maximum)))
            back.repaint (area);
    };
    follow (peak::referenceType, *back.referenceKnob, back.referenceText, 24.0, 0.1,
            (float) s.referenceSetting.load (relaxed), { 24, 67, 44, 20 });
    follow (peak::integrationType, *back.integrationKnob, back.integrationText, 20.0, 0.25,
            (float) s.integrationSetting.load (relaxed), { 137, 70, 40, 20 });
    follow (peak::holdTimeType, *back.holdTimeKnob, back.holdTimeText, 20.0, 0.25,
            (float) s.holdTimeSetting.load (relaxed), { 84, 145, 35, 20 });
    follow (peak::returnTimeType, *back.returnTimeKnob, back.returnTimeText, 20.0, 0.25,
            (float) s.returnTimeSetting.load (relaxed), { 196, 145, 35, 20 });

    const float hold = processor.getParameter (QivBroltAudioProcessor::holdIndex);
    // The hold parameter maps back to a selector position through the same steps the change
    // handler uses forward.
    front.holdSelector->setValue (qiv::holdSelectorSteps.positionOf (hold), juce::dontSendNotification);

    const bool on = qiv::MeterProcessor::isMidSide (processor.getParameter (QivBroltAudioProcessor::lrmsIndex));
    // The toggle, the background and the repaint change only when the mode differs, so an
    // unchanged mode costs no repaint on a tick.
    if (front.lrmsButton->getToggleState() != on)
    {
        front.lrmsButton->setToggleState (on, juce::dontSendNotification);
        front.background = on ? front.msBaseImage : front.lrBaseImage;
        front.repaint();
    }
}
} // namespace brolt
