#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vesk
{

/** Runs a callback on the message thread after a trigger from any thread, and never allocates on
    the triggering thread.

    Posting a message allocates on Linux (JUCE's message queue frees its storage each time it runs
    empty), so juce::AsyncUpdater::triggerAsyncUpdate cannot be called from the audio thread there.
    A trigger on the message thread goes through juce::AsyncUpdater as usual; any other thread only
    raises a flag, which a short timer on the message thread collects. Triggers that arrive before
    the callback runs fold into one call. Build and destroy it on the message thread.
*/
class MessageThreadUpdater : private juce::AsyncUpdater,
                             private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 10;

    explicit MessageThreadUpdater (std::function<void()> callbackToRun);
    ~MessageThreadUpdater() override;

    /** Any thread; lock-free and allocation-free off the message thread. */
    void trigger() noexcept;

    /** Message thread: runs a pending callback at once. */
    void handleUpdateNowIfNeeded();

    bool isUpdatePending() const noexcept;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void run();

    std::function<void()> callback;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadUpdater)
};

} // namespace vesk
