#include "quorvane/DesktopOpener.h"

#include <utility>

#if JUCE_LINUX
 #include <cerrno>
 #include <csignal>
 #include <cstring>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/stat.h>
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
    constexpr int pollMilliseconds = 100;

   #if JUCE_LINUX
    /*  The host starts setsid (util-linux, on every Linux system), which forks and ends at once,
        and is reaped at once; its fork starts the shell in a session of its own, as a child of
        init (or of a subreaper) and not of the host. The shell runs the opener and writes its
        exit status on descriptor 3, a pipe back to the host. However the editor ends, nothing of
        this is left for the host to reap.

        The opener's path and the file's are the shell's positional parameters, never part of the
        command's text. Not the shell's own "&": a POSIX shell starts a background job with SIGINT
        and SIGQUIT ignored, which it cannot undo, and the opener and the viewer it starts would
        keep them ignored. */
    constexpr const char* detacher = "/usr/bin/setsid";
    constexpr const char* shell = "/bin/sh";
    constexpr const char* waitForOpener = "\"$1\" \"$2\" 3>&-; echo $? >&3";
    constexpr int reportDescriptor = 3;

    /** Whether the signed-in user may run the file; errno tells why not. */
    bool isRunnable (const char* path)
    {
        struct stat info;
        if (::stat (path, &info) != 0)
            return false;
        if (! S_ISREG (info.st_mode))
        {
            errno = EACCES;
            return false;
        }
        return ::access (path, X_OK) == 0;
    }

    /** The program's path as the C library's own search of PATH finds it (an empty entry is the
        current folder), or the error of that search: ENOENT when there is none, EACCES when
        there are only ones that may not be run. */
    std::pair<juce::String, int> findOnPath (const juce::String& name)
    {
        const auto* variable = std::getenv ("PATH");
        auto rest = variable != nullptr ? juce::String::fromUTF8 (variable) : juce::String ("/bin:/usr/bin");
        int error = ENOENT;

        for (;;)
        {
            const auto end = rest.indexOfChar (':');
            const auto folder = end < 0 ? rest : rest.substring (0, end);
            const auto candidate = (folder.isEmpty() ? juce::String (".") : folder) + "/" + name;

            if (isRunnable (candidate.toRawUTF8()))
                return { candidate, 0 };
            if (errno == EACCES)
                error = EACCES;
            if (end < 0)
                return { {}, error };

            rest = rest.substring (end + 1);
        }
    }

    /** A descriptor above the ones the launch places (0 and 3), closed on exec: the host may have
        closed a standard stream, so the pipe may have been given one of those numbers. */
    int aboveLaunchDescriptors (int descriptor)
    {
        if (descriptor < 0 || descriptor > reportDescriptor)
            return descriptor;
        const int moved = ::fcntl (descriptor, F_DUPFD_CLOEXEC, reportDescriptor + 1);
        ::close (descriptor);
        return moved;
    }

    juce::String notStarted (const juce::String& program, int error)
    {
        return program + " could not be started (" + juce::String (std::strerror (error)) + ")";
    }

    /** What the launched programs get of the host: only the standard streams, with /dev/null as
        input (the host's, a terminal or a pipe of its own, is not the viewer's to read; its output
        and error are kept, so the opener's complaints reach the host's log or terminal), the
        report pipe as descriptor 3, a session of their own, no signal blocked and every signal's
        default action. glibc's posix_spawn applies all of it in the child before the exec; it
        leaves the two signals it keeps for its threads ignored, and a program's C library installs
        its own handlers for those when it needs them. */
    struct SpawnSettings
    {
        explicit SpawnSettings (int report)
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
                error = posix_spawn_file_actions_adddup2 (&actions, report, reportDescriptor);
            if (error == 0)
                error = posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            if (error == 0)
                error = posix_spawn_file_actions_addclosefrom_np (&actions, reportDescriptor + 1);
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

    /** Starts the opener's shell through setsid and reaps setsid; the reason when that failed,
        else nothing. */
    juce::String startOpenersShell (const juce::String& openerPath, const juce::String& path, int report)
    {
        char* const argv[] = { const_cast<char*> ("setsid"), const_cast<char*> ("-f"), const_cast<char*> ("--"),
                               const_cast<char*> (shell), const_cast<char*> ("-c"), const_cast<char*> (waitForOpener),
                               const_cast<char*> ("sh"), const_cast<char*> (openerPath.toRawUTF8()), const_cast<char*> (path.toRawUTF8()),
                               nullptr };

        const SpawnSettings settings (report);
        if (settings.error != 0)
            return notStarted (opener, settings.error);

        pid_t detacherId = -1;
        if (const int error = ::posix_spawn (&detacherId, detacher, &settings.actions, &settings.attributes, argv, environ); error != 0)
            return notStarted (detacher, error);

        // setsid ends as soon as it has forked: waiting for it takes no time worth the name. A
        // host that reaps all its children may have reaped it first.
        int status = 0;
        pid_t result;
        do
            result = ::waitpid (detacherId, &status, 0);
        while (result < 0 && errno == EINTR);

        if (result != detacherId || (WIFEXITED (status) && WEXITSTATUS (status) == 0))
            return {};

        return juce::String (opener) + " could not be started (" + detacher
               + (WIFEXITED (status) ? " exited with status " + juce::String (WEXITSTATUS (status))
                                     : " was ended by signal " + juce::String (WTERMSIG (status)))
               + ")";
    }
   #endif
}

DesktopOpener::~DesktopOpener()
{
    stopTimer();

   #if JUCE_LINUX
    // The shells that still watch an opener are no children of ours; they end on their own.
    for (const auto& launch : launches)
        ::close (launch.report);
   #endif
}

void DesktopOpener::open (const juce::File& file, OnFailure onFailure)
{
   #if JUCE_LINUX
    const auto [openerPath, searchError] = findOnPath (opener);

    if (searchError != 0)
    {
        onFailure (searchError == ENOENT ? juce::String (opener) + " was not found on the PATH" : notStarted (opener, searchError));
        return;
    }

    int reportPipe[2] = { -1, -1 };
    if (::pipe2 (reportPipe, O_CLOEXEC) != 0)
    {
        onFailure (notStarted (opener, errno));
        return;
    }

    const int reportIn = aboveLaunchDescriptors (reportPipe[0]);
    const int reportOut = aboveLaunchDescriptors (reportPipe[1]);
    const auto reason = reportIn < 0 || reportOut < 0 ? notStarted (opener, errno)
                                                      : startOpenersShell (openerPath, file.getFullPathName(), reportOut);

    if (reportOut >= 0)
        ::close (reportOut);

    if (reason.isNotEmpty())
    {
        if (reportIn >= 0)
            ::close (reportIn);
        onFailure (reason);
        return;
    }

    ::fcntl (reportIn, F_SETFL, ::fcntl (reportIn, F_GETFL) | O_NONBLOCK);
    launches.push_back ({ reportIn, juce::Time::getMillisecondCounter(), {}, std::move (onFailure) });
    startTimer (pollMilliseconds);
   #else
    if (! file.startAsProcess())
        onFailure ("the system could not start an application for it");
   #endif
}

void DesktopOpener::timerCallback()
{
   #if JUCE_LINUX
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<std::pair<OnFailure, juce::String>> failures;

    for (auto it = launches.begin(); it != launches.end();)
    {
        char buffer[64];
        ssize_t count;
        while ((count = ::read (it->report, buffer, sizeof (buffer))) > 0)
            it->received.append (buffer, (size_t) count);

        const bool ended = count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
        const auto lineEnd = it->received.find ('\n');
        const bool watched = now - it->startedMs <= (juce::uint32) watchMilliseconds;

        if (lineEnd == std::string::npos && ! ended && watched)
        {
            ++it;
            continue;
        }

        // A line tells the opener's exit status as the shell saw it: 128 and the signal number
        // when a signal ended it, 126 or 127 when the shell could not run it. An end without a
        // line (the shell was ended, or could not start, which setsid tells on the host's error
        // output) tells nothing and is taken as launched, as is an opener still running after the
        // watch: some keep the document's viewer in the foreground.
        if (lineEnd != std::string::npos && watched)
        {
            const int value = juce::String (it->received.substr (0, lineEnd)).getIntValue();

            if (value > 128)
                failures.emplace_back (it->onFailure, juce::String (opener) + " was ended by signal " + juce::String (value - 128));
            else if (value != 0)
                failures.emplace_back (it->onFailure, juce::String (opener) + " exited with status " + juce::String (value));
        }

        ::close (it->report);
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
