// A fresh installation as the editor meets it: the factory bank and the manual installed by the
// project's own script into the temporary /opt of the private mount namespace.
#include "support/EditorSupport.h"
#include "support/FactoryContent.h"
#include "support/LogWatch.h"
#include "support/PresetFixture.h"
#include "support/StandInOpener.h"

#include "quorvane/QuorvaneLogger.h"

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

using namespace vorn_gui_test;
using vorn_test::RecordingOpener;
using vorn_test::StandInOpener;

namespace
{
class FactoryContentEditor : public EditorTest
{
protected:
    void SetUp() override
    {
        if (! vorn_test::inPrivateMountNamespace())
            GTEST_SKIP() << vorn_test::privateMountsSkipMessage();

        EditorTest::SetUp();
        vorn_test::removeFromPrivateOpt (vorn_test::installedFactoryFolder().getParentDirectory());
        const auto result = vorn_test::installFactoryContent();
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    void TearDown() override
    {
        vorn_test::removeFromPrivateOpt (vorn_test::installedFactoryFolder().getParentDirectory());
        EditorTest::TearDown();
    }
};

struct ManualLaunchCase
{
    const char* name;
    std::optional<juce::String> openerEnd;  // the stand-in's last command; none: no opener on PATH
    bool executable;
    const char* reason;                     // the logged reason of a failed launch, or nothing
};

const std::vector<ManualLaunchCase> manualLaunchCases {
    { "OpenerSucceeds", "exit 0", true, nullptr },
    { "NoOpenerOnThePath", std::nullopt, true, "xdg-open was not found on the PATH" },
    { "OpenerMayNotBeRun", "exit 0", false, "xdg-open could not be started (Permission denied)" },
    { "OpenerFails", "exit 4", true, "xdg-open exited with status 4" },
    { "OpenerFailsAfterASecond", "sleep 1; exit 3", true, "xdg-open exited with status 3" },
    { "OpenerIsKilled", "kill -TERM $$", true, "xdg-open was ended by signal 15" },
};

class FactoryContentEditorManual : public FactoryContentEditor, public testing::WithParamInterface<int> {};
} // namespace

TEST_F (FactoryContentEditor, ANewEditorShowsInitialPatchWithTheBankAndNoToast)
{
    Instance instance;
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (instance.processor->toastManager.getNumToasts(), 0);

    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& bar = editor.getTopBar();
    EXPECT_EQ (bar.presetBox.getText(), "Initial Patch");
    EXPECT_FALSE (bar.previousButton.isEnabled());
    EXPECT_TRUE (bar.nextButton.isEnabled());
    EXPECT_FALSE (instance.processor->toastManager.isVisible());

    // The menu: "Initial Patch", the bank's folders as sub-menus, then the user's own.
    juce::StringArray entries;
    for (juce::PopupMenu::MenuItemIterator it (*bar.presetBox.getRootMenu()); it.next();)
        if (! it.getItem().isSeparator)
            entries.add (it.getItem().text);
    juce::StringArray expected { "Initial Patch" };
    for (const auto& folder : vorn_test::factoryPresets().findChildFiles (juce::File::findDirectories, false))
        expected.add (folder.getFileName());
    expected.sort (false);
    expected.move (expected.indexOf ("Initial Patch"), 0);
    expected.add ("User");
    EXPECT_EQ (entries, expected);

    // Undimmed: the editor's own background shows where a toast layer would darken it.
    const auto image = editorSnapshot (editor, "editor_factory_installed");
    EXPECT_TRUE (pixelIs (image, 500, 400, Default::background));

    window.clickCentre (bar.nextButton);
    ASSERT_TRUE (pumpUntil ([&] { return bar.presetBox.getText() != "Initial Patch"; }));
    EXPECT_EQ (bar.presetBox.getText(), vorn_test::presetNamesInIndexOrder (vorn_test::factoryPresets())[0]);
    EXPECT_TRUE (bar.previousButton.isEnabled());
    EXPECT_EQ (instance.processor->toastManager.getNumToasts(), 0);
}

// The manual goes to the system's opener; a launch that fails says so as a missing manual does,
// with the path for opening it by hand, and one that works stays silent.
TEST_P (FactoryContentEditorManual, TheManualButtonHandsTheManualToTheOpenerAndReportsAFailedLaunch)
{
    const auto& c = manualLaunchCases[(size_t) GetParam()];
    const auto manual = vorn_test::installedManual();
    ASSERT_TRUE (manual.existsAsFile());
    RecordingOpener opener (c.openerEnd, c.executable);

    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& toasts = instance.processor->toastManager;
    const vorn_test::LogWatch log;

    window.clickCentre (editor.getTopBar().manualButton);

    if (c.openerEnd.has_value() && c.executable)
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! opener.launchedWith().isEmpty(); }, 5000)) << "the opener was not started";
        EXPECT_EQ (opener.launchedWith(), juce::StringArray (manual.getFullPathName()));
    }

    if (c.reason == nullptr)
    {
        // Long enough for the opener's exit to be seen.
        pumpUntil ([] { return false; }, 1000);
        EXPECT_EQ (toasts.getNumToasts(), 0);
        EXPECT_FALSE (log.text().contains ("manual"));
        return;
    }

    ASSERT_TRUE (pumpUntil ([&] { return toasts.getNumToasts() == 2; }, 5000));
    EXPECT_EQ (toasts.getToast (0)->text, "ERROR: Sorry, we couldn't open the manual.");
    EXPECT_EQ (toasts.getToast (1)->text, manual.getFullPathName());
    EXPECT_TRUE (toasts.isVisible());

    const auto logged = log.text();
    EXPECT_TRUE (logged.contains ("Could not open the manual " + manual.getFullPathName() + ": " + c.reason)) << logged;

    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (toasts.getNumToasts(), 2) << "reported once";
}

INSTANTIATE_TEST_SUITE_P (Launches, FactoryContentEditorManual, testing::Range (0, (int) manualLaunchCases.size()),
                          [] (const auto& info) { return std::string (manualLaunchCases[(size_t) info.param].name); });

// A host holds devices, files and sockets that are not closed on exec; the opener and the viewer it
// starts get none of them, and no input of the host's. Nor do they get the host's signal handling:
// a host that ignores or blocks a signal leaves the opener with every signal's default action and
// none blocked. An opener still running when the editor goes is still reaped by the time it ends.
TEST_F (FactoryContentEditor, TheManualsOpenerGetsOnlyTheStandardStreamsAndLeavesNoZombie)
{
    // The host's own: a pipe, a file, and as its standard input the pipe's reading end.
    int hostPipe[2] = { -1, -1 };
    ASSERT_EQ (::pipe (hostPipe), 0);
    const int hostFile = ::open (vorn_test::installedManual().getFullPathName().toRawUTF8(), O_RDONLY);
    const int hostInput = ::dup (0);
    ::dup2 (hostPipe[0], 0);
    const juce::ScopeGuard restoreHostDescriptors { [&]
    {
        ::dup2 (hostInput, 0);
        for (const int descriptor : { hostInput, hostPipe[0], hostPipe[1], hostFile })
            ::close (descriptor);
    } };
    ASSERT_GE (hostFile, 0);
    ASSERT_GE (hostInput, 0);
    const auto zombiesBefore = vorn_test::ourZombies();

    // The host's signal handling: SIGPIPE and SIGHUP ignored, as many hosts do, and SIGUSR1
    // blocked on the thread that opens the manual.
    const auto previousPipe = std::signal (SIGPIPE, SIG_IGN);
    const auto previousHangUp = std::signal (SIGHUP, SIG_IGN);
    sigset_t blocked, previousMask;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGUSR1);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &previousMask);
    const juce::ScopeGuard restoreHostSignals { [&]
    {
        ::pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
        std::signal (SIGPIPE, previousPipe);
        std::signal (SIGHUP, previousHangUp);
    } };

    // The stand-in tells its process ID, then runs until released (or its folder goes, or 30 s).
    // The loop runs no command substitution, whose pipe would show among the descriptors.
    const StandInOpener opener ("here=$(dirname \"$0\")\n"
                                + StandInOpener::writeWhole ("'%s' $$", "$here/pid") + "\n"
                                "n=0; while [ ! -e \"$here/release\" ] && [ -d \"$here\" ] && [ $n -lt 600 ]; do\n"
                                "    sleep 0.05; n=$((n + 1))\n"
                                "done");
    const auto processIdFile = opener.folder.getChildFile ("pid");

    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    {
        EditorWindow window (editor);
        window.clickCentre (editor.getTopBar().manualButton);
        ASSERT_TRUE (pumpUntil ([&] { return processIdFile.existsAsFile(); }, 5000)) << "the opener was not started";
    }
    const int processId = processIdFile.loadFileAsString().getIntValue();
    ASSERT_GT (processId, 0);

    const auto descriptors = vorn_test::openDescriptors (processId, opener.program);
    std::vector<int> numbers;
    juce::StringArray listed;
    for (const auto& [descriptor, target] : descriptors)
    {
        numbers.push_back (descriptor);
        listed.add (juce::String (descriptor) + " -> " + target);
    }
    EXPECT_EQ (numbers, (std::vector<int> { 0, 1, 2 })) << listed.joinIntoString (", ");
    EXPECT_EQ (descriptors.count (0) != 0 ? descriptors.at (0) : "", "/dev/null") << "the opener reads nothing of the host's";
    // glibc's posix_spawn starts every program with the two signals it keeps for its threads
    // (those below SIGRTMIN) ignored, which no caller can change; a program's C library installs
    // its own handlers for them when it needs them. Every other signal has its default action.
    auto signalMask = [&] (const char* field) { return (juce::uint64) vorn_test::processStatusField (processId, field).getHexValue64(); };
    juce::uint64 keptByTheCLibrary = 0;
    for (int number = 32; number < SIGRTMIN; ++number)
        keptByTheCLibrary |= juce::uint64 (1) << (number - 1);
    EXPECT_EQ (signalMask ("SigIgn") & ~keptByTheCLibrary, 0u) << "signals the opener ignores";
    EXPECT_EQ (signalMask ("SigBlk"), 0u) << "signals the opener blocks";

    // The editor goes while the opener runs; then the opener ends.
    instance.closeEditor();
    ASSERT_TRUE (opener.folder.getChildFile ("release").create());
    ASSERT_TRUE (pumpUntil ([&] { return ! vorn_test::isRunning (processId); }, 5000)) << "the opener did not end";
    pumpUntil ([] { return false; }, 200);

    const auto unreaped = vorn_test::newZombies (zombiesBefore);
    EXPECT_TRUE (unreaped.isEmpty()) << "ended children left unreaped: " << unreaped;
    EXPECT_EQ (instance.processor->toastManager.getNumToasts(), 0);
}
