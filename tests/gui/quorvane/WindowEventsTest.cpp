// What reaches a top-level window from the X server: the standalone application's window, and an
// editor's in a host, get their events through JUCE's reading of the X connection.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <functional>

namespace
{
struct CountingWindow : public juce::DocumentWindow
{
    CountingWindow() : juce::DocumentWindow ("Vorn window events", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setSize (240, 120);
        setVisible (true);
    }

    void closeButtonPressed() override { ++closeRequests; }

    void paint (juce::Graphics& g) override
    {
        juce::DocumentWindow::paint (g);
        painted = true;
    }

    int closeRequests = 0;
    bool painted = false;
};

/** Runs the message loop until the condition holds, for at most the time. */
bool pumpUntil (int limitMs, const std::function<bool()>& condition)
{
    for (int waited = 0; ! condition() && waited < limitMs; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}
} // namespace

// A call that waits for a reply from the server (asking where the pointer is, as a tooltip or a
// drag does) reads every event sent before the reply into Xlib's queue, so the connection has no
// more to read. A close request from the window manager read that way was left waiting until
// some other input arrived: on a window with nothing moving, for good.
TEST (WindowEvents, ACloseRequestReadAlongWithAReplyReachesTheWindowWithNoFurtherInput)
{
    CountingWindow window;
    // Placed and focused by the window manager, then painted as focused (which settles any repaint
    // the focus asked for). A call that waits for a reply then reads whatever the server sent for
    // that, so no more input comes unasked.
    ASSERT_TRUE (pumpUntil (10000, [&] { return window.isShowing() && window.isActiveWindow(); }));
    window.painted = false;
    window.repaint();
    ASSERT_TRUE (pumpUntil (10000, [&] { return window.painted; }));
    juce::Desktop::getMousePosition();
    const auto id = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
    ASSERT_NE (id, 0u);

    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);

    // What a window manager sends when the user closes the window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom (other, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (other, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (other, id, False, NoEventMask, &event);
    // Once the server has answered this, it has sent the event on to the window's connection.
    XSync (other, False);
    XCloseDisplay (other);

    // The event is read with the reply, before the message loop looks at the connection.
    juce::Desktop::getMousePosition();

    EXPECT_TRUE (pumpUntil (3000, [&] { return window.closeRequests > 0; }));
    EXPECT_EQ (window.closeRequests, 1);
}
