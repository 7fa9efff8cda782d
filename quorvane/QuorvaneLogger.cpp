#include "quorvane/QuorvaneLogger.h"

#include "quorvane/ProductInfo.h"

namespace quorvane
{
juce::File QuorvaneLogger::getDefaultLogFile()
{
    return AppFolders::userProductFolder().getChildFile ("log.log");
}

QuorvaneLogger::QuorvaneLogger()
    : logFile (getDefaultLogFile())
{
    // Creating the file also creates the folder the settings file is later saved into.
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
} // namespace quorvane
