#pragma once

// Driving a product's window in a test: its processor at 48 kHz in blocks of 480 with the window
// open and the window's timer stopped (ticks are driven by hand), blocks fed as the host's audio
// thread runs them, clicks, delivering the messages the pages post, what the host is told, and an
// audio thread that holds the callback lock while a tick runs.

#include "HostTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>

namespace qivtest
{
// Delivers the change and command messages the pages posted.
inline void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

// A mouse press at p on c, with the given buttons and modifiers.
inline juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> p,
                                 juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, buttons, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}

// Counts what the host would be told.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::Array<std::pair<int, float>> changes;
};

// The host's audio thread inside processBlock: holds the processor's callback lock from
// construction until release() (or destruction).
class AudioThreadHoldingTheLock
{
public:
    explicit AudioThreadHoldingTheLock (juce::AudioProcessor& p)
        : thread ([this, &p]
                  {
                      const juce::ScopedLock sl (p.getCallbackLock());
                      locked = true;
                      while (! released)
                          std::this_thread::yield();
                  })
    {
        while (! locked)
            std::this_thread::yield();
    }

    ~AudioThreadHoldingTheLock() { release(); }

    void release()
    {
        released = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> locked { false }, released { false };
    std::thread thread;
};

// A product's processor with its window. A test's SetUp empties what settings it must and calls
// start(); the members are public so that test bodies shared between products can drive them.
template <typename Processor, typename Editor>
class WindowTest : public ::testing::Test
{
public:
    using ProcessorType = Processor;

    // The product's window with its timer stopped.
    static std::unique_ptr<Editor> openEditor (Processor& p)
    {
        std::unique_ptr<Editor> e (dynamic_cast<Editor*> (p.createEditor()));
        if (e != nullptr)
            e->stopTimer(); // ticks are driven by hand
        return e;
    }

    // A processor on `inputs` input channels and two outputs, with its window open.
    void start (int inputs)
    {
        processor = std::make_unique<Processor>();
        processor->setPlayConfigDetails (inputs, 2, 48000.0, 480);
        processor->prepareToPlay (48000.0, 480);
        open();
    }

    void open()
    {
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        pump();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Blocks of a square wave of the given level on the first `fedChannels` channels of a stereo
    // buffer, as the host's audio thread runs them.
    void feed (float level, int blocks = 1)
    {
        juce::AudioBuffer<float> b (2, 480);
        b.clear(); // the channels not fed are silent
        for (int n = 0; n < blocks; ++n)
        {
            for (int ch = 0; ch < fedChannels; ++ch)
                for (int i = 0; i < 480; ++i)
                    b.setSample (ch, i, (i & 1) ? level : -level);
            process (*processor, b);
        }
    }

    auto& front() { return *editor->frontPanel; }
    auto& back() { return *editor->backPanel; }

    int fedChannels = 2;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};

// Test bodies every follower's window passes (a one-needle product that follows its sibling's
// stored settings). `store (valueName, text)` saves a value as the sibling does, `holdName` is the
// sibling's stored hold time, and `holdMs()` the hold time the follower uses now.
template <typename Test, typename Store, typename HoldMs>
void tickSkipsTheMeterWhileTheAudioThreadHoldsTheLockButSyncsAndPolls (Test& t, const char* holdName, Store store,
                                                                       HoldMs holdMs)
{
    auto& processor = *t.processor;
    auto& editor = *t.editor;
    t.feed (0.5f, 10);
    processor.setParameter (0, 1.0f);
    editor.poller.pollTicks = 1500; // the next tick reloads
    store (holdName, "0");

    AudioThreadHoldingTheLock audio (processor);
    processor.displayLevel = -123.0f;
    processor.overCount = 5.0;
    editor.timerCallback(); // returns at once: the reload needs no lock
    EXPECT_EQ (processor.displayLevel, -123.0f);
    EXPECT_EQ (processor.overCount, 5.0);
    EXPECT_EQ (t.front().holdSelector->getValue(), 2.0);
    EXPECT_EQ (holdMs(), 100.0);

    audio.release();
    editor.timerCallback();
    EXPECT_NE (processor.displayLevel, -123.0f);
}

template <typename Test, typename Store, typename HoldMs>
void flippingBackFromTheBackPageReloadsTheSettings (Test& t, const char* holdName, Store store, HoldMs holdMs)
{
    auto& front = t.front();
    auto& back = t.back();
    front.mouseDown (clickAt (front, { 60.0f, 150.0f }));
    pump();
    EXPECT_TRUE (back.isVisible());
    EXPECT_FALSE (front.isVisible());
    EXPECT_FALSE (front.flipRequest);

    store (holdName, "1"); // the sibling saves while our back page is up
    EXPECT_EQ (holdMs(), 1000.0);
    back.mouseDown (clickAt (back, { 10.0f, 10.0f }));
    pump();
    EXPECT_TRUE (front.isVisible());
    EXPECT_FALSE (back.isVisible());
    EXPECT_FALSE (back.flipRequest);
    EXPECT_DOUBLE_EQ (holdMs(), 10000.0);
}

// The single-needle front page's turn-over zone (y from 142, x 5..123), a click on the meter
// raising its requests without a flip, and any click on the back page, with any button, flipping
// back.
template <typename Test, typename FrontPanel>
void singleNeedleClickTargets (Test& t)
{
    auto& front = t.front();
    auto& back = t.back();
    const std::pair<juce::Point<int>, bool> clicks[] = {
        { { 5, 142 }, true },  { { 123, 166 }, true },  { { 60, 150 }, true },
        { { 4, 150 }, false }, { { 124, 150 }, false }, { { 60, 141 }, false },
    };
    for (auto& [point, flips] : clicks)
    {
        EXPECT_EQ (FrontPanel::isInFlipZone (point), flips) << point.toString();
        EXPECT_EQ (front.getComponentAt (point), &front) << point.toString(); // the page itself gets it
        front.flipRequest = false;
        front.mouseDown (clickAt (front, point.toFloat()));
        EXPECT_EQ (front.flipRequest, flips) << point.toString();
    }
    front.flipRequest = false;
    pump();

    ASSERT_EQ (front.getComponentAt (100, 60), front.meter.get());
    front.meter->mouseDown (clickAt (*front.meter, { 80.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (front.meter->holdResetRequest && front.meter->overClearRequest);
    EXPECT_FALSE (front.flipRequest);

    back.mouseDown (clickAt (back, { 200.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (back.flipRequest);
}

// After a first window took the polling role: the owner closes, the other window takes the role
// at its next tick and counts from the next, and a window opened then finds the role taken.
template <typename Test, typename Editor, typename Store, typename HoldMs>
void thePollingRolePassesOnWhenTheOwnerCloses (Test& t, Editor& second, const char* holdName, Store store, HoldMs holdMs)
{
    t.editor.reset();
    store (holdName, "1");
    second.timerCallback();
    EXPECT_TRUE (second.poller.ownsPoller);
    for (int tick = 1; tick <= 1500; ++tick)
        second.timerCallback();
    EXPECT_EQ (holdMs(), 100.0);
    second.timerCallback();
    EXPECT_DOUBLE_EQ (holdMs(), 10000.0);

    auto third = Test::openEditor (*t.processor);
    EXPECT_FALSE (third->poller.ownsPoller);
}

// A follower with its window opened, brought to reload at once, and closed: a follower only reads
// the store, so this must not create the settings file.
template <typename Test>
void openPollAndClose()
{
    typename Test::ProcessorType p;
    auto e = Test::openEditor (p);
    pump();
    e->poller.pollTicks = 1500;
    e->timerCallback();
}

// A further follower whose window flips to the back page and back, and the polling window `e`
// reloading, leave the sibling's settings file as it was; `e` is closed at the end.
template <typename Test, typename Editor>
void expectFollowersLeaveTheStoreAlone (const juce::File& keyFile, std::unique_ptr<Editor>& e)
{
    juce::MemoryBlock before;
    ASSERT_TRUE (keyFile.loadFileAsData (before));
    const auto modified = keyFile.getLastModificationTime();
    {
        typename Test::ProcessorType another;
        auto window = Test::openEditor (another);
        pump();
        window->frontPanel->flipRequest = true;
        window->changeListenerCallback (nullptr);
        window->backPanel->flipRequest = true;
        window->changeListenerCallback (nullptr);
    }
    e->poller.pollTicks = 1500;
    e->timerCallback();
    e.reset();
    juce::MemoryBlock after;
    ASSERT_TRUE (keyFile.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (keyFile.getLastModificationTime(), modified);
}
} // namespace qivtest
