// How the settings files are written: every instance of the product shares the plug-in's file, so
// a save puts this instance's changes over what the file holds then and a reload keeps changes not
// saved yet; a save replaces the file whole or not at all, and clears what killed saves left, only
// while it holds the lock, which only the user's own processes can take.
#include <gtest/gtest.h>

#include "quorvane/BoundedPropertiesFile.h"
#include "quorvane/SettingsFile.h"
#include "quorvane/standalone/QuorvaneStandaloneApp.h"
#include "support/CapturingLogger.h"
#include "support/ChildProcesses.h"
#include "support/HeldFolderLock.h"
#include "support/PresetFixture.h"
#include "support/SystemCallFaults.h"
#include "support/TimeScale.h"
#include "support/WithoutFiles.h"

#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn_test;
using quorvane::BoundedPropertiesFile;

namespace
{
juce::File pluginFile()      { return quorvane::SettingsFile::getFile(); }
juce::File standaloneFile()  { return quorvane::QuorvaneStandaloneApp::getSettingsOptions().getDefaultFile(); }

std::unique_ptr<BoundedPropertiesFile> openPluginSettings()
{
    return std::make_unique<BoundedPropertiesFile> (pluginFile(), quorvane::SettingsFile::getOptions());
}

/** The values the file holds, as a fresh reader takes them. */
juce::StringPairArray onDisk (const juce::File& file)
{
    return BoundedPropertiesFile::readFile (file).values;
}

/** The lock file that the instances' saves of the files in a folder take turns on. */
juce::File lockFileIn (const juce::File& folder)   { return folder.getChildFile (".settings.lock"); }

/** Counts the saves' tries of the lock from now on: each opens the lock file and closes it. */
class LockTries
{
public:
    explicit LockTries (const juce::File& lockFile) : descriptor (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor >= 0)
            ::inotify_add_watch (descriptor, lockFile.getFullPathName().toRawUTF8(), IN_CLOSE);
    }

    ~LockTries()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    int count()
    {
        alignas (inotify_event) char events[4096];
        ssize_t length;
        while (descriptor >= 0 && (length = ::read (descriptor, events, sizeof (events))) > 0)
            for (auto* e = events; e < events + length; e += sizeof (inotify_event) + reinterpret_cast<const inotify_event*> (e)->len)
                ++closes;
        return closes;
    }

private:
    int descriptor;
    int closes = 0;
};

class SettingsWriting : public vorn_test::WithoutFiles<>
{
protected:
    std::vector<juce::File> files() const override
    {
        return { pluginFile(), standaloneFile() };
    }
};
} // namespace

//==============================================================================
// Two plug-in instances, each with the file read at its start, change different settings and
// save one after the other, in both orders; neither reloads in between.
TEST_F (SettingsWriting, TwoInstancesKeepEachOthersChanges)
{
    for (const bool firstIsTheme : { true, false })
    {
        pluginFile().deleteFile();
        {
            auto initial = openPluginSettings();
            initial->setValue (quorvane::SettingsFile::scaleKey, 1.0);
            initial->setValue (quorvane::SettingsFile::themeKey, "Default");
            ASSERT_TRUE (initial->save());
        }

        auto a = openPluginSettings();
        auto b = openPluginSettings();
        auto& first = firstIsTheme ? *a : *b;
        auto& second = firstIsTheme ? *b : *a;
        const auto* firstKey = firstIsTheme ? quorvane::SettingsFile::themeKey : quorvane::SettingsFile::scaleKey;
        const auto* secondKey = firstIsTheme ? quorvane::SettingsFile::scaleKey : quorvane::SettingsFile::themeKey;
        const juce::String firstValue = firstIsTheme ? "Night" : "1.5";
        const juce::String secondValue = firstIsTheme ? "2.0" : "Ice";

        first.setValue (firstKey, firstValue);
        ASSERT_TRUE (first.save());
        second.setValue (secondKey, secondValue);
        ASSERT_TRUE (second.save());

        const auto where = firstIsTheme ? "theme, then scale" : "scale, then theme";
        const auto saved = onDisk (pluginFile());
        EXPECT_EQ (saved[firstKey], firstValue) << where;
        EXPECT_EQ (saved[secondKey], secondValue) << where;

        // The second instance holds what it wrote, the other's change included.
        EXPECT_EQ (second.getValue (firstKey), firstValue) << where;

        // A removed value stays removed, and the other's value stays.
        first.removeValue (firstKey);
        ASSERT_TRUE (first.save());
        EXPECT_FALSE (onDisk (pluginFile()).containsKey (firstKey)) << where;
        EXPECT_EQ (onDisk (pluginFile())[secondKey], secondValue) << where;
    }
}

TEST_F (SettingsWriting, ReloadKeepsTheChangesNotSavedYet)
{
    auto settings = openPluginSettings();
    settings->setValue (quorvane::SettingsFile::scaleKey, 1.0);
    settings->setValue (quorvane::SettingsFile::themeKey, "Ice");
    ASSERT_TRUE (settings->save());

    settings->setValue (quorvane::SettingsFile::scaleKey, 1.5);

    // Meanwhile another instance changes the theme.
    {
        auto other = openPluginSettings();
        other->setValue (quorvane::SettingsFile::themeKey, "Night");
        ASSERT_TRUE (other->save());
    }

    ASSERT_TRUE (settings->reload());
    EXPECT_EQ (quorvane::SettingsFile::readScale (*settings), 1.5);
    EXPECT_EQ (quorvane::SettingsFile::readTheme (*settings), "Night");
    EXPECT_TRUE (settings->needsToBeSaved());

    ASSERT_TRUE (settings->save());
    EXPECT_EQ (onDisk (pluginFile())[quorvane::SettingsFile::scaleKey], "1.5");
    EXPECT_EQ (onDisk (pluginFile())[quorvane::SettingsFile::themeKey], "Night");
}

// A save with nothing changed writes nothing, so an instance that only read the settings never
// puts its old values back over another instance's.
TEST_F (SettingsWriting, NothingChangedWritesNothing)
{
    {
        auto settings = openPluginSettings();
        settings->setValue (quorvane::SettingsFile::themeKey, "Ice");
        ASSERT_TRUE (settings->save());
    }

    auto reader = openPluginSettings();
    {
        auto other = openPluginSettings();
        other->setValue (quorvane::SettingsFile::themeKey, "Night");
        ASSERT_TRUE (other->save());
    }

    const auto before = fileBytes (pluginFile());
    reader->setNeedsToBeSaved (true);
    EXPECT_TRUE (reader->save());
    reader.reset();
    EXPECT_EQ (fileBytes (pluginFile()), before);
}

// Temporary files that killed saves left beside the file (this writer's own, and JUCE's XML
// writer's, which earlier versions used) go at the next save; files that only look alike stay.
TEST_F (SettingsWriting, SaveRemovesTheTemporaryFilesOfKilledSaves)
{
    const auto folder = pluginFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // The writer's own name for a temporary of "settings.settings" is its name's tag (c29c5e37) and
    // eight random hex digits; 8605ac0c is the tag of another file's.
    const juce::StringArray leftovers { ".c29c5e37-0a1b2c3d.tmp", "settings_temp1a2b3c4d.settings", "settings_tempffffffff.settings",
                                        ".settings.settings_temp5e6f.tmp" };
    const juce::StringArray others { ".8605ac0c-0a1b2c3d.tmp", ".c29c5e37-notes.tmp", "settings_temp.settings", "settings_tempnotes.settings",
                                     "settings_temp1a2b.txt", ".settings.settings_temp5e6f.tmp.bak", "log.log" };
    for (const auto& name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<PROPERTIES>"));
    for (const auto& name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("keep"));

    auto settings = openPluginSettings();
    settings->setValue (quorvane::SettingsFile::themeKey, "Ice");
    ASSERT_TRUE (settings->save());

    for (const auto& name : leftovers)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
    for (const auto& name : others)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;

    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    auto expected = others;
    expected.addArray ({ "settings.settings", ".settings.lock" });
    expected.sort (false);
    EXPECT_EQ (names, expected);

    for (const auto& name : others)
        folder.getChildFile (name).deleteFile();
}

// Where the lock cannot be taken (a file system without locking, which the save goes on without),
// another instance may be between making its temporary file and renaming it: it is left alone.
TEST_F (SettingsWriting, WithoutTheLockNoTemporaryFileIsRemoved)
{
    const auto folder = pluginFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto othersWrite = folder.getChildFile (".c29c5e37-0a1b2c3d.tmp");
    ASSERT_TRUE (othersWrite.replaceWithText ("<PROPERTIES>"));

    auto settings = openPluginSettings();
    settings->setValue (quorvane::SettingsFile::themeKey, "Ice");
    {
        const SystemCallFault noLocking (SystemCall::flock, [lock = lockFileIn (folder).getFullPathName().toStdString()] (const std::string& path)
                                         { return path == lock; }, ENOLCK);
        ASSERT_TRUE (settings->save());
        EXPECT_GE (noLocking.failedCalls(), 1);
    }

    EXPECT_EQ (onDisk (pluginFile())[quorvane::SettingsFile::themeKey], "Ice");
    EXPECT_TRUE (othersWrite.existsAsFile());

    // With the lock it is a killed save's, and goes.
    settings->setValue (quorvane::SettingsFile::themeKey, "Night");
    ASSERT_TRUE (settings->save());
    EXPECT_FALSE (othersWrite.exists());
}

// Saves killed at any moment (a host that crashes, a user who kills it): the file is the old one
// or the new one, always whole, and the next save clears the temporary files they left.
TEST_F (SettingsWriting, KilledSavesLeaveAWholeFileAndTheNextSaveClearsUp)
{
    auto options = quorvane::SettingsFile::getOptions();
    options.millisecondsBeforeSaving = -1;      // no timer thread in the child
    const auto file = pluginFile();
    const auto folder = file.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    {
        BoundedPropertiesFile settings (file, options);
        settings.setValue ("theme", "Ice");
        ASSERT_TRUE (settings.save());
    }

    const auto ownFiles = [&]
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*").size();
    };

    juce::Random random (60);
    int leftBehind = 0;

    for (int kill = 0; kill < 60; ++kill)
    {
        // The child says when its first save is done, so each kill lands among later saves
        // however slowly a loaded machine starts the child.
        int saved[2] {};
        ASSERT_EQ (::pipe (saved), 0);
        const auto child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            ::close (saved[0]);
            BoundedPropertiesFile settings (file, options);
            for (int i = 0;; ++i)
            {
                settings.setValue ("counter", i);
                settings.setValue ("filterState", juce::String::repeatedString ("C", 20000 + i % 1000));
                if (settings.save() && saved[1] >= 0)
                {
                    [[maybe_unused]] const auto written = ::write (saved[1], "s", 1);
                    ::close (saved[1]);
                    saved[1] = -1;
                }
            }
        }

        ::close (saved[1]);
        pollfd firstSave { saved[0], POLLIN, 0 };
        const auto ready = ::poll (&firstSave, 1, (int) (30000 * vorn_test::timeScale));
        ::close (saved[0]);
        if (ready == 1)
            ::usleep ((useconds_t) random.nextInt (5000));
        ::kill (child, SIGKILL);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_EQ (ready, 1) << "the child did not save within the time, kill " << kill;

        EXPECT_TRUE (BoundedPropertiesFile::readFile (file).outcome == BoundedPropertiesFile::Contents::Outcome::read) << "after kill " << kill;
        leftBehind = juce::jmax (leftBehind, ownFiles() - 2);
    }

    // Each save clears what the one before it left, so no more than one is ever there beside the
    // file and the lock.
    EXPECT_LE (leftBehind, 1);

    BoundedPropertiesFile settings (file, options);
    EXPECT_EQ (settings.getValue ("theme"), "Ice");
    settings.setValue ("theme", "Night");
    ASSERT_TRUE (settings.save());
    EXPECT_EQ (ownFiles(), 2);
}

// Two processes, each saving 300 settings of its own one by one, all at once: the lock keeps each
// save's read and replace of the file apart, so none is lost.
TEST_F (SettingsWriting, TwoProcessesSavingAtOnceLoseNoChange)
{
    constexpr int keysEach = 300;
    auto options = quorvane::SettingsFile::getOptions();
    options.millisecondsBeforeSaving = -1;      // no timer thread in the children
    const auto file = pluginFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    const auto keyOf = [] (int process, int i) { return juce::String (process == 0 ? "a" : "b") + juce::String (i); };

    ASSERT_NO_FATAL_FAILURE (runTogetherInChildren (2, [&] (int process)
    {
        BoundedPropertiesFile settings (file, options);
        for (int i = 0; i < keysEach; ++i)
        {
            settings.setValue (keyOf (process, i), i);
            settings.save();    // one that finds the folder locked keeps its change for the next
        }
    }));

    const auto saved = onDisk (file);
    juce::StringArray lost;
    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < keysEach; ++i)
            if (saved[keyOf (process, i)] != juce::String (i))
                lost.add (keyOf (process, i));

    EXPECT_TRUE (lost.isEmpty()) << lost.size() << " of " << 2 * keysEach << " lost: " << lost.joinIntoString (" ");
}

// Another instance holds the lock and is stopped: a save waits only briefly, keeps the change,
// says so once, and writes it by itself once the lock is free.
TEST_F (SettingsWriting, AStoppedLockHolderCostsNoChange)
{
    const auto folder = pluginFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    auto settings = openPluginSettings();
    HeldFolderLock other (folder);
    ASSERT_TRUE (other.held);
    const CapturingLogger logger;

    settings->setValue (quorvane::SettingsFile::scaleKey, 1.5);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (settings->save());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0 * timeScale);    // no freeze

    EXPECT_TRUE (settings->needsToBeSaved());
    EXPECT_EQ (quorvane::SettingsFile::readScale (*settings), 1.5);
    EXPECT_FALSE (pluginFile().exists());
    EXPECT_EQ (logger.lines, juce::StringArray ("Couldn't save the settings file " + pluginFile().getFullPathName()
                                                + " now: its folder is locked by another process or instance; the changes are kept and saved once it is free"));

    // The tries that follow while it is still held add nothing to the log.
    LockTries tries (lockFileIn (folder));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return tries.count() >= 2; })) << tries.count() << " tries";
    EXPECT_FALSE (pluginFile().exists());
    EXPECT_EQ (logger.lines.size(), 1);

    other.release();
    EXPECT_TRUE (pumpMessagesUntil ([] { return onDisk (pluginFile())[quorvane::SettingsFile::scaleKey] == "1.5"; }));
    EXPECT_FALSE (settings->needsToBeSaved());
    EXPECT_EQ (logger.lines.size(), 1);
}

// The lock is a file of the user's alone: another user who may read the settings folder (a home
// folder open to others, as is common) cannot take it, nor lock the folder in its place; so every
// save goes through at once and nothing is said about a lock.
TEST_F (SettingsWriting, AnotherUserCannotHoldTheLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";

    const auto folder = pluginFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    {
        auto settings = openPluginSettings();
        settings->setValue (quorvane::SettingsFile::themeKey, "Ice");
        ASSERT_TRUE (settings->save());     // the lock file is there from the first save on
    }

    struct stat info {};
    ASSERT_EQ (::stat (lockFileIn (folder).getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    // Every folder on the way open to all, as a home folder often is; put back afterwards.
    juce::Array<std::pair<juce::File, mode_t>> opened;
    for (auto f = folder; f != testHome().getParentDirectory(); f = f.getParentDirectory())
        if (::stat (f.getFullPathName().toRawUTF8(), &info) == 0)
            opened.add ({ f, info.st_mode & 07777 });
    const juce::ScopeGuard closeAgain { [&] { for (const auto& [f, mode] : opened) ::chmod (f.getFullPathName().toRawUTF8(), mode); } };
    for (const auto& [f, mode] : opened)
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode | 0755), 0);

    // The other user takes what it can and keeps it until the test is done: it tells, on a pipe,
    // whether it locked the folder ('F') and whether it could open the lock file ('L').
    int report[2] {}, done[2] {};
    ASSERT_EQ (::pipe (report), 0);
    ASSERT_EQ (::pipe (done), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        ::close (report[0]);
        ::close (done[1]);
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (1);

        std::string took;
        const auto folderDescriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (folderDescriptor >= 0 && ::flock (folderDescriptor, LOCK_EX | LOCK_NB) == 0)
            took += 'F';
        const auto lockDescriptor = ::open (lockFileIn (folder).getFullPathName().toRawUTF8(), O_RDONLY);
        if (lockDescriptor >= 0 && ::flock (lockDescriptor, LOCK_EX | LOCK_NB) == 0)
            took += 'L';
        took += '.';
        [[maybe_unused]] const auto written = ::write (report[1], took.data(), took.size());
        char wait = 0;
        [[maybe_unused]] const auto ended = ::read (done[0], &wait, 1);
        ::_exit (0);
    }

    ::close (report[1]);
    ::close (done[0]);
    std::string took;
    for (char c = 0; c != '.' && ::read (report[0], &c, 1) == 1;)
        took += c;
    ::close (report[0]);
    EXPECT_EQ (took, "F.") << "the other user took the folder's lock (F) and the lock file's (L)";

    const CapturingLogger logger;
    {
        auto settings = openPluginSettings();
        settings->setValue (quorvane::SettingsFile::scaleKey, 1.5);
        EXPECT_TRUE (settings->save());
        settings->setValue (quorvane::SettingsFile::themeKey, "Night");
    }   // saved at close

    ::close (done[1]);
    int status = 0;
    EXPECT_EQ (::waitpid (child, &status, 0), child);

    EXPECT_EQ (onDisk (pluginFile())[quorvane::SettingsFile::scaleKey], "1.5");
    EXPECT_EQ (onDisk (pluginFile())[quorvane::SettingsFile::themeKey], "Night");
    EXPECT_TRUE (logger.lines.isEmpty()) << logger.lines.joinIntoString ("\n");
}

// A lock file that is not a regular file of the user's (a link, a folder, a FIFO, another user's
// file) is not used: the save goes on without the lock, touches nothing the lock file leads to,
// and the log says why.
TEST_F (SettingsWriting, ALockFileThatIsNotTheUsersOwnRegularFileIsNotUsed)
{
    const auto folder = pluginFile().getParentDirectory();
    const auto lock = lockFileIn (folder);
    const auto elsewhere = testHome().getChildFile ("elsewhere");

    const struct
    {
        const char* what;
        std::function<bool()> make;
        bool needsRoot;
    } cases[] {
        { "a link to a file", [&] { return elsewhere.replaceWithText ("keep") && ::symlink (elsewhere.getFullPathName().toRawUTF8(), lock.getFullPathName().toRawUTF8()) == 0; }, false },
        { "a folder", [&] { return lock.createDirectory().wasOk(); }, false },
        { "a FIFO", [&] { return ::mkfifo (lock.getFullPathName().toRawUTF8(), 0600) == 0; }, false },
        { "another user's file", [&] { return lock.replaceWithText ("") && ::chown (lock.getFullPathName().toRawUTF8(), 65534, 65534) == 0; }, true },
    };

    for (const auto& c : cases)
    {
        if (c.needsRoot && ::geteuid() != 0)
            continue;       // only root can give a file away

        folder.deleteRecursively();
        elsewhere.deleteFile();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (c.make()) << c.what;

        const CapturingLogger logger;
        auto settings = openPluginSettings();
        settings->setValue (quorvane::SettingsFile::themeKey, "Ice");
        EXPECT_TRUE (settings->save()) << c.what;
        settings.reset();

        EXPECT_EQ (onDisk (pluginFile())[quorvane::SettingsFile::themeKey], "Ice") << c.what;
        EXPECT_EQ (logger.lines, juce::StringArray ("Saving the settings without the lock of their folder: " + lock.getFullPathName()
                                                    + " is not a regular file of this user's")) << c.what;
        if (elsewhere.existsAsFile())
            EXPECT_EQ (elsewhere.loadFileAsString(), "keep") << c.what;
    }

    folder.deleteRecursively();
    elsewhere.deleteFile();
}

// At close a lock still held after the last, longer wait costs the changes, and the log names them.
TEST_F (SettingsWriting, ALockStillHeldAtCloseNamesTheSettingsNotSaved)
{
    const auto folder = pluginFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    auto settings = openPluginSettings();
    settings->setValue (quorvane::SettingsFile::themeKey, "Ice");
    ASSERT_TRUE (settings->save());
    const auto before = fileBytes (pluginFile());

    HeldFolderLock other (folder);
    ASSERT_TRUE (other.held);
    settings->setValue (quorvane::SettingsFile::scaleKey, 2.0);
    settings->setValue ("custom", "x");
    settings->removeValue (quorvane::SettingsFile::themeKey);

    const CapturingLogger logger;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    settings.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0 * timeScale);

    EXPECT_EQ (fileBytes (pluginFile()), before);
    EXPECT_EQ (logger.lines, juce::StringArray ("Couldn't save the settings file " + pluginFile().getFullPathName()
                                                + ": its folder stayed locked by another process or instance for 2000 ms; these settings were not saved: scale, custom, theme"));
}

//==============================================================================
// A full disk during a save: the previous file stays whole, the save says it failed, and the log
// says why in one line; the plug-in's file and the standalone's alike.
class MountedSettingsWriting : public WithPrivateMounts {};

TEST_F (MountedSettingsWriting, FullDiskLeavesThePreviousFileWhole)
{
    struct Case
    {
        const char* what;
        juce::File file;
        juce::PropertiesFile::Options options;
    };

    const Case cases[] {
        { "plug-in", pluginFile(), quorvane::SettingsFile::getOptions() },
        { "standalone", standaloneFile(), quorvane::QuorvaneStandaloneApp::getSettingsOptions() },
    };

    for (const auto& c : cases)
    {
        const auto folder = c.file.getParentDirectory();
        folder.deleteRecursively();

        auto mount = ScopedMount::tmpfs (folder, "64k");
        ASSERT_NE (mount, nullptr) << c.what;

        {
            BoundedPropertiesFile settings (c.file, c.options);
            settings.setValue ("theme", "Ice");
            settings.setValue ("filterState", juce::String::repeatedString ("A", 3000));
            ASSERT_TRUE (settings.save()) << c.what;
        }
        const auto before = fileBytes (c.file);

        // Fill the disk but for one page and the old file's size.
        ASSERT_TRUE (leaveFreeSpace (folder, 4096 + (juce::int64) before.getSize())) << c.what;

        const CapturingLogger logger;
        {
            BoundedPropertiesFile settings (c.file, c.options);
            ASSERT_TRUE (settings.isValidFile()) << c.what;
            settings.setValue ("filterState", juce::String::repeatedString ("B", 6000));
            EXPECT_FALSE (settings.save()) << c.what;
            EXPECT_TRUE (settings.needsToBeSaved()) << c.what;

            EXPECT_EQ (fileBytes (c.file), before) << c.what;
            EXPECT_TRUE (BoundedPropertiesFile::readFile (c.file).outcome == BoundedPropertiesFile::Contents::Outcome::read) << c.what;

            // Once there is room again, the same change is written.
            folder.getChildFile ("filler").deleteFile();
            EXPECT_TRUE (settings.save()) << c.what;
            EXPECT_EQ (onDisk (c.file)["filterState"], juce::String::repeatedString ("B", 6000)) << c.what;
        }

        const auto failureLine = "Couldn't save the settings file " + c.file.getFullPathName() + ": ";
        EXPECT_EQ (logger.lines.size(), 1) << c.what << ": " << logger.lines.joinIntoString ("\n");
        EXPECT_TRUE (logger.lines[0].startsWith (failureLine)) << logger.lines[0];
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray (".settings.lock", c.file.getFileName())) << c.what;   // no temporary left

        mount.reset();
        folder.deleteRecursively();
    }
}
