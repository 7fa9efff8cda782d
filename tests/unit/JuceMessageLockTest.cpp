#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/TimeScale.h"

#include <atomic>

/*  A patch of juce_events (patches/juce/) makes a MessageManager::Lock release its entry lock when
    it is entered where the message manager is already held: on the message thread, or nested
    inside another MessageManagerLock. JUCE's own code destroys that lock still held; the
    lock-order checker of ThreadSanitizer then counts it among the thread's held locks for good and
    stops the program once a thread holds 64. Only that checker sees the difference, so these
    cases are built and registered in the ThreadSanitizer build only (tests/CMakeLists.txt).
*/
namespace
{
constexpr int manyLocks = 200;
}

TEST (JuceMessageManagerLock, ManyInARowOnTheMessageThread)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());

    for (int i = 0; i < manyLocks; ++i)
    {
        const juce::MessageManagerLock lock;
        ASSERT_TRUE (lock.lockWasGained());
    }

    // Locks taken afterwards nest as usual.
    juce::CriticalSection outer, inner;
    const juce::ScopedLock outerLock (outer);
    const juce::ScopedLock innerLock (inner);
}

TEST (JuceMessageManagerLock, ManyNestedOnAnotherThread)
{
    std::atomic<int> gained { 0 };
    std::atomic<bool> finished { false };

    juce::Thread::launch ([&]
    {
        {
            // The outer lock waits for the message thread; the inner ones find it already held.
            const juce::MessageManagerLock outerLock;

            if (outerLock.lockWasGained())
            {
                for (int i = 0; i < manyLocks; ++i)
                {
                    const juce::MessageManagerLock innerLock;
                    if (innerLock.lockWasGained())
                        ++gained;
                }
            }
        }

        finished = true;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (20000 * vorn_test::timeScale);
    while (! finished && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_TRUE (finished.load());
    EXPECT_EQ (gained.load(), manyLocks);

    // The outer lock was given back: the message thread can take it again.
    const juce::MessageManagerLock again;
    EXPECT_TRUE (again.lockWasGained());
}
