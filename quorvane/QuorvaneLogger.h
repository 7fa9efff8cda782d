#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
/** Appends every message, time-stamped, to the product's "log.log", one line for each: control
    characters in a message are shown escaped (a line break as \n, others as \xNN), so nothing
    logged can start a line of its own. Any thread may log; the lock keeps entries from different
    threads whole.

    The file is held within maxFileBytes: an entry that would take it past that first moves it
    aside to "log.old.log" (replacing an older one there) and starts a new file, so the newest
    lines are kept. Every instance of the product, in any process, appends to the same file, each
    entry with one write while it holds the file's lock; the file is moved only under that lock,
    once, by whichever writer finds it full first. */
class QuorvaneLogger : public juce::Logger
{
public:
    QuorvaneLogger();

    void logMessage (const juce::String& message) override;

    const juce::File& getLogFile() const noexcept { return logFile; }

    /** Where every logger writes: the product's folder under the user's application data. */
    static juce::File getDefaultLogFile();

    /** Where the older part of the log goes once the log is full: "log.old.log" beside it. */
    static juce::File getOldLogFile();

    /** The most the log file holds. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** The most of one message that is written; a longer one is cut and ends with "…". */
    static constexpr int maxMessageBytes = 64 << 10;

    /** How long a writer waits for another's hold on the file (one paused in a debugger, say)
        before it appends without it. */
    static constexpr int lockWaitMs = 100;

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
