/*
 * Drives Qiv Gaskel's window from what its processor publishes, on a 30 ms tick. The constructor
 * sizes the window, stacks the back and front pages and starts following. Each tick, updateMeters
 * takes the elapsed fraction of the latest block, carries out a hold reset the meter asked for,
 * interpolates the needle and the hold, steps the over LED against the count limit and repaints
 * what changed. syncControls copies the hold parameter onto the selector, and reloadSettings hands
 * a reload to the processor.
 */
#include "GaskelEditor.h"

#include "GaskelLayout.h"

namespace gaskel
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

QivGaskelAudioProcessorEditor::QivGaskelAudioProcessorEditor (QivGaskelAudioProcessor& owner)
    : qiv::FollowerEditor (owner, pollerClaim()), processor (owner)
{
    setSize (layout::pageWidth, layout::pageHeight);

    backPanel = std::make_unique<BackPanel>();
    frontPanel = std::make_unique<FrontPanel>();
    stackFollowerPages (*backPanel, *frontPanel);

    frontPanel->meter->overClearRequest = false;
    overLatch = false;

    startFollowing (30);
}

QivGaskelAudioProcessorEditor::~QivGaskelAudioProcessorEditor()
{
    unstackPages();
    backPanel.reset();
    frontPanel.reset();
}

void QivGaskelAudioProcessorEditor::updateMeters()
{
    auto& p = processor;
    auto& meter = *frontPanel->meter;

    const float f = p.elapsedFraction (juce::Time::getMillisecondCounter() * 0.001);

    // The reset runs before the interpolation, so this same tick already shows the hold restarted
    // from the present level.
    if (meter.holdResetRequest)
    {
        meter.holdResetRequest = false;
        p.resetHoldMaxima();
    }

    p.interpolateNeedle (f);
    p.interpolateHold (f);

    const int led = stepOverLed (p.overCount, p.meterSettings.overCountLimit.load (relaxed), meter, meter.ledState);

    meter.holdShown = p.holdMode.load (relaxed) != 0.0f;
    meter.setValues (p.displayLevel, (float) led, p.displayHold);
    meter.repaintChanges();
}

void QivGaskelAudioProcessorEditor::reloadSettings()
{
    processor.reloadMeterSettings();
}

void QivGaskelAudioProcessorEditor::syncControls (bool apply)
{
    if (! apply)
        return;

    const float p = processor.getParameter (QivGaskelAudioProcessor::holdIndex);
    frontPanel->holdSelector->setValue (qiv::holdSelectorSteps.positionOf (p), juce::dontSendNotification);
}
} // namespace gaskel
