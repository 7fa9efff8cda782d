// The preset scan is bounded: a user preset folder holding a link to a huge tree ("/" among them),
// a very deep tree or a folder of thousands of files is scanned in a fraction of a second up to
// the bounds, one log entry says where the scan stopped, and folders linked in by the user are
// still listed. All trees are built in the test's HOME; the link to "/" is only read through.
#include <gtest/gtest.h>

#include "support/HostileInputs.h"
#include "support/PresetFixture.h"

#include "quorvane/QuorvaneLogger.h"

using namespace vorn_test;
using quorvane::PresetManager;

namespace
{
class PresetScanBounds : public PresetFolderTest {};

// A hang check, not a speed goal: bench/bench_hostile_input times these scans.
constexpr double looseBoundMs = 5000.0 * timeScale;

juce::File presetsBelow (const juce::String& relativePath) { return userPresets().getChildFile (relativePath); }

/** Depth of the deepest folder node below the node (the node's own children count as 1). */
int folderDepth (const juce::ValueTree& node)
{
    int deepest = 0;
    for (const auto& child : node)
        if (! child.hasType ("preset"))
            deepest = juce::jmax (deepest, 1 + folderDepth (child));
    return deepest;
}

struct BoundCase
{
    const char* name;
    std::function<void()> prepare;
    juce::StringArray listed;           // presets listed outside the folder "Everything"
    juce::StringArray logged;           // texts of the scan's log entry
};

std::vector<BoundCase> boundCases()
{
    // Folder D1/D2/.../Dn holds the preset Level<n>; the chain goes 40 levels deep.
    juce::StringArray levelsWithinTheBound { "Top" };
    for (int level = 1; level <= PresetManager::maxScanDepth; ++level)
        levelsWithinTheBound.add ("Level" + juce::String (level));

    return {
        { "LinkToTheRoot", []
          {
              writePreset (presetsBelow ("Top.qpre"));
              // A folder of the user's own, linked in beside the link to "/", with a link back up.
              const auto mine = testHome().getChildFile ("My Presets");
              writePreset (mine.getChildFile ("Lead.qpre"));
              writePreset (mine.getChildFile ("Pads/Soft.qpre"));
              ASSERT_TRUE (hostile::makeLink (mine.getChildFile ("Pads/Back"), ".."));
              ASSERT_TRUE (hostile::makeLink (presetsBelow ("Mine"), mine.getFullPathName()));
              ASSERT_TRUE (hostile::makeLink (presetsBelow ("Everything"), "/"));
          },
          { "Top", "Lead", "Soft" },
          { "Preset scan stopped in " + presetsBelow ("Everything").getFullPathName(),
            ": more than " + juce::String (PresetManager::maxScanEntries) + " files and folders below " + userPresets().getFullPathName() } },

        { "ThousandsOfFiles", []
          {
              writePreset (presetsBelow ("Top.qpre"));
              const auto many = presetsBelow ("Many");
              ASSERT_TRUE (many.createDirectory().wasOk());
              for (int i = 0; i < PresetManager::maxScanEntries + 500; ++i)
                  ASSERT_TRUE (many.getChildFile ("file" + juce::String (i) + ".txt").create().wasOk());
          },
          { "Top" },
          { "Preset scan stopped in " + presetsBelow ("Many").getFullPathName() + ": more than "
              + juce::String (PresetManager::maxScanEntries) + " files and folders below " + userPresets().getFullPathName() } },

        { "FortyLevelsWithALinkCycle", []
          {
              writePreset (presetsBelow ("Top.qpre"));
              auto folder = userPresets();
              for (int level = 1; level <= 40; ++level)
              {
                  folder = folder.getChildFile ("D" + juce::String (level));
                  writePreset (folder.getChildFile ("Level" + juce::String (level) + ".qpre"));
              }
              // A link from deep down back to the preset folder, and one to its own folder.
              ASSERT_TRUE (hostile::makeLink (presetsBelow ("D1/D2/D3/Up"), "../../.."));
              ASSERT_TRUE (hostile::makeLink (presetsBelow ("D1/D2/Here"), "."));
          },
          levelsWithinTheBound,
          { "Preset scan stopped at " + presetsBelow ("D1/D2/D3/D4/D5/D6/D7/D8/D9/D10/D11/D12/D13/D14/D15/D16/D17").getFullPathName()
              + ": more than " + juce::String (PresetManager::maxScanDepth) + " folder levels below " + userPresets().getFullPathName(),
            "a link to a folder already scanned" } },
    };
}

class PresetScanBoundCases : public PresetScanBounds, public testing::WithParamInterface<int> {};
} // namespace

TEST_P (PresetScanBoundCases, StopAtTheBoundsSayWhereAndKeepWhatIsWithinThem)
{
    const auto c = boundCases()[(size_t) GetParam()];
    c.prepare();
    const LogWatch log;

    std::unique_ptr<TestProcessor> processor;
    const auto constructionMs = hostile::millisecondsOf ([&] { processor = std::make_unique<TestProcessor>(); });
    const auto rescanMs = hostile::millisecondsOf ([&] { processor->presetManager.rescanPresets(); });
    EXPECT_LT (constructionMs, looseBoundMs);
    EXPECT_LT (rescanMs, looseBoundMs);

    // What lies within the bounds is listed once; whatever the link to "/" met on the machine is
    // listed below its folder only.
    const auto everything = presetsBelow ("Everything").getFullPathName() + "/";
    juce::StringArray listed;
    for (const auto& preset : processor->presetManager.getPresetList())
        if (! preset.path.startsWith (everything))
            listed.add (preset.name);
    listed.sort (false);
    auto expected = c.listed;
    expected.sort (false);
    EXPECT_EQ (listed, expected);

    // No folder of the index, and so of the menu and the browser's folder tree, lies deeper than
    // the bound.
    const auto user = processor->presetManager.getPresetTree().getChildWithName ("f_user");
    EXPECT_LE (folderDepth (user), PresetManager::maxScanDepth);

    // Two scans (construction and rescan), each one entry of a few lines, not one per folder or
    // file met on the way.
    const auto logged = log.text();
    for (const auto& text : c.logged)
        EXPECT_TRUE (logged.contains (text)) << text << "\nin:\n" << logged.substring (0, 4000);
    EXPECT_EQ (logged.indexOf ("Preset scan stopped"), logged.indexOf (c.logged[0]));
    EXPECT_LT (logged.getNumBytesAsUTF8(), 16u * 1024u) << logged.substring (0, 4000);
    EXPECT_LT (juce::StringArray::fromLines (logged).size(), 100) << logged.substring (0, 4000);
}

INSTANTIATE_TEST_SUITE_P (PresetScanBounds, PresetScanBoundCases, testing::Range (0, (int) boundCases().size()),
                          [] (const auto& info) { return std::string (boundCases()[(size_t) info.param].name); });

// The bounds are far beyond a real collection: a folder tree as deep as the bound beside a linked
// library of two thousand presets is listed whole, without a word in the log.
TEST_F (PresetScanBounds, ACollectionWithinTheBoundsIsListedWhole)
{
    const auto library = testHome().getChildFile ("Library");
    constexpr int presetCount = 2000;
    for (int i = 0; i < presetCount; ++i)
        writePreset (library.getChildFile ("Pack" + juce::String (i % 20) + "/Preset" + juce::String (i) + ".qpre"));
    ASSERT_TRUE (hostile::makeLink (presetsBelow ("Library"), library.getFullPathName()));

    auto folder = userPresets();
    for (int level = 1; level <= PresetManager::maxScanDepth; ++level)
        folder = folder.getChildFile ("D" + juce::String (level));
    writePreset (folder.getChildFile ("Deepest.qpre"));

    const LogWatch log;
    TestProcessor processor;

    EXPECT_EQ (processor.presetManager.getNumPresets(), presetCount + 1);
    EXPECT_TRUE (presetNames (processor.presetManager).contains ("Deepest"));
    EXPECT_FALSE (log.text().contains ("Preset scan")) << log.text();
}

// A scan that passes over many entries names the first few and counts the rest.
TEST_F (PresetScanBounds, PassedOverEntriesAreCountedAndOnlyTheFirstNamed)
{
    writePreset (presetsBelow ("Good.qpre"));
    constexpr int broken = 300;
    for (int i = 0; i < broken; ++i)
        writeFile (presetsBelow ("Broken/Dtd" + juce::String (i) + ".qpre"), "<!DOCTYPE vorn SYSTEM \"x.dtd\"><vorn/>");

    const LogWatch log;
    TestProcessor processor;
    EXPECT_EQ (presetNames (processor.presetManager), juce::StringArray ({ "Good" }));

    const auto logged = log.text();
    EXPECT_TRUE (logged.contains ("Preset scan passed over " + juce::String (broken) + " entries:")) << logged;
    EXPECT_EQ (logged.indexOf ("Preset scan passed over"), logged.lastIndexOf ("Preset scan passed over"));
    EXPECT_TRUE (logged.contains ("\\n  and " + juce::String (broken - PresetManager::maxLoggedScanProblems) + " more")) << logged;

    int named = 0;
    for (int at = logged.indexOf (": a document type declaration"); at >= 0; at = logged.indexOf (at + 1, ": a document type declaration"))
        ++named;
    EXPECT_EQ (named, PresetManager::maxLoggedScanProblems);
}
