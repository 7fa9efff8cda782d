#include "support/EditorSupport.h"

#include "support/HostileInputs.h"

#include "support/PluginHost.h"
#include "support/LogWatch.h"
#include "support/PresetFixture.h"
#include "support/RawVst3.h"
#include "support/ScreenInput.h"
#include "support/StandInOpener.h"

#include "quorvane/PresetBrowser.h"
#include "quorvane/QuorvaneEditor.h"

#include <atomic>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

using namespace vorn_gui_test;
using vorn_test::factoryPresets;
using vorn_test::userPresets;

namespace
{
/** Records the presets loaded while it listens. */
struct LoadRecorder : public quorvane::PresetManager::Listener
{
    explicit LoadRecorder (quorvane::PresetManager& m) : manager (m)  { manager.addListener (this); }
    ~LoadRecorder() override                                           { manager.removeListener (this); }

    void presetLoaded (quorvane::Preset p) override { loaded.push_back (p.presetIndex); }

    quorvane::PresetManager& manager;
    std::vector<int> loaded;
};

juce::File writePreset (const juce::File& file, const juce::String& categories, const juce::String& author = "Tester",
                        const juce::String& description = "A test preset")
{
    return vorn_test::writeFile (file, vorn_test::presetText ({ { "in_gain", "3" } }, "vorn", author, categories, description));
}

juce::StringArray namesOf (const juce::Array<quorvane::Preset>& presets)
{
    juce::StringArray names;
    for (const auto& p : presets)
        names.add (p.name);
    return names;
}

/** Index order of the folders below: Factory: Initial Patch 0, Bass 1, Lead 2, Keys/Pad 3,
    Keys/Soft/Felt 4; User: Mine 5, Zed 6 (User/Drafts holds only a broken file). */
void writeBrowserPresets()
{
    writePreset (factoryPresets().getChildFile ("Bass.qpre"), "Bass", "Ann", "Deep and round");
    writePreset (factoryPresets().getChildFile ("Lead.qpre"), "Lead");
    vorn_test::writeFile (factoryPresets().getChildFile ("Keys/_description.txt"), "Keyboard sounds");
    writePreset (factoryPresets().getChildFile ("Keys/Pad.qpre"), "Pad,Lead");
    vorn_test::writeFile (factoryPresets().getChildFile ("Keys/Soft/_description.txt"), "Soft keys");
    writePreset (factoryPresets().getChildFile ("Keys/Soft/Felt.qpre"), " bass , Pad");

    writePreset (userPresets().getChildFile ("Mine.qpre"), "Bass,Drums", "Me", "My own");
    writePreset (userPresets().getChildFile ("Zed.qpre"), "Drums");
    vorn_test::writeFile (userPresets().getChildFile ("Drafts/Broken.qpre"), "not a preset");
}

/** Editor tests with real preset files in both folders; the factory folder exists only inside the
    private mount namespace, so without it these tests skip. */
class PresetBrowserTest : public EditorTest
{
protected:
    void SetUp() override
    {
        if (! vorn_test::inPrivateMountNamespace())
            GTEST_SKIP() << vorn_test::privateMountsSkipMessage();

        EditorTest::SetUp();
        vorn_test::removeFromPrivateOpt (factoryPresets());
        writeBrowserPresets();

        instance = std::make_unique<Instance>();
        instance->dismissAllToasts();
        ASSERT_EQ (manager().getNumPresets(), 7);
    }

    void TearDown() override
    {
        window.reset();
        instance.reset();
        userPresets().deleteRecursively();
        vorn_test::removeFromPrivateOpt (factoryPresets());
        EditorTest::TearDown();
    }

    quorvane::PresetManager& manager()   { return instance->processor->presetManager; }

    quorvane::QuorvaneEditor& openEditorInWindow (int width = 1068)
    {
        auto& editor = instance->openEditor();
        editor.setSize (width, 800);
        window = std::make_unique<EditorWindow> (editor);
        return editor;
    }

    /** Opens the browser with the top bar's button, as the user does. */
    quorvane::PresetBrowser& openBrowser (int width = 1068)
    {
        auto& editor = openEditorInWindow (width);
        window->clickCentre (editor.getTopBar().browserButton);
        EditorWindow::pump (30);
        return editor.getPresetBrowser();
    }

    quorvane::PresetBrowser& browser()   { return instance->getEditor().getPresetBrowser(); }
    quorvane::PresetTableView& table()   { return browser().getTableView(); }
    juce::StringArray rowNames()         { return namesOf (table().getRows()); }

    int selectedPresetIndex()
    {
        const auto row = table().table.getSelectedRow();
        return juce::isPositiveAndBelow (row, table().getRows().size()) ? table().getRows()[row].presetIndex : -1;
    }

    quorvane::PresetTreeItem* folderItem (std::initializer_list<int> path)
    {
        juce::TreeViewItem* item = browser().getFolderTree().rootItem.get();
        for (auto i : path)
            item = item != nullptr ? item->getSubItem (i) : nullptr;
        return dynamic_cast<quorvane::PresetTreeItem*> (item);
    }

    void clickFolder (juce::TreeViewItem& item)
    {
        // The tree lays out its items asynchronously after a folder opened.
        EditorWindow::pump (30);
        auto& view = browser().getFolderTree().treeView;
        window->click (view, item.getItemPosition (true).getCentre());
        EditorWindow::pump (30);
    }

    void clickRow (int row, juce::ModifierKeys mods = {})
    {
        auto& list = table().table;
        const auto cell = list.getCellPosition (quorvane::PresetTableView::nameColumn, row, true);
        if (mods.isRightButtonDown())
            window->rightClick (list, cell.getCentre());
        else
            window->click (list, cell.getCentre());
        EditorWindow::pump (30);
    }

    int rowOf (const juce::String& name)   { return rowNames().indexOf (name); }

    /** Right-clicks a row and chooses the first item of its menu (it has only "Reveal location"). */
    void chooseFromRowMenu (int row)
    {
        clickRow (row, juce::ModifierKeys::rightButtonModifier);

        // The menu's window is a child of the table view, beside the list box.
        juce::Component* menu = nullptr;
        for (auto* child : table().getChildren())
            if (child != &table().table && child->isVisible())
                menu = child;
        ASSERT_NE (menu, nullptr) << "no menu";

        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EditorWindow::pump (50);
    }

    /** A fresh instance, which scans the preset folders again. */
    void restartInstance()
    {
        window.reset();
        instance.reset();
        instance = std::make_unique<Instance>();
        instance->dismissAllToasts();
    }

    quorvane::CategoryBadge* badge (const juce::String& name)
    {
        for (int i = 0; i < browser().getNumCategoryBadges(); ++i)
            if (browser().getCategoryBadge (i)->name == name)
                return browser().getCategoryBadge (i);
        return nullptr;
    }

    std::unique_ptr<Instance> instance;
    std::unique_ptr<EditorWindow> window;
};
} // namespace

//==============================================================================
TEST_F (PresetBrowserTest, TopBarButtonOpensTheBrowserOnTheFactoryFolder)
{
    auto& editor = openEditorInWindow();
    auto& bar = editor.getTopBar();
    auto& b = editor.getPresetBrowser();

    EXPECT_FALSE (b.isVisible());
    EXPECT_TRUE (b.isAlwaysOnTop());
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 38, 1068, 800 - 68));

    window->clickCentre (bar.browserButton);
    ASSERT_TRUE (b.isVisible());
    EXPECT_TRUE (editor.isPresetBrowserOpen());
    EXPECT_TRUE (bar.browserButton.getToggleState());

    // Factory is selected and open with its sub-folder, User closed; folders carry their
    // descriptions as tooltips, the roots none.
    auto* factory = folderItem ({ 0 });
    auto* user = folderItem ({ 1 });
    ASSERT_NE (factory, nullptr);
    ASSERT_NE (user, nullptr);
    EXPECT_EQ (b.getFolderTree().rootItem->getNumSubItems(), 2);
    EXPECT_TRUE (factory->isSelected());
    EXPECT_TRUE (factory->isOpen());
    EXPECT_FALSE (user->isOpen());
    EXPECT_TRUE (user->mightContainSubItems()); // Drafts
    EXPECT_TRUE (b.getFolderTree().treeView.areOpenCloseButtonsVisible());
    ASSERT_EQ (factory->getNumSubItems(), 1);
    auto* keys = folderItem ({ 0, 0 });
    EXPECT_EQ (keys->getNode().getProperty ("folder_name").toString(), "Keys");
    EXPECT_EQ (keys->getTooltip(), "Keyboard sounds");
    EXPECT_FALSE (keys->isOpen());
    keys->setOpen (true);
    EXPECT_EQ (folderItem ({ 0, 0, 0 })->getTooltip(), "Soft keys");
    EXPECT_TRUE (factory->getTooltip().isEmpty());

    // Every factory preset, sub-folders included, in index order; the current one's row selected.
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Initial Patch", "Bass", "Lead", "Pad", "Felt" }));
    EXPECT_EQ (table().table.getSelectedRow(), 0);
    EXPECT_EQ (b.getPresetDisplay().getShownPreset().name, "Initial Patch");
    EXPECT_TRUE (table().hasKeyboardFocus (false));

    // The table's columns.
    auto& header = table().table.getHeader();
    ASSERT_EQ (header.getNumColumns (false), 4);
    const struct { int id; const char* title; int width; } columns[] = {
        { 2, "Name", 150 }, { 3, "Author", 100 }, { 4, "Categories", 100 }, { 5, "Description", 650 - 350 }
    };
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = columns[i];
        EXPECT_EQ (header.getColumnIdOfIndex (i, false), c.id);
        EXPECT_EQ (header.getColumnName (c.id), c.title);
        EXPECT_EQ (header.getColumnWidth (c.id), c.width) << c.title;
        EXPECT_TRUE (header.isColumnVisible (c.id));
    }
    EXPECT_EQ (quorvane::PresetTableView::cellText (table().getRows()[4], 4), "bass, Pad");
    EXPECT_EQ (quorvane::PresetTableView::cellText (table().getRows()[1], 3), "Ann");
    EXPECT_EQ (quorvane::PresetTableView::cellText (table().getRows()[1], 5), "Deep and round");

    // Badges: Bass and bass are one badge, spelt as met first in index order.
    juce::StringArray badgeNames;
    for (int i = 0; i < b.getNumCategoryBadges(); ++i)
        badgeNames.add (b.getCategoryBadge (i)->name);
    EXPECT_EQ (badgeNames, juce::StringArray ({ "Bass", "Drums", "Lead", "Pad", "Tools" }));
    EXPECT_TRUE (b.getFilterLabel().isVisible());
    EXPECT_EQ (b.getFilterLabel().getText(), "Category Filter");

    // Tooltips, word for word.
    EXPECT_EQ (badge ("Pad")->getTooltip(), "Category Filter: Show only presets with a category of 'Pad'. "
                                            "Multiple filters can be selected. Right click to clear filters.");
    EXPECT_EQ (b.getRandomButton().getTooltip(), "Random Preset: Select a random preset from the list");
    EXPECT_EQ (b.getRandomButton().getButtonText(), "Random");
    EXPECT_EQ (b.getShowToggle().firstBadge.getTooltip(), "Show: Show any presets which match the filter");
    EXPECT_EQ (b.getShowToggle().secondBadge.getTooltip(), "Hide: Hide any presets which match the filter");
    EXPECT_EQ (b.getMatchToggle().firstBadge.getTooltip(), "All: Presets must match all categories");
    EXPECT_EQ (b.getMatchToggle().secondBadge.getTooltip(), "Any: Presets can match any category");
    EXPECT_EQ (bar.browserButton.getTooltip(), "Open the preset browser");

    window->clickCentre (bar.browserButton);
    EXPECT_FALSE (b.isVisible());
    EXPECT_FALSE (bar.browserButton.getToggleState());
}

TEST_F (PresetBrowserTest, SnapshotsAtFullWidthAndSixHundredPixels)
{
    {
        auto& b = openBrowser();
        ASSERT_TRUE (b.isVisible());
        auto image = editorSnapshot (instance->getEditor(), "preset_browser_1068x800");

        // The browser covers the content between the bars; its background, the panel-coloured
        // lines at the tree's and the table's right edges, the selected row in the primary colour.
        EXPECT_TRUE (pixelIs (image, 600, 700, Default::background));
        EXPECT_TRUE (pixelIs (image, 205, 400, Default::panel));
        EXPECT_TRUE (pixelIs (image, 863, 400, Default::panel));
        const auto selectedRow = table().table.getCellPosition (2, 0, true).translated (213, 43);
        EXPECT_TRUE (pixelIs (image, selectedRow.getX() + 120, selectedRow.getCentreY(), Default::theme));
        // The white folder icons and names of the two roots.
        EXPECT_GT (countInk (image, { 5, 43, 200, 45 }, Default::background, 80), 60);
        // The details: the name in the primary colour.
        EXPECT_EQ (strongestInk (image, { 873, 43, 190, 22 }, Default::background).getARGB(), Default::theme);
        // Random sits in the sidebar, above the tooltip bar.
        EXPECT_EQ (b.getRandomButton().getBounds(), juce::Rectangle<int> (873, 732 - 25, 190, 20));
    }

    window.reset();
    instance->closeEditor();

    auto& b = openBrowser (600);
    ASSERT_TRUE (b.isVisible());
    EXPECT_EQ (b.getWidth(), 600);
    auto image = editorSnapshot (instance->getEditor(), "preset_browser_600x800");

    // A 150-px sidebar; the table (232 px) is too narrow for Description.
    EXPECT_EQ (b.getPresetDisplay().getBounds(), juce::Rectangle<int> (455, 5, 140, 722));
    EXPECT_EQ (table().getWidth(), 440 - 208);
    auto& header = table().table.getHeader();
    EXPECT_FALSE (header.isColumnVisible (5));
    EXPECT_EQ (header.getColumnWidth (2), 140);
    EXPECT_EQ (header.getColumnWidth (3), 100);
    EXPECT_TRUE (pixelIs (image, 300, 700, Default::background));
    EXPECT_GT (countInk (image, { 213, 43, 232, 60 }, Default::background), 50); // the header and rows
}

TEST_F (PresetBrowserTest, SidebarWidthsAndBadgeLayout)
{
    auto& b = openBrowser();
    const struct { int width, sidebar; } cases[] = { { 600, 150 }, { 699, 150 }, { 700, 200 }, { 1068, 200 } };

    for (const auto& c : cases)
    {
        b.setSize (c.width, 732);
        const auto x = c.width - c.sidebar + 5;
        EXPECT_EQ (b.getPresetDisplay().getBounds(), juce::Rectangle<int> (x, 5, c.sidebar - 10, 722)) << c.width;
        EXPECT_EQ (b.getFolderTree().getBounds(), juce::Rectangle<int> (5, 5, 200, 722)) << c.width;
        EXPECT_EQ (b.getResizerBar().getBounds(), juce::Rectangle<int> (205, 5, 8, 722)) << c.width;
        EXPECT_EQ (table().getBounds(), juce::Rectangle<int> (213, 5, c.width - 10 - c.sidebar - 208, 722)) << c.width;
        EXPECT_EQ (b.getRandomButton().getBounds(), juce::Rectangle<int> (x, 707, c.sidebar - 10, 20)) << c.width;

        // Badges fill the sidebar from the bottom of their area (H - 60), the label 50 px above
        // the first badge, the two switches 25 px under the label.
        int lowest = 0;
        for (int i = 0; i < b.getNumCategoryBadges(); ++i)
        {
            const auto r = b.getCategoryBadge (i)->getBounds();
            EXPECT_EQ (r.getHeight(), 16);
            EXPECT_GE (r.getX(), x);
            EXPECT_LE (r.getRight(), x + c.sidebar - 10);
            lowest = juce::jmax (lowest, r.getBottom());
        }
        EXPECT_EQ (lowest, 5 + 732 - 60 - 2) << c.width;
        const auto top = b.getCategoryBadge (0)->getY();
        EXPECT_EQ (b.getFilterLabel().getBounds(), juce::Rectangle<int> (x, top - 50, c.sidebar - 10, 20));
        const auto half = (c.sidebar - 10 - 20) / 2;
        EXPECT_EQ (b.getShowToggle().getBounds(), juce::Rectangle<int> (x, top - 25, half, 16)) << c.width;
        EXPECT_EQ (b.getMatchToggle().getBounds(), juce::Rectangle<int> (x + half + 20, top - 25, half, 16)) << c.width;
    }

    // The toggle's two halves: for an odd width they overlap by a pixel.
    auto& toggle = b.getShowToggle();
    toggle.setSize (85, 16);
    EXPECT_EQ (toggle.firstBadge.getBounds(), juce::Rectangle<int> (0, 0, 43, 16));
    EXPECT_EQ (toggle.secondBadge.getBounds(), juce::Rectangle<int> (42, 0, 43, 16));
}

TEST_F (PresetBrowserTest, FoldersRowsAndArrowKeysLoadPresets)
{
    auto& b = openBrowser();
    LoadRecorder loads (manager());

    // User: its presets; the current preset is a factory one, so no row is selected.
    clickFolder (*folderItem ({ 1 }));
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Mine", "Zed" }));
    EXPECT_EQ (table().table.getSelectedRow(), -1);

    // A click on a row loads that preset; the details and the selection follow.
    clickRow (rowOf ("Zed"));
    EXPECT_EQ (loads.loaded, std::vector<int> ({ 6 }));
    EXPECT_EQ (manager().getCurrentPreset().name, "Zed");
    EXPECT_EQ (selectedPresetIndex(), 6);
    EXPECT_EQ (b.getPresetDisplay().getShownPreset().name, "Zed");

    // Arrow keys load the row above or below; at the ends they are passed on.
    EXPECT_TRUE (table().hasKeyboardFocus (false));
    EXPECT_FALSE (window->pressKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (manager().getCurrentPreset().name, "Mine");
    EXPECT_EQ (selectedPresetIndex(), 5);
    EXPECT_FALSE (window->pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (manager().getCurrentPreset().name, "Zed");
    EXPECT_EQ (loads.loaded, std::vector<int> ({ 6, 5, 6 }));

    // Other keys, and arrows with no row selected, go on to the host.
    EXPECT_FALSE (window->pressKey (juce::KeyPress (juce::KeyPress::spaceKey)));
    clickFolder (*folderItem ({ 0, 0 }));
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Pad", "Felt" }));
    EXPECT_EQ (table().table.getSelectedRow(), -1);
    EXPECT_FALSE (window->pressKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (window->pressKey (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (loads.loaded.size(), 3u);

    // An empty folder shows one row "No presets found"; clicking it loads nothing.
    folderItem ({ 1 })->setOpen (true);
    auto* drafts = folderItem ({ 1, 0 });
    ASSERT_NE (drafts, nullptr);
    clickFolder (*drafts);
    EXPECT_TRUE (table().getRows().isEmpty());
    EXPECT_EQ (table().getNumRows(), 1);
    EXPECT_FALSE (b.getRandomButton().isEnabled());
    clickRow (0);
    EXPECT_FALSE (window->pressKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (loads.loaded.size(), 3u);

    auto image = editorSnapshot (instance->getEditor(), "preset_browser_empty_folder");
    const auto message = table().table.getCellPosition (2, 0, true).translated (213, 43);
    EXPECT_EQ (strongestInk (image, { 213, message.getY(), table().getWidth(), message.getHeight() }, Default::background).getARGB(),
               Default::text);
}

TEST_F (PresetBrowserTest, RightClickOffersRevealAndLoadsNothing)
{
    openBrowser();
    LoadRecorder loads (manager());

    clickRow (rowOf ("Lead"), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EditorWindow::pump (50);
    EXPECT_TRUE (loads.loaded.empty());
    EXPECT_EQ (manager().getCurrentPresetIndex(), 0);

    // Closing the editor while the menu is open does no harm.
    clickRow (rowOf ("Bass"), juce::ModifierKeys::rightButtonModifier);
    window.reset();
    instance->closeEditor();
    EditorWindow::pump (100);
    juce::PopupMenu::dismissAllActiveMenus();
    EditorWindow::pump (50);
    EXPECT_TRUE (loads.loaded.empty());
}

namespace
{
/** Folder names a downloaded preset pack may carry, each of which a shell would read as more than
    a name; where a shell runs it, each makes a file "pwned" in the home folder. */
const struct ShellSpecialFolder
{
    const char* name;
    const char* folder;
} shellSpecialFolders[] = {
    { "CommandSubstitution", "Drums $(cd;touch${IFS}pwned)" },
    { "Backquotes", "Drums `cd;touch${IFS}pwned`" },
    { "DoubleQuotes", "Drums \"; cd; touch pwned; \"" },
    { "SingleQuotes", "Drums '$(cd;touch${IFS}pwned)'" },
    { "LineBreak", "Drums\n$(cd;touch${IFS}pwned)" },
};

class PresetBrowserReveal : public PresetBrowserTest, public testing::WithParamInterface<int> {};
} // namespace

// "Reveal location" hands the folder that holds the preset to the desktop's opener as one
// argument, read by no shell, and leaves no ended child behind.
TEST_P (PresetBrowserReveal, TheOpenerGetsThePresetsFolderAsItsOneArgument)
{
    const auto folder = userPresets().getChildFile (shellSpecialFolders[GetParam()].folder);
    writePreset (folder.getChildFile ("Kick.qpre"), "Drums");
    const auto pwned = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("pwned");
    pwned.deleteFile();
    const vorn_test::RecordingOpener opener ("exit 0");
    const auto zombiesBefore = vorn_test::ourZombies();
    restartInstance();

    openBrowser();
    clickFolder (*folderItem ({ 1 }));
    ASSERT_GE (rowOf ("Kick"), 0) << rowNames().joinIntoString (", ");
    const vorn_test::LogWatch log;
    chooseFromRowMenu (rowOf ("Kick"));

    ASSERT_TRUE (pumpUntil ([&] { return ! opener.launchedWith().isEmpty(); }, 5000)) << "the opener was not started";
    EXPECT_EQ (opener.launchedWith(), juce::StringArray (folder.getFullPathName()));

    // The launch is over once the opener is gone, reaped, and so is whatever started it, unless
    // that is this process: a shell that read the name would have run all of it by then.
    const auto [openerId, parentId] = opener.processIds();
    ASSERT_GT (openerId, 0);
    EXPECT_TRUE (pumpUntil ([&, openerId = openerId, parentId = parentId]
                            { return ! vorn_test::processExists (openerId) && (parentId == (int) ::getpid() || ! vorn_test::processExists (parentId)); },
                            5000))
        << "the opener " << openerId << " or its parent " << parentId << " is still there";
    EXPECT_FALSE (pwned.exists()) << "a shell ran part of the folder's name";
    const auto unreaped = vorn_test::newZombies (zombiesBefore);
    EXPECT_TRUE (unreaped.isEmpty()) << "ended children left unreaped: " << unreaped;
    EXPECT_EQ (instance->processor->toastManager.getNumToasts(), 0);
    EXPECT_FALSE (log.text().contains ("Could not open")) << log.text();
    pwned.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (PresetBrowserShellSpecialNames, PresetBrowserReveal, testing::Range (0, (int) std::size (shellSpecialFolders)),
                          [] (const auto& info) { return std::string (shellSpecialFolders[info.param].name); });

// A launch that fails, or a folder that is gone, is told as the manual button tells it: an error
// toast, the preset's path for finding it by hand, and a log line with the reason.
TEST_F (PresetBrowserTest, RevealLocationTellsWhyTheFolderCouldNotBeOpened)
{
    const auto folder = userPresets().getChildFile ("Drums");
    const auto preset = writePreset (folder.getChildFile ("Kick.qpre"), "Drums");
    restartInstance();
    auto& toasts = instance->processor->toastManager;

    openBrowser();
    clickFolder (*folderItem ({ 1 }));
    ASSERT_GE (rowOf ("Kick"), 0) << rowNames().joinIntoString (", ");

    const struct
    {
        const char* name;
        std::optional<juce::String> openerEnd;  // none: no opener on PATH
        bool removeFolder;
        const char* reason;
    } cases[] = {
        { "no opener", std::nullopt, false, "xdg-open was not found on the PATH" },
        { "the opener fails", "exit 2", false, "xdg-open exited with status 2" },
        { "the folder is gone", "exit 0", true, "the folder does not exist" },
    };

    for (const auto& c : cases)
    {
        const vorn_test::RecordingOpener opener (c.openerEnd);
        if (c.removeFolder)
            ASSERT_TRUE (folder.deleteRecursively());
        const vorn_test::LogWatch log;

        chooseFromRowMenu (rowOf ("Kick"));

        ASSERT_TRUE (pumpUntil ([&] { return toasts.getNumToasts() == 2; }, 5000)) << c.name << ": " << toasts.getNumToasts();
        EXPECT_EQ (toasts.getToast (0)->text, "ERROR: Sorry, we couldn't open the folder.") << c.name;
        EXPECT_EQ (toasts.getToast (1)->text, preset.getFullPathName()) << c.name;
        const auto logged = log.text();
        EXPECT_TRUE (logged.contains ("Could not open the folder " + folder.getFullPathName() + ": " + c.reason)) << c.name << ": " << logged;
        EXPECT_EQ (opener.launchedWith().isEmpty(), c.removeFolder || ! c.openerEnd.has_value()) << c.name;

        instance->dismissAllToasts();
        EditorWindow::pump (50);
    }
}

TEST_F (PresetBrowserTest, FilterRulesThroughBadgesAndSwitches)
{
    auto& b = openBrowser();
    LoadRecorder loads (manager());
    auto& show = b.getShowToggle();
    auto& match = b.getMatchToggle();

    // Factory folder: Initial Patch {Tools}, Bass {Bass}, Lead {Lead}, Pad {Lead, Pad}, Felt {bass, Pad}.
    const struct Case
    {
        juce::StringArray selected;
        bool showMatches, matchAll;
        juce::StringArray rows;
    } cases[] = {
        { {},               true,  true,  { "Initial Patch", "Bass", "Lead", "Pad", "Felt" } },
        { { "Bass" },       true,  true,  { "Bass" } },                   // exact spelling: not Felt's "bass"
        { { "Lead", "Pad" }, true,  true,  { "Pad" } },                   // has every one
        { { "Lead", "Pad" }, true,  false, { "Lead", "Pad", "Felt" } },   // has at least one
        { { "Lead", "Pad" }, false, true,  { "Initial Patch", "Bass", "Lead", "Felt" } }, // lacks one
        { { "Lead", "Pad" }, false, false, { "Initial Patch", "Bass" } }, // has none
        { { "Bass" },       false, false, { "Initial Patch", "Lead", "Pad", "Felt" } },
        { { "Drums" },      true,  true,  {} },                           // only user presets have it
        { { "Tools" },      true,  false, { "Initial Patch" } },
    };

    for (const auto& c : cases)
    {
        const auto label = c.selected.joinIntoString ("+") + (c.showMatches ? " Show" : " Hide") + (c.matchAll ? " All" : " Any");

        // A right click on any badge clears the selection; clicks then select.
        window->rightClick (*badge ("Tools"), { 5, 5 });
        EXPECT_TRUE (b.getSelectedCategories().isEmpty()) << label;
        for (auto& name : c.selected)
        {
            window->clickCentre (*badge (name));
        }
        window->clickCentre (c.showMatches ? show.firstBadge : show.secondBadge);
        window->clickCentre (c.matchAll ? match.firstBadge : match.secondBadge);

        EXPECT_EQ (show.isFirstSelected(), c.showMatches) << label;
        EXPECT_EQ (match.isFirstSelected(), c.matchAll) << label;
        EXPECT_EQ (b.getSelectedCategories(), c.selected) << label;
        EXPECT_EQ (rowNames(), c.rows) << label;
        EXPECT_EQ (b.getRandomButton().isEnabled(), ! c.rows.isEmpty()) << label;
        EXPECT_EQ (table().table.getSelectedRow(), c.rows.indexOf ("Initial Patch")) << label; // the current preset
        for (int i = 0; i < b.getNumCategoryBadges(); ++i)
            EXPECT_EQ (b.getCategoryBadge (i)->selected, c.selected.contains (b.getCategoryBadge (i)->name)) << label;

        for (auto& row : c.rows)
        {
            const auto* preset = [&]() -> const quorvane::Preset*
            {
                for (auto& p : table().getRows())
                    if (p.name == row)
                        return &p;
                return nullptr;
            }();
            ASSERT_NE (preset, nullptr);
            EXPECT_TRUE (quorvane::PresetTableView::passesFilter (preset->categories, c.selected, c.showMatches, c.matchAll));
        }
    }
    EXPECT_TRUE (loads.loaded.empty());

    // A click on a selected badge deselects it; a click on the chosen option changes nothing.
    window->rightClick (*badge ("Pad"), { 5, 5 });
    window->clickCentre (*badge ("Pad"));
    window->clickCentre (show.firstBadge);
    window->clickCentre (match.firstBadge);
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Pad", "Felt" }));
    window->clickCentre (show.firstBadge);
    EXPECT_TRUE (show.isFirstSelected());
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Pad", "Felt" }));
    window->clickCentre (*badge ("Pad"));
    EXPECT_TRUE (b.getSelectedCategories().isEmpty());
    EXPECT_EQ (rowNames().size(), 5);

    // The selection survives closing and reopening the browser.
    window->clickCentre (*badge ("Lead"));
    window->clickCentre (match.secondBadge);
    auto& bar = instance->getEditor().getTopBar();
    window->clickCentre (bar.browserButton);
    ASSERT_FALSE (b.isVisible());
    window->clickCentre (bar.browserButton);
    ASSERT_TRUE (b.isVisible());
    EXPECT_TRUE (badge ("Lead")->selected);
    EXPECT_FALSE (badge ("Pad")->selected);
    EXPECT_FALSE (match.isFirstSelected());
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Lead", "Pad" }));

    EditorWindow::pump (50);
    auto image = editorSnapshot (instance->getEditor(), "preset_browser_filtered");
    EXPECT_TRUE (folderItem ({ 0 })->isSelected());
    EXPECT_GT (countInk (image, { 5, 43, 200, 45 }, Default::background, 80), 60); // the reopened tree
    const auto lead = badge ("Lead")->getBounds().translated (0, 38);
    const auto pad = badge ("Pad")->getBounds().translated (0, 38);
    EXPECT_TRUE (pixelIs (image, lead.getX() + 2, lead.getCentreY(), Default::theme));
    EXPECT_TRUE (pixelIs (image, pad.getX() + 2, pad.getCentreY(), Default::element));
    EXPECT_EQ (strongestInk (image, lead.reduced (2), Default::theme).getARGB(), 0xffffffffu);
}

TEST_F (PresetBrowserTest, HoverLightensABadge)
{
    auto& b = openBrowser();
    auto* bass = badge ("Bass");
    const auto element = juce::Colour (Default::element);
    const auto lighter = quorvane::QuorvaneLookAndFeel::brighterBy (element, 0.4f);
    EXPECT_EQ (lighter.getRed(), (int) (255 - (255 - element.getRed()) * 0.71428573f));

    DesktopWindow::hover (*bass, { 3, 3 });
    if (! bass->isMouseOver())
        GTEST_SKIP() << "the virtual display did not move the pointer onto the badge";

    EditorWindow::pump (50);
    auto image = bass->createComponentSnapshot (bass->getLocalBounds());
    EXPECT_TRUE (pixelIs (image, 2, 8, lighter.getARGB()));

    DesktopWindow::hover (b.getPresetDisplay(), { 10, 200 });
    EditorWindow::pump (50);
    image = bass->createComponentSnapshot (bass->getLocalBounds());
    EXPECT_TRUE (pixelIs (image, 2, 8, Default::element));
}

TEST_F (PresetBrowserTest, RandomNeverLoadsTheInitialPatch)
{
    auto& b = openBrowser();
    LoadRecorder loads (manager());
    auto& random = b.getRandomButton();

    std::set<int> seen;
    for (int i = 0; i < 300; ++i)
    {
        window->clickCentre (random);
        if (! loads.loaded.empty())
            seen.insert (loads.loaded.back());
    }

    // Rows 0..4 of the factory folder: each of 1..4 turns up, 0 never does.
    EXPECT_EQ (seen, std::set<int> ({ 1, 2, 3, 4 }));
    for (auto index : loads.loaded)
        EXPECT_NE (index, 0);
    EXPECT_GT (loads.loaded.size(), 150u);
    EXPECT_EQ (selectedPresetIndex(), manager().getCurrentPresetIndex());

    // With "Initial Patch" the only row, Random does nothing; with no row it is disabled.
    manager().loadPreset (0);
    window->clickCentre (*badge ("Tools"));
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Initial Patch" }));
    loads.loaded.clear();
    for (int i = 0; i < 50; ++i)
        window->clickCentre (random);
    EXPECT_TRUE (loads.loaded.empty());

    window->clickCentre (*badge ("Drums"));
    EXPECT_TRUE (rowNames().isEmpty());
    EXPECT_FALSE (random.isEnabled());
}

TEST_F (PresetBrowserTest, DividerDragHidesDescriptionBelowFourHundredPixels)
{
    auto& b = openBrowser (900);
    auto& bar = b.getResizerBar();
    auto& header = table().table.getHeader();
    ASSERT_EQ (table().getWidth(), 690 - 208);
    EXPECT_TRUE (header.isColumnVisible (5));

    const auto centre = bar.getLocalBounds().getCentre();
    window->drag (bar, centre, centre + juce::Point<int> (150, 0));
    EXPECT_EQ (b.getFolderTree().getWidth(), 350);
    EXPECT_EQ (table().getWidth(), 690 - 358);
    EXPECT_FALSE (header.isColumnVisible (5));

    // The tree stops at 400 px.
    window->drag (bar, bar.getLocalBounds().getCentre(), bar.getLocalBounds().getCentre() + juce::Point<int> (200, 0));
    EXPECT_EQ (b.getFolderTree().getWidth(), 400);
    EXPECT_EQ (bar.getX(), 405);

    // Dragging back widens the table, but Description stays hidden until shown from the column menu.
    window->drag (bar, bar.getLocalBounds().getCentre(), bar.getLocalBounds().getCentre() - juce::Point<int> (400, 0));
    EXPECT_EQ (b.getFolderTree().getWidth(), 200);
    EXPECT_EQ (table().getWidth(), 690 - 208);
    EXPECT_FALSE (header.isColumnVisible (5));

    header.setColumnVisible (5, true);
    b.resized();
    EXPECT_TRUE (header.isColumnVisible (5));
    EXPECT_EQ (header.getColumnWidth (5), 482 - 140 - 100 - 100); // Name kept the narrow layout's 140
}

TEST_F (PresetBrowserTest, OtherTopBarButtonsCloseTheBrowserFirst)
{
    auto& b = openBrowser();
    auto& editor = instance->getEditor();
    auto& bar = editor.getTopBar();

    // A dialog shown while the browser is open stays under it.
    editor.getSettingsModal().setVisible (true);
    editor.getSettingsModal().toFront (false);
    EXPECT_GT (editor.getIndexOfChildComponent (&b), editor.getIndexOfChildComponent (&editor.getSettingsModal()));
    editor.getSettingsModal().setVisible (false);

    // Previous and next leave it open.
    window->clickCentre (bar.nextButton);
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (selectedPresetIndex(), 1);
    window->clickCentre (bar.previousButton);
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (selectedPresetIndex(), 0);

    struct Case { const char* name; juce::Button& button; std::function<bool()> opened; };
    auto& toasts = instance->processor->toastManager;
    const Case cases[] = {
        { "settings", bar.settingsButton, [&] { return editor.getSettingsModal().isVisible(); } },
        { "save",     bar.saveButton,     [&] { return editor.getSavePresetModal().isVisible(); } },
        { "manual",   bar.manualButton,   [&] { return toasts.getNumToasts() == 2; } },
    };

    for (const auto& c : cases)
    {
        editor.getSettingsModal().setVisible (false);
        editor.getSavePresetModal().setVisible (false);
        instance->dismissAllToasts();
        if (! b.isVisible())
            window->clickCentre (bar.browserButton);
        ASSERT_TRUE (b.isVisible()) << c.name;

        window->clickCentre (c.button);
        EXPECT_FALSE (b.isVisible()) << c.name;
        EXPECT_FALSE (bar.browserButton.getToggleState()) << c.name;
        EXPECT_TRUE (pumpUntil (c.opened)) << c.name;
    }
}

// The folder tree shows the index and nothing more: with a link to "/" and a tree deeper than
// the scan goes, every folder it can open is one the bounded scan listed.
TEST_F (PresetBrowserTest, TheFolderTreeGoesNoFurtherThanTheScan)
{
    instance.reset();
    ASSERT_TRUE (vorn_test::hostile::makeLink (userPresets().getChildFile ("Everything"), "/"));
    auto folder = userPresets();
    for (int level = 1; level <= 40; ++level)
    {
        folder = folder.getChildFile ("D" + juce::String (level));
        writePreset (folder.getChildFile ("Level" + juce::String (level) + ".qpre"), "Pad");
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    instance = std::make_unique<Instance>();
    instance->dismissAllToasts();
    openBrowser();

    std::function<int (const juce::ValueTree&)> folderNodes = [&] (const juce::ValueTree& node)
    {
        int count = 0;
        for (const auto& child : node)
            if (! child.hasType ("preset"))
                count += 1 + folderNodes (child);
        return count;
    };

    int items = 0, deepest = 0;
    std::function<void (juce::TreeViewItem&, int)> openAll = [&] (juce::TreeViewItem& item, int depth)
    {
        item.setOpen (true);
        deepest = juce::jmax (deepest, depth);
        for (int i = 0; i < item.getNumSubItems(); ++i)
        {
            ++items;
            openAll (*item.getSubItem (i), depth + 1);
        }
    };
    openAll (*browser().getFolderTree().rootItem, 0);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0 * vorn_test::timeScale) << "a hang check";

    // Below the user root: D1 to D16, no deeper.
    EXPECT_EQ (items, folderNodes (manager().getPresetTree()));
    EXPECT_EQ (deepest, 1 + quorvane::PresetManager::maxScanDepth);
    EXPECT_TRUE (namesOf (manager().getPresetList()).contains ("Level" + juce::String (quorvane::PresetManager::maxScanDepth)));
    EXPECT_FALSE (namesOf (manager().getPresetList()).contains ("Level" + juce::String (quorvane::PresetManager::maxScanDepth + 1)));
}

// Mended: a description stored longer than the save dialog takes (written by other means) was
// laid out whole wherever it showed, so the browser froze on a long one. The table, the details
// and a folder's tooltip show as much as the dialog takes; the file keeps it whole.
TEST_F (PresetBrowserTest, ALongStoredDescriptionShowsCutInTheTableDetailsAndTooltip)
{
    const auto bound = quorvane::Preset::maxDescriptionLength;
    juce::String stored;
    for (int i = 0; i < 3 * bound; ++i)
        stored << juce::String::charToString ((juce::juce_wchar) (i % 7 == 6 ? ' ' : 0x4e00 + (i * 37) % 0x51a6));
    const auto shown = stored.substring (0, bound);

    instance.reset();
    vorn_test::writeFile (userPresets().getChildFile ("Long/_description.txt"), stored);
    vorn_test::writeFile (userPresets().getChildFile ("Long/Long.qpre"), vorn_test::presetText ({}, "vorn", "Tester", "Bass", stored));
    restartInstance();

    auto& b = openBrowser();
    auto* user = folderItem ({ 1 });
    ASSERT_NE (user, nullptr);
    user->setOpen (true);
    auto* longFolder = folderItem ({ 1, 1 });
    ASSERT_NE (longFolder, nullptr);
    EXPECT_EQ (longFolder->getTooltip(), shown);

    clickFolder (*longFolder);
    ASSERT_EQ (rowNames(), juce::StringArray ({ "Long" }));
    EXPECT_EQ (table().getRows()[0].description, stored);
    EXPECT_EQ (quorvane::PresetTableView::cellText (table().getRows()[0], quorvane::PresetTableView::descriptionColumn), shown);

    clickRow (0);
    ASSERT_EQ (manager().getCurrentPreset().name, "Long");
    auto& display = b.getPresetDisplay();
    display.setSize (display.getWidth(), 2000);
    quorvane::PresetDisplay cut;
    cut.setSize (display.getWidth(), display.getHeight());
    auto cutPreset = manager().getCurrentPreset();
    cutPreset.description = shown;
    cut.setPreset (cutPreset);
    const auto drawn = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    const auto expected = cut.createComponentSnapshot (cut.getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (PresetBrowserTest, DeletedPresetFailsToLoadAndTheSelectionStays)
{
    auto& b = openBrowser();
    LoadRecorder loads (manager());
    ASSERT_TRUE (factoryPresets().getChildFile ("Lead.qpre").deleteFile());

    clickRow (rowOf ("Lead"));
    EXPECT_TRUE (loads.loaded.empty());
    EXPECT_EQ (manager().getCurrentPresetIndex(), 0);
    EXPECT_EQ (table().table.getSelectedRow(), 0);
    EXPECT_EQ (b.getPresetDisplay().getShownPreset().name, "Initial Patch");

    // The arrow keys step over nothing: Bass loads, and down from Bass meets the missing Lead.
    clickRow (rowOf ("Bass"));
    EXPECT_EQ (manager().getCurrentPreset().name, "Bass");
    EXPECT_TRUE (window->pressKey (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (manager().getCurrentPreset().name, "Bass");
    EXPECT_EQ (selectedPresetIndex(), 1);
}

TEST_F (PresetBrowserTest, SavingWhileOpenRenumbersTheRows)
{
    auto& b = openBrowser();
    auto& presets = manager();
    presets.setSaveFileChooser ([] (const juce::File&, std::function<void (const juce::File&)> onChosen)
    {
        onChosen (userPresets().getChildFile ("Aaa.qpre"));
    });

    // "Aaa" sorts first among the user presets, so Mine and Zed move up by one.
    presets.savePreset ("Aaa", "New", "Drums,Keys", "Me");
    ASSERT_TRUE (pumpUntil ([&] { return presets.getNumPresets() == 8; }));
    EditorWindow::pump (50);
    EXPECT_EQ (presets.getCurrentPreset().name, "Aaa");
    EXPECT_EQ (b.getPresetDisplay().getShownPreset().name, "Aaa");
    EXPECT_NE (badge ("Keys"), nullptr);

    clickFolder (*folderItem ({ 1 }));
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Aaa", "Mine", "Zed" }));
    EXPECT_EQ (table().table.getSelectedRow(), 0);
    clickRow (rowOf ("Mine"));
    EXPECT_EQ (presets.getCurrentPreset().name, "Mine");
    EXPECT_EQ (selectedPresetIndex(), presets.getCurrentPresetIndex());
}

TEST_F (PresetBrowserTest, HostProgramChangesAndSavesWhileOpen)
{
    auto& b = openBrowser();
    auto& presets = manager();
    auto& processor = *instance->processor;
    int saved = 0;
    presets.setSaveFileChooser ([&saved] (const juce::File&, std::function<void (const juce::File&)> onChosen)
    {
        onChosen (userPresets().getChildFile ("Saved " + juce::String (saved++) + ".qpre"));
    });

    std::atomic<bool> running { true };
    std::thread host ([&]
    {
        juce::Random random (7);
        for (int i = 0; running.load() && i < 400; ++i)
        {
            processor.setCurrentProgram (random.nextInt (5)); // the factory presets
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int i = 0; i < 6; ++i)
    {
        presets.savePreset ("Saved", "", "Bass", "Host");
        EditorWindow::pump (40);
    }

    running = false;
    host.join();
    processor.setCurrentProgram (3);
    ASSERT_TRUE (pumpUntil ([&] { return b.getPresetDisplay().getShownPreset().name == "Pad"; }));

    EXPECT_EQ (presets.getNumPresets(), 7 + 6);
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Initial Patch", "Bass", "Lead", "Pad", "Felt" }));
    EXPECT_EQ (selectedPresetIndex(), 3);
}

#ifdef VORN_PLUGIN_VST3
// The built plug-in as a host loads it: its editor belongs to the plug-in's own copy of the
// framework, so it is clicked and looked at through the display, like a person would.
namespace
{
/** The colour on the screen at a point of a hosted editor whose top left is there. */
juce::uint32 hostedPixel (juce::Point<int> origin, int x, int y)
{
    return vorn_test::screen::pixelAt (origin + juce::Point<int> (x, y)).getARGB();
}

/** Whether the hosted editor at that screen position has drawn its top bar. */
bool hostedEditorShown (juce::Point<int> origin)
{
    return hostedPixel (origin, 250, 20) == Default::panel;
}

/** Whether the hosted editor at that screen position shows its browser: the panel-coloured line
    at the tree's right edge (x 205) runs between background on either side. */
bool hostedBrowserShown (juce::Point<int> origin)
{
    for (int y : { 200, 400, 700 })
        if (hostedPixel (origin, 204, y) != Default::background || hostedPixel (origin, 205, y) != Default::panel
            || hostedPixel (origin, 206, y) != Default::background)
            return false;
    return true;
}
} // namespace

TEST_F (PresetBrowserTest, HostedPluginOpensTheBrowserFromItsTopBar)
{
    if (! vorn_test::screen::available())
        GTEST_SKIP() << "the display offers no test extension";

    // Where the button lies: the same top bar, built in this process.
    const auto buttonCentre = [this]
    {
        auto& local = instance->openEditor();
        local.setSize (1068, 800);
        const auto centre = local.getTopBar().browserButton.getBounds().getCentre();
        instance->closeEditor();
        return centre;
    }();

    auto plugin = PluginHost::load (PluginHost::Format::vst3, VORN_PLUGIN_VST3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getWidth(), 1068);

    {
        EditorWindow hostWindow (*editor);
        PluginHost::pumpMessages (500);
        const auto origin = editor->getScreenPosition();
        const auto browserShown = [origin] { return hostedBrowserShown (origin); };

        // With the browser open the browser button shows the primary colour; under the pointer it
        // is drawn a little lighter.
        const auto buttonOn = [&]
        {
            return channelDistance (juce::Colour (hostedPixel (origin, buttonCentre.x - 10, buttonCentre.y)), juce::Colour (Default::theme)) < 32;
        };

        ASSERT_TRUE (pumpUntil ([origin] { return hostedEditorShown (origin); })) << "the hosted editor never showed";
        EXPECT_FALSE (browserShown());
        EXPECT_FALSE (buttonOn());

        vorn_test::screen::click (origin + buttonCentre);
        EXPECT_TRUE (pumpUntil (browserShown)) << "the browser did not open";
        EXPECT_TRUE (buttonOn());

        vorn_test::screen::click (origin + buttonCentre);
        EXPECT_TRUE (pumpUntil ([&] { return ! browserShown(); })) << "the browser did not close";
        EXPECT_FALSE (buttonOn());

        hostWindow.removeChildComponent (editor.get());
    }

    editor.reset();
    PluginHost::pumpMessages (50);
}

// The bare host shows the editor with no run loop, which the VST3 interface asks of a host on
// Linux: JUCE's wrapper then builds the editor on the host's thread while its own message thread
// runs, unlocked. The sanitizers report that race of JUCE's (ThreadSanitizer as a race, the
// undefined behaviour checker as a listener list read while it changes); these cases are left out
// of their builds. Hosts on Linux give a run loop.
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
constexpr bool bareHostEditorMeetsJucesRace = true;
#else
constexpr bool bareHostEditorMeetsJucesRace = false;
#endif

namespace
{
/** Why the editor can't be shown in the bare host here, or nothing when it can. */
const char* whyNoBareHostEditor()
{
    if (! vorn_test::screen::available())
        return "the display offers no test extension";
    if (bareHostEditorMeetsJucesRace)
        return "an editor shown without a run loop races inside JUCE's wrapper";
    return nullptr;
}

/** The window a host gives the plug-in's view, at the editor's size. */
struct HostWindow
{
    struct Area final : juce::Component
    {
        Area() { setSize (1068, 800); }
    } area;

    EditorWindow window { area };
};
} // namespace

// A preset picked in the hosted plug-in's own browser is the host's current program: the host is
// told through its unit handler, which is where Ardour 7 takes its current program from, and it
// finds the program and the preset's values in the edit controller. The host is made of the bare
// interfaces and offers no run loop, so the editor runs on the plug-in's own message thread.
TEST_F (PresetBrowserTest, APresetPickedInTheHostedPluginIsTheHostsCurrentProgram)
{
    if (const auto* why = whyNoBareHostEditor())
        GTEST_SKIP() << why;

    // 24 programs, and the pick the 8th: Ardour 7 reads the program back from the parameter in a way
    // that gives its exact value as the 7th. The picked preset has values of its own.
    for (int i = 1; i <= 17; ++i)
        writePreset (factoryPresets().getChildFile ("Lead " + juce::String (i).paddedLeft ('0', 2) + ".qpre"), "Lead");
    instance = std::make_unique<Instance>();
    instance->dismissAllToasts();
    const auto numPrograms = manager().getNumPresets();
    ASSERT_EQ (numPrograms, 24);
    constexpr int leadProgram = 7;
    const auto leadName = manager().getPresetByIndex (leadProgram).name;
    const std::vector<vorn_test::ParamValue> lead { { "in_gain", "4.5" }, { "threshold_single", "-9" } };
    vorn_test::writeFile (factoryPresets().getChildFile (leadName + ".qpre"), vorn_test::presetText (lead, "vorn", "Tester", "Lead"));

    // Where the browser button and Lead's row lie: the same editor, built in this process.
    juce::Point<int> buttonCentre, leadCentre;
    {
        auto& b = openBrowser();
        auto& editor = instance->getEditor();
        const auto& button = editor.getTopBar().browserButton;
        buttonCentre = editor.getLocalPoint (&button, button.getLocalBounds().getCentre());
        ASSERT_GE (rowOf (leadName), 0);
        const auto& list = b.getTableView().table;
        leadCentre = editor.getLocalPoint (&list, list.getCellPosition (quorvane::PresetTableView::nameColumn, rowOf (leadName), true).getCentre());
        window.reset();
        instance->closeEditor();
    }

    // The host's window outlives the host, which closes the editor first.
    HostWindow hostWindow;

    BareVst3Host host (VORN_PLUGIN_VST3, 48000.0, 512, BareVst3Host::Edits::playedBackWithTheNextBlock);
    ASSERT_TRUE (host.isReady()) << host.problem;
    const auto program = host.programParameter();
    ASSERT_NE (program, Steinberg::Vst::kNoParamId);
    const auto hostProgram = [&] { return juce::roundToInt (host.controllerValueOf (program) * (numPrograms - 1)); };
    ASSERT_NE (hostProgram(), leadProgram);

    // The host plays blocks all along, as it does while a session is open.
    juce::AudioBuffer<float> silence (2, 512);
    const auto playUntil = [&] (std::function<bool()> condition)
    {
        return pumpUntil ([&]
        {
            silence.clear();
            return host.process (silence, 0, 512) && condition();
        }, 10000);
    };
    ASSERT_TRUE (playUntil ([] { return true; }));

    ASSERT_TRUE (host.openEditor (hostWindow.window.getWindowHandle()));
    EXPECT_EQ (host.editorSize(), hostWindow.area.getLocalBounds());
    const auto origin = hostWindow.window.getScreenPosition();

    ASSERT_TRUE (playUntil ([origin] { return hostedEditorShown (origin); })) << "the hosted editor never showed";
    vorn_test::screen::click (origin + buttonCentre);
    ASSERT_TRUE (playUntil ([origin] { return hostedBrowserShown (origin); })) << "the browser did not open";
    vorn_test::screen::click (origin + leadCentre);

    ASSERT_TRUE (playUntil ([&] { return hostProgram() == leadProgram; })) << "the pick never reached the edit controller";
    EXPECT_TRUE (playUntil ([&] { return host.calls().programListChanges > 0; })) << "the host was not told of the program";
    EXPECT_EQ (host.calls().lastProgram, leadProgram);
    EXPECT_EQ (host.calls().programReadBack, leadProgram) << "read back as Ardour 7 reads it";

    const auto holdsLead = [&]
    {
        for (const auto& setting : lead)
        {
            const auto* parameter = instance->processor->apvts.getParameter (setting.id);
            const auto id = (Steinberg::Vst::ParamID) juce::VST3ClientExtensions::convertJuceParameterId (setting.id);
            if (std::abs (host.valueOf (id) - parameter->convertTo0to1 (setting.value.getFloatValue())) > 1.0e-6)
                return false;
        }
        return true;
    };
    EXPECT_TRUE (playUntil (holdsLead)) << "the host never heard of the preset's values";
    EXPECT_EQ (hostProgram(), leadProgram);
}

// A host may give the editor sizes below its limits without asking first: Ardour 7 hands each
// allocation of its window to the view, the first of which can be 1 x 1. Laid out that small, the
// browser's table took the narrow layout, which hides Description for good; the editor keeps to
// its limits, and at its real size the browser shows the column.
TEST_F (PresetBrowserTest, AHostedEditorGivenASizeBelowItsLimitsKeepsTheBrowsersDescription)
{
    if (const auto* why = whyNoBareHostEditor())
        GTEST_SKIP() << why;

    // Where the browser button and Description's header lie: the same editor, built in this process.
    juce::Point<int> buttonCentre;
    juce::Rectangle<int> descriptionHeader;
    {
        auto& b = openBrowser();
        auto& editor = instance->getEditor();
        const auto& button = editor.getTopBar().browserButton;
        buttonCentre = editor.getLocalPoint (&button, button.getLocalBounds().getCentre());
        auto& header = b.getTableView().table.getHeader();
        ASSERT_TRUE (header.isColumnVisible (quorvane::PresetTableView::descriptionColumn));
        const auto index = header.getIndexOfColumnId (quorvane::PresetTableView::descriptionColumn, true);
        descriptionHeader = editor.getLocalArea (&header, header.getColumnPosition (index)).withWidth (80);
        window.reset();
        instance->closeEditor();
    }

    HostWindow hostWindow;
    BareVst3Host host (VORN_PLUGIN_VST3, 48000.0, 512);
    ASSERT_TRUE (host.isReady()) << host.problem;
    ASSERT_TRUE (host.openEditor (hostWindow.window.getWindowHandle()));
    const auto origin = hostWindow.window.getScreenPosition();

    ASSERT_TRUE (host.giveEditorSize (1, 1));
    PluginHost::pumpMessages (50);
    ASSERT_TRUE (host.giveEditorSize (1068, 800));
    ASSERT_TRUE (pumpUntil ([origin] { return hostedEditorShown (origin); })) << "the hosted editor never showed";
    vorn_test::screen::click (origin + buttonCentre);
    ASSERT_TRUE (pumpUntil ([origin] { return hostedBrowserShown (origin); })) << "the browser did not open";

    // The header's title is drawn where the column lies: some of its pixels differ from the
    // header's own colour, taken at its top left corner.
    const auto titleDrawn = [&]
    {
        const auto plain = juce::Colour (hostedPixel (origin, descriptionHeader.getX() + 1, descriptionHeader.getY() + 1));
        int drawn = 0;
        for (int y = descriptionHeader.getY(); y < descriptionHeader.getBottom(); ++y)
            for (int x = descriptionHeader.getX(); x < descriptionHeader.getRight(); ++x)
                if (channelDistance (juce::Colour (hostedPixel (origin, x, y)), plain) > 64)
                    ++drawn;
        return drawn > 20;
    };
    EXPECT_TRUE (pumpUntil (titleDrawn)) << "no Description column";
}

#endif

TEST_F (PresetBrowserTest, NotificationsFromAnotherThreadReachTheBrowserOnTheMessageThread)
{
    auto& b = openBrowser();
    ASSERT_TRUE (manager().loadPreset (2));
    ASSERT_EQ (b.getPresetDisplay().getShownPreset().name, "Lead");

    // Should a notification ever arrive on a host's thread, the browser answers it later, on the
    // message thread.
    manager().selectPresetByPath (factoryPresets().getChildFile ("Bass.qpre").getFullPathName());
    std::thread host ([&b, this] { b.presetLoaded (manager().getCurrentPreset()); });
    host.join();
    EXPECT_EQ (b.getPresetDisplay().getShownPreset().name, "Lead");
    EXPECT_TRUE (pumpUntil ([&] { return b.getPresetDisplay().getShownPreset().name == "Bass"; }));
    EXPECT_EQ (selectedPresetIndex(), 1);
}
