#include "quorvane/DesktopOpener.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstring>
 #include <spawn.h>
 #include <sys/wait.h>

extern char** environ;
#endif

namespace quorvane
{
namespace
{
    constexpr const char* opener = "xdg-open";
    constexpr int pollMilliseconds = 100;
}

DesktopOpener::~DesktopOpener()
{
    stopTimer();

   #if JUCE_LINUX || JUCE_BSD
    // Openers that ended by now are reaped; one still running is left to itself.
    for (const auto& launch : launches)
        ::waitpid ((pid_t) launch.processId, nullptr, WNOHANG);
   #endif
}

void DesktopOpener::open (const juce::File& file, OnFailure onFailure)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto path = file.getFullPathName();
    char* const argv[] = { const_cast<char*> (opener), const_cast<char*> (path.toRawUTF8()), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
   #ifdef POSIX_SPAWN_SETSID
    // Its own session, as JUCE's launch does: the viewer outlives the host's terminal.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
   #endif

    pid_t processId = 0;
    const int error = ::posix_spawnp (&processId, opener, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);

    if (error != 0)
    {
        onFailure (error == ENOENT ? juce::String (opener) + " was not found on the PATH"
                                   : juce::String (opener) + " could not be started (" + juce::String (std::strerror (error)) + ")");
        return;
    }

    launches.push_back ({ (int) processId, juce::Time::getMillisecondCounter(), std::move (onFailure) });
    startTimer (pollMilliseconds);
   #else
    if (! file.startAsProcess())
        onFailure ("the system could not start an application for it");
   #endif
}

void DesktopOpener::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<std::pair<OnFailure, juce::String>> failures;

    for (auto it = launches.begin(); it != launches.end();)
    {
        int status = 0;
        const auto result = ::waitpid ((pid_t) it->processId, &status, WNOHANG);
        const bool watched = now - it->startedMs <= (juce::uint32) watchMilliseconds;

        if (result == 0)
        {
            // Still running: an opener that keeps its viewer in the foreground. Past the watch
            // it is only reaped when it ends.
            if (! watched)
                it->onFailure = nullptr;
            ++it;
            continue;
        }

        // Ended, or reaped by someone else, which tells nothing and is taken as launched.
        if (result == it->processId && watched && it->onFailure != nullptr)
        {
            if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
                failures.emplace_back (it->onFailure, juce::String (opener) + " exited with status " + juce::String (WEXITSTATUS (status)));
            else if (WIFSIGNALED (status))
                failures.emplace_back (it->onFailure, juce::String (opener) + " was ended by signal " + juce::String (WTERMSIG (status)));
        }

        it = launches.erase (it);
    }

    if (launches.empty())
        stopTimer();

    // Told after the bookkeeping, so a callback may start another launch.
    for (const auto& [onFailure, reason] : failures)
        onFailure (reason);
   #endif
}
} // namespace quorvane
