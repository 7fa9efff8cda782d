#pragma once

#include "quorvane/QuorvaneLogger.h"

namespace vorn_test
{
/** What the product's log file gained since this was made (plug-ins loaded by a host and a
    standalone started by a test write to the same file, in the test's HOME), also when the log
    was moved aside meanwhile. */
class LogWatch
{
public:
    juce::String text() const
    {
        const auto log = quorvane::QuorvaneLogger::getDefaultLogFile();
        const auto old = quorvane::QuorvaneLogger::getOldLogFile();

        if (log.getFileIdentifier() == startFile)
            return log.loadFileAsString().substring (start);
        if (old.getFileIdentifier() == startFile)
            return old.loadFileAsString().substring (start) + log.loadFileAsString();
        return old.loadFileAsString() + log.loadFileAsString();
    }

private:
    juce::uint64 startFile = quorvane::QuorvaneLogger::getDefaultLogFile().getFileIdentifier();
    int start = quorvane::QuorvaneLogger::getDefaultLogFile().loadFileAsString().length();
};
} // namespace vorn_test
