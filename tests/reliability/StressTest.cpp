// All threads of a host at once, for every product: an audio thread running blocks under the
// callback lock, a host thread moving parameters and saving and restoring state, and the
// message thread changing and saving the process-wide settings and running the display.
// Built for ThreadSanitizer (see run-reliability.sh); in a plain build it still checks that
// nothing crashes and that the meters end finite.

#include "Products.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace qivrel;

// Long enough for every pair of calls to meet many times, short enough for CI; a run can be
// made longer with QIV_STRESS_SECONDS.
double stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QIV_STRESS_SECONDS", "3");
    return juce::jlimit (0.1, 600.0, text.getDoubleValue());
}

// Block sizes an audio thread meets: the empty flush block, single samples, odd sizes and a
// large block.
constexpr int blockSizes[] = { 0, 1, 3, 64, 127, 512, 4096 };
constexpr int maxBlock = 4096;

void audioThread (juce::AudioProcessor& p, int numChannels, std::atomic<bool>& stop, std::atomic<int>& blocks)
{
    juce::AudioBuffer<float> buffer (numChannels, maxBlock);
    juce::MidiBuffer midi;
    juce::Random random (1);
    double phase = 0.0;

    while (! stop.load())
    {
        const int n = blockSizes[random.nextInt ((int) std::size (blockSizes))];
        buffer.setSize (numChannels, n, false, false, true);
        const float amplitude = random.nextFloat() * 1.5f; // now and then over full scale
        for (int i = 0; i < n; ++i)
        {
            const auto x = amplitude * (float) std::sin (phase);
            phase += 0.07;
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, ch == 0 ? x : -0.5f * x);
        }

        // As the format wrappers do: the whole block under the processor's callback lock.
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (buffer, midi);
        blocks.fetch_add (1, std::memory_order_relaxed);
    }
}

void hostThread (juce::AudioProcessor& p, const juce::Array<juce::MemoryBlock>& otherSessions, std::atomic<bool>& stop,
                 std::atomic<int>& calls)
{
    juce::Random random (2);
    auto& params = p.getParameters();
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    while (! stop.load())
    {
        const int index = random.nextInt (params.size());
        auto* param = params[index];
        const float value = random.nextFloat();

        switch (random.nextInt (7))
        {
            case 0: param->setValue (value); break;
            case 1: param->setValueNotifyingHost (value); break;
            case 2: (void) param->getText (param->getValue(), 64); break;
            case 3:
                JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
                p.setParameter (index, value);
                (void) p.getParameterText (index);
                (void) p.getParameter (index);
                JUCE_END_IGNORE_WARNINGS_GCC_LIKE
                break;
            case 4: p.getStateInformation (saved); break;
            case 5: p.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            default:
            {
                // A chunk from another session, as a host restoring a project would send.
                auto& other = otherSessions.getReference (random.nextInt (otherSessions.size()));
                p.setStateInformation (other.getData(), (int) other.getSize());
                break;
            }
        }
        calls.fetch_add (1, std::memory_order_relaxed);
    }
}

struct Running
{
    const Product* product = nullptr;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<MessageThreadActor> actor;
    juce::Array<juce::MemoryBlock> otherSessions;
    std::atomic<int> blocks { 0 }, hostCalls { 0 };
    int settingChanges = 0;
};

TEST (Stress, HostAudioAndMessageThreadsOfEveryProductAtOnce)
{
    std::vector<std::unique_ptr<Running>> running;
    for (auto& product : products())
    {
        auto r = std::make_unique<Running>();
        r->product = &product;
        r->processor = product.create();
        ASSERT_TRUE (setLayout (*r->processor, product.layouts.front())) << product.name;
        r->processor->prepareToPlay (48000.0, maxBlock);
        r->actor = product.makeMessageThreadActor (*r->processor);

        // State chunks of other sessions, written by the product itself with random parameters.
        juce::Random random (4);
        auto other = product.create();
        for (int i = 0; i < 8; ++i)
        {
            for (auto* param : other->getParameters())
                param->setValue (random.nextFloat());
            juce::MemoryBlock chunk;
            other->getStateInformation (chunk);
            r->otherSessions.add (chunk);
        }
        running.push_back (std::move (r));
    }

    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (auto& r : running)
    {
        const int channels = juce::jmax (r->processor->getTotalNumInputChannels(), r->processor->getTotalNumOutputChannels());
        threads.emplace_back (audioThread, std::ref (*r->processor), channels, std::ref (stop), std::ref (r->blocks));
        threads.emplace_back (hostThread, std::ref (*r->processor), std::cref (r->otherSessions), std::ref (stop), std::ref (r->hostCalls));
    }

    // This test runs on the message thread (the framework was initialised on it).
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    juce::Random random (3);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();
    int round = 0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        for (auto& r : running)
        {
            auto& product = *r->product;
            if (! product.settingTypes.empty())
            {
                const int type = product.settingTypes[(size_t) random.nextInt ((int) product.settingTypes.size())];
                // Mostly the control range, sometimes its ends exactly.
                const int pick = random.nextInt (10);
                const float value = pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
                product.setMeterSetting (*r->processor, type, value);
                ++r->settingChanges;
            }
            r->actor->step (random);
            if (round % 64 == 0 && product.saveSettings)
                product.saveSettings();
        }
        ++round;
        std::this_thread::yield();
    }

    stop = true;
    for (auto& t : threads)
        t.join();

    for (auto& r : running)
    {
        SCOPED_TRACE (r->product->name.toStdString());
        // Every party must have had its turn, or the run proves nothing.
        EXPECT_GT (r->blocks.load(), 100);
        EXPECT_GT (r->hostCalls.load(), 100);
        if (! r->product->settingTypes.empty())
        {
            EXPECT_GT (r->settingChanges, 100);
        }

        const juce::ScopedLock sl (r->processor->getCallbackLock());
        const auto meters = r->product->readMeters (*r->processor);
        EXPECT_TRUE (isFiniteAndAtOrAboveRest (meters)) << describe (meters);
        r->actor.reset();
    }
}
} // namespace
