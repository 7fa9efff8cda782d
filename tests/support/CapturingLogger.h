#pragma once

#include <juce_core/juce_core.h>

namespace vorn_test
{
/** Every line logged while it is the current logger; the one before it comes back afterwards. */
struct CapturingLogger : public juce::Logger
{
    CapturingLogger()   { previous = juce::Logger::getCurrentLogger(); juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& m) override { lines.add (m); }

    /** How many of the lines are exactly this one. */
    int count (const juce::String& line) const
    {
        int n = 0;
        for (auto& l : lines)
            n += (l == line) ? 1 : 0;
        return n;
    }

    juce::StringArray lines;
    juce::Logger* previous = nullptr;
};
} // namespace vorn_test
