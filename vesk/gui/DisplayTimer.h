#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

class DisplayTimerLink;

/** One 33 ms timer for every display of a window and for every update that another thread left
    for the message thread there.

    A window full of meters, graphs and readouts, each polling on a timer of its own, wakes the
    message thread dozens of times per frame. With one timer, each tick lets every display look for
    new data and repaint what changed, so the repaints of one frame are painted together, and it
    collects the cross-thread updates (see MessageThreadUpdater) in the same pass.

    The window's top component (the editor) is a DisplayTimer::Holder and owns the timer; the
    displays and updaters inside it join it through a DisplayTimerLink. Message thread only.
*/
class DisplayTimer : private juce::Timer
{
public:
    static constexpr int intervalMs = 33;

    /** A component whose descendants share its display timer. */
    struct Holder
    {
        virtual ~Holder() = default;
        virtual DisplayTimer& getDisplayTimer() = 0;
    };

    DisplayTimer() = default;

    /** Links still joined run on their own timers from here on. */
    ~DisplayTimer() override;

    /** Runs every joined display's and updater's work now, as each tick does. */
    void tick();

    int getNumLinks() const noexcept             { return links.size(); }
    bool isTicking() const noexcept              { return isTimerRunning(); }

    /** The timer of the nearest Holder among the component and its parents, or null. */
    static DisplayTimer* findFor (juce::Component&);

    /** Whether a display can be seen, so that its tick has work: it and all its parents are
        visible and the top one is on the desktop. Unlike juce::Component::isShowing() it does not
        ask whether the window is minimised, which on Linux is a round trip to the X server. */
    static bool isInVisibleWindow (const juce::Component&) noexcept;

private:
    friend class DisplayTimerLink;

    void add (DisplayTimerLink&);
    void remove (DisplayTimerLink&);
    void timerCallback() override               { tick(); }

    juce::ListenerList<DisplayTimerLink> links;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayTimer)
};

//==============================================================================
/** Runs a component's periodic work (a display's poll, the collection of an update from another
    thread) on the DisplayTimer of the window the component sits in, and on a juce::Timer of its
    own while it sits in none: a widget on its own, in a test or in a window without a Holder,
    keeps its own timer. It follows the component through every change of its parents.

    The work is the own timer's timerCallback(). Build and destroy it on the message thread.
*/
class DisplayTimerLink : private juce::ComponentListener
{
public:
    /** ownTimer must outlive the link; it runs at ownIntervalMs while no display timer is found. */
    DisplayTimerLink (juce::Component& component, juce::Timer& ownTimer,
                      int ownIntervalMs = DisplayTimer::intervalMs);
    ~DisplayTimerLink() override;

    /** The display timer that runs the work now, or null while the own timer does. */
    DisplayTimer* getDisplayTimer() const noexcept    { return displayTimer; }

private:
    friend class DisplayTimer;

    void componentParentHierarchyChanged (juce::Component&) override   { follow(); }
    void follow();
    void join (DisplayTimer*);
    void tick()                                        { ownTimer.timerCallback(); }
    void displayTimerDeleted()                         { displayTimer = nullptr; }

    juce::Component& component;
    juce::Timer& ownTimer;
    const int ownIntervalMs;
    DisplayTimer* displayTimer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayTimerLink)
};

} // namespace vesk
