/*
 * Reports whether an X display can be reached, and puts a component on the desktop as a visible
 * top-level window.
 */
#include "DesktopWindow.h"

#include <cstdlib>

#include <X11/Xlib.h>

namespace qivtest
{
bool displayReachable()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0
           && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void showOnDesktop (juce::Component& window)
{
    // As a static local, this installs the handler on the first call only.
    static const auto previous = XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    juce::ignoreUnused (previous);
    window.addToDesktop (0);
    window.setVisible (true);
}
} // namespace qivtest
