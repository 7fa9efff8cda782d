#pragma once

#include "quorvane/QuorvaneLogger.h"

namespace vorn_test
{
/** What the product's log file gained since this was made (plug-ins loaded by a host and a
    standalone started by a test write to the same file, in the test's HOME). */
class LogWatch
{
public:
    juce::String text() const   { return whole().substring (start); }

private:
    static juce::String whole() { return quorvane::QuorvaneLogger::getDefaultLogFile().loadFileAsString(); }

    int start = whole().length();
};
} // namespace vorn_test
