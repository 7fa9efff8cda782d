#include "quorvane/DesktopOpener.h"

#include <algorithm>
#include <utility>
#include <vector>

#if JUCE_LINUX
 #include <cerrno>
 #include <csignal>
 #include <cstring>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

 // posix_spawn_file_actions_addclosefrom_np came with glibc 2.34: without it the opener would get
 // every descriptor of the host's that is not closed on exec.
 #if ! (defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34)))
  #error "DesktopOpener needs glibc 2.34 or later"
 #endif

extern char** environ;
#elif JUCE_BSD
 // JUCE's own launch would run the path through a shell.
 #error "DesktopOpener has no launcher for this system yet"
#endif

namespace quorvane
{
namespace
{
    constexpr const char* opener = "xdg-open";

   #if JUCE_LINUX
    constexpr int pollMilliseconds = 100;

    juce::String notStarted (int error)
    {
        return juce::String (opener) + " could not be started (" + juce::String (std::strerror (error)) + ")";
    }

    /** What the opener gets of the host: only the standard streams, with /dev/null as input (the
        host's, a terminal or a pipe of its own, is not the viewer's to read; its output and error
        are kept, so the opener's complaints reach the host's log or terminal), a session of its
        own, no signal blocked and every signal's default action. glibc's posix_spawn applies all
        of it in the child before the exec; it leaves the two signals it keeps for its threads
        ignored, and a program's C library installs its own handlers for those when it needs them. */
    struct SpawnSettings
    {
        SpawnSettings()
        {
            sigset_t none, all;
            sigemptyset (&none);
            sigfillset (&all);

            error = posix_spawn_file_actions_init (&actions);
            actionsMade = error == 0;
            if (error == 0)
            {
                error = posix_spawnattr_init (&attributes);
                attributesMade = error == 0;
            }

            if (error == 0)
                error = posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            if (error == 0)
                error = posix_spawn_file_actions_addclosefrom_np (&actions, 3);
            if (error == 0)
                error = posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
            if (error == 0)
                error = posix_spawnattr_setsigmask (&attributes, &none);
            if (error == 0)
                error = posix_spawnattr_setsigdefault (&attributes, &all);
        }

        ~SpawnSettings()
        {
            if (actionsMade)
                posix_spawn_file_actions_destroy (&actions);
            if (attributesMade)
                posix_spawnattr_destroy (&attributes);
        }

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        bool actionsMade = false, attributesMade = false;
        int error = 0;

        JUCE_DECLARE_NON_COPYABLE (SpawnSettings)
    };

    /** The openers started in this process and not reaped yet, whichever object started them:
        one still running when its object goes is reaped here when it ends. Lives until JUCE shuts
        down. */
    class RunningOpeners : private juce::Timer,
                           public juce::DeletedAtShutdown
    {
    public:
        ~RunningOpeners() override
        {
            stopTimer();
            reap();     // the last that ended; one still running is left to the host
            clearSingletonInstance();
        }

        void add (pid_t processId, const DesktopOpener* owner, DesktopOpener::OnFailure onFailure)
        {
            running.push_back ({ processId, juce::Time::getMillisecondCounter(), owner, std::move (onFailure) });
            startTimer (pollMilliseconds);
        }

        /** The object is gone: its openers are still reaped, but nothing is told. */
        void forget (const DesktopOpener* owner)
        {
            for (auto& opener : running)
                if (opener.owner == owner)
                    opener = { opener.processId, opener.startedMs, nullptr, {} };

            failures.erase (std::remove_if (failures.begin(), failures.end(), [owner] (const auto& f) { return f.owner == owner; }),
                            failures.end());
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (RunningOpeners)

    private:
        struct Running
        {
            pid_t processId;
            juce::uint32 startedMs;
            const DesktopOpener* owner;         // none once it is gone
            DesktopOpener::OnFailure onFailure;
        };

        struct Failure
        {
            const DesktopOpener* owner;
            DesktopOpener::OnFailure onFailure;
            juce::String reason;
        };

        void timerCallback() override
        {
            reap();

            if (running.empty())
                stopTimer();

            // Told after the bookkeeping, one by one, so a callback may start another launch or
            // delete an object whose failure is still to be told.
            while (! failures.empty())
            {
                auto failure = std::move (failures.front());
                failures.erase (failures.begin());
                failure.onFailure (failure.reason);
            }
        }

        void reap()
        {
            const auto now = juce::Time::getMillisecondCounter();

            for (auto it = running.begin(); it != running.end();)
            {
                int status = 0;
                const auto result = ::waitpid (it->processId, &status, WNOHANG);
                const bool watched = it->onFailure != nullptr && now - it->startedMs <= (juce::uint32) DesktopOpener::watchMilliseconds;

                if (result == 0 || (result < 0 && errno == EINTR))
                {
                    // Still running; once past the watch it counts as launched and is only reaped.
                    if (! watched)
                        it->onFailure = nullptr;
                    ++it;
                    continue;
                }

                // Ended, or reaped by the host already (no status then, taken as launched).
                if (result == it->processId && watched)
                {
                    if (WIFSIGNALED (status))
                        failures.push_back ({ it->owner, it->onFailure, juce::String (opener) + " was ended by signal " + juce::String (WTERMSIG (status)) });
                    else if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
                        failures.push_back ({ it->owner, it->onFailure, juce::String (opener) + " exited with status " + juce::String (WEXITSTATUS (status)) });
                }

                it = running.erase (it);
            }
        }

        std::vector<Running> running;
        std::vector<Failure> failures;
    };
   #endif
}

DesktopOpener::~DesktopOpener()
{
   #if JUCE_LINUX
    if (auto* openers = RunningOpeners::getInstanceWithoutCreating())
        openers->forget (this);
   #endif
}

void DesktopOpener::open (const juce::File& file, OnFailure onFailure)
{
   #if JUCE_LINUX
    const SpawnSettings settings;
    if (settings.error != 0)
    {
        onFailure (notStarted (settings.error));
        return;
    }

    const auto path = file.getFullPathName();
    char* const argv[] = { const_cast<char*> (opener), const_cast<char*> (path.toRawUTF8()), nullptr };
    pid_t processId = -1;

    // posix_spawnp looks the opener up on the PATH as the C library does (an empty entry is the
    // current folder) and says why it could not run any it found.
    if (const int error = ::posix_spawnp (&processId, opener, &settings.actions, &settings.attributes, argv, environ); error != 0)
    {
        onFailure (error == ENOENT ? juce::String (opener) + " was not found on the PATH" : notStarted (error));
        return;
    }

    RunningOpeners::getInstance()->add (processId, this, std::move (onFailure));
   #else
    if (! file.startAsProcess())
        onFailure ("the system could not start an application for it");
   #endif
}
} // namespace quorvane
