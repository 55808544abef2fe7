#pragma once

// Putting a test's window on a real desktop, for what only a window on a desktop has (the keyboard
// focus). That needs an X display; the tests that use it skip without one, and ctest runs them
// again under Xvfb where it is installed.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qivtest
{
// Whether an X display is reachable. Without DISPLAY the framework is not asked at all.
bool displayReachable();

// Adds the component to the desktop as a plain top-level window and shows it. A bare X server with
// no window manager lacks atoms the framework writes properties with; outside an application
// object the framework installs no X error handler, and Xlib's default one would end the process
// on those harmless errors, so this installs one that ignores them.
void showOnDesktop (juce::Component& window);
} // namespace qivtest
