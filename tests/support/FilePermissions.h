#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn_test
{
/** While it lives, the calling thread is held to file permissions as any user is, root too: it
    takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of its effective capabilities (Linux keeps
    them per thread) and puts them back when it goes. Tests run as root on CI, where a folder
    without execute permission would otherwise open all the same. */
class ScopedFilePermissionChecks
{
public:
    ScopedFilePermissionChecks()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct reduced[2] { saved[0], saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed = ::syscall (SYS_capset, &header, reduced) == 0;
    }

    ~ScopedFilePermissionChecks()
    {
        if (changed)
            ::syscall (SYS_capset, &header, saved);
    }

    ScopedFilePermissionChecks (const ScopedFilePermissionChecks&) = delete;
    ScopedFilePermissionChecks& operator= (const ScopedFilePermissionChecks&) = delete;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool changed = false;
};
} // namespace vorn_test
