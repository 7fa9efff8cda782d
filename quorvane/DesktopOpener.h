#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace quorvane
{
/** Opens a file with the desktop's default application and tells when that failed.

    On Linux, JUCE's own launch forks a shell that runs xdg-open and reports success as soon as
    the shell exists, even when there is no opener or the opener fails. Here xdg-open is started
    directly and its exit is watched from the message thread by a timer (nothing waits): a
    missing opener, or one that exits with an error, is reported. An opener still running after
    a few seconds counts as launched, since some keep the document's viewer in the foreground.
    Elsewhere the platform's launch result is used. */
class DesktopOpener : private juce::Timer
{
public:
    using OnFailure = std::function<void (const juce::String& reason)>;

    DesktopOpener() = default;
    ~DesktopOpener() override;

    /** Starts opening the file. When it cannot be opened, onFailure is called on the message
        thread with the reason, at once or within a few seconds, and never after this object is
        gone. Call on the message thread. */
    void open (const juce::File& file, OnFailure onFailure);

    /** How long a started opener is watched for a failure. */
    static constexpr int watchMilliseconds = 10000;

private:
    void timerCallback() override;

    struct Launch
    {
        int processId = 0;
        juce::uint32 startedMs = 0;
        OnFailure onFailure;
    };

    std::vector<Launch> launches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopOpener)
};
} // namespace quorvane
