/*
 * Tests for the toast manager. Error and fatal toasts get an "ERROR: " prefix, and error and
 * success text is written to the log file. Toasts stay unparented until the manager has a parent,
 * then stack at fixed spacing. A click near the right edge dismisses a toast, toasts posted from
 * another thread arrive on the message thread, and a manager too narrow for its toast still
 * paints. The helpers run the message loop, install a logger for one scope, and build a click
 * event.
 */
#include <gtest/gtest.h>

#include "quorvane/QuorvaneLogger.h"
#include "quorvane/ToastManager.h"

namespace
{
void pumpMessages (int milliseconds = 50)
{
    // Runs the JUCE message loop for the given time, so that work posted to the message thread
    // gets done before the test checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

struct LoggerScope
{
    LoggerScope()  { juce::Logger::setCurrentLogger (&logger); }
    // The destructor body clears the global logger before the member logger is destroyed, so JUCE
    // never holds a pointer to a destroyed logger.
    ~LoggerScope() { juce::Logger::setCurrentLogger (nullptr); }
    quorvane::QuorvaneLogger logger;
};

juce::MouseEvent clickAt (juce::Component& c, float x)
{
    auto& source = *juce::Desktop::getInstance().getMouseSource (0);
    // The click lands at (x, 10) in c's own coordinates, as a single click, with c as both the
    // event and the originating component.
    return juce::MouseEvent (source, { x, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), { x, 10.0f }, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (Toasts, PrefixAndLogLine)
{
    LoggerScope scope;
    // Deleting the log file first means the contains checks below see only this test's lines.
    scope.logger.getLogFile().deleteFile();

    quorvane::ToastManager toasts;
    toasts.showError ("Invalid preset");
    toasts.showMessage ("plain");
    toasts.showSuccess ("Preset saved");
    toasts.showFatalError ("fatal");
    toasts.postMessage ("odd", 7, true);

    ASSERT_EQ (toasts.getNumToasts(), 5);
    EXPECT_EQ (toasts.getToast (0)->text, "ERROR: Invalid preset");
    EXPECT_EQ (toasts.getToast (1)->text, "plain");
    EXPECT_EQ (toasts.getToast (2)->text, "Preset saved");
    EXPECT_EQ (toasts.getToast (3)->text, "ERROR: fatal");
    EXPECT_FALSE (toasts.getToast (3)->dismissable);
    EXPECT_EQ (toasts.getToast (4)->text, "odd");

    const auto log = scope.logger.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains (" ERROR: Invalid preset\r\n"));
    EXPECT_TRUE (log.contains (" Preset saved\r\n"));
}

TEST (Toasts, WaitWithoutParentThenLayOutAndDismiss)
{
    quorvane::ToastManager toasts;
    toasts.showError ("one");
    toasts.showError ("two");
    toasts.showError ("three");
    EXPECT_FALSE (toasts.isVisible());
    EXPECT_EQ (toasts.getToast (0)->getParentComponent(), nullptr);

    juce::Component editor;
    editor.setSize (400, 300);
    editor.addChildComponent (toasts);
    toasts.setBounds (editor.getLocalBounds());

    EXPECT_TRUE (toasts.isVisible());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (toasts.getToast (i)->getParentComponent(), &toasts);
        // Worked layout: 400 wide minus a 10 px margin each side gives 380. Each toast is 50 high,
        // and each one sits 60 below the last, so i = 2 is at y 140.
        EXPECT_EQ (toasts.getToast (i)->getBounds(), juce::Rectangle<int> (10, 20 + 60 * i, 380, 50));
    }

    // x = W - 70 is still the text; one pixel right is "DISMISS".
    auto* first = toasts.getToast (0);
    const int w = first->getWidth();
    first->mouseDown (clickAt (*first, (float) (w - 70)));
    // The loop runs before counting, so a removal posted to the message thread would already have
    // happened.
    pumpMessages();
    EXPECT_EQ (toasts.getNumToasts(), 3);

    first->mouseDown (clickAt (*first, (float) (w - 69)));
    pumpMessages();
    ASSERT_EQ (toasts.getNumToasts(), 2);
    EXPECT_EQ (toasts.getToast (0)->text, "ERROR: two");
    // After the first toast is dismissed, the remaining toasts are laid out again from the top at
    // 20 and 80.
    EXPECT_EQ (toasts.getToast (0)->getY(), 20);
    EXPECT_EQ (toasts.getToast (1)->getY(), 80);

    // Indices out of range, such as 5 and -1, are ignored.
    toasts.removeToast (5);
    toasts.removeToast (-1);
    EXPECT_EQ (toasts.getNumToasts(), 2);
    toasts.removeToast (0);
    toasts.removeToast (0);
    // Removing the last toast hides the manager.
    EXPECT_FALSE (toasts.isVisible());
    editor.removeChildComponent (&toasts);
}

TEST (Toasts, PostedFromAnotherThreadArriveOnTheMessageThread)
{
    quorvane::ToastManager toasts;
    juce::Thread::launch ([&] { toasts.showError ("from host thread"); });
    // This polls for up to 40 × 25 ms, about one second, for the toast posted by the launched
    // thread.
    for (int i = 0; i < 40 && toasts.getNumToasts() == 0; ++i)
        pumpMessages (25);
    ASSERT_EQ (toasts.getNumToasts(), 1);
    EXPECT_EQ (toasts.getToast (0)->text, "ERROR: from host thread");
}

TEST (Toasts, NarrowToastPaintsWithoutFailing)
{
    quorvane::ToastManager toasts;
    juce::Component editor;
    editor.setSize (15, 100);
    editor.addChildComponent (toasts);
    toasts.setBounds (editor.getLocalBounds());
    toasts.showMessage ("a long text that does not fit");
    auto image = toasts.createComponentSnapshot (toasts.getLocalBounds());
    // A width of 15 minus the two 10 px margins would be -5, and the toast comes out 0 wide.
    EXPECT_EQ (toasts.getToast (0)->getWidth(), 0);
    EXPECT_EQ (image.getWidth(), 15);
    editor.removeChildComponent (&toasts);
}
