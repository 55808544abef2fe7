#pragma once

#include <juce_core/juce_core.h>

// The suite's user manual, whose location the installer keeps in the shared settings.
namespace UserManual
{
// The stored path of the manual, or an empty text when none is stored.
juce::String readManualPath();

// Opens the manual with the desktop's default handler. Only a path naming an existing regular
// file is opened, and it reaches the opener as one argument, never through a shell, so no
// character in it can run a command. Returns whether the opener was started; failures are
// otherwise silent. The opener can be replaced for tests.
bool open (const juce::File& manual, const juce::String& opener = "xdg-open");
} // namespace UserManual
