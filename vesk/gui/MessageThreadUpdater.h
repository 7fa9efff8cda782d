#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/gui/DisplayTimer.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vesk
{

/** Runs a callback on the message thread after a trigger from any thread, and never allocates on
    the triggering thread.

    Posting a message allocates on Linux (JUCE's message queue frees its storage each time it runs
    empty), so juce::AsyncUpdater::triggerAsyncUpdate cannot be called from the audio thread there.
    A trigger on the message thread goes through juce::AsyncUpdater as usual; any other thread only
    raises a flag, which the message thread collects: on the display timer of the owner's window
    when the updater has an owner inside one (see DisplayTimer), else on a short timer of its own.
    Triggers that arrive before the callback runs fold into one call. Build and destroy it on the
    message thread.
*/
class MessageThreadUpdater : private juce::AsyncUpdater,
                             private juce::Timer
{
public:
    /** How often an updater outside a window with a display timer looks for a trigger. */
    static constexpr int pollIntervalMs = 10;

    /** Collects triggers on its own timer. */
    explicit MessageThreadUpdater (std::function<void()> callbackToRun);

    /** Collects triggers on the display timer of the owner's window, or on its own timer while
        the owner is in none. */
    MessageThreadUpdater (juce::Component& owner, std::function<void()> callbackToRun);

    ~MessageThreadUpdater() override;

    /** Any thread; lock-free and allocation-free off the message thread. */
    void trigger() noexcept;

    /** Message thread: runs a pending callback at once. */
    void handleUpdateNowIfNeeded();

    bool isUpdatePending() const noexcept;

    /** The display timer that collects the triggers, or null while the updater polls itself. */
    DisplayTimer* getDisplayTimer() const noexcept;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void run();

    std::function<void()> callback;
    std::atomic<bool> pending { false };
    std::unique_ptr<DisplayTimerLink> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadUpdater)
};

} // namespace vesk
