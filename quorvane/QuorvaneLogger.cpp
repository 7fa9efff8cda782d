#include "quorvane/QuorvaneLogger.h"

#include "quorvane/ProductInfo.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quorvane
{
namespace
{
/* The loggers that owners hold. JUCE's writeToLog reads its current-logger pointer without a lock
   and then calls through it, so nothing can tell when a thread that has just read the pointer is
   done with the logger it found. A logger that was handed out is therefore never destroyed while
   the binary is loaded: when its owner goes it waits here for the next owner, and a thread still
   writing through it meanwhile writes a whole entry to the same file. The pointer is one aligned
   word, set only under this lock; a reader sees the old logger or the new one, both alive. */
class Loggers
{
public:
    ~Loggers()
    {
        // The binary is unloading: JUCE must not be left pointing at a logger about to go.
        const juce::ScopedLock sl (lock);
        const auto* current = juce::Logger::getCurrentLogger();
        if (std::any_of (all.begin(), all.end(), [current] (const auto& l) { return l.get() == current; }))
            juce::Logger::setCurrentLogger (nullptr);
    }

    QuorvaneLogger& take()
    {
        const juce::ScopedLock sl (lock);
        QuorvaneLogger* logger = nullptr;

        if (idle.empty())
        {
            all.push_back (std::make_unique<QuorvaneLogger>());
            logger = all.back().get();
        }
        else
        {
            logger = idle.back();
            idle.pop_back();
        }

        live.push_back (logger);
        juce::Logger::setCurrentLogger (logger);
        return *logger;
    }

    /** A logger that was current makes way for the newest live one, if any. */
    void giveBack (QuorvaneLogger& logger)
    {
        const juce::ScopedLock sl (lock);
        live.erase (std::find (live.begin(), live.end(), &logger));
        idle.push_back (&logger);

        if (juce::Logger::getCurrentLogger() == &logger)
            juce::Logger::setCurrentLogger (live.empty() ? nullptr : live.back());
    }

private:
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<QuorvaneLogger>> all;
    std::vector<QuorvaneLogger*> idle;
    std::vector<QuorvaneLogger*> live;      // oldest first
};

Loggers& loggers()
{
    static Loggers instance;
    return instance;
}

} // namespace

//==============================================================================
juce::File QuorvaneLogger::getDefaultLogFile()
{
    return AppFolders::userProductFolder().getChildFile ("log.log");
}

QuorvaneLogger::QuorvaneLogger()
    : logFile (getDefaultLogFile())
{
    createFileIfMissing();
}

void QuorvaneLogger::createFileIfMissing() const
{
    if (! logFile.existsAsFile())
        logFile.create();
}

void QuorvaneLogger::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (logLock);

    juce::FileOutputStream out (logFile, 256);
    if (out.failedToOpen())
        return;

    const auto now = juce::Time::getCurrentTime();
    out << now.formatted ("%d/%m/%Y %H:%M:%S ");
    out << message;
    out << juce::newLine;
    out.flush();
}

//==============================================================================
LiveLogger::LiveLogger()
    : logger (loggers().take())
{
    // A logger taken again makes the file a new owner would (the folder may be gone meanwhile).
    logger.createFileIfMissing();
}

LiveLogger::~LiveLogger()
{
    loggers().giveBack (logger);
}
} // namespace quorvane
