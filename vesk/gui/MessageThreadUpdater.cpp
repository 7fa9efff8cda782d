/*
 * Runs a callback on the message thread after triggers from any thread, using the atomic pending
 * flag. A trigger on the message thread also posts an async update. Elsewhere only the flag is
 * set, and a timer tick collects it: from the updater's own timer, or through the DisplayTimerLink
 * given the owner. Each collection path calls run, which clears the flag and calls the callback.
 */
#include "vesk/gui/MessageThreadUpdater.h"

namespace vesk
{

MessageThreadUpdater::MessageThreadUpdater (std::function<void()> callbackToRun)
    : callback (std::move (callbackToRun))
{
    // Without an owner, the updater's own timer does the polling.
    startTimer (pollIntervalMs);
}

MessageThreadUpdater::MessageThreadUpdater (juce::Component& owner, std::function<void()> callbackToRun)
    : callback (std::move (callbackToRun)),
      link (std::make_unique<DisplayTimerLink> (owner, static_cast<juce::Timer&> (*this), pollIntervalMs))
{
}

MessageThreadUpdater::~MessageThreadUpdater()
{
    // Link, timer and queued update are torn down in turn, leaving no path that could reach the
    // callback after destruction.
    link.reset();
    stopTimer();
    cancelPendingUpdate();
}

DisplayTimer* MessageThreadUpdater::getDisplayTimer() const noexcept
{
    return link != nullptr ? link->getDisplayTimer() : nullptr;
}

void MessageThreadUpdater::trigger() noexcept
{
    pending.store (true);

    // Off the message thread only the flag is set, and the next tick collects it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void MessageThreadUpdater::handleUpdateNowIfNeeded()
{
    // The queued async update is dropped because the pending callback runs here directly.
    cancelPendingUpdate();

    if (pending.load())
        run();
}

bool MessageThreadUpdater::isUpdatePending() const noexcept
{
    return pending.load();
}

void MessageThreadUpdater::handleAsyncUpdate()
{
    if (pending.load())
        run();
}

void MessageThreadUpdater::timerCallback()
{
    if (pending.load())
        run();
}

void MessageThreadUpdater::run()
{
    // Cleared before the call: a trigger arriving during the callback asks for one more run.
    pending.store (false);

    if (callback)
        callback();
}

} // namespace vesk
