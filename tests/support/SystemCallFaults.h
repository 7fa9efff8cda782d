#pragma once

// Errors that only a file system gives, made on purpose: the unit tests' executable is linked with
// flock, fsync and close wrapped (tests/CMakeLists.txt), so a test can make one of them fail for
// the descriptors that lead to a path of its choosing, as a disk that fails, a file system that
// reports a late write error at close (NFS) or one that cannot lock does. Calls on other
// descriptors, and every call while no fault is set, go to the C library as they are.

#include <atomic>
#include <functional>
#include <string>

namespace vorn_test
{
enum class SystemCall { flock, fsync, close };

/** While it lives, every call of the system call on a descriptor whose path (as /proc/self/fd
    names it) the predicate takes fails with the error; a failing close still closes, as the
    kernel's does. One at a time. */
class SystemCallFault
{
public:
    SystemCallFault (SystemCall call, std::function<bool (const std::string& path)> applies, int error);
    ~SystemCallFault();

    /** How many calls it made fail. */
    int failedCalls() const noexcept    { return failed.load(); }

    /** The error it gives the call on this descriptor, or 0; for the wrappers. */
    static int errorFor (SystemCall call, int descriptor);

private:
    SystemCall call;
    std::function<bool (const std::string&)> applies;
    int error;
    std::atomic<int> failed { 0 };

    SystemCallFault (const SystemCallFault&) = delete;
    SystemCallFault& operator= (const SystemCallFault&) = delete;
};
} // namespace vorn_test
