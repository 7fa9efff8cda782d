#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace quorvane
{
/** Opens a file or folder with the desktop's default application and tells when that failed.

    On Linux, JUCE's own launch hands the path to a shell inside the command's text, so a name
    holding "$(...)", quotes or backquotes runs as commands; it forks without reaping, and it
    reports success as soon as the shell exists, even when there is no opener or the opener fails.
    Here xdg-open is started with posix_spawnp, which looks it up on the PATH, with the path as
    its one argument, read by no shell. A missing opener, or one that may not be run, is reported
    at once; one that exits with an error or is ended by a signal within the watch
    (watchMilliseconds, 10 s) is reported when it ends. An opener still running after that
    counts as launched, since some keep the document's viewer in the foreground. Every opener is
    reaped by the message thread as it ends (polled from a timer; nothing waits), also one that
    outlives the object that started it, for as long as JUCE runs in the process; a host that
    reaps all its children itself may reap it first, which is then taken as launched. The opener
    gets the host's standard output and error, /dev/null as its input and no other descriptor of
    the host, no signal blocked and every signal's default action (but the two glibc keeps for
    its threads, which its posix_spawn leaves ignored), in a session of its own. No code of the
    host runs in its process. Elsewhere the platform's launch result is used. */
class DesktopOpener
{
public:
    using OnFailure = std::function<void (const juce::String& reason)>;

    DesktopOpener() = default;
    ~DesktopOpener();

    /** Starts opening the file. When it cannot be opened, onFailure is called on the message
        thread with the reason, at once or within the watch of 10 s, and never after this object
        is gone. Call on the message thread. */
    void open (const juce::File& file, OnFailure onFailure);

    /** How long a started opener is watched for a failure. */
    static constexpr int watchMilliseconds = 10000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopOpener)
};
} // namespace quorvane
