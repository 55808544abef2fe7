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
} // namespace qivtest
