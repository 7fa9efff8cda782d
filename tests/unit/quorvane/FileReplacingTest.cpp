// Files replaced whole (settings, presets, the standalone's state files): a link is followed and
// stays a link, the replaced file keeps its permissions, links to what is not a file are refused,
// what the file system reports only at a sync or a close fails the write with its reason, and a
// state file written on a full disk leaves the earlier one whole.
#include <gtest/gtest.h>

#include "quorvane/AtomicFile.h"
#include "quorvane/BoundedPropertiesFile.h"
#include "quorvane/SettingsFile.h"
#include "quorvane/standalone/StandalonePluginHolder.h"
#include "support/CapturingLogger.h"
#include "support/PresetFixture.h"
#include "support/SystemCallFaults.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn_test;
using quorvane::AtomicFile;
using quorvane::BoundedPropertiesFile;

namespace
{
juce::File settingsFile() { return quorvane::SettingsFile::getFile(); }

bool makeLink (const juce::String& linkText, const juce::File& link)
{
    link.getParentDirectory().createDirectory();
    return ::symlink (linkText.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

bool isLink (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

juce::String linkText (const juce::File& link)
{
    char text[4096] {};
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
    return length < 0 ? juce::String() : juce::String::fromUTF8 (text, (int) length);
}

juce::String octal (int mode)
{
    return juce::String::formatted ("%04o", mode);
}

int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles | juce::File::findDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

class FileReplacing : public testing::Test
{
protected:
    void SetUp() override     { clear(); }
    void TearDown() override  { clear(); }

    static juce::File dotfiles()  { return testHome().getChildFile ("dotfiles"); }

    static void clear()
    {
        settingsFile().getParentDirectory().deleteRecursively();
        dotfiles().deleteRecursively();
    }
};
} // namespace

//==============================================================================
// Settings kept in a folder of their own (a repository of dotfiles) and linked into place: a
// save writes the file the link leads to, with its permissions, and the link stays.
TEST_F (FileReplacing, ALinkIsFollowedAndTheFileItLeadsToIsReplacedWithItsPermissions)
{
    struct Case
    {
        const char* what;
        juce::String linkText;          // of the settings file's link; "" for no link
        juce::String secondLinkText;    // of a link in between, at dotfiles/current; "" for none
    };

    const auto real = dotfiles().getChildFile ("vorn.settings");
    const Case cases[] {
        { "plain file", "", "" },
        { "absolute link", real.getFullPathName(), "" },
        { "relative link", "../../../dotfiles/vorn.settings", "" },
        { "chain of links", dotfiles().getChildFile ("current").getFullPathName(), "vorn.settings" },
    };

    for (const auto& c : cases)
    {
        for (const int mode : { 0600, 0640, 0644 })
        {
            clear();
            const auto folder = settingsFile().getParentDirectory();
            ASSERT_TRUE (folder.createDirectory().wasOk() && dotfiles().createDirectory().wasOk());
            const auto file = c.linkText.isEmpty() ? settingsFile() : real;
            ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"theme\" val=\"Ice\"/></PROPERTIES>"));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);

            if (c.secondLinkText.isNotEmpty())
                ASSERT_TRUE (makeLink (c.secondLinkText, dotfiles().getChildFile ("current")));
            if (c.linkText.isNotEmpty())
                ASSERT_TRUE (makeLink (c.linkText, settingsFile()));

            {
                BoundedPropertiesFile settings (settingsFile(), quorvane::SettingsFile::getOptions());
                ASSERT_EQ (settings.getValue ("theme"), "Ice") << c.what;
                settings.setValue ("theme", "Night");
                ASSERT_TRUE (settings.save()) << c.what;
            }

            const auto where = juce::String (c.what) + ", mode " + octal (mode);
            EXPECT_EQ (BoundedPropertiesFile::readFile (file).values["theme"], "Night") << where;
            EXPECT_EQ (modeOf (file), mode) << where;

            if (c.linkText.isNotEmpty())
            {
                EXPECT_TRUE (isLink (settingsFile())) << where;
                EXPECT_EQ (linkText (settingsFile()), c.linkText) << where;
            }

            // Nothing but the files themselves and the settings' lock: no temporary left in either folder.
            EXPECT_EQ (namesIn (folder), juce::StringArray ({ ".settings.lock", "settings.settings" })) << where;
            juce::StringArray inDotfiles;
            if (c.linkText.isNotEmpty())
                inDotfiles.add ("vorn.settings");
            if (c.secondLinkText.isNotEmpty())
                inDotfiles.insert (0, "current");
            EXPECT_EQ (namesIn (dotfiles()), inDotfiles) << where;
        }
    }
}

// The writer every file goes through (presets among them) keeps a file's permissions; a new
// file gets the usual ones.
TEST_F (FileReplacing, TheWriterKeepsAReplacedFilesPermissions)
{
    const auto preset = dotfiles().getChildFile ("Private.qpre");
    ASSERT_TRUE (dotfiles().createDirectory().wasOk());

    ASSERT_TRUE (AtomicFile::write (preset, "new"));
    const auto usual = modeOf (preset);
    EXPECT_EQ (usual & 0600, 0600);

    for (const int mode : { 0600, 0400, 0660, 0755 })
    {
        ASSERT_EQ (::chmod (preset.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
        EXPECT_TRUE (AtomicFile::write (preset, "text " + juce::String (mode)));
        EXPECT_EQ (modeOf (preset), mode) << octal (mode);
        EXPECT_EQ (preset.loadFileAsString(), "text " + juce::String (mode));
    }
}

// A link to a folder, to nothing or to something that is no file is refused, as the readers
// refuse it: nothing is written anywhere, the link stays, and the settings' log says why.
TEST_F (FileReplacing, LinksToAFolderOrToNothingAreRefused)
{
    struct Case
    {
        const char* what;
        juce::String linkText;
        const char* reason;
    };

    const Case cases[] {
        { "link to a folder", dotfiles().getFullPathName(), "it is a link to a folder" },
        { "dangling link", dotfiles().getChildFile ("missing.settings").getFullPathName(), "it is a link to nothing" },
        { "link to a device", "/dev/null", "it is a link to something that is not a file" },
    };

    for (const auto& c : cases)
    {
        clear();
        ASSERT_TRUE (dotfiles().createDirectory().wasOk());
        ASSERT_TRUE (makeLink (c.linkText, settingsFile()));

        juce::String reason;
        EXPECT_FALSE (AtomicFile::write (settingsFile(), "text", &reason)) << c.what;
        EXPECT_EQ (reason, c.reason) << c.what;

        const CapturingLogger logger;
        {
            BoundedPropertiesFile settings (settingsFile(), quorvane::SettingsFile::getOptions());
            settings.setValue ("theme", "Night");
            EXPECT_FALSE (settings.save()) << c.what;
            settings.setNeedsToBeSaved (false);     // nothing more at its close
        }

        EXPECT_EQ (logger.lines, juce::StringArray ("Couldn't save the settings file " + settingsFile().getFullPathName() + ": "
                                                    + c.reason + "; the file is left as it was")) << c.what;
        EXPECT_TRUE (isLink (settingsFile())) << c.what;
        EXPECT_EQ (linkText (settingsFile()), c.linkText) << c.what;
        EXPECT_EQ (namesIn (settingsFile().getParentDirectory()), juce::StringArray ({ ".settings.lock", "settings.settings" })) << c.what;
        EXPECT_TRUE (namesIn (dotfiles()).isEmpty()) << c.what;
    }
}

// The new file is on the disk before its name leads to it, and the rename once the folder is: a
// sync of the new file before the rename and of the folder after it. An error that only they or
// the close report (a failing disk; NFS, which reports a late write error at close) fails the
// write and names the system's reason; up to the rename the target keeps its old contents.
TEST_F (FileReplacing, ErrorsThatOnlyASyncOrTheCloseReportFailTheWriteWithTheirReason)
{
    const auto folder = dotfiles();
    const auto target = folder.getChildFile ("Session.state");
    const auto folderPath = folder.getFullPathName().toStdString();
    const auto isTemporary = [folderPath, targetPath = target.getFullPathName().toStdString()] (const std::string& path)
    {
        return path.rfind (folderPath + "/", 0) == 0 && path != targetPath;
    };
    const auto isFolder = [folderPath] (const std::string& path) { return path == folderPath; };

    const struct
    {
        const char* what;
        SystemCall call;
        std::function<bool (const std::string&)> on;
        const char* newContents;    // what the target holds afterwards
        juce::String reason;
    } cases[] {
        { "the new file's sync fails", SystemCall::fsync, isTemporary, "old",
          "the new file could not be written (" + juce::String (std::strerror (EIO)) + ")" },
        { "its close reports a late write error", SystemCall::close, isTemporary, "old",
          "the new file could not be written (" + juce::String (std::strerror (EIO)) + ")" },
        { "the folder's sync after the rename fails", SystemCall::fsync, isFolder, "new",
          "the new file is in place, but its folder could not be synced (" + juce::String (std::strerror (EIO))
              + "), so a power loss may undo it" },
    };

    for (const auto& c : cases)
    {
        clear();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (target.replaceWithText ("old"));

        juce::String reason;
        bool written = false;
        {
            const SystemCallFault fault (c.call, c.on, EIO);
            written = AtomicFile::write (target, "new", &reason);
            EXPECT_EQ (fault.failedCalls(), 1) << c.what;
        }

        EXPECT_FALSE (written) << c.what;
        EXPECT_EQ (reason, c.reason) << c.what;
        EXPECT_EQ (target.loadFileAsString(), c.newContents) << c.what;
        EXPECT_EQ (namesIn (folder), juce::StringArray ("Session.state")) << c.what;    // no temporary left
    }

    // Without a fault the same write goes through.
    EXPECT_TRUE (AtomicFile::write (target, "new"));
    EXPECT_EQ (target.loadFileAsString(), "new");
}

//==============================================================================
// "Save current state..." on a full disk: the save fails (the application then shows its error
// box), the log says why, and the earlier state file is left byte for byte.
class MountedStateFile : public WithPrivateMounts {};

TEST_F (MountedStateFile, AFullDiskLeavesTheEarlierStateFileWhole)
{
    const auto folder = testHome().getChildFile ("states");
    folder.deleteRecursively();
    auto mount = ScopedMount::tmpfs (folder, "64k");
    ASSERT_NE (mount, nullptr);

    quorvane::StandalonePluginHolder holder (nullptr, false);
    ASSERT_NE (holder.processor, nullptr);
    const auto stateFile = folder.getChildFile ("session.state");
    ASSERT_TRUE (holder.saveStateToFile (stateFile));
    const auto before = fileBytes (stateFile);
    ASSERT_GT (before.getSize(), 0u);

    auto* gain = holder.processor->getParameters()[1];
    gain->setValueNotifyingHost (gain->getValue() < 0.5f ? 0.9f : 0.1f);
    ASSERT_TRUE (leaveFreeSpace (folder, 0));

    const CapturingLogger logger;
    EXPECT_FALSE (holder.saveStateToFile (stateFile));
    EXPECT_EQ (fileBytes (stateFile), before);
    EXPECT_EQ (logger.lines, juce::StringArray ("Couldn't save the state file " + stateFile.getFullPathName()
                                                + ": the new file could not be written (" + juce::String (std::strerror (ENOSPC)) + ")"));
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "filler", "session.state" }));    // no temporary left

    // With room again the same state is written.
    folder.getChildFile ("filler").deleteFile();
    EXPECT_TRUE (holder.saveStateToFile (stateFile));
    EXPECT_NE (fileBytes (stateFile), before);

    mount.reset();
    folder.deleteRecursively();
}
