#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorn_test
{
/** The settings folder's lock (its lock file) held as another instance holds it, one that is
    stopped (paused in a debugger) meanwhile: a descriptor of the test's own conflicts with the
    writer's as another process's does, since a flock belongs to an open file. */
class HeldFolderLock
{
public:
    explicit HeldFolderLock (const juce::File& folder)
        : descriptor (::open (folder.getChildFile (".settings.lock").getFullPathName().toRawUTF8(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        held = descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0;
    }

    ~HeldFolderLock()   { release(); }

    void release()
    {
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
    }

    bool held = false;

private:
    int descriptor;

    JUCE_DECLARE_NON_COPYABLE (HeldFolderLock)
};
} // namespace vorn_test
