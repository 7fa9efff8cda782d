#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn_app_test
{
struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

/** The test's own connection to the X display, doing to another program's windows what a user
    and the window manager would. Kept apart from JUCE: the X11 headers' macros clash with JUCE's
    names. */
class X11Display
{
public:
    X11Display();
    ~X11Display();

    bool isOpen() const noexcept                    { return display != nullptr; }
    WindowGeometry screen() const;

    /** The window manager's client windows of a process with exactly this title. */
    std::vector<unsigned long> findWindows (const std::string& title, int pid) const;

    /** The same among the root window's children, mapped or not: what there is while the window
        manager is held (a window without a process ID counts as any process's, as above). */
    std::vector<unsigned long> findTopLevelWindows (const std::string& title, int pid) const;

    /** Where the program asked the window manager to put the window (its normal hints' position
        and size); empty when it asked nothing. */
    WindowGeometry requestedGeometry (unsigned long window) const;

    /** Inner (client) area in screen coordinates. */
    WindowGeometry geometry (unsigned long window) const;
    Pixels grab (unsigned long window) const;

    void resize (unsigned long window, int width, int height) const;
    void move (unsigned long window, int x, int y) const;

    /** Asks the window manager to close the window, as its close button does. */
    void close (unsigned long window) const;

    /** A left click at a screen position through the XTEST extension. */
    void click (int x, int y) const;

private:
    void* display = nullptr;
};
} // namespace vorn_app_test
