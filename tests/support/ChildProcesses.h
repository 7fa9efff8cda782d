#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vorn_test
{
/** Runs the body in that many forked children at once: each waits at a pipe until all exist, so
    they start together, and exits with 0 after the body. Every child made is waited for; the test
    fails for one that could not be made or did not exit with 0. */
inline void runTogetherInChildren (int count, const std::function<void (int process)>& body)
{
    int start[2] {};
    ASSERT_EQ (::pipe (start), 0);
    std::vector<pid_t> children;

    for (int process = 0; process < count; ++process)
    {
        const auto child = ::fork();

        if (child == 0)
        {
            ::close (start[1]);
            char go = 0;
            [[maybe_unused]] const auto started = ::read (start[0], &go, 1);    // all go when the pipe closes
            body (process);
            ::_exit (0);
        }

        EXPECT_GE (child, 0) << "child " << process << " could not be made";
        if (child < 0)
            break;

        children.push_back (child);
    }

    ::close (start[0]);
    ::close (start[1]);

    for (const auto child : children)
    {
        int status = 0;
        EXPECT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
}
} // namespace vorn_test
