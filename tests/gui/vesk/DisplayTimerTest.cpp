#include "support/GuiTestSupport.h"

#include "support/AllocationCounter.h"
#include "vesk/gui/DisplayTimer.h"
#include "vesk/gui/MessageThreadUpdater.h"

#include <memory>
#include <thread>

namespace
{
    /** A display as the library's are built: its own timer, given to a link. */
    struct Display : public juce::Component, public juce::Timer
    {
        void timerCallback() override   { ++ticks; }

        int ticks = 0;
        vesk::DisplayTimerLink link { *this, *this };
    };

    /** The top of a window, as an editor is. */
    struct Holder : public juce::Component, public vesk::DisplayTimer::Holder
    {
        vesk::DisplayTimer& getDisplayTimer() override   { return timer; }
        vesk::DisplayTimer timer;
    };
}

// A display on its own keeps its own 33 ms timer; inside a window with a display timer, at any
// depth, it runs on that one instead, and it goes back to its own when it leaves.
TEST (VeskDisplayTimer, DisplaysJoinTheTimerOfTheirWindow)
{
    Holder window;
    juce::Component panel;
    Display display;
    EXPECT_TRUE (display.isTimerRunning());
    EXPECT_EQ (display.getTimerInterval(), vesk::DisplayTimer::intervalMs);
    EXPECT_EQ (display.link.getDisplayTimer(), nullptr);
    EXPECT_FALSE (window.timer.isTicking());

    panel.addAndMakeVisible (display);
    EXPECT_TRUE (display.isTimerRunning());          // the panel is in no window yet

    window.addAndMakeVisible (panel);
    EXPECT_FALSE (display.isTimerRunning());
    EXPECT_EQ (display.link.getDisplayTimer(), &window.timer);
    EXPECT_EQ (window.timer.getNumLinks(), 1);
    EXPECT_TRUE (window.timer.isTicking());

    window.timer.tick();
    window.timer.tick();
    EXPECT_EQ (display.ticks, 2);

    window.removeChildComponent (&panel);
    EXPECT_TRUE (display.isTimerRunning());
    EXPECT_EQ (display.link.getDisplayTimer(), nullptr);
    EXPECT_EQ (window.timer.getNumLinks(), 0);
    EXPECT_FALSE (window.timer.isTicking());         // nothing left to tick
}

// A window inside a window: the nearest holder's timer runs the display.
TEST (VeskDisplayTimer, TheNearestHolderWins)
{
    Holder outer, inner;
    Display display;
    outer.addAndMakeVisible (inner);
    inner.addAndMakeVisible (display);
    EXPECT_EQ (display.link.getDisplayTimer(), &inner.timer);
    EXPECT_EQ (outer.timer.getNumLinks(), 0);
    inner.removeChildComponent (&display);
    outer.removeChildComponent (&inner);
}

// A display that outlives the timer of its window runs on its own timer again.
TEST (VeskDisplayTimer, ADisplayOutlivingTheTimerRunsOnItsOwn)
{
    struct Window : public juce::Component, public vesk::DisplayTimer::Holder
    {
        vesk::DisplayTimer& getDisplayTimer() override   { return *timer; }
        std::unique_ptr<vesk::DisplayTimer> timer = std::make_unique<vesk::DisplayTimer>();
    } window;

    Display display;
    window.addAndMakeVisible (display);
    ASSERT_EQ (display.link.getDisplayTimer(), window.timer.get());
    window.timer.reset();
    EXPECT_EQ (display.link.getDisplayTimer(), nullptr);
    EXPECT_TRUE (display.isTimerRunning());
    window.removeChildComponent (&display);
}

// An update that takes a display out of the window during a tick: the display is not ticked
// after it left, and the others are ticked as usual.
TEST (VeskDisplayTimer, ADisplayLeavingDuringATickIsLeftOut)
{
    struct Remover : public juce::Component, public juce::Timer
    {
        void timerCallback() override
        {
            ++ticks;
            if (target != nullptr)
                target->getParentComponent()->removeChildComponent (target);
            target = nullptr;
        }

        juce::Component* target = nullptr;
        int ticks = 0;
        vesk::DisplayTimerLink link { *this, *this };
    };

    Holder window;
    Display leaving;
    Remover remover;
    window.addAndMakeVisible (leaving);
    window.addAndMakeVisible (remover);
    remover.target = &leaving;

    window.timer.tick();
    const auto ticksWhileLeaving = leaving.ticks;
    window.timer.tick();
    EXPECT_EQ (remover.ticks, 2);
    EXPECT_EQ (leaving.ticks, ticksWhileLeaving);
    EXPECT_LE (leaving.ticks, 1);
    EXPECT_EQ (leaving.link.getDisplayTimer(), nullptr);
    window.removeAllChildren();
}

// An updater whose owner sits in a window is collected by the window's display timer: a trigger
// from another thread allocates nothing there, and the next tick runs the callback on the message
// thread. Without a window it polls on its own short timer, as before.
TEST (VeskDisplayTimer, UpdatesFromAnotherThreadArriveOnTheNextTick)
{
    Holder window;
    juce::Component owner;
    int runs = 0;
    vesk::MessageThreadUpdater updater (owner, [&] { ++runs; });
    EXPECT_EQ (updater.getDisplayTimer(), nullptr);

    window.addAndMakeVisible (owner);
    ASSERT_EQ (updater.getDisplayTimer(), &window.timer);

    std::size_t allocations = 99;
    std::thread audio ([&]
    {
        AllocationCounter::Scope scope;
        updater.trigger();
        updater.trigger();
        allocations = scope.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (updater.isUpdatePending());
    EXPECT_EQ (runs, 0);
    window.timer.tick();
    EXPECT_EQ (runs, 1);                             // two triggers, one run
    EXPECT_FALSE (updater.isUpdatePending());
    window.timer.tick();
    EXPECT_EQ (runs, 1);

    window.removeChildComponent (&owner);
    EXPECT_EQ (updater.getDisplayTimer(), nullptr);
    std::thread ([&] { updater.trigger(); }).join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (runs, 2);
}
