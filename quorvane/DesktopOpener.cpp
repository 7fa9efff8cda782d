#include "quorvane/DesktopOpener.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <cstring>
 #include <fcntl.h>
 #include <pthread.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;

 // _Fork and closefrom came with glibc 2.34.
 #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  #define QUORVANE_GLIBC_2_34 1
 #else
  #define QUORVANE_GLIBC_2_34 0
 #endif
#endif

namespace quorvane
{
namespace
{
    constexpr const char* opener = "xdg-open";
    constexpr int pollMilliseconds = 100;

   #if JUCE_LINUX || JUCE_BSD
    /*  The opener is started by a shell that is no child of the host: the host forks a launcher,
        which starts the shell and ends at once, and is reaped at once. The shell waits for the
        opener and writes its exit status, or the error that kept the shell itself from starting
        (as "E" and the error number), on descriptor 3, a pipe back to the host. However the
        editor ends, nothing of this is left for the host to reap. */
    constexpr const char* shell = "/bin/sh";
    constexpr const char* waitForOpener = "\"$1\" \"$2\" 3>&-; echo $? >&3";
    constexpr int reportDescriptor = 3;

    /** What the launcher needs, made before the fork: between fork and exec the launcher runs in a
        copy of a host with other threads, where only async-signal-safe calls may be made. */
    struct LaunchPlan
    {
        char* const* argv;
        int input;          // /dev/null, the launched programs' standard input
        int report;         // the pipe's writing end
        int descriptorLimit;
    };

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

    /** A descriptor above the standard streams, closed on exec (the host may have closed one of them). */
    int aboveStandardStreams (int descriptor)
    {
        if (descriptor < 0 || descriptor > 2)
            return descriptor;
        const int moved = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 3);
        ::close (descriptor);
        return moved;
    }

    /** Writes "E" and the error number as a line; async-signal-safe. */
    void writeError (int descriptor, int error) noexcept
    {
        char line[16] = { 'E' };
        int end = 1;
        for (int divisor = 1000000; divisor > 0; divisor /= 10)
            if (error >= divisor || divisor == 1)
                line[end++] = (char) ('0' + error / divisor % 10);
        line[end++] = '\n';
        [[maybe_unused]] const auto written = ::write (descriptor, line, (size_t) end);
    }

    /** The launcher: a forked copy of the host, started with every signal blocked, that leaves
        the shell only the standard streams (input from /dev/null) and the report pipe, the
        signals' default actions and an empty signal mask, starts it in a session of its own, and
        ends at once. Async-signal-safe calls only, and no return. */
    [[noreturn]] void runLauncher (const LaunchPlan& plan) noexcept
    {
        // Every signal is blocked from the fork on, so none of the host's handlers runs here.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);
        for (int number = 1; number < NSIG; ++number)
            if (number != SIGKILL && number != SIGSTOP)
                ::sigaction (number, &defaultAction, nullptr);

        // Both descriptors are above 2 and distinct; the input goes first in case the report's
        // move to 3 replaces it.
        if (::dup2 (plan.input, 0) < 0)
            ::_exit (errno);
        if (plan.report == reportDescriptor ? ::fcntl (reportDescriptor, F_SETFD, 0) < 0
                                            : ::dup2 (plan.report, reportDescriptor) < 0)
            ::_exit (errno);

       #if QUORVANE_GLIBC_2_34 || JUCE_BSD
        ::closefrom (reportDescriptor + 1);
       #else
        for (int descriptor = reportDescriptor + 1; descriptor < plan.descriptorLimit; ++descriptor)
            ::close (descriptor);
       #endif

        sigset_t noSignals;
        sigemptyset (&noSignals);

        // vfork: the shell starts in the launcher's memory, without another copy of the host's.
        const pid_t shellId = ::vfork();

        if (shellId == 0)
        {
            ::setsid();
            ::sigprocmask (SIG_SETMASK, &noSignals, nullptr);
            ::execve (shell, plan.argv, environ);
            writeError (reportDescriptor, errno);
            ::_exit (127);
        }

        ::_exit (shellId < 0 ? errno : 0);
    }

    /** fork without the host's fork handlers, which are no concern of a launcher that only starts
        another program. */
    pid_t forkLauncher()
    {
       #if QUORVANE_GLIBC_2_34
        return ::_Fork();
       #else
        return ::fork();
       #endif
    }

    juce::String notStarted (int error)
    {
        return juce::String (opener) + " could not be started (" + juce::String (std::strerror (error)) + ")";
    }
   #endif
}

DesktopOpener::~DesktopOpener()
{
    stopTimer();

   #if JUCE_LINUX || JUCE_BSD
    // The shells that still watch an opener are no children of ours; they end on their own.
    for (const auto& launch : launches)
        ::close (launch.report);
   #endif
}

void DesktopOpener::open (const juce::File& file, OnFailure onFailure)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto [openerPath, searchError] = findOnPath (opener);

    if (searchError != 0)
    {
        onFailure (searchError == ENOENT ? juce::String (opener) + " was not found on the PATH" : notStarted (searchError));
        return;
    }

    int reportPipe[2] = { -1, -1 };
    if (::pipe2 (reportPipe, O_CLOEXEC) != 0)
    {
        onFailure (notStarted (errno));
        return;
    }

    // The host's input, a terminal or a pipe of its own, is not the viewer's to read; its output
    // and error are kept, so the opener's complaints reach the host's log or terminal.
    const int input = aboveStandardStreams (::open ("/dev/null", O_RDONLY | O_CLOEXEC));
    const int reportIn = aboveStandardStreams (reportPipe[0]);
    const int reportOut = aboveStandardStreams (reportPipe[1]);

    const auto path = file.getFullPathName();
    char* const argv[] = { const_cast<char*> ("sh"), const_cast<char*> ("-c"), const_cast<char*> (waitForOpener),
                           const_cast<char*> ("sh"), const_cast<char*> (openerPath.toRawUTF8()), const_cast<char*> (path.toRawUTF8()),
                           nullptr };
    const LaunchPlan plan { argv, input, reportOut, (int) juce::jmax (0L, ::sysconf (_SC_OPEN_MAX)) };

    const int error = [&]
    {
        if (input < 0 || reportIn < 0 || reportOut < 0)
            return errno;

        sigset_t allSignals, previousSignals;
        sigfillset (&allSignals);
        ::pthread_sigmask (SIG_SETMASK, &allSignals, &previousSignals);
        const pid_t launcherId = forkLauncher();
        const int forkError = errno;
        if (launcherId == 0)
            runLauncher (plan);
        ::pthread_sigmask (SIG_SETMASK, &previousSignals, nullptr);
        if (launcherId < 0)
            return forkError;

        // The launcher ends as soon as the shell is started: waiting for it takes no time worth
        // the name. A host that reaps all its children may have reaped it first.
        int status = 0;
        pid_t result;
        do
            result = ::waitpid (launcherId, &status, 0);
        while (result < 0 && errno == EINTR);

        return result == launcherId && WIFEXITED (status) ? WEXITSTATUS (status) : 0;
    }();

    for (const int descriptor : { input, reportOut })
        if (descriptor >= 0)
            ::close (descriptor);

    if (error != 0)
    {
        if (reportIn >= 0)
            ::close (reportIn);
        onFailure (notStarted (error));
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
   #if JUCE_LINUX || JUCE_BSD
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

        // A line tells the opener's exit status as the shell saw it (128 and the signal number
        // when a signal ended it), or why the shell itself could not start. An end without a
        // line (the shell was ended) tells nothing and is taken as launched, as is an opener
        // still running after the watch: some keep the document's viewer in the foreground.
        if (lineEnd != std::string::npos && watched)
        {
            const auto line = juce::String (it->received.substr (0, lineEnd));
            const int value = line.trimCharactersAtStart ("E").getIntValue();

            if (line.startsWithChar ('E'))
                failures.emplace_back (it->onFailure, juce::String (shell) + " could not be started (" + juce::String (std::strerror (value)) + ")");
            else if (value > 128)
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
