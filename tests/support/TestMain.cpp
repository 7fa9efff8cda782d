#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/PrivateMounts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Every test binary runs with HOME pointed at a fresh temporary folder, so the settings, log and
// preset files it writes never touch the user's own and start from a known empty state. A death
// test's child (this binary run again by its parent) stays in its parent's folder, which the
// parent removes: the child ends without cleaning up.
int main (int argc, char** argv)
{
    const auto isDeathTestChild = std::any_of (argv, argv + argc, [] (const char* argument)
    {
        return std::strncmp (argument, "--gtest_internal_run_death_test", 31) == 0;
    });

    // A private-mount entry's tests outside the namespace would skip, or see the machine's own /opt:
    // the entry fails instead, before any test runs.
    if (! isDeathTestChild
        && vorn_test::privateMountsPlace (vorn_test::MountNamespaceFacts::ofThisProcess()) == vorn_test::PrivateMountsPlace::missed)
    {
        std::fprintf (stderr, "%s\n", vorn_test::missedPrivateMountsMessage());
        return 1;
    }

    char pattern[] = "/tmp/vorn-test-home-XXXXXX";
    const char* home = isDeathTestChild ? nullptr : mkdtemp (pattern);
    if (home != nullptr)
        setenv ("HOME", home, 1);
    else if (! isDeathTestChild)
    {
        // Without a folder of its own a test would write to the user's HOME: none runs.
        std::fprintf (stderr, "Couldn't make a temporary HOME in /tmp: %s\n", std::strerror (errno));
        return 1;
    }

    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (home != nullptr)
        juce::File (home).deleteRecursively();
    return result;
}
