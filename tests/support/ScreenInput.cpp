/*
 * Moves and clicks the pointer through the XTest extension and reads single screen pixels, all
 * over one X connection that is opened lazily and kept apart from JUCE's. When that connection
 * cannot be opened, the input calls do nothing and pixelAt returns a default colour.
 */
#include "support/ScreenInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vorn_test::screen
{
namespace
{
    /** This process's own connection, apart from JUCE's, kept for the whole test run. */
    Display* display()
    {
        // Opened once on first use and never closed; a failed open stays null for the whole run.
        static Display* const d = XOpenDisplay (nullptr);
        return d;
    }
}

bool available()
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &eventBase, &errorBase, &major, &minor);
}

void moveTo (juce::Point<int> p)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent (d, DefaultScreen (d), p.x, p.y, 0);
        XSync (d, False);
    }
}

void click (juce::Point<int> p)
{
    auto* d = display();
    if (d == nullptr)
        return;

    XTestFakeMotionEvent (d, DefaultScreen (d), p.x, p.y, 0);
    // Presses and then releases button 1, each with a 20 ms delay, and the sync makes sure both
    // reach the server before the call returns.
    XTestFakeButtonEvent (d, 1, True, 20);
    XTestFakeButtonEvent (d, 1, False, 20);
    XSync (d, False);
}

juce::Colour pixelAt (juce::Point<int> p)
{
    auto* d = display();
    if (d == nullptr)
        return {};

    auto* image = XGetImage (d, DefaultRootWindow (d), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    // Reads the channels as eight bits each at bits 16, 8 and 0 of the pixel value, rather than
    // from the image's masks.
    return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff));
}
} // namespace vorn_test::screen
