#pragma once

// What a host and a sibling product do around a processor in a test: a block run as the host's
// audio thread runs it, and a value saved into the shared settings store.

#include "SettingsStore.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace qivtest
{
// One processBlock with the callback lock held, as the host's audio thread calls it.
inline void process (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (p.getCallbackLock());
    p.processBlock (buffer, midi);
}

// Saves `text` as the value `valueName` under the settings key `keyPath`, as the product that
// owns the key does.
inline void storeValue (const juce::String& keyPath, const char* valueName, const juce::String& text)
{
    ASSERT_TRUE (SettingsStore::setValue (keyPath + "\\" + valueName, text));
}

// Runs another process (a sibling product saving its settings, say) to its end, at most 30 s;
// it must exit with 0.
inline void runToSuccess (const juce::StringArray& command)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (30000));
    ASSERT_EQ (child.getExitCode(), 0u) << output;
}
} // namespace qivtest
