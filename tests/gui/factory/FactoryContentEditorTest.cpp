// A fresh installation as the editor meets it: the factory bank and the manual installed by the
// project's own script into the temporary /opt of the private mount namespace.
#include "support/EditorSupport.h"
#include "support/FactoryContent.h"
#include "support/LogWatch.h"
#include "support/PresetFixture.h"

#include "quorvane/QuorvaneLogger.h"

#include <cstdlib>
#include <optional>

using namespace vorn_gui_test;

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

/** Puts a program named xdg-open first on PATH for as long as it lives: it records the arguments
    it was started with, one a line after their count, into a file, and exits with the given
    status. Without a status there is no opener: PATH holds only an empty folder. */
class RecordingOpener
{
public:
    explicit RecordingOpener (std::optional<int> exitStatus = 0) : previousPath (std::getenv ("PATH"))
    {
        folder.createDirectory();

        if (! exitStatus.has_value())
        {
            setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
            return;
        }

        auto opener = folder.getChildFile ("xdg-open");
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".part\"\n"
                                "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n"
                                "exit " + juce::String (*exitStatus) + "\n",
                                false, false, "\n");
        opener.setExecutePermission (true);
        setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~RecordingOpener()
    {
        setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** The arguments of the first launch; empty until it happened. */
    juce::StringArray launchedWith() const
    {
        if (! record.existsAsFile())
            return {};
        auto lines = juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
        return lines.size() == lines[0].getIntValue() + 1 ? juce::StringArray (lines.begin() + 1, lines.size() - 1)
                                                           : juce::StringArray ("(malformed record)");
    }

    juce::File folder { juce::File::createTempFile ("opener") };
    juce::File record { folder.getChildFile ("launched") };

private:
    juce::String previousPath;
};

struct ManualLaunchCase
{
    const char* name;
    std::optional<int> openerExitStatus;    // none: no opener on PATH
    const char* reason;                     // the logged reason of a failed launch, or nothing
};

const std::vector<ManualLaunchCase> manualLaunchCases {
    { "OpenerSucceeds", 0, nullptr },
    { "NoOpenerOnThePath", std::nullopt, "xdg-open was not found on the PATH" },
    { "OpenerFails", 4, "xdg-open exited with status 4" },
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
    RecordingOpener opener (c.openerExitStatus);

    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& toasts = instance.processor->toastManager;
    const vorn_test::LogWatch log;

    window.clickCentre (editor.getTopBar().manualButton);

    if (c.openerExitStatus.has_value())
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
