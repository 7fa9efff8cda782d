#pragma once

// Preset folders for tests. The user folder lies under the test's HOME. The factory folder is
// /opt/Quorvane/Vorn/Presets: tests that need it run only inside the private mount namespace
// that tests/support/run-with-private-mounts.sh sets up (a tmpfs over /opt), so no test ever
// touches the machine's own /opt. The same namespace lets tests mount read-only and tiny file
// systems.

#include "support/JuceValues.h"
#include "support/PrivateMounts.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include "quorvane/ProductInfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace vorn_test
{
/** True only where run-with-private-mounts.sh runs the tests (see provesPrivateMounts). */
inline bool inPrivateMountNamespace()
{
    static const bool inside = provesPrivateMounts (MountNamespaceFacts::ofThisProcess());
    return inside;
}

/** The one way a test removes anything below /opt: only inside the private namespace, where /opt is
    the test's own tmpfs. Anywhere else it removes nothing, so a tear-down that runs after a skip, or
    outside the namespace, leaves the machine's installation as it was. */
inline void removeFromPrivateOpt (const juce::File& fileOrFolder)
{
    if (! fileOrFolder.isAChildOf (juce::File ("/opt")))
    {
        ADD_FAILURE() << "not below /opt: " << fileOrFolder.getFullPathName();
        return;
    }
    if (inPrivateMountNamespace())
        fileOrFolder.deleteRecursively();
}

/** True where run-with-private-mounts.sh could not make the namespace (unshare or mount is not
    permitted) and ran the tests as they are. */
inline bool privateMountsUnavailable()
{
    const char* flag = std::getenv ("VORN_PRIVATE_MOUNTS");
    return flag != nullptr && std::strcmp (flag, "unavailable") == 0;
}

inline juce::String privateMountsSkipMessage()
{
    if (privateMountsUnavailable())
        return "needs a private mount namespace (a tmpfs over /opt, own mounts), which "
               "run-with-private-mounts.sh could not make: unshare/mount is not permitted here (run as root)";
    return "needs a private mount namespace (a tmpfs over /opt, own mounts): it runs through "
           "run-with-private-mounts.sh, in the ctest entries labelled private_mounts, when the private-mount "
           "filter in tests/CMakeLists.txt names it";
}

/** Why a test of a machine without factory content cannot run here; empty when it can. Inside the
    namespace the test empties its temporary /opt itself. Where the namespace could not be made it runs
    on the machine's own /opt as long as the folder is absent there. Anywhere else it does not run: the
    private-mount entries run it, so on every machine it runs once, in the same place. */
inline juce::String reasonNotToRunWithout (const juce::File& factoryFolder)
{
    if (inPrivateMountNamespace())
        return {};
    if (privateMountsUnavailable() && factoryFolder.exists())
        return "this machine has " + factoryFolder.getFullPathName() + ", which only a private mount namespace could hide, "
               "and unshare/mount is not permitted here (run as root)";
    if (privateMountsUnavailable())
        return {};
    return privateMountsSkipMessage();
}

inline juce::File userPresets()     { return quorvane::AppFolders::userProductFolder().getChildFile ("Presets"); }
inline juce::File factoryPresets()  { return quorvane::AppFolders::commonProductFolder().getChildFile ("Presets"); }
inline juce::File testHome()        { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

struct ParamValue
{
    juce::String id;
    juce::String value;
};

/** The text of a preset file as the scan and the loader read it. */
inline juce::String presetText (const std::vector<ParamValue>& params,
                                const juce::String& rootTag = "vorn",
                                const juce::String& author = "Tester",
                                const juce::String& categories = "Bass",
                                const juce::String& description = "A test preset")
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", "1.0.1");
    root.setAttribute ("author", author);
    root.setAttribute ("description", description);
    root.setAttribute ("categories", categories);

    for (const auto& p : params)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", p.id);
        param->setAttribute ("value", p.value);
    }

    return root.toString();
}

inline juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text, false, false, "\r\n")) << file.getFullPathName();
    return file;
}

inline juce::File writePreset (const juce::File& file, const std::vector<ParamValue>& params = { { "gain", "3" } },
                               const juce::String& rootTag = "vorn")
{
    return writeFile (file, presetText (params, rootTag));
}

/** Names of the list in index order. */
inline juce::StringArray presetNames (const quorvane::PresetManager& manager)
{
    juce::StringArray names;
    for (const auto& p : manager.getPresetList())
        names.add (p.name);
    return names;
}

/** Runs the message loop until the condition holds (or a generous limit passes). */
inline bool pumpMessagesUntil (std::function<bool()> condition)
{
    for (int i = 0; i < 500 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

/** A mount that lives as long as this object (inside the private namespace only). */
class ScopedMount
{
public:
    /** A tmpfs of the given size ("16k") over the folder. */
    static std::unique_ptr<ScopedMount> tmpfs (const juce::File& folder, const juce::String& size)
    {
        if (! mayMount())
            return {};

        folder.createDirectory();
        const auto options = "size=" + size;
        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) != 0)
        {
            ADD_FAILURE() << "mount tmpfs: " << std::strerror (errno);
            return {};
        }
        return std::unique_ptr<ScopedMount> (new ScopedMount (folder));
    }

    /** The folder bound read-only over itself. */
    static std::unique_ptr<ScopedMount> readOnly (const juce::File& folder)
    {
        if (! mayMount())
            return {};
        const auto* path = folder.getFullPathName().toRawUTF8();
        if (::mount (path, path, nullptr, MS_BIND, nullptr) != 0)
        {
            ADD_FAILURE() << "bind mount: " << std::strerror (errno);
            return {};
        }
        std::unique_ptr<ScopedMount> mounted (new ScopedMount (folder));
        if (::mount (nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        {
            ADD_FAILURE() << "read-only remount: " << std::strerror (errno);
            return {};
        }
        return mounted;
    }

    ~ScopedMount()
    {
        ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

private:
    explicit ScopedMount (const juce::File& f) : folder (f) {}

    // Outside the private namespace a mount would cover the machine's own folders.
    static bool mayMount()
    {
        if (inPrivateMountNamespace())
            return true;
        ADD_FAILURE() << privateMountsSkipMessage();
        return false;
    }

    juce::File folder;
};

/** Takes all but bytesLeft of the free space of the (tiny, mounted) file system the folder is on
    with a file "filler" in the folder, so that a write of more than that fails part-way. */
inline bool leaveFreeSpace (const juce::File& folder, juce::int64 bytesLeft)
{
    struct statvfs fileSystem {};
    if (::statvfs (folder.getFullPathName().toRawUTF8(), &fileSystem) != 0)
        return false;

    const auto freeBytes = (juce::int64) fileSystem.f_bavail * (juce::int64) fileSystem.f_frsize;
    juce::FileOutputStream filler (folder.getChildFile ("filler"));
    if (! filler.openedOk())
        return false;

    filler.writeRepeatedByte ('x', (size_t) juce::jmax ((juce::int64) 0, freeBytes - bytesLeft));
    filler.flush();
    return filler.getStatus().wasOk();
}

/** Clean preset folders for every test: an empty user folder and no factory folder.
    Tests that want factory presets derive from WithFactoryFolder. */
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (userPresets().isAChildOf (testHome())) << "the user preset folder must lie under the test HOME";

        userPresets().deleteRecursively();

        if (const auto reason = reasonNotToRunWithout (factoryPresets()); reason.isNotEmpty())
            GTEST_SKIP() << reason;
        removeFromPrivateOpt (factoryPresets());
    }

    void TearDown() override
    {
        userPresets().deleteRecursively();
        removeFromPrivateOpt (factoryPresets());
    }
};

class WithFactoryFolder : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        if (! inPrivateMountNamespace())
            GTEST_SKIP() << privateMountsSkipMessage();

        PresetFolderTest::SetUp();
        ASSERT_TRUE (factoryPresets().createDirectory().wasOk());
    }
};

/** Tests that mount file systems of their own; only inside the private namespace. */
class WithPrivateMounts : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        if (! inPrivateMountNamespace())
            GTEST_SKIP() << privateMountsSkipMessage();

        PresetFolderTest::SetUp();
    }
};
} // namespace vorn_test
