#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qivtest
{
// This test process's settings folder ($XDG_CONFIG_HOME), created empty at start.
juce::File privateConfigHome();

// Empties the settings folder.
void clearSettings();
} // namespace qivtest
