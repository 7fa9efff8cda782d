/*
 * Gives a test its own Xlib connection for acting on another program's windows as a user and the
 * window manager would. It finds windows by exact title and process ID through window properties,
 * reads their requested and actual geometry, copies their pixels, moves, resizes and closes them,
 * and fakes a left click. The connection is kept as an untyped pointer that `dpy` casts back, so
 * the header needs no X11 types. The error handler installed at construction is process-wide, so a
 * failing request makes the query return empty results rather than end the process.
 */
#include "X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace vorn_app_test
{
namespace
{
Display* dpy (void* d) { return static_cast<Display*> (d); }

// Reads up to 4096 32-bit items of the named property when it has the given type. The result is
// empty when the property is absent, has another type or is not format 32. Xlib hands format-32
// data back as an array of `long`, which is why it is read through `unsigned long*`.
std::vector<unsigned long> cardinalList (Display* d, ::Window w, const char* name, Atom type)
{
    std::vector<unsigned long> result;
    Atom actualType;
    int format;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Passing False for delete leaves the property on the window. XInternAtom with False creates
    // the atom when it does not exist yet.
    if (XGetWindowProperty (d, w, XInternAtom (d, name, False), 0, 4096, False, type, &actualType, &format,
                            &count, &remaining, &data) == Success && data != nullptr)
    {
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                result.push_back (reinterpret_cast<unsigned long*> (data)[i]);
        // XFree runs only when Xlib returned data; `data` stays null otherwise.
        XFree (data);
    }
    return result;
}

// Accepts any property type but keeps only 8-bit data, copying exactly `count` bytes, so no
// terminating zero is needed. The length 1024 is counted in 32-bit units, which allows up to 4096
// bytes.
std::string textProperty (Display* d, ::Window w, const char* name)
{
    Atom actualType;
    int format;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string result;
    if (XGetWindowProperty (d, w, XInternAtom (d, name, False), 0, 1024, False, AnyPropertyType, &actualType,
                            &format, &count, &remaining, &data) == Success && data != nullptr)
    {
        if (format == 8)
            result.assign (reinterpret_cast<char*> (data), count);
        XFree (data);
    }
    return result;
}

// Falls back to WM_NAME whenever _NET_WM_NAME is absent or empty.
std::string title (Display* d, ::Window w)
{
    const auto netName = textProperty (d, w, "_NET_WM_NAME");
    return netName.empty() ? textProperty (d, w, "WM_NAME") : netName;
}
} // namespace

// XOpenDisplay(nullptr) uses the DISPLAY environment variable. On failure `display` stays null,
// and `isOpen` reports it.
X11Display::X11Display() : display (XOpenDisplay (nullptr))
{
    // Another program's windows come and go while they are looked at; a query about one that has
    // just gone is simply empty, not the end of the test.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

X11Display::~X11Display()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

WindowGeometry X11Display::screen() const
{
    auto* d = dpy (display);
    return { 0, 0, DisplayWidth (d, DefaultScreen (d)), DisplayHeight (d, DefaultScreen (d)) };
}

// Walks the window manager's client list on the root window. The title must match exactly. A `pid`
// of zero or less accepts any process, and a window without _NET_WM_PID is accepted for every
// `pid`. For pid 1234, a window reporting 999 is dropped and one reporting nothing is kept.
std::vector<unsigned long> X11Display::findWindows (const std::string& wanted, int pid) const
{
    auto* d = dpy (display);
    std::vector<unsigned long> found;
    for (auto w : cardinalList (d, DefaultRootWindow (d), "_NET_CLIENT_LIST", XA_WINDOW))
    {
        const auto pids = cardinalList (d, w, "_NET_WM_PID", XA_CARDINAL);
        if (title (d, w) == wanted && (pid <= 0 || pids.empty() || (int) pids[0] == pid))
            found.push_back (w);
    }
    return found;
}

// Looks only at the root's direct children, with the same filter as `findWindows`. It returns
// empty when XQueryTree fails.
std::vector<unsigned long> X11Display::findTopLevelWindows (const std::string& wanted, int pid) const
{
    auto* d = dpy (display);
    std::vector<unsigned long> found;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return found;
    for (unsigned int i = 0; i < count; ++i)
    {
        const auto pids = cardinalList (d, children[i], "_NET_WM_PID", XA_CARDINAL);
        if (title (d, children[i]) == wanted && (pid <= 0 || pids.empty() || (int) pids[0] == pid))
            found.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// Returns a zero geometry when the window has no normal hints or neither position flag is set.
// Only when a position flag is set are the hinted size and position returned.
WindowGeometry X11Display::requestedGeometry (unsigned long window) const
{
    XSizeHints hints {};
    long supplied = 0;
    if (XGetWMNormalHints (dpy (display), window, &hints, &supplied) == 0 || (hints.flags & (USPosition | PPosition)) == 0)
        return {};
    return { hints.x, hints.y, hints.width, hints.height };
}

// The size comes from the window's attributes. The position comes from translating the window's
// own origin into root coordinates, so it is the client area's place on screen whatever frames
// enclose it.
WindowGeometry X11Display::geometry (unsigned long window) const
{
    auto* d = dpy (display);
    XWindowAttributes attributes {};
    if (! XGetWindowAttributes (d, window, &attributes))
        return {};
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

// Copies the window at its current size and turns each pixel into opaque ARGB. When XGetImage
// fails, the result keeps its zero size and empty buffer.
Pixels X11Display::grab (unsigned long window) const
{
    auto* d = dpy (display);
    const auto g = geometry (window);
    Pixels result;
    auto* image = XGetImage (d, window, 0, 0, (unsigned) g.width, (unsigned) g.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;
    result.width = g.width;
    result.height = g.height;
    result.argb.resize ((size_t) (g.width * g.height));
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            // Each channel is masked, then shifted down to one byte. With masks
            // 0xff0000/0xff00/0xff, pixel 0x123456 gives r 0x12, gr 0x34 and b 0x56, and the
            // stored value is 0xff123456.
            const auto r = (p & image->red_mask) >> 16, gr = (p & image->green_mask) >> 8, b = p & image->blue_mask;
            result.argb[(size_t) (y * g.width + x)] = 0xff000000u | (std::uint32_t) (r << 16) | (std::uint32_t) (gr << 8) | (std::uint32_t) b;
        }
    XDestroyImage (image);
    return result;
}

void X11Display::resize (unsigned long window, int width, int height) const
{
    // XFlush sends the request at once, since no reply-waiting call follows that would send it.
    XResizeWindow (dpy (display), window, (unsigned) width, (unsigned) height);
    XFlush (dpy (display));
}

void X11Display::move (unsigned long window, int x, int y) const
{
    XMoveWindow (dpy (display), window, x, y);
    XFlush (dpy (display));
}

// An _NET_CLOSE_WINDOW client message sent to the root with the substructure masks reaches the
// window manager, not the client. `data.l[0]` carries the timestamp.
void X11Display::close (unsigned long window) const
{
    auto* d = dpy (display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (d, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager or a task bar, as a user's click
    XSendEvent (d, DefaultRootWindow (d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush (d);
}

// Moves the pointer, waits 100 ms, presses button 1, waits 60 ms and then releases it. Each flush
// sends its event before the pause, so the pauses really separate the three events on the server.
void X11Display::click (int x, int y) const
{
    auto* d = dpy (display);
    XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
    XFlush (d);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XFlush (d);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    XFlush (d);
}
} // namespace vorn_app_test
