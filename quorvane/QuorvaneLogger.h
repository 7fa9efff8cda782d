#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
/** Appends every message, time-stamped, to the product's "log.log". Any thread may log;
    the lock keeps entries from different threads whole. */
class QuorvaneLogger : public juce::Logger
{
public:
    QuorvaneLogger();
    ~QuorvaneLogger() override = default;

    void logMessage (const juce::String& message) override;

    const juce::File& getLogFile() const noexcept { return logFile; }

    /** Where every logger writes: the product's folder under the user's application data. */
    static juce::File getDefaultLogFile();

private:
    juce::File logFile;
    juce::CriticalSection logLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneLogger)
};
} // namespace quorvane
