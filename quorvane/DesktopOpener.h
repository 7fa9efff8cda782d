#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvane
{
/** Opens a file or folder with the desktop's default application and tells when that failed.

    On Linux, JUCE's own launch hands the path to a shell inside the command's text, so a name
    holding "$(...)", quotes or backquotes runs as commands; it forks without reaping, and it
    reports success as soon as the shell exists, even when there is no opener or the opener fails.
    Here xdg-open is looked up on the PATH and started with the path as one argument, read by no
    shell: a shell only waits for it, with both as its positional parameters, and writes its exit
    status to a pipe, which the message thread reads from a timer (nothing waits). That shell is
    no child of the host, so nothing is left for the host to reap whenever this object goes. A
    missing opener, or one that exits with an error or is ended by a signal within the watch
    (watchMilliseconds, 10 s), is reported. An opener still running after that counts as
    launched, since some keep the document's viewer in the foreground. The opener gets the host's
    standard output and error, /dev/null as its input and no other descriptor of the host, no
    signal blocked and every signal's default action (but the two glibc keeps for its threads,
    which its posix_spawn leaves ignored), in a session of its own. No code of the host runs in
    any process started for it. Elsewhere the platform's launch result is used. */
class DesktopOpener : private juce::Timer
{
public:
    using OnFailure = std::function<void (const juce::String& reason)>;

    DesktopOpener() = default;
    ~DesktopOpener() override;

    /** Starts opening the file. When it cannot be opened, onFailure is called on the message
        thread with the reason, at once or within the watch of 10 s, and never after this object
        is gone. Call on the message thread. */
    void open (const juce::File& file, OnFailure onFailure);

    /** How long a started opener is watched for a failure. */
    static constexpr int watchMilliseconds = 10000;

private:
    void timerCallback() override;

    struct Launch
    {
        int report = -1;            // the reading end of the pipe from the opener's shell
        juce::uint32 startedMs = 0;
        std::string received;
        OnFailure onFailure;
    };

    std::vector<Launch> launches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopOpener)
};
} // namespace quorvane
