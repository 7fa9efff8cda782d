/*
 * Tests the preset manager that each TestProcessor owns: how a preset record reads its properties,
 * how nodes are ordered, how the user and factory folders are scanned into a tree and a flat
 * index, how presets load by index, and how they are saved. Saving goes through a file chooser and
 * an overwrite question that the tests replace with callbacks that answer at once, so each save
 * finishes inside the savePreset call. Each test writes its files before it builds the processor,
 * because the scan runs while the processor is being built. The helpers in the anonymous namespace
 * flatten menus, record listener calls and the thread they arrived on, and find bare line feeds.
 */
#include <gtest/gtest.h>

#include "support/PresetFixture.h"

#include "quorvane/AtomicFile.h"
#include "quorvane/QuorvaneLogger.h"

#include <thread>

using namespace vorn_test;
using quorvane::Preset;
using quorvane::PresetManager;

namespace
{
// These empty subclasses only give each gtest suite its own name. PresetIndex, PresetLoad and
// PresetSave share PresetFolderTest's setup. The two Mounted suites run on WithFactoryFolder and
// WithPrivateMounts, under which the tests below use factoryPresets() and ScopedMount.
class PresetIndex : public PresetFolderTest {};
class PresetLoad : public PresetFolderTest {};
class PresetSave : public PresetFolderTest {};
class MountedPresetIndex : public WithFactoryFolder {};
class MountedPresetSave : public WithPrivateMounts {};

// Builds a bare "preset" node of the kind the comparator sees. An empty path leaves out the "path"
// property. The ordering test treats such a node as the built-in Initial Patch, which sorts ahead
// of same-named nodes that do have a path.
juce::ValueTree presetNode (const juce::String& name, const juce::String& path = "/p")
{
    juce::ValueTree node ("preset");
    node.setProperty ("name", name, nullptr);
    if (path.isNotEmpty())
        node.setProperty ("path", path, nullptr);
    return node;
}

// The node type is "f_" plus the lower-cased name, so "Keys" gives "f_keys". The folder_name
// property keeps the original case.
juce::ValueTree folderNode (const juce::String& name)
{
    juce::ValueTree node ("f_" + name.toLowerCase());
    node.setProperty ("folder_name", name, nullptr);
    return node;
}

// One row of a flattened menu. The id is -1 for a separator. The depth is 0 at the top level and
// goes up by one for each enclosing sub-menu.
struct MenuEntry
{
    // In the built preset menu each item id is its preset index plus one. The expected menu below
    // shows this: Initial Patch at index 0 has id 1, and Mine at index 4 has id 5.
    int id;           // 0 for a sub-menu
    juce::String text;
    int depth;
};

// Walks the menu depth first, so the rows of a sub-menu come straight after its header row and
// before the header's next sibling. The expected vector in the menu test depends on this order.
void flattenMenu (const juce::PopupMenu& menu, int depth, std::vector<MenuEntry>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            out.push_back ({ -1, "---", depth });
        else if (item.subMenu != nullptr)
        {
            out.push_back ({ 0, item.text, depth });
            flattenMenu (*item.subMenu, depth + 1, out);
        }
        else
            out.push_back ({ item.itemID, item.text, depth });
    }
}

/** Records notifications with the thread they came on. */
struct RecordingListener : public PresetManager::Listener
{
    // Records the name first and then runs onLoaded. This lets a test act in the middle of one
    // notification round, for example by removing another listener.
    void presetLoaded (Preset p) override
    {
        loaded.add (p.name);
        // The flag is only ever ANDed. Once any callback arrives off the message thread it stays
        // false, so one check after all loads covers every callback.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        if (onLoaded)
            onLoaded();
    }

    void presetSaved (Preset p) override
    {
        saved.add (p.name);
        // Keeps the index each saved record carried, so a test can check where the saved preset
        // landed after the rescan.
        savedIndices.push_back (p.presetIndex);
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    juce::StringArray loaded, saved;
    std::vector<int> savedIndices;
    bool onMessageThread = true;
    std::function<void()> onLoaded;
};

// A '\n' counts as bare unless a '\r' comes just before it. A '\n' at byte 0 has no byte before it
// and so counts as bare. "a\r\nb" gives false and "a\nb" gives true.
bool hasBareLineFeed (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            return true;
    return false;
}

/** Answers the save dialog with a fixed file and remembers what was proposed. */
struct FixedChoice
{
    // The file the manager offered as its proposal, kept so a test can compare it with
    // getProposedPresetFile or with the file that was written.
    juce::File proposed;
    int calls = 0;

    // The returned chooser captures this, so the FixedChoice must outlive every savePreset that
    // uses the chooser. It calls onChosen before it returns, and an empty answer file acts as a
    // cancelled dialog, as CancelledDialogWritesNothing shows.
    PresetManager::SaveFileChooser chooser (const juce::File& answer)
    {
        return [this, answer] (const juce::File& proposedFile, std::function<void (const juce::File&)> onChosen)
        {
            proposed = proposedFile;
            ++calls;
            onChosen (answer);
        };
    }
};
} // namespace

//==============================================================================
TEST (PresetRecord, CategoriesAreTrimmedSortedAndKeepEmptyPieces)
{
    // Worked case: " Bass , Lead," splits on commas into " Bass ", " Lead" and "". Trimming gives
    // "Bass", "Lead" and "", and the empty piece sorts first. In "lead,Bass,drums" code points put
    // 'B' (66) before 'd' (100) before 'l' (108).
    struct Case { juce::String text; juce::StringArray expected; };
    const std::vector<Case> cases {
        { " Bass , Lead,",     { "", "Bass", "Lead" } },
        { "",                  {} },
        { "lead,Bass,drums",   { "Bass", "drums", "lead" } },
        { "Tools",             { "Tools" } },
    };

    for (const auto& c : cases)
    {
        auto node = presetNode ("X");
        node.setProperty ("categories", c.text, nullptr);
        // A fresh record per case, so no categories carry over from the previous case.
        Preset p;
        p.fromValueTree (node);
        EXPECT_EQ (p.categories, c.expected) << c.text;
    }
}

TEST (PresetRecord, DefaultsWhenPropertiesAreMissing)
{
    // Fields are set to non-defaults first. This shows that fromValueTree resets anything the tree
    // lacks instead of keeping the earlier value.
    Preset p;
    p.presetIndex = 7;
    p.isFactory = true;
    p.fromValueTree (juce::ValueTree ("preset"));
    EXPECT_EQ (p.presetIndex, 0);
    EXPECT_FALSE (p.isFactory);
    EXPECT_TRUE (p.name.isEmpty());
    EXPECT_TRUE (p.categories.isEmpty());
    EXPECT_EQ (Preset().presetIndex, 0);
}

TEST (PresetOrder, ComparatorIsAStrictWeakOrder)
{
    // Two "Initial Patch" nodes in one folder (the built-in and a user file) used to both claim
    // to be first, which breaks sorting.
    const std::vector<juce::ValueTree> nodes {
        presetNode ("Initial Patch", ""), presetNode ("Initial Patch", "/u/Initial Patch.qpre"),
        presetNode ("Initial Patch", "/v/Initial Patch.qpre"), presetNode ("Zebra"), presetNode ("apple"),
        presetNode ("Bass"), folderNode ("Keys"), folderNode ("Initial Patch"), folderNode ("drums"),
    };

    // Checks irreflexivity, antisymmetry and transitivity over every pair and triple of the nine
    // nodes, which is 9 × 9 × 9 = 729 triples. That set mixes a built-in, user Initial Patches,
    // mixed-case names and folders.
    for (const auto& a : nodes)
    {
        EXPECT_EQ (PresetManager::comparePresetNodes (a, a), 0);

        for (const auto& b : nodes)
        {
            // The results must be exact negatives, not just opposite in sign. So the comparator
            // has to give mirrored values for every pair, including pairs of two Initial Patch
            // nodes that have different paths.
            EXPECT_EQ (PresetManager::comparePresetNodes (a, b), -PresetManager::comparePresetNodes (b, a));

            for (const auto& c : nodes)
                if (PresetManager::comparePresetNodes (a, b) < 0 && PresetManager::comparePresetNodes (b, c) < 0)
                    EXPECT_LT (PresetManager::comparePresetNodes (a, c), 0);
        }
    }

    EXPECT_LT (PresetManager::comparePresetNodes (nodes[0], nodes[1]), 0);  // built-in first
    EXPECT_LT (PresetManager::comparePresetNodes (nodes[1], nodes[3]), 0);  // then other Initial Patches
    EXPECT_LT (PresetManager::comparePresetNodes (nodes[3], nodes[4]), 0);  // code points: Zebra < apple
    EXPECT_LT (PresetManager::comparePresetNodes (nodes[4], nodes[6]), 0);  // presets before folders
}

TEST (PresetOrder, StateTypeIsTheProductNameLowerCasedWithoutBlanks)
{
    // With no argument the product's own name is used. "My Product" lower-cased is "my product",
    // and removing the blank gives "myproduct".
    EXPECT_EQ (PresetManager::getStateType(), "vorn");
    EXPECT_EQ (PresetManager::getStateType ("My Product"), "myproduct");
}

//==============================================================================
TEST_F (PresetIndex, UserPresetsAreNumberedFromZeroWithoutAFactoryFolder)
{
    // Expected order trace: root presets first, and code points put "Zebra" before "apple". Then
    // "A folder" comes before "b folder". Inside "A folder", the preset Top comes before the
    // sub-folder Deep with Deepest. Last comes "b folder" with Inner.
    writePreset (userPresets().getChildFile ("apple.qpre"));
    writePreset (userPresets().getChildFile ("Zebra.qpre"));
    writePreset (userPresets().getChildFile ("b folder").getChildFile ("Inner.qpre"));
    writePreset (userPresets().getChildFile ("A folder").getChildFile ("Deep").getChildFile ("Deepest.qpre"));
    writePreset (userPresets().getChildFile ("A folder").getChildFile ("Top.qpre"));

    TestProcessor processor;
    auto& manager = processor.presetManager;

    // Presets before folders, code-point order (capitals first), depth first.
    EXPECT_EQ (presetNames (manager), juce::StringArray ({ "Zebra", "apple", "Top", "Deepest", "Inner" }));
    EXPECT_FALSE (manager.factoryPresetsFound);
    // With no factory folder the tree still has an f_factory node, and that node is empty.
    EXPECT_EQ (manager.getPresetTree().getChildWithName ("f_factory").getNumChildren(), 0);
    EXPECT_EQ (manager.getCurrentPreset().name, "Zebra");
    EXPECT_EQ (manager.getCurrentPresetIndex(), 0);

    // Every listed record is numbered by its position, is a user preset, and points at an existing
    // file. So numbering starts at 0 with no built-in ahead of it.
    const auto list = manager.getPresetList();
    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].presetIndex, i);
        EXPECT_FALSE (list[i].isFactory);
        EXPECT_TRUE (juce::File (list[i].path).existsAsFile());
    }

    EXPECT_TRUE (processor.toastTexts().contains ("ERROR: No factory presets found! Please reinstall the plugin."));
}

// With nothing scanned, the current index and the host program both read 0, even though no preset
// 0 exists to load.
TEST_F (PresetIndex, NothingAnywhereLeavesAnEmptyList)
{
    TestProcessor processor;
    auto& manager = processor.presetManager;

    EXPECT_EQ (manager.getNumPresets(), 0);
    EXPECT_EQ (manager.getCurrentPresetIndex(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (manager.loadPreset (0));
}

TEST_F (PresetIndex, OnlyFilesWithTheExactRootTagAreListed)
{
    struct Case { juce::String fileName; juce::String text; bool listed; };
    // Only a lower-case "vorn" root in a ".qpre" file whose XML parses is listed. Mixed-case or
    // upper-case roots, foreign roots, broken, empty or non-XML text, other extensions and an
    // upper-case ".QPRE" are all passed over. A leading dot does not hide a file.
    const std::vector<Case> cases {
        { "Good.qpre",      presetText ({ { "gain", "1" } }),          true },
        { "Capital.qpre",   presetText ({ { "gain", "1" } }, "Vorn"),  false },
        { "Upper.qpre",     presetText ({ { "gain", "1" } }, "VORN"),  false },
        { "Foreign.qpre",   presetText ({ { "gain", "1" } }, "other"), false },
        { "Broken.qpre",    "<vorn version=\"1.0.1\"><PARAM id=",     false },
        { "Empty.qpre",     "",                                        false },
        { "NotXml.qpre",    "just some text",                          false },
        { ".Hidden.qpre",   presetText ({ { "gain", "1" } }),          true },
        { "Other.txt",      presetText ({ { "gain", "1" } }),          false },
        { "Upper.QPRE",     presetText ({ { "gain", "1" } }),          false },
    };

    for (const auto& c : cases)
        writeFile (userPresets().getChildFile (c.fileName), c.text);

    TestProcessor processor;
    const auto names = presetNames (processor.presetManager);

    // Two cases both map to the name "Upper" and both expect false, so the check stays consistent.
    // ".Hidden.qpre" maps to ".Hidden".
    for (const auto& c : cases)
        EXPECT_EQ (names.contains (juce::File::createFileWithoutCheckingPath (c.fileName).getFileNameWithoutExtension()), c.listed) << c.fileName;
}

TEST_F (PresetIndex, FolderNodesDescriptionsAndMergedNames)
{
    const auto a = userPresets().getChildFile ("A");
    const auto b = a.getChildFile ("B");
    writePreset (a.getChildFile ("One.qpre"));
    writePreset (b.getChildFile ("Two.qpre"));
    // A folder's _description.txt becomes its node's description property. The root User node has
    // no description.
    writeFile (a.getChildFile ("_description.txt"), "Folder A");
    writeFile (b.getChildFile ("_description.txt"), "Folder B");

    // "My Bass" and "my_bass" land in the same node, f_my_bass, which holds both presets. This is
    // why the user node has exactly two folder children, f_a and f_my_bass.
    writePreset (userPresets().getChildFile ("My Bass").getChildFile ("First.qpre"));
    writePreset (userPresets().getChildFile ("my_bass").getChildFile ("Second.qpre"));

    TestProcessor processor;
    const auto user = processor.presetManager.getPresetTree().getChildWithName ("f_user");

    EXPECT_EQ (user.getProperty ("folder_name").toString(), "User");
    EXPECT_FALSE (user.hasProperty ("description"));

    const auto nodeA = user.getChildWithName ("f_a");
    ASSERT_TRUE (nodeA.isValid());
    EXPECT_EQ (nodeA.getProperty ("description").toString(), "Folder A");
    EXPECT_EQ (nodeA.getChildWithName ("f_b").getProperty ("description").toString(), "Folder B");

    const auto bass = user.getChildWithName ("f_my_bass");
    ASSERT_TRUE (bass.isValid());
    EXPECT_EQ (bass.getNumChildren(), 2);

    // Counts every child that is not a preset, that is, the folder nodes directly under f_user.
    int folderNodes = 0;
    for (const auto& child : user)
        folderNodes += child.hasType ("preset") ? 0 : 1;
    EXPECT_EQ (folderNodes, 2);
}

TEST_F (PresetIndex, AFolderNamedLikeAPresetDoesNotListItsFilesTwice)
{
    // A directory whose name ends in ".qpre" is scanned as a folder. Its node is "f_pack.qpre" and
    // the folder name keeps the extension. Its files appear once each.
    const auto pack = userPresets().getChildFile ("Pack.qpre");
    writePreset (pack.getChildFile ("Lead.qpre"));
    writePreset (pack.getChildFile ("Inner").getChildFile ("Pad.qpre"));

    TestProcessor processor;
    auto& manager = processor.presetManager;

    EXPECT_EQ (presetNames (manager), juce::StringArray ({ "Lead", "Pad" }));

    const auto packNode = manager.getPresetTree().getChildWithName ("f_user").getChildWithName ("f_pack.qpre");
    ASSERT_TRUE (packNode.isValid());
    EXPECT_EQ (packNode.getProperty ("folder_name").toString(), "Pack.qpre");
    EXPECT_EQ (packNode.getChild (0).getProperty ("path").toString(), pack.getChildFile ("Lead.qpre").getFullPathName());
}

// What the first scan, while the processor is built, passed over is logged as one entry, once.
TEST_F (PresetIndex, WhatTheFirstScanPassedOverIsLoggedOnce)
{
    writePreset (userPresets().getChildFile ("Good.qpre"));
    // One hundred nested <g> elements inside <vorn> make 101 levels, past the 32-level limit named
    // in the log. The second file carries a DOCTYPE, which the scan refuses.
    writeFile (userPresets().getChildFile ("Deep.qpre"), "<vorn>" + juce::String::repeatedString ("<g>", 100) + "</vorn>");
    writeFile (userPresets().getChildFile ("Dtd.qpre"), "<!DOCTYPE vorn SYSTEM \"x.dtd\"><vorn/>");
    const auto logFile = quorvane::QuorvaneLogger::getDefaultLogFile();
    logFile.deleteFile();

    TestProcessor processor;
    EXPECT_EQ (presetNames (processor.presetManager), juce::StringArray ({ "Good" }));

    const auto log = logFile.loadFileAsString();
    // The first index equals the last index of the shorter prefix. This proves there is a single
    // "passed over" entry and no second one from a later scan.
    const auto entry = log.indexOf ("Preset scan passed over 2 entries:");
    EXPECT_GE (entry, 0) << log;
    EXPECT_EQ (entry, log.lastIndexOf ("Preset scan passed over")) << log;
    // The entry's list items are separated by "\n" as two characters, because the logger writes
    // line breaks escaped. So the whole report stays on one log line.
    EXPECT_TRUE (log.contains ("\\n  " + userPresets().getChildFile ("Deep.qpre").getFullPathName() + ": elements nested deeper than 32 levels")) << log;
    EXPECT_TRUE (log.contains ("\\n  " + userPresets().getChildFile ("Dtd.qpre").getFullPathName() + ": a document type declaration")) << log;
}

TEST_F (PresetIndex, UserPresetNamedInitialPatchSortsFirstInItsFolder)
{
    writePreset (userPresets().getChildFile ("Alpha.qpre"));
    writePreset (userPresets().getChildFile ("Initial Patch.qpre"));

    TestProcessor processor;
    EXPECT_EQ (presetNames (processor.presetManager), juce::StringArray ({ "Initial Patch", "Alpha" }));
    // A user file named Initial Patch takes the first place in its folder but is not the built-in
    // record.
    EXPECT_FALSE (processor.presetManager.getPresetByIndex (0).isBuiltIn());
}

TEST_F (PresetIndex, CategoriesAndLookupsByName)
{
    // Trace: One yields "Bass" and "lead", Two yields "Drums" and "Lead". The combined list keeps
    // the first spelling it meets and drops "Lead" as a duplicate of "lead" regardless of case,
    // giving "Bass", "lead", "Drums".
    writeFile (userPresets().getChildFile ("One.qpre"), presetText ({}, "vorn", "Me", "Bass, lead"));
    writeFile (userPresets().getChildFile ("Two.qpre"), presetText ({}, "vorn", "Me", "Lead,Drums"));

    TestProcessor processor;
    auto& manager = processor.presetManager;

    EXPECT_EQ (manager.getAllCategories(), juce::StringArray ({ "Bass", "lead", "Drums" }));
    // Name lookups ignore case, so "one" finds One and "TWO" finds Two. The factory lookup finds
    // no user preset.
    EXPECT_TRUE (manager.presetExists ("one"));
    EXPECT_TRUE (manager.userPresetExists ("TWO"));
    EXPECT_FALSE (manager.factoryPresetExists ("One"));
    EXPECT_FALSE (manager.presetExists ("Three"));
    EXPECT_EQ (manager.getPresetByIndex (1).author, "Me");
}

TEST_F (PresetIndex, UnknownIndexReportsAndGivesAnEmptyRecord)
{
    writePreset (userPresets().getChildFile ("One.qpre"));
    TestProcessor processor;

    // A negative index returns a default record, name empty and index 0, and raises an error toast
    // naming the index.
    const auto p = processor.presetManager.getPresetByIndex (-2);
    EXPECT_TRUE (p.name.isEmpty());
    EXPECT_EQ (p.presetIndex, 0);
    EXPECT_TRUE (processor.toastTexts().contains ("ERROR: Invalid preset index: -2"));
    // The host's getProgramName goes through the same check. With one preset, index 5 gives an
    // empty name and its own toast.
    EXPECT_EQ (processor.getProgramName (5), "");
    EXPECT_TRUE (processor.toastTexts().contains ("ERROR: Invalid preset index: 5"));
}

//==============================================================================
TEST_F (MountedPresetIndex, FactoryAndUserTreesNumberedDepthFirst)
{
    writePreset (factoryPresets().getChildFile ("Lead.qpre"));
    writePreset (factoryPresets().getChildFile ("Bass.qpre"));
    writePreset (factoryPresets().getChildFile ("Keys").getChildFile ("Pad.qpre"));
    writePreset (userPresets().getChildFile ("Mine.qpre"));

    TestProcessor processor;
    auto& manager = processor.presetManager;

    EXPECT_TRUE (manager.factoryPresetsFound);
    EXPECT_FALSE (processor.toastTexts().contains ("ERROR: No factory presets found! Please reinstall the plugin."));
    // Order trace: the built-in Initial Patch is index 0 ahead of the factory files. Bass comes
    // before Lead, then the Keys folder with Pad, then the user tree with Mine. That makes indices
    // 0 to 4.
    EXPECT_EQ (presetNames (manager), juce::StringArray ({ "Initial Patch", "Bass", "Lead", "Pad", "Mine" }));

    const auto builtIn = manager.getPresetByIndex (0);
    EXPECT_TRUE (builtIn.isBuiltIn());
    EXPECT_TRUE (builtIn.isFactory);
    EXPECT_EQ (builtIn.author, "Quorvane");
    EXPECT_EQ (builtIn.description, "A blank patch");
    EXPECT_EQ (builtIn.categories, juce::StringArray ({ "Tools" }));
    // Index 3 is Pad inside the factory Keys folder and still counts as factory. Index 4, Mine, is
    // the first user preset.
    EXPECT_TRUE (manager.getPresetByIndex (3).isFactory);
    EXPECT_FALSE (manager.getPresetByIndex (4).isFactory);
    EXPECT_EQ (manager.getCurrentPreset().name, "Initial Patch");

    std::vector<MenuEntry> menu;
    flattenMenu (manager.buildPresetMenu(), 0, menu);

    // The factory tree sits at the top level of the menu. A separator follows it, and the user
    // tree is a "User" sub-menu whose items are one level deeper.
    const std::vector<MenuEntry> expected {
        { 1, "Initial Patch", 0 }, { 2, "Bass", 0 }, { 3, "Lead", 0 }, { 0, "Keys", 0 }, { 4, "Pad", 1 },
        { -1, "---", 0 }, { 0, "User", 0 }, { 5, "Mine", 1 },
    };
    ASSERT_EQ (menu.size(), expected.size());
    for (size_t i = 0; i < menu.size(); ++i)
    {
        EXPECT_EQ (menu[i].id, expected[i].id) << i;
        EXPECT_EQ (menu[i].text, expected[i].text) << i;
        EXPECT_EQ (menu[i].depth, expected[i].depth) << i;
    }
}

TEST_F (MountedPresetIndex, OnlyABrokenFactoryFileStillCountsAsFound)
{
    // The file breaks off inside an element, so it is not listed. Its presence alone still sets
    // factoryPresetsFound and suppresses the reinstall toast.
    writeFile (factoryPresets().getChildFile ("Broken.qpre"), "<vorn version=\"1.0.1\"><PARAM id=\"gain\"");

    TestProcessor processor;
    EXPECT_TRUE (processor.presetManager.factoryPresetsFound);
    EXPECT_EQ (presetNames (processor.presetManager), juce::StringArray ({ "Initial Patch" }));
    EXPECT_FALSE (processor.toastTexts().contains ("ERROR: No factory presets found! Please reinstall the plugin."));
}

TEST_F (MountedPresetIndex, UserInitialPatchBesideTheBuiltInInTheFactoryRoot)
{
    writePreset (factoryPresets().getChildFile ("Initial Patch.qpre"));
    writePreset (factoryPresets().getChildFile ("Alpha.qpre"));

    TestProcessor processor;
    const auto list = processor.presetManager.getPresetList();
    // A factory-root user file named Initial Patch sorts right after the built-in and before
    // Alpha, and it is not the built-in.
    ASSERT_EQ (list.size(), 3);
    EXPECT_TRUE (list[0].isBuiltIn());
    EXPECT_EQ (list[1].name, "Initial Patch");
    EXPECT_FALSE (list[1].isBuiltIn());
    EXPECT_EQ (list[2].name, "Alpha");
}

TEST_F (MountedPresetIndex, IndexZeroLoadsTheCapturedDefaultState)
{
    // Index 1 is Loud with gain 12. Index 0 is the built-in, which restores the state captured
    // when the processor was built, where gain reads -6.
    writePreset (factoryPresets().getChildFile ("Loud.qpre"), { { "gain", "12" } });

    TestProcessor processor;
    auto& manager = processor.presetManager;

    ASSERT_TRUE (manager.loadPreset (1));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 12.0f);
    // Clears the hook record, so only the calls of the index-0 load below are compared.
    processor.takeHookCalls();

    ASSERT_TRUE (manager.loadPreset (0));
    EXPECT_FLOAT_EQ (processor.value ("gain"), -6.0f);
    EXPECT_EQ (manager.getCurrentPreset().name, "Initial Patch");
    EXPECT_EQ (processor.takeHookCalls(), juce::StringArray ({ "aboutToLoad(1,1)", "loaded(1,1)" }));
}

//==============================================================================
TEST_F (PresetLoad, UserPresetAtIndexZeroLoadsItsFile)
{
    // Without a factory folder the first entry is a user file, not the built-in default state.
    writePreset (userPresets().getChildFile ("First.qpre"), { { "gain", "9" }, { "mode", "2" } });
    writePreset (userPresets().getChildFile ("Second.qpre"), { { "gain", "-3" } });

    TestProcessor processor;
    auto& manager = processor.presetManager;

    // Loads Second first, so that the later load of index 0 visibly changes gain from -3 to 9.
    ASSERT_TRUE (manager.loadPreset (1));
    EXPECT_FLOAT_EQ (processor.value ("gain"), -3.0f);

    processor.takeHookCalls();
    ASSERT_TRUE (manager.loadPreset (0));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 9.0f);
    EXPECT_FLOAT_EQ (processor.value ("mode"), 2.0f);
    EXPECT_EQ (manager.getCurrentPreset().name, "First");
    EXPECT_EQ (processor.takeHookCalls(), juce::StringArray ({ "aboutToLoad(1,0)", "loaded(1,0)" }));
}

TEST_F (PresetLoad, LoadedValuesReachTheProcessorAndTheHook)
{
    writePreset (userPresets().getChildFile ("P.qpre"), { { "gain", "4.5" }, { "shape", "0.25" }, { "enable", "0" } });

    TestProcessor processor;
    juce::ValueTree hooked;
    // Keeps the tree the hook was given before the live state is replaced. That tree still carries
    // the file's root type and its author attribute.
    processor.onBeforeStateReplaced = [&hooked] (juce::ValueTree t) { hooked = t; };
    // Empties the change record, so only changes caused by the load are seen below.
    processor.takeChanges();

    ASSERT_TRUE (processor.presetManager.loadPreset (0));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 4.5f);
    EXPECT_FLOAT_EQ (processor.value ("shape"), 0.25f);
    EXPECT_FALSE (processor.getBoolParameterValue ("enable"));
    EXPECT_TRUE (hooked.hasType ("vorn"));
    EXPECT_EQ (hooked.getProperty ("author").toString(), "Tester");

    bool sawGain = false;
    // At least one change notification must carry gain 4.5, so the load reached listeners and not
    // just the stored value.
    for (const auto& [id, value] : processor.takeChanges())
        sawGain = sawGain || (id == "gain" && juce::approximatelyEqual (value, 4.5f));
    EXPECT_TRUE (sawGain);
}

TEST_F (PresetLoad, OutOfRangeFailsAfterTellingTheProcessor)
{
    writePreset (userPresets().getChildFile ("A.qpre"));
    TestProcessor processor;
    auto& manager = processor.presetManager;
    RecordingListener listener;
    manager.addListener (&listener);
    processor.takeHookCalls();
    const auto before = processor.values();

    // With one preset, 1, -1 and 100 are all out of range. Each call emits aboutToLoad before it
    // fails, and no loaded hook, listener call or value change follows.
    for (int index : { 1, -1, 100 })
    {
        EXPECT_FALSE (manager.loadPreset (index)) << index;
        EXPECT_EQ (processor.takeHookCalls(), juce::StringArray ({ "aboutToLoad(1,0)" })) << index;
    }

    EXPECT_EQ (processor.values(), before);
    EXPECT_TRUE (listener.loaded.isEmpty());
    manager.removeListener (&listener);
}

TEST_F (PresetLoad, FailedLoadsLeaveStateAndCurrentPresetAlone)
{
    struct Case { const char* what; std::function<void (const juce::File&)> damage; };
    const std::vector<Case> cases {
        { "deleted",   [] (const juce::File& f) { f.deleteFile(); } },
        { "truncated", [] (const juce::File& f) { writeFile (f, presetText ({ { "gain", "7" } }).substring (0, 40)); } },
        { "not xml",   [] (const juce::File& f) { writeFile (f, "garbage"); } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh user folder with A at gain 1 and B at gain 2. writePreset
        // returns B's file, which the case then damages.
        userPresets().deleteRecursively();
        writePreset (userPresets().getChildFile ("A.qpre"), { { "gain", "1" } });
        const auto victim = writePreset (userPresets().getChildFile ("B.qpre"), { { "gain", "2" } });

        TestProcessor processor;
        auto& manager = processor.presetManager;
        RecordingListener listener;
        manager.addListener (&listener);

        // Loading A first gives a current preset and a gain of 1 that the failed load must keep.
        ASSERT_TRUE (manager.loadPreset (0));
        c.damage (victim);
        // The hook and listener records are cleared here, so the checks below see only the failed
        // load of B.
        processor.takeHookCalls();
        listener.loaded.clear();

        EXPECT_FALSE (manager.loadPreset (1)) << c.what;
        EXPECT_EQ (manager.getCurrentPreset().name, "A") << c.what;
        EXPECT_EQ (manager.getCurrentPresetIndex(), 0) << c.what;
        EXPECT_FLOAT_EQ (processor.value ("gain"), 1.0f) << c.what;
        EXPECT_TRUE (listener.loaded.isEmpty()) << c.what;
        EXPECT_EQ (processor.takeHookCalls(), juce::StringArray ({ "aboutToLoad(1,0)" })) << c.what;
        manager.removeListener (&listener);
    }
}

TEST_F (PresetLoad, RootTagIsLowerCasedAndForeignRootsLoadTheDefaultState)
{
    const auto capital = writePreset (userPresets().getChildFile ("A.qpre"), { { "gain", "5" } });
    const auto foreign = writePreset (userPresets().getChildFile ("B.qpre"), { { "gain", "8" } });

    TestProcessor processor;
    auto& manager = processor.presetManager;

    // Rewritten after the scan: the scan would not have listed them.
    writePreset (capital, { { "gain", "5" } }, "VORN");
    writePreset (foreign, { { "gain", "8" } }, "otherplugin");

    // The upper-case root still loads its values, and the live state's type becomes "vorn".
    ASSERT_TRUE (manager.loadPreset (0));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 5.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "vorn");

    // A foreign root still counts as a load: it returns true, applies the default state where gain
    // reads -6, makes B current, and raises "ERROR: Invalid preset".
    EXPECT_TRUE (manager.loadPreset (1));
    EXPECT_FLOAT_EQ (processor.value ("gain"), -6.0f);
    EXPECT_EQ (manager.getCurrentPreset().name, "B");
    EXPECT_TRUE (processor.toastTexts().contains ("ERROR: Invalid preset"));
}

TEST_F (PresetLoad, NonFiniteValuesInAPresetNeverReachTheProcessor)
{
    writePreset (userPresets().getChildFile ("Bad.qpre"),
                 { { "gain", "nan" }, { "shape", "inf" }, { "mode", "-inf" }, { "enable", "" } });

    TestProcessor processor;
    // Known finite values go in first, so keeping them shows that nan and inf were skipped rather
    // than applied.
    processor.setValue ("gain", 2.0f);
    processor.setValue ("shape", 0.75f);
    processor.takeChanges();

    ASSERT_TRUE (processor.presetManager.loadPreset (0));

    EXPECT_FLOAT_EQ (processor.value ("gain"), 2.0f);
    EXPECT_FLOAT_EQ (processor.value ("shape"), 0.75f);
    // mode's stored "-inf" is not applied either, so mode keeps the 0 it had.
    EXPECT_FLOAT_EQ (processor.value ("mode"), 0.0f);
    // Both the change notifications and every PARAM value in the state tree must be finite after
    // the load.
    for (const auto& [id, value] : processor.takeChanges())
        EXPECT_TRUE (std::isfinite (value)) << id;
    for (const auto& child : processor.apvts.state)
        if (child.hasType ("PARAM"))
            EXPECT_TRUE (std::isfinite ((double) child.getProperty ("value"))) << child.getProperty ("id").toString();
}

TEST_F (PresetLoad, ListenersInOrderAndRemovalDuringNotification)
{
    writePreset (userPresets().getChildFile ("A.qpre"));
    TestProcessor processor;
    auto& manager = processor.presetManager;

    juce::StringArray order;
    RecordingListener first, second, third;
    // first removes second during the same notification round. Only first and third are then
    // called, in the order they were added.
    first.onLoaded = [&] { order.add ("first"); manager.removeListener (&second); };
    second.onLoaded = [&] { order.add ("second"); };
    third.onLoaded = [&] { order.add ("third"); };

    manager.addListener (&first);
    manager.addListener (&second);
    manager.addListener (&third);
    manager.addListener (&first);    // already there: not added twice
    manager.addListener (nullptr);   // ignored

    ASSERT_TRUE (manager.loadPreset (0));
    EXPECT_EQ (order, juce::StringArray ({ "first", "third" }));
    EXPECT_EQ (first.loaded, juce::StringArray ({ "A" }));

    manager.removeListener (&first);
    manager.removeListener (&third);
}

TEST_F (PresetLoad, LoadsFromHostThreadsNotifyOnTheMessageThread)
{
    writePreset (userPresets().getChildFile ("A.qpre"), { { "gain", "1" } });
    writePreset (userPresets().getChildFile ("B.qpre"), { { "gain", "2" } });
    // The three files hold gains 1, 2 and 3, so after the threads finish, gain equals the current
    // preset index plus one.
    writeFile (userPresets().getChildFile ("C.qpre"), presetText ({ { "gain", "3" } }));

    TestProcessor processor;
    auto& manager = processor.presetManager;
    RecordingListener listener;
    manager.addListener (&listener);

    // Program changes, program names and state saves from several host threads at once.
    std::vector<std::thread> threads;
    // Four threads each run 25 iterations, so there are 100 program changes. (i + t) % 3 cycles
    // through indices 0 to 2, and every change is expected to reach the listener once.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&processor, t]
        {
            for (int i = 0; i < 25; ++i)
            {
                processor.setCurrentProgram ((i + t) % 3);
                EXPECT_FALSE (processor.getProgramName ((i + t) % 3).isEmpty());
                juce::MemoryBlock chunk;
                processor.getStateInformation (chunk);
                EXPECT_GT (chunk.getSize(), 8u);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    // Notifications are queued for the message thread, so messages are pumped until all 100 have
    // arrived.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.loaded.size() == 100; }));
    EXPECT_TRUE (listener.onMessageThread);

    // The current preset and the parameters agree: one load happened last, as a whole.
    const auto current = manager.getCurrentPreset();
    // Gain and the current preset must match, which can only hold if the last load set both
    // without another load in between.
    EXPECT_FLOAT_EQ (processor.value ("gain"), (float) (current.presetIndex + 1));
    manager.removeListener (&listener);
}

TEST_F (PresetLoad, ErrorToastFromAHostThreadAppearsOnTheMessageThread)
{
    writePreset (userPresets().getChildFile ("A.qpre"));
    TestProcessor processor;
    // The file is rewritten with a foreign root after the scan, so loading it from a host thread
    // takes the error path.
    writePreset (userPresets().getChildFile ("A.qpre"), {}, "foreign");
    const auto toastsBefore = processor.toastManager.getNumToasts();

    std::thread host ([&processor] { processor.setCurrentProgram (0); });
    host.join();

    // The toast is posted to the message thread, so it only appears after messages are pumped.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.toastManager.getNumToasts() > toastsBefore; }));
    EXPECT_TRUE (processor.toastTexts().contains ("ERROR: Invalid preset"));
}

//==============================================================================
TEST_F (PresetSave, SaveWritesTheFormatRescansAndMakesItCurrent)
{
    writePreset (userPresets().getChildFile ("Existing.qpre"));
    TestProcessor processor;
    auto& manager = processor.presetManager;
    RecordingListener listener;
    manager.addListener (&listener);

    processor.setValue ("gain", 7.5f);
    processor.setValue ("mode", 1.0f);
    // A non-parameter child of the state, which must also reach the file and come back on load.
    auto graphModes = processor.apvts.state.getOrCreateChildWithName ("graph_modes", nullptr);
    graphModes.setProperty ("single", 1, nullptr);

    // A host state save writes "preset_path" into its chunk only, not into the live tree, and the
    // file must not carry it.
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    ASSERT_FALSE (processor.apvts.state.hasProperty ("preset_path"));
    processor.takeHookCalls();

    FixedChoice choice;
    const auto target = userPresets().getChildFile ("My Lead.qpre");
    manager.setSaveFileChooser (choice.chooser (target));
    // The arguments are name, description, categories and author. The description contains a line
    // feed, and the categories are stored untrimmed.
    manager.savePreset ("My Lead", "Bright and\nloud", " Lead ,Bass,", "Someone");

    EXPECT_EQ (choice.proposed, target);
    ASSERT_TRUE (target.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The XML declaration is followed by one blank line and then the vorn root, with every line
    // ended by CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<vorn"));
    EXPECT_FALSE (hasBareLineFeed (bytes));
    // 0xEF is the first byte of a UTF-8 byte-order mark, so the file starts directly with "<?xml".
    EXPECT_NE ((juce::uint8) bytes[0], 0xef);   // no byte-order mark

    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("vorn"));
    EXPECT_FALSE (xml->hasAttribute ("preset_path"));
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.1");
    EXPECT_EQ (xml->getStringAttribute ("author"), "Someone");
    EXPECT_EQ (xml->getStringAttribute ("description"), "Bright and\nloud");
    // The file keeps the categories text exactly as typed. The record read back at the current
    // preset shows the trimmed, sorted pieces with the empty one first.
    EXPECT_EQ (xml->getStringAttribute ("categories"), " Lead ,Bass,");
    // version is the first attribute written on the root.
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_NE (xml->getChildByName ("graph_modes"), nullptr);

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        if (child->getStringAttribute ("id") == "gain")
            EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), 7.5f);
    }
    // The test expects exactly four PARAM elements, one per parameter, with gain holding 7.5.
    EXPECT_EQ (params, 4);

    // Saving rescans the folder. My Lead sorts after Existing, so it becomes current at index 1
    // and its path is the chosen file.
    EXPECT_EQ (presetNames (manager), juce::StringArray ({ "Existing", "My Lead" }));
    EXPECT_EQ (manager.getCurrentPreset().path, target.getFullPathName());
    EXPECT_EQ (manager.getCurrentPresetIndex(), 1);
    EXPECT_EQ (manager.getCurrentPreset().categories, juce::StringArray ({ "", "Bass", "Lead" }));
    EXPECT_TRUE (processor.toastTexts().contains ("Preset saved"));
    EXPECT_EQ (listener.saved, juce::StringArray ({ "My Lead" }));
    // The hooks run in this order: before saving, on capturing the state, and after saving.
    EXPECT_EQ (processor.takeHookCalls(), juce::StringArray ({ "aboutToSave(1,0)", "captured(0,0)", "saved(1,0)" }));

    // Round trip: change everything, load the saved preset back.
    processor.setValue ("gain", -20.0f);
    processor.setValue ("mode", 2.0f);
    ASSERT_TRUE (manager.loadPreset (1));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 7.5f);
    EXPECT_FLOAT_EQ (processor.value ("mode"), 1.0f);
    EXPECT_EQ ((int) processor.apvts.state.getChildWithName ("graph_modes").getProperty ("single"), 1);
    EXPECT_EQ (processor.apvts.state.getProperty ("author").toString(), "Someone");

    // Saving again under the same name keeps one entry, current.
    manager.savePreset ("My Lead", "Again", "Lead", "Someone");
    EXPECT_EQ (presetNames (manager), juce::StringArray ({ "Existing", "My Lead" }));
    EXPECT_EQ (manager.getCurrentPresetIndex(), 1);
    EXPECT_EQ (juce::parseXML (target)->getStringAttribute ("description"), "Again");
    EXPECT_EQ (listener.saved.size(), 2);
    manager.removeListener (&listener);
}

TEST_F (PresetSave, TheHostHearsTwiceAfterASave)
{
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Counts only the changes that report programChanged. Parameter changes are ignored.
            calls += details.programChanged ? 1 : 0;
        }
        int calls = 0;
    };

    TestProcessor processor;
    HostListener host;
    processor.addListener (&host);

    FixedChoice choice;
    processor.presetManager.setSaveFileChooser (choice.chooser (userPresets().getChildFile ("X.qpre")));
    // The user folder must exist for the chosen file to be written.
    userPresets().createDirectory();
    processor.presetManager.savePreset ("X", "", "", "");

    // One save makes the host hear of a program change twice.
    EXPECT_EQ (host.calls, 2);
    processor.removeListener (&host);
}

TEST_F (PresetSave, CancelledDialogWritesNothing)
{
    TestProcessor processor;
    auto& manager = processor.presetManager;
    FixedChoice choice;
    // An empty file stands for a cancelled dialog. The chooser is still asked once, but nothing is
    // written or toasted and the list stays empty.
    manager.setSaveFileChooser (choice.chooser (juce::File()));
    userPresets().createDirectory();

    const auto toastsBefore = processor.toastManager.getNumToasts();
    manager.savePreset ("Nothing", "", "", "");

    EXPECT_EQ (choice.calls, 1);
    EXPECT_EQ (userPresets().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (processor.toastManager.getNumToasts(), toastsBefore);
    EXPECT_EQ (manager.getNumPresets(), 0);
}

TEST_F (PresetSave, ChosenNameWithoutExtensionGetsOne)
{
    struct Case { juce::String chosen; juce::String written; };
    // Trace: a name with no ".qpre" extension gets one added, so "Dotted.name" becomes
    // "Dotted.name.qpre". An extension that matches only without regard to case is rewritten, so
    // "Shouting.QPRE" becomes "Shouting.qpre". "Right.qpre" is kept as it is.
    const std::vector<Case> cases {
        { "Plain",        "Plain.qpre" },
        { "Dotted.name",  "Dotted.name.qpre" },
        { "Shouting.QPRE", "Shouting.qpre" },
        { "Right.qpre",   "Right.qpre" },
    };

    userPresets().createDirectory();
    TestProcessor processor;
    auto& manager = processor.presetManager;

    for (const auto& c : cases)
    {
        FixedChoice choice;
        manager.setSaveFileChooser (choice.chooser (userPresets().getChildFile (c.chosen)));
        // The name argument is not used for the file. The chooser's file decides both the file and
        // the preset name.
        manager.savePreset ("ignored", "", "", "");

        const auto written = userPresets().getChildFile (c.written);
        EXPECT_TRUE (written.existsAsFile()) << c.chosen;
        EXPECT_EQ (manager.getCurrentPreset().path, written.getFullPathName()) << c.chosen;
    }

    // Each case adds a new file, so the four saves give four presets. No extensionless "Plain" is
    // ever written.
    EXPECT_EQ (manager.getNumPresets(), (int) cases.size());
    EXPECT_FALSE (userPresets().getChildFile ("Plain").exists());
}

TEST_F (PresetSave, AnExistingFileNamedWithTheAddedExtensionIsNotReplacedWithoutAsking)
{
    // The chooser warned about "Bass", which does not exist; the file written is "Bass.qpre".
    const auto existing = writePreset (userPresets().getChildFile ("Bass.qpre"), { { "gain", "3" } });
    const auto before = existing.loadFileAsString();

    // false runs first, so the file still matches the contents read once into before. The true
    // case then replaces it with gain 9.
    for (const auto overwrite : { false, true })
    {
        TestProcessor processor;
        auto& manager = processor.presetManager;
        processor.setValue ("gain", 9.0f);

        FixedChoice choice;
        manager.setSaveFileChooser (choice.chooser (userPresets().getChildFile ("Bass")));
        juce::Array<juce::File> asked;
        // The question is asked about the file that would be replaced, Bass.qpre, and not about
        // the chosen "Bass". It answers before returning, so the save finishes inside savePreset.
        manager.setOverwriteQuestion ([&] (const juce::File& file, std::function<void (bool)> onAnswered)
        {
            asked.add (file);
            onAnswered (overwrite);
        });

        manager.savePreset ("Bass", "", "", "");

        ASSERT_EQ (asked.size(), 1) << overwrite;
        EXPECT_EQ (asked[0], existing);
        EXPECT_FALSE (userPresets().getChildFile ("Bass").exists());
        const auto gain = juce::parseXML (existing)->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value");

        if (overwrite)
        {
            EXPECT_FLOAT_EQ ((float) gain, 9.0f);
            EXPECT_TRUE (processor.toastTexts().contains ("Preset saved"));
        }
        else
        {
            EXPECT_EQ (existing.loadFileAsString(), before);
            EXPECT_FALSE (processor.toastTexts().contains ("Preset saved"));
        }
    }
}

TEST_F (PresetSave, NoQuestionWhenTheChooserAlreadyAskedOrNothingIsReplaced)
{
    // A chosen name with the extension was the chooser's own question; a new file needs none.
    writePreset (userPresets().getChildFile ("Lead.qpre"), { { "gain", "3" } });

    struct Case { juce::String chosen, written; };
    // "Lead.qpre" already has the extension, so no question is asked and the existing file is
    // replaced. "Pad" becomes Pad.qpre, a new file, which needs no question either.
    const std::vector<Case> cases { { "Lead.qpre", "Lead.qpre" }, { "Pad", "Pad.qpre" } };

    for (const auto& c : cases)
    {
        TestProcessor processor;
        auto& manager = processor.presetManager;
        processor.setValue ("gain", 5.0f);
        FixedChoice choice;
        manager.setSaveFileChooser (choice.chooser (userPresets().getChildFile (c.chosen)));
        int questions = 0;
        manager.setOverwriteQuestion ([&] (const juce::File&, std::function<void (bool)> onAnswered)
        {
            ++questions;
            onAnswered (false);
        });

        manager.savePreset ("ignored", "", "", "");

        EXPECT_EQ (questions, 0) << c.chosen;
        const auto written = juce::parseXML (userPresets().getChildFile (c.written));
        ASSERT_NE (written, nullptr) << c.chosen;
        EXPECT_FLOAT_EQ ((float) written->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 5.0f) << c.chosen;
    }
}

TEST_F (PresetSave, ProposedFileIsTheNameInTheUserFolder)
{
    TestProcessor processor;
    auto& manager = processor.presetManager;

    EXPECT_EQ (manager.getProposedPresetFile ("Warm Pad"), userPresets().getChildFile ("Warm Pad.qpre"));
    // A slash in the name does not create a sub-folder. The proposed file stays directly in the
    // user folder.
    EXPECT_EQ (manager.getProposedPresetFile ("A/B").getParentDirectory(), userPresets());
}

TEST_F (PresetSave, SavingElsewhereKeepsTheCurrentPresetFoundByPath)
{
    writePreset (userPresets().getChildFile ("M.qpre"), { { "gain", "4" } });
    TestProcessor processor;
    auto& manager = processor.presetManager;
    // Loads M, so the save below has a current preset to keep.
    ASSERT_TRUE (manager.loadPreset (0));

    // A preset added behind the manager's back moves "M" to index 1 at the next rescan.
    writePreset (userPresets().getChildFile ("A.qpre"));

    const auto elsewhere = testHome().getChildFile ("Desktop").getChildFile ("Outside.qpre");
    elsewhere.getParentDirectory().createDirectory();
    FixedChoice choice;
    manager.setSaveFileChooser (choice.chooser (elsewhere));
    // The file is written outside the user folder, so the rescan does not list it. The current
    // preset stays M and is found again by its path.
    manager.savePreset ("Outside", "", "", "");

    EXPECT_TRUE (elsewhere.existsAsFile());
    EXPECT_TRUE (processor.toastTexts().contains ("Preset saved"));
    // After the rescan, A sorts before M, so M moves from index 0 to index 1. Both the manager and
    // the host's program name follow it.
    EXPECT_EQ (presetNames (manager), juce::StringArray ({ "A", "M" }));
    EXPECT_EQ (manager.getCurrentPreset().name, "M");
    EXPECT_EQ (manager.getCurrentPresetIndex(), 1);
    EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()), "M");
    elsewhere.getParentDirectory().deleteRecursively();
}

TEST_F (PresetSave, WriteFailuresKeepTheOldFile)
{
    // Failures any user can cause: the target is a folder, its folder is missing.
    TestProcessor processor;
    auto& manager = processor.presetManager;
    RecordingListener listener;
    manager.addListener (&listener);

    const std::vector<juce::File> targets {
        userPresets().getChildFile ("Folder.qpre"),
        userPresets().getChildFile ("missing").getChildFile ("X.qpre"),
    };
    // The first target is an existing directory named Folder.qpre. The second target's parent
    // folder does not exist.
    userPresets().getChildFile ("Folder.qpre").createDirectory();

    for (const auto& target : targets)
    {
        FixedChoice choice;
        manager.setSaveFileChooser (choice.chooser (target));
        manager.savePreset ("X", "", "", "");
        EXPECT_FALSE (target.existsAsFile()) << target.getFullPathName();
    }

    auto toasts = processor.toastTexts();
    // Removes the toast the empty fixture raises at start. What remains is exactly one error per
    // failed save.
    toasts.removeString ("ERROR: No factory presets found! Please reinstall the plugin.");
    EXPECT_EQ (toasts, juce::StringArray ({ "ERROR: Couldn't save preset!", "ERROR: Couldn't save preset!" }));
    EXPECT_FALSE (processor.toastTexts().contains ("Preset saved"));
    EXPECT_TRUE (listener.saved.isEmpty());
    manager.removeListener (&listener);
}

// The name a preset has is its file's: an empty one (the hidden file ".qpre") or one of blanks is
// refused like any failed save, whether the dialog's name or the chooser's file gave it.
TEST_F (PresetSave, EmptyOrBlankNamesAreRefused)
{
    TestProcessor processor;
    auto& manager = processor.presetManager;
    RecordingListener listener;
    manager.addListener (&listener);
    // The folder exists, so every refusal below comes from the name and not from a missing folder.
    ASSERT_TRUE (manager.ensureUserPresetFolder());

    struct Case { juce::String name; juce::String chosenFileName; };
    // The file name the chooser returns decides the outcome. In the last case the dialog's "Good"
    // is ignored because the chosen "\t.qpre" has a blank name.
    const Case cases[] { { "", ".qpre" }, { " ", " .qpre" }, { "   ", "   " }, { "Good", "\t.qpre" } };

    for (const auto& c : cases)
    {
        const auto toastsBefore = processor.toastTexts().size();
        FixedChoice choice;
        manager.setSaveFileChooser (choice.chooser (userPresets().getChildFile (c.chosenFileName)));
        manager.savePreset (c.name, "", "", "");

        auto toasts = processor.toastTexts();
        // Drops the toasts that came before this case, so each case must add exactly one error.
        toasts.removeRange (0, toastsBefore);
        EXPECT_EQ (toasts, juce::StringArray ({ "ERROR: Couldn't save preset!" })) << "\"" << c.chosenFileName << "\"";
    }

    // Proposed for an empty name and accepted as it is.
    FixedChoice proposal;
    manager.setSaveFileChooser ([&] (const juce::File& proposed, std::function<void (const juce::File&)> onChosen)
    {
        proposal.proposed = proposed;
        onChosen (proposed);
    });
    manager.savePreset ("", "", "", "");
    // An empty dialog name is proposed as ".qpre" in the user folder. Accepting that proposal is
    // still refused.
    EXPECT_EQ (proposal.proposed, userPresets().getChildFile (".qpre"));

    // No case in this test may have left a file or folder behind.
    EXPECT_EQ (userPresets().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (listener.saved.isEmpty());
    EXPECT_FALSE (processor.toastTexts().contains ("Preset saved"));
    manager.removeListener (&listener);
}

// Mended: a name of characters that show nothing (U+00A0, U+200B, U+3000, U+3164, U+FEFF) was
// saved, where trim() knows only ASCII blanks; a line break reached the file name; a blank at an
// end stayed (the dialog's "Ünïcode/.. Test-1 (ok)_x' #€" saved "ncode Test1 (ok)_x .qpre"). Both
// the dialog's name and the name typed into the file chooser make preset file names: the same
// rules hold for each. A name is shown whole inside, invisible characters between others too.
// Mended too: a name of dots alone was saved as a hidden file.
TEST_F (PresetSave, NamesThatShowNothingAreRefusedAndNoControlCharacterReachesAFileName)
{
    TestProcessor processor;
    auto& manager = processor.presetManager;
    ASSERT_TRUE (manager.ensureUserPresetFolder());

    // A file name starting with "~" is a path of its own to juce::File::getChildFile; should one
    // be written there, it stays inside the test HOME.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (testHome().setAsCurrentWorkingDirectory());
    // The guard restores the working directory even when an ASSERT leaves the test early.
    const juce::ScopeGuard restoreWorkingFolder { [&] { workingFolder.setAsCurrentWorkingDirectory(); } };

    struct Case
    {
        const char* name;       // typed into the dialog, the chooser taking the proposed file
        const char* chosen;     // or else the name typed into the chooser, in the user folder
        const char* written;    // the file saved, or nullptr: refused
    };
    // Traces: "  Warm Pad  " loses the blanks at its ends. In "Lead\r\nBass\t" the CR LF becomes
    // one blank and the trailing tab goes. In "Esc\x1b[1mBold\x7f" the control characters are
    // dropped without a blank. The bidi marks in "Right…left" vanish. In "Name #" the "#" is
    // dropped, which leaves a trailing blank that is then trimmed.
    const Case cases[] {
        { "\u00a0", nullptr, nullptr },
        { "\u200b", nullptr, nullptr },
        { "\u3000", nullptr, nullptr },
        { "\u3164", nullptr, nullptr },
        { "\ufeff", nullptr, nullptr },
        { "\u2800\u115f\u00ad\u180e", nullptr, nullptr },
        { " \u00a0\t\u200b\r\n\u3000\ufeff\u3164\u0085\u2028 ", nullptr, nullptr },
        { "\x01\x1b\x7f\u009b", nullptr, nullptr },
        { "ncode Test1 (ok)_x ", nullptr, "ncode Test1 (ok)_x.qpre" },
        { "  Warm Pad  ", nullptr, "Warm Pad.qpre" },
        { "\u200bLead\u00a0\ufeff", nullptr, "Lead.qpre" },
        { "Lead\nBass", nullptr, "Lead Bass.qpre" },
        { "Lead\r\nBass\t", nullptr, "Lead Bass.qpre" },
        { "Esc\x1b[1mBold\x7f", nullptr, "Esc[1mBold.qpre" },
        { "Right\u202eto\u2066left\u2069", nullptr, "Righttoleft.qpre" },
        { "Name #", nullptr, "Name.qpre" },   // JUCE's legal file name drops "#"
        { "Ünïcode", nullptr, "Ünïcode.qpre" },
        { "Zero\u200bWidth", nullptr, "Zero\u200bWidth.qpre" },
        { nullptr, "\u00a0.qpre", nullptr },
        { nullptr, "\u3164", nullptr },
        { nullptr, "\u200b\ufeff.QPRE", nullptr },
        { nullptr, "\n\t.qpre", nullptr },
        { nullptr, " Lead .qpre", "Lead.qpre" },
        { nullptr, "Line\nBreak", "Line Break.qpre" },
        { nullptr, "Sep\u2028Para\u2029.qpre", "Sep Para.qpre" },
        { nullptr, "C1\u0085\u009f", "C1.qpre" },
        { nullptr, "~Tilde", "~Tilde.qpre" },
        // Dots alone make a hidden file ("..qpre") that the browser would list and a file
        // manager hides; dots inside a name are its own.
        { "..", nullptr, nullptr },
        { nullptr, ".", nullptr },
        { nullptr, "..", nullptr },
        { nullptr, "..qpre", nullptr },
        { nullptr, ". \u200b..qpre", nullptr },
        { nullptr, "Mr. Bass...qpre", "Mr. Bass...qpre" },
    };

    for (const auto& c : cases)
    {
        // Line feeds are shown as "\n" in failure messages, so each case label stays on one line.
        const auto label = juce::String::fromUTF8 (c.name != nullptr ? c.name : c.chosen).replace ("\n", "\\n").toStdString();
        const auto toastsBefore = processor.toastTexts().size();
        FixedChoice choice;
        // The chooser captures c by reference. It is replaced for each case before that case's
        // save, so it never outlives the case it was made for.
        manager.setSaveFileChooser ([&] (const juce::File& proposed, std::function<void (const juce::File&)> onChosen)
        {
            choice.proposed = proposed;
            // Not getChildFile, which would take "~Tilde" for a path of its own.
            onChosen (c.name != nullptr ? proposed : juce::File (userPresets().getFullPathName() + "/" + juce::String::fromUTF8 (c.chosen)));
        });
        // When the chooser supplies the file, the dialog name is "ignored", and the written name
        // comes from the chosen file alone.
        manager.savePreset (c.name != nullptr ? juce::String::fromUTF8 (c.name) : juce::String ("ignored"), "", "", "");

        auto toasts = processor.toastTexts();
        toasts.removeRange (0, toastsBefore);
        const auto files = userPresets().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);

        // A refusal raises exactly one error toast and leaves the user folder empty.
        if (c.written == nullptr)
        {
            EXPECT_EQ (toasts.joinIntoString ("|"), "ERROR: Couldn't save preset!") << label;
            EXPECT_TRUE (files.isEmpty()) << label;
        }
        else
        {
            const auto written = juce::String::fromUTF8 (c.written);
            EXPECT_TRUE (toasts.contains ("Preset saved")) << label;
            ASSERT_EQ (files.size(), 1) << label;
            EXPECT_EQ (files[0].getFileName(), written) << label;
            // Dropping the five characters of ".qpre" gives the preset name the manager reports.
            EXPECT_EQ (manager.getCurrentPreset().name, written.dropLastCharacters (5)) << label;

            // When the dialog gave the name, the proposed file must already be the cleaned name
            // that was written.
            if (c.name != nullptr)
                EXPECT_EQ (choice.proposed, files[0]) << label;
        }

        // Each case removes what it wrote, so the next case can require an empty folder or exactly
        // one file.
        for (const auto& f : files)
            f.deleteRecursively();
    }

    EXPECT_FALSE (testHome().getChildFile ("~Tilde.qpre").exists());
}

TEST_F (PresetSave, AtomicWriterReplacesWholeAndLeavesNoTemporaryFile)
{
    const auto folder = userPresets().getChildFile ("w");
    folder.createDirectory();
    const auto target = writeFile (folder.getChildFile ("T.qpre"), "old");

    // Replaces "old" with the new text. Afterwards the folder holds the target alone, so no
    // temporary file is left beside it.
    EXPECT_TRUE (quorvane::AtomicFile::write (target, "new text\r\n"));
    EXPECT_EQ (target.loadFileAsString(), "new text\r\n");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

// Any name that fits the file system saves, however many bytes its characters take, and reads
// back; one longer than the file system allows is refused, and the log says why.
TEST_F (PresetSave, NamesAsLongAsTheFileSystemAllowsSaveAndReadBack)
{
    // Byte counts include ".qpre", which is five bytes. 80 three-byte characters make 240 + 5 =
    // 245. 119 two-byte letters make 238 + 5 = 243. 250 letters make 255. 84 three-byte characters
    // make 252 + 5 = 257, which is over that length.
    const struct
    {
        const char* what;
        juce::String name;
        bool fits;
    } cases[] {
        { "80 CJK characters, 245 bytes with the extension", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\xbc\xa2"), 80), true },
        { "119 accented letters, 243 bytes", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 119), true },
        { "250 letters, the longest name there is", juce::String::repeatedString ("a", 250), true },
        { "84 CJK characters, 257 bytes", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\xbc\xa2"), 84), false },
    };

    ASSERT_TRUE (userPresets().createDirectory().wasOk());
    TestProcessor processor;
    auto& manager = processor.presetManager;

    for (const auto& c : cases)
    {
        const auto file = userPresets().getChildFile (c.name + ".qpre");
        const auto toastsBefore = processor.toastTexts().size();

        FixedChoice choice;
        manager.setSaveFileChooser (choice.chooser (file));
        // The preset name comes from the chosen file, so the current name must equal the long name
        // and not "ignored".
        manager.savePreset ("ignored", "long", "Bass", "Tester");

        auto toasts = processor.toastTexts();
        toasts.removeRange (0, toastsBefore);

        if (c.fits)
        {
            EXPECT_EQ (toasts, juce::StringArray ("Preset saved")) << c.what;
            EXPECT_EQ (manager.getCurrentPreset().name, c.name) << c.what;
            EXPECT_EQ (manager.getCurrentPreset().path, file.getFullPathName()) << c.what;
            EXPECT_EQ (manager.getCurrentPreset().description, "long") << c.what;
            // The saved file must also load back through its index.
            EXPECT_TRUE (manager.loadPreset (manager.getCurrentPresetIndex())) << c.what;
        }
        else
        {
            EXPECT_EQ (toasts, juce::StringArray ("ERROR: Couldn't save preset!")) << c.what;
            // The log records the full path and the system's ENAMETOOLONG text as the reason the
            // file could not be replaced.
            EXPECT_TRUE (processor.getLogger().getLogFile().loadFileAsString()
                             .contains ("Couldn't save the preset " + file.getFullPathName() + ": it could not be replaced ("
                                        + juce::String (std::strerror (ENAMETOOLONG)) + ")")) << c.what;
        }
    }

    // Nothing but the presets that fit: no temporary left.
    EXPECT_EQ (userPresets().getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (PresetSave, UserFolderIsCreatedWhenMissing)
{
    TestProcessor processor;
    auto& manager = processor.presetManager;
    // The fixture starts without the user folder, so the first call has to create it.
    ASSERT_FALSE (userPresets().exists());

    EXPECT_TRUE (manager.ensureUserPresetFolder());
    EXPECT_TRUE (userPresets().isDirectory());
    EXPECT_TRUE (processor.getLogger().getLogFile().loadFileAsString()
                     .contains ("Creating user preset folder: " + userPresets().getFullPathName()));

    // A second call finds the folder and raises no further toast.
    EXPECT_TRUE (manager.ensureUserPresetFolder());
    EXPECT_EQ (processor.toastManager.getNumToasts(), 1);   // only the missing-factory toast
}

//==============================================================================
TEST_F (MountedPresetSave, FailedWritesKeepTheOldFileByteForByte)
{
    struct Case
    {
        const char* what;
        // Returns null when the mount could not be made, and the ASSERT below stops that case.
        std::function<std::unique_ptr<ScopedMount> (const juce::File& folder)> mountOver;
        // A read-only mount forbids writing the old file, so it is written before the mount. A
        // tmpfs mounted over the folder hides what was there, so it is written after.
        bool writeOldFileAfterMount;
        int descriptionRepeats;     // of ten characters
        juce::int64 freeBytes;      // left on the file system before the save, or -1 for as it is
        juce::String reason;        // in the log
    };

    const auto notWritten = [] (int error) { return "the new file could not be written (" + juce::String (std::strerror (error)) + ")"; };
    // In the first two cases the description is 8000 × 10 = 80,000 bytes, far over the 16k file
    // system. In the last case 600 × 10 = 6,000 bytes meet only 4,096 free bytes.
    const std::vector<Case> cases {
        { "read-only", [] (const juce::File& f) { return ScopedMount::readOnly (f); }, false, 8000, -1,
          "no file can be written in its folder (" + juce::String (std::strerror (EROFS)) + ")" },
        // Far more than 16 KB, so a tiny file system fills up half-way.
        { "disk full", [] (const juce::File& f) { return ScopedMount::tmpfs (f, "16k"); }, true, 8000, -1, notWritten (ENOSPC) },
        // A preset that fits the writer's buffer, on a disk with one page free: only its last
        // write falls short, which the stream does not report.
        { "disk full at the last write", [] (const juce::File& f) { return ScopedMount::tmpfs (f, "64k"); }, true, 600, 4096,
          notWritten (ENOSPC) },
    };

    for (const auto& c : cases)
    {
        const auto folder = testHome().getChildFile ("mounted");
        // Each case starts from an empty folder, so the leftover check sees only this case's
        // files.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());

        const auto oldText = presetText ({ { "gain", "1" } });
        const auto target = folder.getChildFile ("Old.qpre");
        if (! c.writeOldFileAfterMount)
            writeFile (target, oldText);

        auto mount = c.mountOver (folder);
        ASSERT_NE (mount, nullptr) << c.what;

        if (c.writeOldFileAfterMount)
            writeFile (target, oldText);
        if (c.freeBytes >= 0)
            ASSERT_TRUE (leaveFreeSpace (folder, c.freeBytes)) << c.what;

        // Read after all setup, so the comparison is with exactly what the save found on disk.
        const auto oldBytes = fileBytes (target);

        TestProcessor processor;
        auto& manager = processor.presetManager;
        RecordingListener listener;
        manager.addListener (&listener);
        const auto toastsBefore = processor.toastTexts();

        FixedChoice choice;
        manager.setSaveFileChooser (choice.chooser (target));
        manager.savePreset ("Old", juce::String::repeatedString ("0123456789", c.descriptionRepeats), "", "");

        EXPECT_EQ (fileBytes (target), oldBytes) << c.what;
        juce::StringArray left;
        // Files named "filler" are skipped. Only Old.qpre may remain besides them, so any
        // temporary file fails the check.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (f.getFileName() != "filler")
                left.add (f.getFileName());
        EXPECT_EQ (left, juce::StringArray ("Old.qpre")) << c.what;  // no temporary left
        auto toasts = processor.toastTexts();
        toasts.removeRange (0, toastsBefore.size());
        EXPECT_EQ (toasts, juce::StringArray ({ "ERROR: Couldn't save preset!" })) << c.what;
        const auto logged = processor.getLogger().getLogFile().loadFileAsString();
        // The reason must appear in the log as a whole line ending in CR LF, after the target's
        // full path.
        EXPECT_TRUE (logged.contains ("Couldn't save the preset " + target.getFullPathName() + ": " + c.reason + "\r\n"))
            << c.what << ": " << logged;
        EXPECT_TRUE (listener.saved.isEmpty()) << c.what;
        manager.removeListener (&listener);

        // Unmounts before deleting, so the folder removed is the real one and not the mounted file
        // system.
        mount.reset();
        folder.deleteRecursively();
    }
}

TEST_F (MountedPresetSave, UserFolderProblemsAreReported)
{
    TestProcessor processor;    // its log file creates the product folder
    auto& manager = processor.presetManager;
    const auto productFolder = userPresets().getParentDirectory();
    ASSERT_TRUE (productFolder.isDirectory());

    {
        // The product folder read-only: the presets folder cannot be created.
        auto mount = ScopedMount::readOnly (productFolder);
        ASSERT_NE (mount, nullptr);
        const auto before = processor.toastManager.getNumToasts();

        // Creating the folder fails, which gives two toasts in order: first that it could not be
        // created, then that the product folder cannot be written.
        EXPECT_FALSE (manager.ensureUserPresetFolder());
        auto toasts = processor.toastTexts();
        toasts.removeRange (0, before);
        ASSERT_EQ (toasts.size(), 2);
        EXPECT_TRUE (toasts[0].startsWith ("ERROR: Unable to create user preset folder: "));
        EXPECT_EQ (toasts[1], "ERROR: No permission to write to exisitng Quorvane preset folder: " + productFolder.getFullPathName());
    }

    {
        // The presets folder exists but is read-only: reported, still usable for reading.
        ASSERT_TRUE (userPresets().createDirectory().wasOk());
        auto mount = ScopedMount::readOnly (userPresets());
        ASSERT_NE (mount, nullptr);
        const auto before = processor.toastManager.getNumToasts();

        // An existing read-only folder still counts as present and returns true. It raises one
        // toast naming the folder.
        EXPECT_TRUE (manager.ensureUserPresetFolder());
        auto toasts = processor.toastTexts();
        toasts.removeRange (0, before);
        EXPECT_EQ (toasts, juce::StringArray ({ "ERROR: Unable to write to user preset folder: " + userPresets().getFullPathName() }));
    }
}
