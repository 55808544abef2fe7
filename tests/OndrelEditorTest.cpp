// Qiv Ondrel's window: its pages' layout and hit-testing, the meter's hold needle rule, the
// display tick, the hold selector and its host parameter, the backlit face and when it is drawn,
// the page flips, and following Tessil's saved settings (the polling role of one window per
// process, and a second process saving through Tessil's settings code and the real store).

#include "HostTestSupport.h"
#include "OndrelArt.h"
#include "OndrelEditor.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "VuFace.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

void store (const char* valueName, const juce::String& text) { qivtest::storeValue (vu::keyPath, valueName, text); }

double holdMs() { return ondrel::settings().holdTimeMs.load (relaxed); }

using qivtest::clickAt;
using qivtest::HostListener;
using qivtest::pump;

using Editor = ondrel::QivOndrelAudioProcessorEditor;
using WindowTest = qivtest::WindowTest<ondrel::QivOndrelAudioProcessor, Editor>;
constexpr auto openEditor = WindowTest::openEditor;

// The colour of a face pixel of strip row `row` (face coordinates).
juce::Colour stripPixel (int row, int x, int y) { return vu::loadFaceStrip().getPixelAt (x, row * vu::faceHeight + y); }

class OndrelEditorTest : public WindowTest
{
protected:
    void SetUp() override
    {
        qivtest::clearSettings();
        start (2);
    }
};
} // namespace

TEST_F (OndrelEditorTest, WindowAndPageLayout)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (front().getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (back().getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_TRUE (front().isVisible());
    EXPECT_FALSE (back().isVisible());
    EXPECT_TRUE (front().isOpaque() && back().isOpaque());

    EXPECT_EQ (front().meter->getBounds(), juce::Rectangle<int> (12, 16, 250, 116));
    EXPECT_EQ (front().holdSelector->getBounds(), juce::Rectangle<int> (167, 142, 87, 24));
    EXPECT_EQ (front().holdSelector->getMaximum(), 2.0);
    EXPECT_EQ (front().helpButton->getBounds(), juce::Rectangle<int> (262, 0, 16, 14));
    EXPECT_EQ (front().getComponentAt (272, 5), front().helpButton.get());

    // Children in order: meter, help button, selector.
    ASSERT_EQ (front().getNumChildComponents(), 3);
    EXPECT_EQ (front().getChildComponent (0), front().meter.get());
    EXPECT_EQ (front().getChildComponent (1), front().helpButton.get());
    EXPECT_EQ (front().getChildComponent (2), front().holdSelector.get());

    // The page images and the face strip have their sizes.
    EXPECT_EQ (front().frontImage.getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (back().background.getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (front().faceStrip.getBounds(), juce::Rectangle<int> (0, 0, 250, 610));
    EXPECT_STREQ (ondrel::BackPanel::versionText, "v.2.0.1");

    // The VU meters' display runs every 20 ms.
    std::unique_ptr<juce::AudioProcessorEditor> running (processor->createEditor());
    EXPECT_EQ (dynamic_cast<Editor&> (*running).getTimerInterval(), 20);
}

TEST_F (OndrelEditorTest, FlipZoneAndClickTargets)
{
    qivtest::singleNeedleClickTargets<OndrelEditorTest, ondrel::FrontPanel> (*this);
}

// Ondrel's meter is handed the raw "Hold" value: the hold needle shows exactly where the
// processor's hold mode leaves Off.
TEST_F (OndrelEditorTest, TheHoldNeedleShowsFromWhereTheModeLeavesOff)
{
    const float below = std::nextafter (0.25f, 0.0f);
    const std::pair<float, bool> cases[] = {
        { 0.0f, false }, { below, false }, { 0.25f, true }, { 0.5f, true }, { 1.0f, true },
        { std::numeric_limits<float>::quiet_NaN(), false }, { std::numeric_limits<float>::infinity(), true },
        { -1.0f, false },
    };
    auto& meter = *front().meter;
    for (auto [v, shown] : cases)
    {
        SCOPED_TRACE (v);
        meter.setValues (0.5f, 0.7f, v, 1.0f);
        EXPECT_EQ (meter.holdShown, shown);
        EXPECT_EQ (meter.ledState, 1.0f);
        if (std::isfinite (v) && v >= 0.0f && v <= 1.0f)
        {
            EXPECT_EQ (shown, processor->holdModeFor (v) >= 1.0f); // the same point as the processor's mode
        }
    }
}

TEST_F (OndrelEditorTest, OpeningWithHoldBetweenModesShowsInfinityAndLeavesTheHostsValue)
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

TEST_F (OndrelEditorTest, SelectorFollowsTheParameterExceptWhileTheUserIsChangingIt)
{
    processor->setParameter (0, 1.0f);
    editor->timerCallback();
    EXPECT_EQ (front().holdSelector->getValue(), 2.0);

    // The user drags to Off: until the change callback has run, the tick leaves the selector alone.
    front().holdSelector->setValue (0.0, juce::sendNotificationSync);
    EXPECT_TRUE (front().userChanging);
    processor->setParameter (0, 0.5f);
    editor->timerCallback();
    EXPECT_EQ (front().holdSelector->getValue(), 0.0);

    pump(); // the change callback: the selector's Off becomes the parameter, the flag clears
    EXPECT_FALSE (front().userChanging);
    EXPECT_EQ (processor->getParameter (0), 0.0f);
    EXPECT_FALSE (front().flipRequest || back().isVisible()); // moving the selector never flips

    EXPECT_TRUE (front().holdSelector->isDoubleClickReturnEnabled());
    EXPECT_EQ (front().holdSelector->getDoubleClickReturnValue(), 0.0);
}

TEST_F (OndrelEditorTest, TickShowsNeedleHoldAndOverLed)
{
    processor->setParameter (0, 1.0f); // On
    feed (1.2f, 3); // over full scale for longer than the over count of 3
    editor->timerCallback();
    auto& meter = *front().meter;
    EXPECT_EQ (meter.ledState, 1.0f);
    EXPECT_EQ (processor->overCount, 0.0); // consumed
    EXPECT_TRUE (meter.holdShown);
    EXPECT_GT (processor->displayLevel, 0.2f);
    EXPECT_EQ (processor->displayLevel, processor->level); // a rising needle jumps

    feed (0.0f, 1);
    editor->timerCallback();
    EXPECT_EQ (meter.ledState, 0.0f); // latched
    EXPECT_TRUE (editor->overLatch);
    meter.overClearRequest = true;
    editor->timerCallback();
    EXPECT_EQ (meter.ledState, -1.0f); // at once on the click
    EXPECT_TRUE (editor->overLatch);
    editor->timerCallback();
    EXPECT_FALSE (editor->overLatch); // the latch drops on the following tick

    // Off hides the hold needle.
    processor->setParameter (0, 0.0f);
    editor->timerCallback();
    EXPECT_FALSE (meter.holdShown);
}

TEST_F (OndrelEditorTest, AClickResetsTheHoldOnlyInInfinity)
{
    auto& meter = *front().meter;
    feed (0.5f, 30);
    feed (0.05f, 20);
    ASSERT_GT (processor->hold, processor->level);

    // On: the click changes no hold.
    processor->setParameter (0, 1.0f);
    const float held = processor->hold;
    meter.holdResetRequest = true;
    editor->timerCallback();
    EXPECT_FALSE (meter.holdResetRequest);
    EXPECT_EQ (processor->hold, held);

    // Infinity with a gathered maximum: the hold needle moves onto the needle.
    processor->setParameter (0, 0.5f);
    editor->timerCallback();
    EXPECT_EQ (processor->holdMax, (double) processor->displayHold);
    // The tick that takes the click shows the hold on the needle at once, and the maximum stays
    // there: the display does not glide down from the old peak and raise the maximum again.
    meter.holdResetRequest = true;
    editor->timerCallback();
    EXPECT_EQ (processor->hold, processor->displayLevel);
    EXPECT_EQ (processor->holdAge, 0.0f);
    EXPECT_NEAR (processor->displayHold, processor->displayLevel, 1e-6f);
    EXPECT_NEAR (processor->holdMax, processor->displayLevel, 1e-6);
    feed (0.05f, 1);
    editor->timerCallback();
    EXPECT_LT (processor->holdMax, 0.5 * held);

    // Infinity with an empty maximum: it stays empty and the hold rests at -0.05.
    processor->setParameter (0, 1.0f); // empties it
    processor->setParameter (0, 0.5f);
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        processor->resetHoldMaxima (0.0f);
    }
    EXPECT_EQ (processor->holdMax, -0.05);
    EXPECT_EQ (processor->hold, -0.05f);
}

// The face is drawn into a picture of the page's own, and only when its row changes or after a
// change message; the framework's cached front picture stays as loaded.
TEST_F (OndrelEditorTest, TheFaceIsDrawnOnlyWhenItsRowChanges)
{
    auto& page = front();
    const juce::Point<int> inFace { 12 + 30, 16 + 10 }; // paper near the face's top-left corner
    EXPECT_EQ (page.backlightLevel, 2);
    EXPECT_NE (page.background, page.frontImage); // the opening's change message drew row 2 into a copy
    EXPECT_EQ (page.background.getPixelAt (inFace.x, inFace.y), stripPixel (2, 30, 10));

    const auto drawn = page.background;
    for (int tick = 0; tick < 5; ++tick)
        editor->timerCallback();
    EXPECT_EQ (page.background, drawn); // same row: nothing drawn

    // A new backlight setting: the next tick draws its row.
    processor->setMeterSetting (ondrel::backlightType, 0.75f);
    editor->timerCallback();
    EXPECT_EQ (page.backlightLevel, 3);
    EXPECT_NE (page.background, drawn);
    EXPECT_EQ (page.background.getPixelAt (inFace.x, inFace.y), stripPixel (3, 30, 10));
    EXPECT_NE (stripPixel (3, 30, 10), stripPixel (2, 30, 10));

    // While the user operates a control the tick leaves the face alone.
    const auto row3 = page.background;
    processor->setMeterSetting (ondrel::backlightType, 0.0f);
    page.userChanging = true;
    editor->timerCallback();
    EXPECT_EQ (page.background, row3);

    // A change message draws the row even when it is the same.
    page.holdSelector->setValue (1.0, juce::sendNotificationSync);
    pump();
    EXPECT_EQ (page.backlightLevel, 0);
    const auto row0 = page.background;
    page.sendChangeMessage();
    pump();
    EXPECT_NE (page.background, row0);
    EXPECT_EQ (page.background.getPixelAt (inFace.x, inFace.y), stripPixel (0, 30, 10));

    // The cached front picture never had a face row drawn into it.
    const auto cached = juce::ImageCache::getFromMemory (OndrelArt::front_png, OndrelArt::front_pngSize);
    EXPECT_EQ (cached, page.frontImage);
    const auto fresh = juce::PNGImageFormat::loadFrom (OndrelArt::front_png, (size_t) OndrelArt::front_pngSize);
    EXPECT_EQ (cached.getPixelAt (inFace.x, inFace.y), fresh.getPixelAt (inFace.x, inFace.y));
}

TEST_F (OndrelEditorTest, TickSkipsTheMeterWhileTheAudioThreadHoldsTheLockButSyncsAndPolls)
{
    qivtest::tickSkipsTheMeterWhileTheAudioThreadHoldsTheLockButSyncsAndPolls (*this, "vuHold", store, holdMs);
}

TEST_F (OndrelEditorTest, FlippingBackFromTheBackPageReloadsTheSettings)
{
    qivtest::flippingBackFromTheBackPageReloadsTheSettings (*this, "vuHold", store, holdMs);
}

TEST_F (OndrelEditorTest, OnlyOneWindowPollsAndTheRolePassesOnWhenItCloses)
{
    ondrel::QivOndrelAudioProcessor secondProcessor;
    auto second = openEditor (secondProcessor);
    EXPECT_TRUE (editor->poller.ownsPoller);
    EXPECT_FALSE (second->poller.ownsPoller);

    // The owner reloads on its 1501st tick and not before; the other window never does. The
    // backlight that came with the reload reaches both windows' faces at their next tick.
    store ("vuHold", "0");
    store ("vuBacklit", "1");
    for (int tick = 1; tick <= 1500; ++tick)
    {
        editor->timerCallback();
        second->timerCallback();
    }
    EXPECT_EQ (holdMs(), 1000.0);
    EXPECT_EQ (second->frontPanel->backlightLevel, 2);
    editor->timerCallback();
    EXPECT_EQ (holdMs(), 100.0);
    second->timerCallback();
    EXPECT_EQ (second->frontPanel->backlightLevel, 4);
    editor->timerCallback();
    EXPECT_EQ (front().backlightLevel, 4);

    qivtest::thePollingRolePassesOnWhenTheOwnerCloses (*this, *second, "vuHold", store, holdMs);
}

// Tessil in another process saves through its settings code and the real store; Ondrel here
// follows and never writes.
TEST (OndrelFollowsAnotherProcess, ConstructionAndTheOpenWindowsPollPickUpWhatTessilSaved)
{
    qivtest::clearSettings();
    const auto keyFile = SettingsStore::fileForKey (vu::keyPath);

    // Nothing stored: an Ondrel with its window opened, polled and closed creates no file.
    qivtest::openPollAndClose<WindowTest>();
    EXPECT_FALSE (keyFile.exists());

    const auto tessil = [] (int type, const char* value)
    { qivtest::runToSuccess ({ QIV_TESSIL_SETTINGS_HELPER, juce::String (type), value }); };

    ondrel::QivOndrelAudioProcessor p;
    auto e = openEditor (p);
    EXPECT_EQ (holdMs(), 1000.0);

    tessil (vu::holdTimeType, "0");
    ASSERT_TRUE (keyFile.existsAsFile());
    for (int tick = 1; tick <= 1500; ++tick)
        e->timerCallback();
    EXPECT_EQ (holdMs(), 1000.0); // not before the 1501st tick
    e->timerCallback();
    EXPECT_EQ (holdMs(), 100.0);

    // An Ondrel constructed after a save meters with it: type A at 61.89 ms.
    tessil (vu::meterTypeType, "0");
    tessil (vu::integrationType, "0");
    {
        ondrel::QivOndrelAudioProcessor later;
        EXPECT_EQ (ondrel::settings().meterType.load(), 0.0f);
        EXPECT_NEAR (ondrel::settings().integrationMs.load(), 61.89, 0.005);
        later.prepareToPlay (48000.0, 480);
        EXPECT_NEAR (later.riseFilterL->frequency, 857.6 / 61.89, 1e-3);
    }

    // None of this wrote the store.
    qivtest::expectFollowersLeaveTheStoreAlone<WindowTest> (keyFile, e);
}
