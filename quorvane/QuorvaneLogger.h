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

    void logMessage (const juce::String& message) override;

    const juce::File& getLogFile() const noexcept { return logFile; }

    /** Where every logger writes: the product's folder under the user's application data. */
    static juce::File getDefaultLogFile();

private:
    friend class LiveLogger;

    /** Creates the file, and with it the folder the settings file is saved into, when missing. */
    void createFileIfMissing() const;

    juce::File logFile;
    juce::CriticalSection logLock;

    JUCE_DECLARE_NON_COPYABLE (QuorvaneLogger)
};

//==============================================================================
/** An owner's logger among the process's live ones, held by each processor, and by the standalone
    application for its own settings, for as long as the owner lives. Making one makes its logger
    the process's current juce::Logger; when it goes while its logger is current, the newest of
    the other live ones becomes current, and none only when no other lives. So every line logged
    reaches the file while any owner lives, whichever comes and goes first. */
class LiveLogger
{
public:
    LiveLogger();
    ~LiveLogger();

    QuorvaneLogger& get() const noexcept    { return logger; }

private:
    QuorvaneLogger& logger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveLogger)
};
} // namespace quorvane
