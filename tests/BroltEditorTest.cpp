/*
 * Drives a Brolt processor and its editor through the WindowTest fixture. Most tests change a
 * control, a parameter or the processor's levels, then run pump so that posted command and change
 * messages arrive. They then call timerCallback directly to run one tick, and read labels, meter
 * state, settings or the store file. The tick is shown syncing controls from the shared settings
 * and parameters, moving needles, holds and over LEDs, and leaving the meters alone while the
 * audio callback lock is taken. Further tests cover UserManual::open with a given opener, and
 * editors opening and closing while another thread runs audio.
 */
#include "BroltEditor.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "UserManual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace peak;
using brolt::settings;

namespace
{
using qivtest::HostListener;
using qivtest::pump;

// A processor and its editor, with the settings store emptied first.
class BroltEditorTest : public qivtest::WindowTest<brolt::QivBroltAudioProcessor, brolt::QivBroltAudioProcessorEditor>
{
protected:
    // Both the store and the in-memory set are cleared, because settings() lives for the whole
    // process and would otherwise carry values from earlier tests.
    void SetUp() override
    {
        qivtest::clearSettings();
        settings().clear();
        start (2);
    }
};
} // namespace

TEST_F (BroltEditorTest, WindowLayout)
{
    EXPECT_EQ (editor->getWidth(), 540);
    EXPECT_EQ (editor->getHeight(), 167);
    EXPECT_TRUE (front().isVisible());
    EXPECT_FALSE (back().isVisible());
    EXPECT_EQ (front().meterL->getBounds(), juce::Rectangle<int> (12, 16, 250, 115));
    EXPECT_EQ (front().meterR->getBounds(), juce::Rectangle<int> (277, 16, 250, 115));
    EXPECT_EQ (front().lrmsButton->getBounds(), juce::Rectangle<int> (8, 142, 87, 24));
    EXPECT_EQ (front().holdSelector->getBounds(), juce::Rectangle<int> (433, 142, 87, 24));
    EXPECT_EQ (front().helpButton->getBounds(), juce::Rectangle<int> (528, 0, 16, 14));
    EXPECT_EQ (back().overReferenceKnob->getMouseDragSensitivity(), 120);
    EXPECT_EQ (back().referenceKnob->dragBase, 250.0f);
    EXPECT_EQ (back().holdTimeKnob->dragBase, 250);

    // The first sync fills every label from the settings.
    EXPECT_EQ (back().referenceText, "-12.0dBFS");
    EXPECT_EQ (back().integrationText, "10.1ms");
    EXPECT_EQ (back().referenceKnob->getValue(), 12.0);
    EXPECT_EQ (back().integrationKnob->getValue(), 10.0);
}

TEST_F (BroltEditorTest, FrontHotZoneAndClickTargets)
{
    // From these points the flip zone spans x 216 to 329 and y 142 to 166, inclusive. Points one
    // pixel past either side of x, or just above, fall outside.
    const std::pair<juce::Point<int>, bool> clicks[] = {
        { { 216, 142 }, true },  { { 329, 166 }, true }, { { 270, 150 }, true },
        { { 215, 150 }, false }, { { 330, 150 }, false }, { { 250, 141 }, false },
    };
    for (auto& [point, flips] : clicks)
        EXPECT_EQ (brolt::FrontPanel::isInFlipZone (point), flips) << point.toString();

    // A click on a meter lands on the meter, never on the page.
    EXPECT_EQ (front().getComponentAt (100, 60), front().meterL.get());
    // (250, 150) lies in the flip zone with no child there, so the page itself receives the click.
    EXPECT_EQ (front().getComponentAt (250, 150), &front());
}

TEST_F (BroltEditorTest, DoubleClickValuesAndRanges)
{
    struct Case
    {
        juce::Slider* slider;
        double maximum, doubleClick;
    };
    // Each entry is the knob's maximum and the value a double-click restores. Every range starts
    // at 0 and steps by 1.
    const Case cases[] = {
        { back().referenceKnob.get(), 24, 12 },    { back().integrationKnob.get(), 20, 10 },
        { back().holdTimeKnob.get(), 20, 10 },     { back().returnTimeKnob.get(), 20, 10 },
        { back().overReferenceKnob.get(), 3, 3 },  { back().overCountKnob.get(), 9, 2 },
        { back().midAttenSelector.get(), 2, 0 },   { front().holdSelector.get(), 2, 0 },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (c.slider->getMaximum(), c.maximum);
        EXPECT_EQ (c.slider->getInterval(), 1.0);
        EXPECT_EQ (c.slider->getDoubleClickReturnValue(), c.doubleClick);
    }
}

TEST_F (BroltEditorTest, BackKnobsPostTheirCommandsAndSetTheSettings)
{
    back().referenceKnob->setValue (24.0); // notifies the page, which posts 3
    pump();
    // 24 times 0.041666 is 0.999984. The float comparison allows for rounding of the stored
    // setting.
    EXPECT_FLOAT_EQ ((float) settings().referenceSetting.load(), 24.0f * 0.041666f);
    EXPECT_EQ (back().referenceText, "-0.0dBFS");

    back().integrationKnob->setValue (0.0);
    pump();
    EXPECT_EQ (settings().integrationMs.load(), 0.0);
    EXPECT_EQ (back().integrationText, "0.0ms");

    // Two knobs in a row: the second command may arrive after the change handler has written
    // the labels; the next tick's sync catches up.
    back().holdTimeKnob->setValue (20.0);
    back().returnTimeKnob->setValue (0.0);
    pump();
    // This tick is the catch-up sync, and only after it are both labels checked.
    editor->timerCallback();
    // Hold knob 20 reads 10.00s and return knob 0 reads 0.10s.
    EXPECT_EQ (back().holdTimeText, "10.00s");
    EXPECT_EQ (back().returnTimeText, "0.10s");
    EXPECT_FALSE (back().userChanging); // consumed by the change handler

    // Unknown command identifiers set nothing.
    const auto before = settings().referenceSetting.load();
    // Command 7 has no meaning for the editor.
    editor->handleCommandMessage (7);
    EXPECT_EQ (settings().referenceSetting.load(), before);
}

TEST_F (BroltEditorTest, AChangeMessageTellsTheHostOnlyOfAControlThatMoved)
{
    HostListener host;
    processor->addListener (&host);
    // dontSendNotification moves the selector without its own callback, so only the change message
    // can report it.
    front().holdSelector->setValue (2.0, juce::dontSendNotification);
    back().overCountKnob->setValue (9.0); // posts no command, still a change message
    pump();
    processor->removeListener (&host);

    // Knob position 9 stores an over count limit of 10.
    EXPECT_EQ (settings().overCountLimit.load(), 10.0);
    EXPECT_EQ (processor->getParameterText (0), "On");
    ASSERT_EQ (host.changes.size(), 1); // " LR/MS " stands as the switch shows it
    // Parameter 0 moved to 1.0, the selector's top position 2 of 2, which the processor shows as
    // On.
    EXPECT_EQ (host.changes[0], std::make_pair (0, 1.0f));
}

TEST_F (BroltEditorTest, LrMsButtonSwitchesParameterAndBackground)
{
    front().lrmsButton->triggerClick();
    pump();
    EXPECT_EQ (processor->getParameterText (1), " MS ");
    // Comparing pixel data checks that the page uses the shared MS image itself, not a copy.
    EXPECT_TRUE (front().background.getPixelData() == front().msBaseImage.getPixelData());

    // A host change reaches the switch at the next tick.
    processor->setParameter (1, 0.0f);
    editor->timerCallback();
    EXPECT_FALSE (front().lrmsButton->getToggleState());
    EXPECT_TRUE (front().background.getPixelData() == front().lrBaseImage.getPixelData());

    processor->setParameter (0, 0.5f);
    editor->timerCallback();
    // A value of 0.5 on parameter 0 puts the three-position hold selector at position 1.
    EXPECT_EQ (front().holdSelector->getValue(), 1.0);
}

TEST_F (BroltEditorTest, FlipsAndSavesAllSevenSettingsWhenLeavingTheBack)
{
    front().flipRequest = true;
    front().sendChangeMessage();
    pump();
    EXPECT_FALSE (front().isVisible());
    EXPECT_TRUE (back().isVisible());

    const auto file = SettingsStore::fileForKey ("HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVBROLT");
    // The file is deleted first, so whatever is read back was written by leaving the back page.
    file.deleteFile();
    back().flipRequest = true;
    back().sendChangeMessage();
    pump();
    EXPECT_TRUE (front().isVisible());
    EXPECT_FALSE (back().isVisible());
    EXPECT_FALSE (back().flipRequest);
    const auto saved = SettingsStore::parse (file.loadFileAsString().toRawUTF8(), file.getSize());
    // Exactly seven keys are saved. The value is written with nine significant digits.
    EXPECT_EQ (saved.size(), 7);
    EXPECT_EQ (saved["broltIntegration"], "0.512499988");
}

TEST_F (BroltEditorTest, NeedlesRiseAtOnceAndGlideDown)
{
    processor->setMeterSetting (integrationType, 0.0f);
    feed (0.5f);
    processor->interpolateNeedle (0.0f);
    // Integration type 0 is selected. A rising needle shows the block-end level at once, without
    // interpolating.
    EXPECT_EQ (processor->displayLevelL, (float) processor->levelL); // rising: block-end value

    const float start = processor->startLevelL;
    feed (0.0f);
    ASSERT_LT (processor->levelL, processor->startLevelL);
    const float s = processor->startLevelL;
    const double end = processor->levelL;
    processor->interpolateNeedle (0.5f);
    // A falling needle blends linearly: f times the start level plus (1 - f) times the end, with
    // the first product taken in float.
    EXPECT_EQ (processor->displayLevelL, (float) ((double) (0.5f * s) + 0.5 * end));

    // When blocks stop arriving f grows past 1 and a falling needle goes on along its line
    // (the meter then limits it to its left stop).
    processor->interpolateNeedle (100.0f);
    EXPECT_LT (processor->displayLevelL, 0.0f);
    (void) start;

    // A time before the block start clamps to 0. Later times are not clamped, so two block
    // durations give 2.
    EXPECT_EQ (processor->elapsedFraction (processor->blockStartTime - 1.0), 0.0f);
    EXPECT_NEAR (processor->elapsedFraction (processor->blockStartTime + 2 * processor->blockDuration), 2.0f, 1e-6);
}

TEST_F (BroltEditorTest, InfinityHoldsTheMaximumUntilAClickOrModeChange)
{
    processor->setParameter (0, 0.5f); // Infinity
    feed (0.5f, 50);
    editor->timerCallback();
    const float peak = processor->displayHoldL;
    // The 300 quiet blocks let the processor's own hold fall, while the displayed Infinity hold
    // must stay at the peak.
    feed (0.01f, 300); // the hold itself falls after its hold time
    ASSERT_LT (processor->holdL, peak);
    editor->timerCallback();
    EXPECT_EQ (processor->displayHoldL, peak);

    // A right-button press on the right meter asks for a hold reset, which the next tick carries
    // out.
    front().meterR->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                                 juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                 front().meterR.get(), front().meterR.get(), juce::Time::getCurrentTime(),
                                                 {}, juce::Time::getCurrentTime(), 1, false));
    editor->timerCallback();
    EXPECT_LT (processor->displayHoldL, peak);
    EXPECT_FALSE (front().meterL->holdResetRequest);

    feed (0.5f, 50);
    editor->timerCallback();
    feed (0.01f, 300);
    // Leaving Infinity resets holdMaxL at once, without a tick.
    processor->setParameter (0, 1.0f); // leaving Infinity resets to the present levels
    EXPECT_EQ (processor->holdMaxL, processor->levelL);
}

TEST_F (BroltEditorTest, OverLedSequenceWithLatchAndClick)
{
    struct Step
    {
        double count;   // the processor's counter before the tick
        int shown;      // what the meter showed at the previous tick
        int expected;
        bool latchAfter;
    };
    // LED states are -1 off, 0 latched and 1 lit, with a limit of 3. A count of 3 or more lights
    // the LED, uses up the count and latches it. The next tick shows 0 and stays at 0. When the
    // meter shows -1 the latch drops.
    const Step steps[] = {
        { 0, -1, -1, false }, { 3, -1, 1, true }, { 0, 1, 0, true }, { 0, 0, 0, true },
        { 4, 0, 1, true },    { 0, 1, 0, true },  { 0, -1, -1, false },
    };
    bool latch = false;
    for (auto& s : steps)
    {
        double count = s.count;
        EXPECT_EQ (brolt::QivBroltAudioProcessorEditor::overLedStep (count, 3.0, latch, s.shown), s.expected);
        EXPECT_EQ (latch, s.latchAfter);
        if (s.expected == 1)
        {
            EXPECT_EQ (count, 0.0); // consumed
        }
    }

    // Through the editor: an over lights 1, then 0 (latched); a click turns the 0 into -1 at once.
    feed (1.0f, 2);
    editor->timerCallback();
    EXPECT_EQ (front().meterL->ledState, 1);
    EXPECT_EQ (processor->overCountL, 0.0);
    editor->timerCallback();
    EXPECT_EQ (front().meterL->ledState, 0);
    // A click request on the left meter clears the LEDs on both meters in the same tick.
    front().meterL->overClearRequest = true;
    editor->timerCallback();
    EXPECT_EQ (front().meterL->ledState, -1);
    EXPECT_EQ (front().meterR->ledState, -1);
    editor->timerCallback();
    EXPECT_FALSE (editor->overLatchL);
}

TEST_F (BroltEditorTest, TickSkipsMetersWhileTheAudioThreadHoldsTheLockButStillSyncs)
{
    feed (0.5f, 10);
    processor->setParameter (0, 1.0f);
    // While this object holds the processor's callback lock, the tick must not read or change
    // meter values.
    qivtest::AudioThreadHoldingTheLock audio (*processor);

    // Sentinel values such as -123 show whether the tick touched the meters.
    processor->displayLevelL = -123.0f;
    processor->overCountL = 5.0;
    editor->timerCallback();
    EXPECT_EQ (processor->displayLevelL, -123.0f); // meters untouched
    EXPECT_EQ (processor->overCountL, 5.0);
    // Parameter 0 at 1.0 is selector position 2, and it syncs even while the lock is held.
    EXPECT_EQ (front().holdSelector->getValue(), 2.0); // controls synced

    audio.release();
    editor->timerCallback();
    EXPECT_NE (processor->displayLevelL, -123.0f);
}

TEST_F (BroltEditorTest, SecondEditorFollowsSettingsChangedInTheFirst)
{
    auto second = openEditor (*processor);
    pump();

    back().referenceKnob->setValue (18.0);
    pump();
    // The second editor reads the same process-wide settings, so one tick brings its knob and
    // label in line with the first editor.
    second->timerCallback();
    EXPECT_EQ (second->backPanel->referenceKnob->getValue(), 18.0);
    EXPECT_EQ (second->backPanel->referenceText, back().referenceText);

    // While the user is operating a control the sync leaves the controls alone.
    second->backPanel->userChanging = true;
    back().returnTimeKnob->setValue (3.0);
    pump();
    second->timerCallback();
    EXPECT_NE (second->backPanel->returnTimeKnob->getValue(), 3.0);
    // The second editor is closed here, before the fixture tears down the processor.
    second.reset();
}

TEST_F (BroltEditorTest, FineKnobPositionSurvivesSyncUntilTheTextChanges)
{
    back().integrationKnob->setRange (0.0, 20.0, 0.25);
    // 10.25 gives the same label as 10, so the tick's sync leaves the knob's finer position alone.
    back().integrationKnob->setValue (10.25); // fine position, same text as 10
    pump();
    editor->timerCallback();
    EXPECT_EQ (back().integrationKnob->getValue(), 10.25);
}

TEST (UserManual, OpensOnlyExistingRegularFilesWithoutAShell)
{
    const auto dir = qivtest::privateConfigHome().getChildFile ("manual");
    dir.createDirectory();
    const auto log = dir.getChildFile ("opened.txt");
    const auto opener = dir.getChildFile ("opener.sh");
    // The opener script writes its first argument into the log. If open receives the path as a
    // single argument, the log holds it unchanged.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + log.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);

    // If any shell saw this name, it would create the canary in the working folder.
    const auto canary = juce::File::getCurrentWorkingDirectory().getChildFile ("qiv-manual-canary");
    const auto tricky = dir.getChildFile ("manual $(touch qiv-manual-canary) `touch qiv-manual-canary`.pdf");
    tricky.replaceWithText ("pdf");

    // open refuses an empty file, a folder, a missing file and a missing opener.
    EXPECT_FALSE (UserManual::open (juce::File(), opener.getFullPathName()));
    EXPECT_FALSE (UserManual::open (dir, opener.getFullPathName()));
    EXPECT_FALSE (UserManual::open (dir.getChildFile ("missing.pdf"), opener.getFullPathName()));
    EXPECT_FALSE (UserManual::open (tricky, dir.getChildFile ("no-such-opener").getFullPathName()));

    ASSERT_TRUE (UserManual::open (tricky, opener.getFullPathName()));
    // Waits up to 2 seconds (200 times 10 ms) for the opener to run, then 20 ms more so its write
    // can finish.
    for (int i = 0; i < 200 && ! log.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    juce::Thread::sleep (20);
    EXPECT_EQ (log.loadFileAsString(), tricky.getFullPathName());
    EXPECT_FALSE (canary.exists());

    // The manual path saved in the store must read back through readManualPath.
    SettingsStore::setValue (SettingsStore::manualPathValue, tricky.getFullPathName());
    EXPECT_EQ (UserManual::readManualPath(), tricky.getFullPathName());
}

TEST (BroltEditorLifetime, WindowsOpenAndCloseWhileAudioRuns)
{
    qivtest::clearSettings();
    brolt::QivBroltAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // This thread takes the callback lock around each processBlock. The random samples land on the
    // two channels in turn.
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> b (2, 256);
                           juce::Random rng (7);
                           juce::MidiBuffer midi;
                           while (! stop)
                           {
                               for (int i = 0; i < 256; ++i)
                                   b.setSample (i & 1, i, rng.nextFloat() * 2.0f - 1.0f);
                               const juce::ScopedLock sl (processor.getCallbackLock());
                               processor.processBlock (b, midi);
                               ++blocks;
                           }
                       });

    // Twenty editors in turn are created, given about one tick of message loop and one direct
    // tick, then destroyed while audio keeps running.
    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (35); // a tick or so
        dynamic_cast<brolt::QivBroltAudioProcessorEditor&> (*editor).timerCallback();
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    // After the last round is destroyed, the processor must report no active editor and a finite
    // level.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_TRUE (std::isfinite (processor.levelL));
}
