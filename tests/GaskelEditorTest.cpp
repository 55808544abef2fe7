// Qiv Gaskel's window: its pages' layout and hit-testing, the display tick, the hold selector and
// its host parameter, the page flips, and following Brolt's saved settings (the polling role of
// one window per process, and a second process saving through the real store).

#include "GaskelEditor.h"
#include "HostTestSupport.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

void store (const char* valueName, const juce::String& text) { qivtest::storeValue (peak::keyPath, valueName, text); }

double holdMs() { return gaskel::settings().holdTimeMs.load (relaxed); }

using qivtest::clickAt;
using qivtest::HostListener;
using qivtest::pump;

using Editor = gaskel::QivGaskelAudioProcessorEditor;
using WindowTest = qivtest::WindowTest<gaskel::QivGaskelAudioProcessor, Editor>;
constexpr auto openEditor = WindowTest::openEditor;

// One input into the two outputs: Gaskel meters input 1.
class GaskelEditorTest : public WindowTest
{
protected:
    void SetUp() override
    {
        qivtest::clearSettings();
        fedChannels = 1;
        start (1);
    }
};
} // namespace

TEST_F (GaskelEditorTest, WindowAndPageLayout)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (front().getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (back().getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_TRUE (front().isVisible());
    EXPECT_FALSE (back().isVisible());
    EXPECT_TRUE (front().isOpaque() && back().isOpaque());

    EXPECT_EQ (front().meter->getBounds(), juce::Rectangle<int> (12, 16, 250, 115));
    EXPECT_EQ (front().holdSelector->getBounds(), juce::Rectangle<int> (167, 142, 87, 24));
    EXPECT_EQ (front().holdSelector->getMaximum(), 2.0);
    EXPECT_EQ (front().helpButton->getBounds(), juce::Rectangle<int> (262, 0, 16, 14));

    // The help button is clipped at the page's edge; its 11 x 11 icon stays inside the page.
    EXPECT_EQ (front().getLocalBounds().getIntersection (front().helpButton->getBounds()).getWidth(), 12);
    EXPECT_EQ (front().getComponentAt (272, 5), front().helpButton.get());

    // Children in order: meter, selector, button.
    ASSERT_EQ (front().getNumChildComponents(), 3);
    EXPECT_EQ (front().getChildComponent (0), front().meter.get());
    EXPECT_EQ (front().getChildComponent (1), front().holdSelector.get());
    EXPECT_EQ (front().getChildComponent (2), front().helpButton.get());
}

TEST_F (GaskelEditorTest, FlipZoneAndClickTargets)
{
    qivtest::singleNeedleClickTargets<GaskelEditorTest, gaskel::FrontPanel> (*this);
}

TEST_F (GaskelEditorTest, OpeningWithHoldBetweenModesShowsInfinityAndLeavesTheHostsValue)
{
    editor.reset();
    HostListener host;
    processor->addListener (&host);
    processor->setParameter (0, 0.3f);
    editor = openEditor (*processor);
    EXPECT_EQ (front().holdSelector->getValue(), 1.0);
    pump();
    // The selector shows the mode the value selects; opening the window is no change of it.
    EXPECT_EQ (processor->getParameter (0), 0.3f);
    EXPECT_TRUE (host.changes.isEmpty());
    processor->removeListener (&host);
}

TEST_F (GaskelEditorTest, SelectorFollowsTheParameterExceptWhileTheUserIsChangingIt)
{
    processor->setParameter (0, 1.0f);
    editor->timerCallback();
    EXPECT_EQ (front().holdSelector->getValue(), 2.0);

    // The user drags to Off: until the change callback has run, the tick leaves the selector alone.
    front().holdSelector->setValue (0.0, juce::sendNotificationSync); // the page flags userChanging and broadcasts
    EXPECT_TRUE (front().userChanging);
    processor->setParameter (0, 0.5f);
    editor->timerCallback();
    EXPECT_EQ (front().holdSelector->getValue(), 0.0);

    pump(); // the change callback: the selector's Off becomes the parameter, the flag clears
    EXPECT_FALSE (front().userChanging);
    EXPECT_EQ (processor->getParameter (0), 0.0f);
    EXPECT_FALSE (front().flipRequest || back().isVisible()); // moving the selector never flips

    processor->setParameter (0, 1.0f);
    editor->timerCallback();
    EXPECT_EQ (front().holdSelector->getValue(), 2.0);

    // With the selector at On, a click on the help button writes nothing: the held peak stays.
    feed (0.5f, 20);
    feed (0.05f, 150);
    ASSERT_GT (processor->hold, processor->level);
    const auto held = processor->hold;
    front().helpButton->triggerClick();
    pump();
    EXPECT_EQ (processor->hold, held);

    // A double click returns the selector to Off.
    EXPECT_TRUE (front().holdSelector->isDoubleClickReturnEnabled());
    EXPECT_EQ (front().holdSelector->getDoubleClickReturnValue(), 0.0);
}

TEST_F (GaskelEditorTest, TickShowsNeedleHoldAndOverLed)
{
    processor->setParameter (0, 1.0f); // On
    feed (1.0f, 3); // over the +8 dB over level, long enough to reach the count of 3
    editor->timerCallback();
    auto& meter = *front().meter;
    EXPECT_EQ (meter.ledState, 1);
    EXPECT_EQ (processor->overCount, 0.0); // consumed
    EXPECT_TRUE (meter.holdShown);
    EXPECT_GT (processor->displayLevel, 1.0f);
    EXPECT_EQ (processor->displayLevel, (float) processor->level); // a rising needle jumps

    feed (1.0f, 1); // a continuous over lights it again
    editor->timerCallback();
    EXPECT_EQ (meter.ledState, 1);

    feed (0.0f, 1);
    editor->timerCallback();
    EXPECT_EQ (meter.ledState, 0); // latched
    meter.overClearRequest = true;
    meter.holdResetRequest = true;
    editor->timerCallback();
    EXPECT_EQ (meter.ledState, -1);
    EXPECT_EQ (processor->hold, processor->level);
    editor->timerCallback();
    EXPECT_FALSE (editor->overLatch);

    // Off hides the hold needle but keeps tracking it; On shows it again at the present level.
    processor->setParameter (0, 0.0f);
    feed (0.5f, 10);
    editor->timerCallback();
    EXPECT_FALSE (meter.holdShown);
    EXPECT_GT (processor->hold, 0.0);
    processor->setParameter (0, 1.0f);
    editor->timerCallback();
    EXPECT_TRUE (meter.holdShown);
    EXPECT_EQ (processor->hold, processor->level);
}

TEST_F (GaskelEditorTest, TickSkipsTheMeterWhileTheAudioThreadHoldsTheLockButSyncsAndPolls)
{
    qivtest::tickSkipsTheMeterWhileTheAudioThreadHoldsTheLockButSyncsAndPolls (*this, "broltHold", store, holdMs);
}

TEST_F (GaskelEditorTest, FlippingBackFromTheBackPageReloadsTheSettings)
{
    qivtest::flippingBackFromTheBackPageReloadsTheSettings (*this, "broltHold", store, holdMs);
}

TEST_F (GaskelEditorTest, OnlyOneWindowPollsAndTheRolePassesOnWhenItCloses)
{
    gaskel::QivGaskelAudioProcessor secondProcessor;
    auto second = openEditor (secondProcessor);
    EXPECT_TRUE (editor->poller.ownsPoller);
    EXPECT_FALSE (second->poller.ownsPoller);

    // The owner reloads on its 1501st tick and not before; the other window never does.
    store ("broltHold", "0");
    for (int tick = 1; tick <= 1500; ++tick)
    {
        editor->timerCallback();
        second->timerCallback();
    }
    EXPECT_EQ (holdMs(), 1000.0);
    editor->timerCallback();
    EXPECT_EQ (holdMs(), 100.0);

    qivtest::thePollingRolePassesOnWhenTheOwnerCloses (*this, *second, "broltHold", store, holdMs);
}

// Brolt in another process saves through the real store; Gaskel here follows and never writes.
TEST (GaskelFollowsAnotherProcess, ConstructionAndTheOpenWindowsPollPickUpWhatBroltSaved)
{
    qivtest::clearSettings();
    const auto keyFile = SettingsStore::fileForKey (peak::keyPath);

    // Nothing stored: a Gaskel with its window opened and closed creates no file.
    qivtest::openPollAndClose<WindowTest>();
    EXPECT_FALSE (keyFile.exists());

    const juce::String helper (QIV_STORE_CONTENTION_HELPER);
    const auto brolt = [&] (int type, const char* value)
    {
        const auto go = qivtest::privateConfigHome().getChildFile ("go-" + juce::String (type));
        go.create(); // save at once
        qivtest::runToSuccess ({ helper, "meter", juce::String (type), value, go.getFullPathName() });
    };

    gaskel::QivGaskelAudioProcessor p;
    auto e = openEditor (p);
    EXPECT_EQ (holdMs(), 1000.0);

    brolt (peak::holdTimeType, "0");
    ASSERT_TRUE (keyFile.existsAsFile());
    for (int tick = 1; tick <= 1500; ++tick)
        e->timerCallback();
    EXPECT_EQ (holdMs(), 1000.0); // not before the 1501st tick
    e->timerCallback();
    EXPECT_EQ (holdMs(), 100.0);

    // A Gaskel constructed after a save meters with it.
    brolt (peak::referenceType, "1");
    {
        gaskel::QivGaskelAudioProcessor later;
        EXPECT_DOUBLE_EQ (gaskel::settings().refGain.load(), 1.0);
    }

    // None of this wrote the store.
    qivtest::expectFollowersLeaveTheStoreAlone<WindowTest> (keyFile, e);
}
