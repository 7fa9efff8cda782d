/*
 * Shares one message-thread timer among the links of a window. A link finds the nearest Holder
 * among its component's parents and moves from its own timer onto that Holder's DisplayTimer,
 * moving back when it leaves. The DisplayTimer runs only while it has links, and each tick calls
 * every link's own timerCallback(). If the DisplayTimer is destroyed first, it hands each link
 * back to its own timer.
 */
#include "vesk/gui/DisplayTimer.h"

namespace vesk
{

DisplayTimer::~DisplayTimer()
{
    stopTimer();

    // Each link is told first, so its later destructor does not call remove() on a deleted timer.
    links.call ([] (DisplayTimerLink& link)
    {
        link.displayTimerDeleted();
        link.ownTimer.startTimer (link.ownIntervalMs);
    });
}

void DisplayTimer::tick()
{
    // A link may leave or join during the pass (a display hidden or rebuilt by an update);
    // the listener list copes with that.
    links.call ([] (DisplayTimerLink& link) { link.tick(); });
}

void DisplayTimer::add (DisplayTimerLink& link)
{
    links.add (&link);

    // The first link to join starts the timer; remove() stops it when the last one leaves.
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void DisplayTimer::remove (DisplayTimerLink& link)
{
    links.remove (&link);

    if (links.isEmpty())
        stopTimer();
}

DisplayTimer* DisplayTimer::findFor (juce::Component& component)
{
    // Holder is a separate interface, so the cast checks each component on the way up for it.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (auto* holder = dynamic_cast<Holder*> (c))
            return &holder->getDisplayTimer();

    return nullptr;
}

bool DisplayTimer::isInVisibleWindow (const juce::Component& component) noexcept
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;

        // Only the top-level component's presence on the desktop decides; a hidden ancestor
        // anywhere on the way returns false first.
        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop();
    }

    return false;
}

//==============================================================================
DisplayTimerLink::DisplayTimerLink (juce::Component& componentToFollow, juce::Timer& timerToUse, int intervalMs)
    : component (componentToFollow), ownTimer (timerToUse), ownIntervalMs (intervalMs)
{
    component.addComponentListener (this);
    ownTimer.startTimer (ownIntervalMs);
    // The link starts on its own timer; follow() then moves it onto a display timer if the
    // component already sits under a Holder.
    follow();
}

DisplayTimerLink::~DisplayTimerLink()
{
    if (displayTimer != nullptr)
        displayTimer->remove (*this);

    ownTimer.stopTimer();
    component.removeComponentListener (this);
}

void DisplayTimerLink::follow()
{
    join (DisplayTimer::findFor (component));
}

void DisplayTimerLink::join (DisplayTimer* newTimer)
{
    // Repeated hierarchy changes within the same window cost nothing.
    if (newTimer == displayTimer)
        return;

    if (displayTimer != nullptr)
        displayTimer->remove (*this);

    displayTimer = newTimer;

    if (displayTimer != nullptr)
    {
        // Stopping the own timer before joining keeps the work from running twice.
        ownTimer.stopTimer();
        displayTimer->add (*this);
    }
    else
    {
        ownTimer.startTimer (ownIntervalMs);
    }
}

} // namespace vesk
