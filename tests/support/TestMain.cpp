#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// Every test binary runs with HOME pointed at a fresh temporary folder, so the settings, log and
// preset files it writes never touch the user's own and start from a known empty state.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/vorn-test-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home != nullptr)
        setenv ("HOME", home, 1);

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
