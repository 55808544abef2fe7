// The entry point of every product's Standalone application (compiled into the Standalone
// targets only, which build the framework's application with a custom entry point).
//
// The framework's application opens its window unconditionally: without an X display it goes
// on with no connection and crashes on the first window it creates. So before anything of the
// framework starts (no settings read, no file written), the display is tried exactly as the
// framework will try it, and without one the application says what it needs and ends.

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cstdio>
 #include <cstdlib>
 #include <dlfcn.h>
 #include <string>
#endif

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
#if JUCE_LINUX || JUCE_BSD
// The exit status of a start without a display (sysexits' EX_UNAVAILABLE): scripts that start a
// Standalone can tell it from a failure of the application itself.
constexpr int noDisplayStatus = 69;

// The display the framework opens: the one DISPLAY names, or ":0.0" when DISPLAY is unset or
// empty.
const char* displayToOpen()
{
    const char* name = std::getenv ("DISPLAY");
    return name == nullptr || *name == 0 ? ":0.0" : name;
}

// Whether an X display can be opened: displayToOpen, through the X library the framework loads
// at run time, with the framework's two attempts.
bool displayCanBeOpened()
{
    const char* name = displayToOpen();

    void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));

    bool opened = false;
    if (openDisplay != nullptr && closeDisplay != nullptr)
    {
        for (int attempt = 0; attempt < 2 && ! opened; ++attempt)
        {
            if (void* display = openDisplay (name))
            {
                closeDisplay (display);
                opened = true;
            }
        }
    }
    ::dlclose (x11);
    return opened;
}
#endif
} // namespace

int main (int argc, char* argv[])
{
#if JUCE_LINUX || JUCE_BSD
    if (! displayCanBeOpened())
    {
        // Which display was tried, and why: a DISPLAY that is set but empty is not the same
        // mistake as one that is missing, and in both cases ":0.0" was tried in its place.
        const char* display = std::getenv ("DISPLAY");
        const auto tried = display == nullptr ? std::string ("DISPLAY is not set, so ") + displayToOpen() + " was tried"
                           : *display == 0    ? std::string ("DISPLAY is empty, so ") + displayToOpen() + " was tried"
                                              : std::string ("DISPLAY=") + display;
        std::fprintf (stderr,
                      "%s needs a graphical display, and none can be opened here (%s).\n"
                      "Start it on the desktop, or over ssh with X forwarding (ssh -X).\n",
                      JucePlugin_Name, tried.c_str());
        return noDisplayStatus;
    }
#endif

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
