#include "MeterEditor.h"

namespace qiv
{
MeterEditor::MeterEditor (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner) {}

MeterEditor::~MeterEditor()
{
    jassert (! isTimerRunning()); // the product's destructor must call unstackPages first
}

void MeterEditor::stackPages (juce::Component& back, juce::ChangeBroadcaster& backBroadcaster,
                              juce::Component& front, juce::ChangeBroadcaster& frontBroadcaster)
{
    backPage = &back;
    backChanges = &backBroadcaster;
    frontPage = &front;
    frontChanges = &frontBroadcaster;

    addAndMakeVisible (back);
    back.setOpaque (true);
    back.setBounds (0, 0, back.getWidth(), back.getHeight());
    back.setVisible (false);
    backBroadcaster.addChangeListener (this);

    front.setOpaque (true);
    front.setBounds (0, 0, front.getWidth(), front.getHeight());
    frontBroadcaster.addChangeListener (this);
    addAndMakeVisible (front);
}

void MeterEditor::unstackPages()
{
    stopTimer();
    if (backChanges != nullptr)
        backChanges->removeChangeListener (this);
    if (frontChanges != nullptr)
        frontChanges->removeChangeListener (this);
    backChanges = frontChanges = nullptr;
    frontPage = backPage = nullptr;
}

void MeterEditor::timerCallback()
{
    {
        const juce::ScopedTryLock lock (processor.getCallbackLock());
        if (lock.isLocked())
            updateMeters();
    }
    updateWithoutLock();
}

int MeterEditor::overLedStep (double& overCount, double overCountLimit, bool& latch, double shownState)
{
    if (overCount >= overCountLimit)
    {
        overCount = 0.0;
        latch = true;
        return 1;
    }
    if (shownState == -1.0)
        latch = false;
    return latch ? 0 : -1;
}

bool MeterEditor::movedFrom (const juce::Slider& control, double shownPosition)
{
    // The slider snaps every value set into it this way (its steps within its range).
    const juce::NormalisableRange<double> steps (control.getMinimum(), control.getMaximum(), control.getInterval());
    return control.getValue() != steps.snapToLegalValue (shownPosition);
}

bool MeterEditor::takeHoldResetRequest (NeedleMeter& left, NeedleMeter& right)
{
    if (! left.holdResetRequest && ! right.holdResetRequest)
        return false;
    left.holdResetRequest = right.holdResetRequest = false;
    return true;
}

void MeterEditor::followPageRequests (PanelPage& front, PanelPage& back)
{
    if (front.flipRequest)
    {
        front.flipRequest = false;
        showBackPage();
    }

    if (back.flipRequest)
    {
        back.flipRequest = false;
        showFrontPage();
    }

    back.userChanging = false;
    front.userChanging = false;
}

void MeterEditor::showBackPage()
{
    frontPage->toBack();
    backPage->toFront (false);
    frontPage->setVisible (false);
    backPage->setVisible (true);
    repaint();
}

void MeterEditor::showFrontPage()
{
    leavingBackPage();
    frontPage->setVisible (true);
    frontPage->repaint();
    backPage->setVisible (false);
    frontPage->toFront (false);
    backPage->toBack();
    repaint();
}
} // namespace qiv
