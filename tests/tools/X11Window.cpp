// Looks for an application's top-level window on an X display and closes it as a user would:
//
//   qiv_x11_window find <window name>    exit status 0 when a top-level window of that name is
//                                        shown (mapped and viewable), 1 when none is
//   qiv_x11_window close <window name>   sends every such window WM_DELETE_WINDOW, the message a
//                                        window manager sends when its close button is pressed;
//                                        exit status 1 when there is none
//
// Exit status 2: wrong arguments or no display. The display is the one DISPLAY names.
//
// Without a window manager the top-level windows are the root window's children. The framework
// only looks up the window-manager protocol atoms, it never creates them, and on a server that no
// window manager has run on they do not exist: then it neither advertises the protocol nor
// recognises the message. Both commands therefore create the atoms, as a window manager does
// when it starts; they must exist before the application starts (a test runs its server with
// -noreset, so that they outlive this short-lived client).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int ignoreErrors (Display*, XErrorEvent*)
{
    // A window may vanish between listing and asking about it; it then simply does not match.
    return 0;
}

// The window's WM_NAME as raw bytes: the framework stores it as UTF-8, which XFetchName (Latin-1
// text only) does not return.
std::string windowName (Display* display, Window window)
{
    XTextProperty property {};
    if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
        return {};
    std::string result (reinterpret_cast<const char*> (property.value), property.nitems);
    XFree (property.value);
    return result;
}

std::vector<Window> shownWindowsNamed (Display* display, const std::string& name)
{
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && windowName (display, children[i]) == name)
            found.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3 || (std::strcmp (argv[1], "find") != 0 && std::strcmp (argv[1], "close") != 0))
    {
        std::fprintf (stderr, "usage: %s find|close <window name>\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }
    XSetErrorHandler (ignoreErrors);

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    const auto windows = shownWindowsNamed (display, argv[2]);
    if (std::strcmp (argv[1], "close") == 0)
    {
        for (const auto window : windows)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) deleteWindow;
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent (display, window, False, NoEventMask, &event);
        }
    }
    XSync (display, False);
    XCloseDisplay (display);
    return windows.empty() ? 1 : 0;
}
