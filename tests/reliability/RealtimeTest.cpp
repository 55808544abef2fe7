// processBlock runs on the host's audio thread: an allocation there can take the allocator's
// lock, a lock wait can stall behind the message thread, and file access can block for
// milliseconds. None of them may happen in any block of any product, including the empty
// block, single samples and the first block after an activation.

#include "Products.h"
#include "RealtimeHooks.h"
#include "../TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <atomic>
#include <mutex>
#include <thread>

namespace
{
using namespace qivrel;

juce::String describe (const QivRealtimeCounts& c)
{
    return juce::String (c.allocations) + " allocations, " + juce::String (c.deallocations) + " frees, "
           + juce::String (c.lockWaits) + " lock waits, " + juce::String (c.fileCalls) + " file calls";
}

bool isClean (const QivRealtimeCounts& c)
{
    return c.allocations == 0 && c.deallocations == 0 && c.lockWaits == 0 && c.fileCalls == 0;
}

// Without this the other test would pass just as well with hooks that count nothing.
TEST (Realtime, TheCountersSeeWhatTheyAreMeantToCatch)
{
    qivBeginRealtimeMeasure();
    int* volatile escaped = new int (1); // volatile: the compiler may not drop the pair
    delete escaped;
    auto counts = qivEndRealtimeMeasure();
    EXPECT_EQ (counts.allocations, 1);
    EXPECT_EQ (counts.deallocations, 1);

    juce::String text;
    qivBeginRealtimeMeasure();
    text << "a string long enough to need the heap, whatever the small-string rules are";
    counts = qivEndRealtimeMeasure();
    EXPECT_GE (counts.allocations, 1) << "the framework's allocations must be counted too";

    if (! qivRealtimeHooksCoverLibc())
        GTEST_SKIP() << "malloc, locks and file calls belong to the sanitizer in this build";

    std::mutex m;
    qivBeginRealtimeMeasure();
    void* p = std::malloc (16);
    std::free (p);
    m.lock();
    m.unlock();
    const bool opened = juce::File ("/proc/self/status").loadFileAsString().isNotEmpty();
    counts = qivEndRealtimeMeasure();
    EXPECT_GE (counts.allocations, 1);
    EXPECT_GE (counts.lockWaits, 1);
    EXPECT_TRUE (opened);
    EXPECT_GE (counts.fileCalls, 2);

    // Other threads are none of the measurement's business.
    std::atomic<int> stage { 0 };
    std::thread other ([&]
    {
        while (stage.load() != 1) {}
        int* volatile elsewhere = new int (2);
        delete elsewhere;
        stage = 2;
    });
    qivBeginRealtimeMeasure();
    stage = 1;
    while (stage.load() != 2) {}
    counts = qivEndRealtimeMeasure();
    other.join();
    EXPECT_TRUE (isClean (counts)) << describe (counts);
}

TEST (Realtime, NoBlockOfAnyProductAllocatesLocksOrTouchesFiles)
{
    qivtest::clearSettings();
    constexpr int blockSizes[] = { 512, 0, 1, 3, 64, 4096, 4097 };
    constexpr int maxBlock = 4097;
    juce::MidiBuffer midi;

    for (auto& product : products())
    {
        // Hosts with more outputs than inputs are the (1,2) configuration; every declared one runs.
        for (auto layout : product.layouts)
            for (int paramValue : { 0, 1 })
            {
                const std::string where = product.name.toStdString() + " (" + std::to_string (layout.inputs) + ","
                                          + std::to_string (layout.outputs) + "), parameters at " + std::to_string (paramValue);
                SCOPED_TRACE (where);
                auto p = product.create();
                ASSERT_TRUE (setLayout (*p, layout));
                for (auto* param : p->getParameters())
                    param->setValue ((float) paramValue);

                const int channels = juce::jmax (layout.inputs, layout.outputs);
                // The buffer is made before measuring, as the wrapper keeps its own.
                juce::AudioBuffer<float> buffer (channels, maxBlock);

                for (double rate : { 44100.0, 96000.0 })
                {
                    p->setRateAndBufferSizeDetails (rate, maxBlock);
                    p->prepareToPlay (rate, maxBlock);

                    // The first block after each activation comes first in the list.
                    for (int n : blockSizes)
                        for (int signal = 0; signal < 3; ++signal)
                        {
                            buffer.setSize (channels, n, false, false, true);
                            for (int ch = 0; ch < channels; ++ch)
                                for (int i = 0; i < n; ++i)
                                    buffer.setSample (ch, i, signal == 2 && i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                                       : (float) std::sin (0.01 * i * (signal + 1)));

                            const juce::ScopedLock sl (p->getCallbackLock());
                            qivBeginRealtimeMeasure();
                            p->processBlock (buffer, midi);
                            const auto counts = qivEndRealtimeMeasure();
                            EXPECT_TRUE (isClean (counts))
                                << describe (counts) << " in a block of " << n << " at " << rate << " Hz, signal " << signal;
                        }

                    p->releaseResources();
                }
            }
    }
}
} // namespace
