#include "TessilEditor.h"

#include "VuFace.h"

#include <utility>

namespace tessil
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
using P = QivTessilAudioProcessor;

// The backlight knob: five levels, each the face's strip row of the same number (see
// vu::backlightRowFor, which rounds 4 v half up just as the knob does).
constexpr qiv::ControlSteps backlightSteps { 4.0, 0.25f };

// The steps of the back page's stepped controls (backlight, over reference, over count,
// M attenuation).
const qiv::ControlSteps& stepsOf (int type)
{
    switch (type)
    {
        case vu::backlightType: return backlightSteps;
        case vu::overReferenceType: return qiv::overReferenceSteps;
        case vu::overCountType: return qiv::overCountSteps;
        default: return qiv::midAttenSteps;
    }
}

// The position at which a stepped control shows its setting, before the control snaps it to its steps.
double shownPosition (const QivTessilAudioProcessor& p, int type)
{
    return stepsOf (type).positionOf (p.getMeterSetting (type));
}
} // namespace

QivTessilAudioProcessorEditor::QivTessilAudioProcessorEditor (QivTessilAudioProcessor& owner)
    : qiv::MeterEditor (owner), processor (owner)
{
    setSize (540, 167);

    backPanel = std::make_unique<BackPanel>();
    frontPanel = std::make_unique<FrontPanel>();
    stackPages (*backPanel, *backPanel, *frontPanel, *frontPanel);

    frontPanel->meterL->setValues (0.0f, 0.0f, 0.0f, 0.0f);
    frontPanel->meterR->setValues (0.0f, 0.0f, 0.0f, 0.0f);

    syncControls (true);
    frontPanel->repaint();

    startTimer (20);
}

QivTessilAudioProcessorEditor::~QivTessilAudioProcessorEditor()
{
    unstackPages();
    frontPanel.reset();
    backPanel.reset();
}

//==============================================================================
void QivTessilAudioProcessorEditor::updateMeters()
{
    auto& p = processor;
    auto& meterL = *frontPanel->meterL;
    auto& meterR = *frontPanel->meterR;

    const float f = p.elapsedFraction (juce::Time::getMillisecondCounter() * 0.001);

    if (takeHoldResetRequest (meterL, meterR))
        p.resetHoldMaxima (f);

    const float dL = p.interpolateNeedleL (f);
    const float dR = p.interpolateNeedleR (f);
    const float hL = p.interpolateHoldL (f);
    const float hR = p.interpolateHoldR (f);

    const float mode = P::holdModeFor (p.getParameter (P::holdIndex));

    const double limit = p.meterSettings.overCountLimit.load (relaxed);
    const auto [ledL, ledR] = stereoOverLedSteps (p.overCountL, p.overCountR, limit, overLatchL, overLatchR, meterL, meterR);

    meterL.setValues (dL, hL, mode, (float) ledL);
    meterR.setValues (dR, hR, mode, (float) ledR);
    metersStepped = true;
}

void QivTessilAudioProcessorEditor::repaintMeters()
{
    frontPanel->meterL->repaintChanges();
    frontPanel->meterR->repaintChanges();
}

void QivTessilAudioProcessorEditor::updateWithoutLock()
{
    if (std::exchange (metersStepped, false))
        repaintMeters();

    // The controls follow the parameters and settings also on ticks that skip the meters.
    syncControls (! backPanel->userChanging && ! frontPanel->userChanging);
}

void QivTessilAudioProcessorEditor::leavingBackPage()
{
    processor.meterSettings.save();
}

//==============================================================================
void QivTessilAudioProcessorEditor::handleCommandMessage (int commandId)
{
    auto& back = *backPanel;
    switch (commandId)
    {
        case integrationCommand:
            // Asks this processor for a retune; its audio thread does it between two blocks.
            processor.setMeterSetting (commandId, qiv::scaledPosition (back.integrationKnob->getValue(), qiv::timeKnobFactor));
            break;
        case referenceCommand:
            processor.setMeterSetting (commandId, qiv::scaledPosition (back.referenceKnob->getValue(), qiv::referenceKnobFactor));
            break;
        case holdTimeCommand:
            processor.setMeterSetting (commandId, qiv::scaledPosition (back.holdTimeKnob->getValue(), qiv::timeKnobFactor));
            break;
        default:
            break;
    }
}

void QivTessilAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& front = *frontPanel;
    auto& back = *backPanel;

    if (! front.flipRequest && ! back.flipRequest)
    {
        // A setting follows its control only when the user moved the control (see movedFrom).
        const auto apply = [this] (int type, const juce::Slider& control)
        { applySettingControl (processor, type, control, shownPosition (processor, type), stepsOf (type)); };
        apply (vu::backlightType, *back.backlightKnob);
        apply (vu::overReferenceType, *back.overReferenceKnob);
        apply (vu::overCountType, *back.overCountKnob);
        applySettingControl (processor, vu::meterTypeType, *back.meterTypeButton,
                             vu::isTypeB (processor.getMeterSetting (vu::meterTypeType)));

        // Every write of "Hold" starts new Infinity maxima: a backlight turn or a help click must
        // not erase what Infinity has gathered.
        const float hold = qiv::holdSelectorSteps.valueAt (front.holdSelector->getValue());
        sendParameterIfChanged (processor, P::holdIndex, hold);

        apply (vu::midAttenType, *back.midAttenSelector);

        sendParameterIfChanged (processor, P::lrmsIndex, front.lrmsButton->getToggleState() ? 1.0f : 0.0f);

        back.referenceText = processor.getMeterSettingText (vu::referenceType);
        back.integrationText = processor.getMeterSettingText (vu::integrationType);
        back.holdTimeText = processor.getMeterSettingText (vu::holdTimeType);
        back.repaint();

        front.setBacklightLevel (vu::backlightRowFor (processor.getMeterSetting (vu::backlightType)));
        front.composeFaces();
    }

    followPageRequests (front, back); // turning to the front saves the settings
}

void QivTessilAudioProcessorEditor::syncControls (bool run)
{
    if (! run)
        return;

    auto& front = *frontPanel;
    auto& back = *backPanel;
    const auto setting = [this] (int type) { return (double) processor.getMeterSetting (type); };

    back.overReferenceKnob->setValue (shownPosition (processor, vu::overReferenceType), juce::dontSendNotification);
    back.overCountKnob->setValue (shownPosition (processor, vu::overCountType), juce::dontSendNotification);

    // With notification: a changed level reaches the change handler, which lights the faces.
    back.backlightKnob->setValue (shownPosition (processor, vu::backlightType), juce::sendNotificationAsync);

    // Knobs follow only when their text changed; the position is formed in double.
    const auto follow = [this, &back, &setting] (int type, juce::Slider& knob, juce::String& label, double maximum,
                                                 juce::Rectangle<int> area)
    {
        if (! qiv::followSettingText (knob, label, processor.getMeterSettingText (type), maximum, 0.25,
                                      setting (type) * maximum))
            return false;
        back.repaint (area);
        return true;
    };
    if (follow (vu::integrationType, *back.integrationKnob, back.integrationText, 20.0, { 109, 67, 40, 20 }))
        processor.updateNeedleFilters();
    follow (vu::referenceType, *back.referenceKnob, back.referenceText, 24.0, { 21, 70, 50, 20 });
    follow (vu::holdTimeType, *back.holdTimeKnob, back.holdTimeText, 20.0, { 66, 146, 40, 20 });

    // The switch shows the type the meter uses: B from 0.5 on, as the processor meters it (a
    // fresh install stores 0.5); the change handler leaves the stored 0.5 alone until the user
    // clicks the switch.
    const bool typeB = vu::isTypeB (setting (vu::meterTypeType));
    if (typeB != vu::isTypeB (processor.appliedMeterType))
    {
        processor.appliedMeterType = typeB ? 1.0f : 0.0f;
        processor.updateNeedleFilters();
    }
    back.meterTypeButton->setToggleState (typeB, juce::dontSendNotification);

    back.midAttenSelector->setValue (shownPosition (processor, vu::midAttenType), juce::dontSendNotification);
    front.holdSelector->setValue (qiv::holdSelectorSteps.positionOf (processor.getParameter (P::holdIndex)),
                                  juce::dontSendNotification);

    const bool lrms = P::isMidSide (processor.getParameter (P::lrmsIndex));
    const int row = vu::backlightRowFor (setting (vu::backlightType));
    if (lrms == front.lrmsButton->getToggleState() && row == front.backlightLevel)
        return;

    front.setBacklightLevel (row);
    front.lrmsButton->setToggleState (lrms, juce::dontSendNotification);
    front.composeFaces();
}
} // namespace tessil
