/*
 * Fails chosen flock, fsync and close calls. The __wrap_ functions the linker puts in their place
 * ask errorFor, which reads the single fault that a live SystemCallFault registers in a shared
 * pointer. They then either return -1 with that fault's errno or call the real function.
 * Construction, destruction and each lookup take the same mutex, so a fault is not destroyed while
 * a lookup still uses it.
 */
#include "support/SystemCallFaults.h"

#include <cerrno>
#include <climits>
#include <mutex>

#include <unistd.h>

namespace vorn_test
{
namespace
{
    std::atomic<SystemCallFault*> active { nullptr };
    std::mutex activeLock;      // the fault is not destroyed while a call reads it

    std::string pathOf (int descriptor)
    {
        char path[PATH_MAX] {};
        // One byte is kept back so the zeroed buffer stays NUL-terminated, since readlink writes
        // none. A failed readlink returns -1, which gives an empty path.
        const auto length = ::readlink (("/proc/self/fd/" + std::to_string (descriptor)).c_str(), path, sizeof (path) - 1);
        return length > 0 ? std::string (path, (size_t) length) : std::string();
    }
} // namespace

SystemCallFault::SystemCallFault (SystemCall c, std::function<bool (const std::string&)> a, int e)
    : call (c), applies (std::move (a)), error (e)
{
    const std::lock_guard<std::mutex> lock (activeLock);
    active = this;
}

SystemCallFault::~SystemCallFault()
{
    const std::lock_guard<std::mutex> lock (activeLock);
    active = nullptr;
}

int SystemCallFault::errorFor (SystemCall call, int descriptor)
{
    // This unlocked check lets every call made while no fault is set skip the mutex and the /proc
    // lookup.
    if (active.load() == nullptr)
        return 0;

    // readlink and the predicate may change errno, so the caller's value is put back before the
    // wrapper goes on.
    const auto savedErrno = errno;
    const std::lock_guard<std::mutex> lock (activeLock);
    auto* fault = active.load();
    int result = 0;

    if (fault != nullptr && fault->call == call && fault->applies (pathOf (descriptor)))
    {
        ++fault->failed;
        result = fault->error;
    }

    errno = savedErrno;
    return result;
}
} // namespace vorn_test

using vorn_test::SystemCall;
using vorn_test::SystemCallFault;

extern "C"
{
int __real_flock (int, int);
int __real_fsync (int);
int __real_close (int);

int __wrap_flock (int descriptor, int operation)
{
    if (const auto error = SystemCallFault::errorFor (SystemCall::flock, descriptor))
    {
        errno = error;
        return -1;
    }
    return __real_flock (descriptor, operation);
}

int __wrap_fsync (int descriptor)
{
    if (const auto error = SystemCallFault::errorFor (SystemCall::fsync, descriptor))
    {
        errno = error;
        return -1;
    }
    return __real_fsync (descriptor);
}

int __wrap_close (int descriptor)
{
    // The lookup comes before the real close because /proc only names the path while the
    // descriptor is still open. The descriptor is closed whether or not the fault applies.
    const auto error = SystemCallFault::errorFor (SystemCall::close, descriptor);
    const auto result = __real_close (descriptor);

    if (error != 0)
    {
        errno = error;
        return -1;
    }
    return result;
}
}
