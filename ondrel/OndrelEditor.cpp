/*
 * Drives Ondrel's window from its processor. The constructor stacks the two pages and starts
 * following at 20 ms. updateMeters steps the needle, the hold and the over LED from the published
 * results. controlsChanged and syncControls both draw the face row from the backlight setting;
 * syncControls does so only when the row differs from the one shown. Settings reloads go straight
 * to the processor.
 */
#include "OndrelEditor.h"

#include "OndrelLayout.h"
#include "VuFace.h"

namespace ondrel
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

QivOndrelAudioProcessorEditor::QivOndrelAudioProcessorEditor (QivOndrelAudioProcessor& owner)
    : qiv::FollowerEditor (owner, pollerClaim()), processor (owner)
{
    setSize (layout::pageWidth, layout::pageHeight);

    backPanel = std::make_unique<BackPanel>();
    frontPanel = std::make_unique<FrontPanel>();
    stackFollowerPages (*backPanel, *frontPanel);

    frontPanel->meter->setValues (0.0f, 0.0f, 0.0f, 0.0f);

    // The first pass of the change handler also draws the face row.
    startFollowing (20);
    frontPanel->repaint();
}

QivOndrelAudioProcessorEditor::~QivOndrelAudioProcessorEditor()
{
    unstackPages();
    frontPanel.reset();
    backPanel.reset();
}

int QivOndrelAudioProcessorEditor::backlightRow() const
{
    return vu::backlightRowFor ((double) processor.getMeterSetting (3));
}

void QivOndrelAudioProcessorEditor::showFaceRow (int row)
{
    frontPanel->setBacklightLevel (row);
    frontPanel->drawFaceRow();
    frontPanel->repaint();
}

void QivOndrelAudioProcessorEditor::updateMeters()
{
    auto& p = processor;
    auto& meter = *frontPanel->meter;

    const float f = p.elapsedFraction (juce::Time::getMillisecondCounter() * 0.001);

    // A reset click is taken once: the flag is cleared first. The processor then restarts the hold
    // from the needle at fraction f, but only in Infinity.
    if (meter.holdResetRequest)
    {
        meter.holdResetRequest = false;
        p.resetHoldMaxima (f);
    }

    const float needle = p.interpolateNeedle (f);
    const float hold = p.interpolateHold (f);
    const float holdParameter = p.getParameter (QivOndrelAudioProcessor::holdIndex);

    // The LED steps from the processor's over count against the stored limit, keeping its own
    // state in the meter's ledState.
    const int led = stepOverLed (p.overCount, p.meterSettings.overCountLimit.load (relaxed), meter, meter.ledState);

    meter.setValues (needle, hold, holdParameter, (float) led);
    meter.repaintChanges();
}

void QivOndrelAudioProcessorEditor::reloadSettings()
{
    processor.reloadMeterSettings();
}

void QivOndrelAudioProcessorEditor::controlsChanged()
{
    showFaceRow (backlightRow());
}

void QivOndrelAudioProcessorEditor::syncControls (bool apply)
{
    if (! apply)
        return;

    const float p = processor.getParameter (QivOndrelAudioProcessor::holdIndex);
    frontPanel->holdSelector->setValue (qiv::holdSelectorSteps.positionOf (p), juce::dontSendNotification);

    // The face is drawn again only when its row changes: a new picture and a whole-page repaint.
    if (const int row = backlightRow(); row != frontPanel->backlightLevel)
        showFaceRow (row);
}
} // namespace ondrel
