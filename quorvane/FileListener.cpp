#include "quorvane/FileListener.h"

#include <sys/stat.h>

namespace quorvane
{
FileListener::FileListener (const juce::File& fileToWatch)
    : file (fileToWatch)
{
    lastModified = readLastModified (file);
    startTimer (1000);
}

FileListener::~FileListener()
{
    stopTimer();
}

juce::int64 FileListener::readLastModified (const juce::File& f)
{
    // JUCE's modification time has whole seconds only here; two saves within a second must differ.
    struct stat info {};

    if (f.getFullPathName().isEmpty() || ::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) (info.st_mtim.tv_nsec / 1000000);
}

void FileListener::timerCallback()
{
    const auto t = readLastModified (file);

    if (t == lastModified)
        return;

    lastModified = t;
    sendChangeMessage();
}
} // namespace quorvane
