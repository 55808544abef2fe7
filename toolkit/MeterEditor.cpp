/*
 * stackPages records both pages and their broadcasters, places them at one x offset and subscribes
 * to them. Each timer tick runs updateMeters under a try-lock, then updateWithoutLock, and
 * followPageRequests turns the panel through showBackPage and showFrontPage. The page pointers
 * serve paint and the turns until unstackPages stops the timer, unsubscribes and nulls them.
 */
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

    int x = 0;
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && getWidth() < standaloneMinimumWidth)
    {
        // A 200-pixel window gives x = (400 - 200) / 2 = 100 and becomes 400 wide, with both pages
        // centred.
        x = (standaloneMinimumWidth - getWidth()) / 2;
        setSize (standaloneMinimumWidth, getHeight());
    }

    addAndMakeVisible (back);
    back.setOpaque (true);
    back.setBounds (x, 0, back.getWidth(), back.getHeight());
    back.setVisible (false);
    backBroadcaster.addChangeListener (this);

    front.setOpaque (true);
    front.setBounds (x, 0, front.getWidth(), front.getHeight());
    frontBroadcaster.addChangeListener (this);
    addAndMakeVisible (front);
}

void MeterEditor::paint (juce::Graphics& g)
{
    // The front page lies right of 0 only when stackPages widened the window; the null check
    // covers painting before stackPages or after unstackPages.
    if (frontPage != nullptr && frontPage->getX() > 0)
        g.fillAll (juce::Colour (0xff1d1e20));
}

void MeterEditor::unstackPages()
{
    stopTimer();
    if (backChanges != nullptr)
        backChanges->removeChangeListener (this);
    if (frontChanges != nullptr)
        frontChanges->removeChangeListener (this);
    // Because of the null checks above, a second call, or one before stackPages, only stops the
    // timer.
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
    // With a limit of 3, a count of 3 returns 1 and resets the count; later steps return 0 until
    // the meter shows -1 after a click, then -1.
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

void MeterEditor::sendParameterIfChanged (MeterProcessor& p, int index, float value)
{
    // Both values pass through parameterMode, so a new figure that selects the present mode writes
    // nothing.
    if (p.parameterMode (index, value) != p.parameterMode (index, p.getParameter (index)))
        p.parameterObject (index).setValueNotifyingHost (value);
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

    // Cleared on every message, turn or not, so the next tick may sync the controls from the
    // processor again.
    back.userChanging = false;
    front.userChanging = false;
}

void MeterEditor::showBackPage()
{
    // The page comes to the front once it is shown: a hidden page cannot take the keyboard focus.
    frontPage->toBack();
    frontPage->setVisible (false);
    backPage->setVisible (true);
    backPage->toFront (true);
    repaint();
}

void MeterEditor::showFrontPage()
{
    // Runs while the back page still shows, so whatever it saves or reloads is in effect before
    // the front page appears.
    leavingBackPage();
    frontPage->setVisible (true);
    frontPage->repaint();
    backPage->setVisible (false);
    frontPage->toFront (true);
    backPage->toBack();
    repaint();
}
} // namespace qiv
