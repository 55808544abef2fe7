// Qiv Ondrel's window, what is its own: its page pictures and display rate, the meter's hold
// needle rule, a click resetting the hold only in Infinity, the backlit face and when it is drawn
// (also from a poll's reload), and an Ondrel constructed after Tessil saved metering with it. What
// both follower windows do alike is in WindowBehaviourTest.cpp.

#include "HostTestSupport.h"
#include "OndrelArt.h"
#include "OndrelEditor.h"
#include "TestSupport.h"
#include "VuFace.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
void store (const char* valueName, const juce::String& text) { qivtest::storeValue (vu::keyPath, valueName, text); }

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

TEST_F (OndrelEditorTest, PagePicturesAndDisplayRate)
{
    // The page images and the face strip have their sizes.
    EXPECT_EQ (front().frontImage.getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (back().background.getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (front().faceStrip.getBounds(), juce::Rectangle<int> (0, 0, 250, 610));
    EXPECT_STREQ (ondrel::BackPanel::versionText, "v.2.0.1");

    // The VU meters' display runs every 20 ms.
    std::unique_ptr<juce::AudioProcessorEditor> running (processor->createEditor());
    EXPECT_EQ (dynamic_cast<Editor&> (*running).getTimerInterval(), 20);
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

// The backlight that came with the polling window's reload reaches every window's face at its next
// tick.
TEST_F (OndrelEditorTest, ABacklightAPollReadReachesEveryWindowsFace)
{
    ondrel::QivOndrelAudioProcessor secondProcessor;
    auto second = openEditor (secondProcessor);
    ASSERT_TRUE (editor->poller.ownsPoller);

    store ("vuBacklit", "1");
    editor->poller.pollTicks = 1499; // the owner reloads on its next tick but one
    second->timerCallback();
    editor->timerCallback();
    EXPECT_EQ (second->frontPanel->backlightLevel, 2);
    EXPECT_EQ (front().backlightLevel, 2);
    editor->timerCallback(); // the reload
    second->timerCallback();
    EXPECT_EQ (second->frontPanel->backlightLevel, 4);
    editor->timerCallback();
    EXPECT_EQ (front().backlightLevel, 4);
}

// Tessil in another process saves through its settings code and the real store.
TEST (OndrelFollowsAnotherProcess, AnOndrelConstructedAfterTessilSavedMetersWithIt)
{
    qivtest::clearSettings();
    const auto tessil = [] (int type, const char* value)
    { qivtest::runToSuccess ({ QIV_TESSIL_SETTINGS_HELPER, juce::String (type), value }); };

    // Type A at 61.89 ms.
    tessil (vu::meterTypeType, "0");
    tessil (vu::integrationType, "0");
    ondrel::QivOndrelAudioProcessor later;
    EXPECT_EQ (ondrel::settings().meterType.load(), 0.0f);
    EXPECT_NEAR (ondrel::settings().integrationMs.load(), 61.89, 0.005);
    later.prepareToPlay (48000.0, 480);
    EXPECT_NEAR (later.riseFilterL->frequency, 857.6 / 61.89, 1e-3);
}
