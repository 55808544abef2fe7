#include "GaskelEditor.h"

#include "GaskelLayout.h"

#include <cmath>

namespace gaskel
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

QivGaskelAudioProcessorEditor::QivGaskelAudioProcessorEditor (QivGaskelAudioProcessor& owner)
    : qiv::MeterEditor (owner), poller (pollerClaim()), processor (owner)
{
    setSize (layout::pageWidth, layout::pageHeight);

    backPanel = std::make_unique<BackPanel>();
    frontPanel = std::make_unique<FrontPanel>();
    stackPages (*backPanel, *backPanel, *frontPanel, *frontPanel);

    frontPanel->meter->overClearRequest = false;
    overLatch = false;

    processor.reloadMeterSettings();
    syncControls (true);

    // One pass of the change handler after construction writes the selector's position back to
    // the host parameter and tells the host.
    frontPanel->sendChangeMessage();

    startTimer (30);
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

    if (meter.holdResetRequest)
    {
        meter.holdResetRequest = false;
        p.resetHoldMaxima();
    }

    p.interpolateNeedle (f);
    p.interpolateHold (f);

    int led = overLedStep (p.overCount, p.meterSettings.overCountLimit.load (relaxed), overLatch, meter.ledState);
    if (meter.overClearRequest)
    {
        meter.overClearRequest = false;
        if (led == 0)
            led = -1;
    }

    meter.holdShown = p.holdMode.load (relaxed) != 0.0f;
    meter.setValues (p.displayLevel, (float) led, p.displayHold);
    meter.repaintZones();
}

void QivGaskelAudioProcessorEditor::updateWithoutLock()
{
    syncControls (! frontPanel->userChanging && ! backPanel->userChanging);

    if (poller.tick())
        processor.reloadMeterSettings();
}

void QivGaskelAudioProcessorEditor::leavingBackPage()
{
    // Whatever Qiv Brolt saved while the back page was up is in effect when the needle shows again.
    processor.reloadMeterSettings();
}

void QivGaskelAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& front = *frontPanel;
    auto& back = *backPanel;

    if (! front.flipRequest && ! back.flipRequest)
    {
        const auto hold = (float) (front.holdSelector->getValue() * (double) 0.5f);
        processor.setParameter (QivGaskelAudioProcessor::holdIndex, hold);
        processor.getParameters()[QivGaskelAudioProcessor::holdIndex]->sendValueChangedMessageToListeners (hold);
    }

    if (front.flipRequest)
    {
        front.flipRequest = false;
        showBackPage();
    }

    if (back.flipRequest)
    {
        back.flipRequest = false;
        showFrontPage(); // re-reads the settings first
    }

    back.userChanging = false;
    front.userChanging = false;
}

void QivGaskelAudioProcessorEditor::syncControls (bool apply)
{
    if (! apply)
        return;

    const double p = processor.getParameter (QivGaskelAudioProcessor::holdIndex);
    frontPanel->holdSelector->setValue (std::trunc (2.0 * p + 0.5), juce::dontSendNotification);
}
} // namespace gaskel
