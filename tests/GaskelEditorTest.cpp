// Qiv Gaskel's window, what is its own: a click on the meter resets the held peak in every mode,
// Off keeps tracking the hold, and a Gaskel constructed after Brolt saved meters with it. What
// both follower windows do alike is in WindowBehaviourTest.cpp.

#include "GaskelEditor.h"
#include "HostTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using WindowTest = qivtest::WindowTest<gaskel::QivGaskelAudioProcessor, gaskel::QivGaskelAudioProcessorEditor>;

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

// Unlike the VU follower's, Gaskel's hold needle returns to the needle on a click also in On; Off
// hides it but keeps tracking it, and On shows it again at the present level.
TEST_F (GaskelEditorTest, AClickResetsTheHoldAndOffKeepsTrackingIt)
{
    auto& meter = *front().meter;
    processor->setParameter (0, 1.0f); // On
    feed (1.0f, 3);
    feed (0.0f, 1);
    editor->timerCallback();
    ASSERT_GT (processor->hold, processor->level);
    meter.holdResetRequest = true;
    editor->timerCallback();
    EXPECT_FALSE (meter.holdResetRequest);
    EXPECT_EQ (processor->hold, processor->level);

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

// Brolt in another process saves its reference through the real store.
TEST (GaskelFollowsAnotherProcess, AGaskelConstructedAfterBroltSavedMetersWithIt)
{
    qivtest::clearSettings();
    const auto go = qivtest::privateConfigHome().getChildFile ("go");
    go.create(); // save at once
    qivtest::runToSuccess ({ QIV_STORE_CONTENTION_HELPER, "meter", juce::String (peak::referenceType), "1",
                             go.getFullPathName() });

    gaskel::QivGaskelAudioProcessor later;
    EXPECT_DOUBLE_EQ (gaskel::settings().refGain.load(), 1.0);
}
