// The factory bank as installed by the project's own script: where it lands and what it replaces,
// and what the real preset manager makes of it. Everything that installs runs only inside the
// private mount namespace (a tmpfs over /opt).
#include <gtest/gtest.h>

#include "factory/FactoryBank.h"
#include "support/FactoryTable.h"
#include "support/FactoryContent.h"
#include "support/PresetFixture.h"

#include "PluginProcessor.h"

#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>

using namespace vorn_test;

namespace
{
/** Lets anything posted to the message thread (a toast, say) arrive. */
void settle()
{
    // Runs the message loop for 50 ms, so anything posted has arrived before the toast count is
    // read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** Every file below a folder, relative path to contents. */
std::map<juce::String, juce::MemoryBlock> filesBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        // Keys are paths relative to the folder, so two folders can be compared by layout and
        // bytes wherever they sit.
        files[f.getRelativePathFrom (folder)] = data;
    }
    return files;
}

// Fixture for tests that run the install themselves. mounted holds whatever extra mount a test
// lays over /opt.
class FactoryBankInstall : public WithPrivateMounts
{
protected:
    void TearDown() override
    {
        // The extra mount is undone before the removal, so the vendor folder is removed from the
        // private /opt rather than from a read-only or size-limited mount laid over it.
        mounted.reset();
        removeFromPrivateOpt (installedFactoryFolder().getParentDirectory());
        WithPrivateMounts::TearDown();
    }

    // Stays null when a test mounts nothing extra.
    std::unique_ptr<ScopedMount> mounted;
};

/** The bank installed into the temporary /opt before each test. */
class FactoryBankInstalled : public FactoryBankInstall
{
protected:
    void SetUp() override
    {
        FactoryBankInstall::SetUp();
        // The base SetUp may skip the test, for example when private mounts cannot be made. In
        // that case nothing is installed.
        if (IsSkipped())
            return;

        const auto result = installFactoryContent();
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }
};
} // namespace

//==============================================================================
TEST_F (FactoryBankInstall, ReplacesTheOldFactoryFilesSaysWhereAndLeavesTheUsersPresets)
{
    const auto folder = installedFactoryFolder();
    // This stale factory preset is not in the built bank, so the install must remove it.
    writePreset (folder.getChildFile ("Presets/Old Folder/Dropped.qpre"));
    // Has the same path as a built preset but a changed value, so it must be overwritten by the
    // built bytes.
    writePreset (folder.getChildFile ("Presets/Drums/Kick Knock.qpre"), { { "gain", "-3" } });
    writeFile (folder.getChildFile ("Vorn Manual 1.0.0.pdf"), "an older manual");
    // A file the install has no part in. It must survive.
    writeFile (folder.getChildFile ("Licence.txt"), "not ours to remove");
    // Temporaries of interrupted runs: the manual's named as earlier versions of the script named it.
    writeFile (folder.getChildFile (".Presets.new.4242/Half/Copied.qpre"), "half");
    writeFile (folder.getChildFile (".Audio.old.4242/Loop.wav"), "old");
    // VORN_MANUAL_NAME is a string literal joined to the dot and suffix, giving the hidden
    // temporary names.
    writeFile (folder.getChildFile ("." VORN_MANUAL_NAME ".new"), "half a manual");
    writeFile (folder.getChildFile ("." VORN_MANUAL_NAME ".new.4242"), "half a manual");
    // A user preset outside the factory folder, whose text must come through untouched.
    const auto userPreset = writePreset (userPresets().getChildFile ("Mine/Keep Me.qpre"));
    const auto userText = userPreset.loadFileAsString();

    const auto result = installFactoryContent();
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // The message must name the number of presets actually built.
    const auto count = presetFilesInIndexOrder (builtFactoryPresets()).size();
    EXPECT_TRUE (result.output.contains ("Installed " + juce::String (count) + " factory presets in /opt/Quorvane/Vorn/Presets"))
        << result.output;
    EXPECT_TRUE (result.output.contains ("Installed the manual /opt/Quorvane/Vorn/" VORN_MANUAL_NAME)) << result.output;

    // The factory folder is now exactly the built bank: the dropped preset and the stale copy are gone.
    const auto installed = filesBelow (folder.getChildFile ("Presets"));
    const auto built = filesBelow (builtFactoryPresets());
    // Equal counts plus every built path present with identical bytes means the installed folder
    // holds exactly the built files.
    EXPECT_EQ (installed.size(), built.size());
    for (const auto& [path, data] : built)
        EXPECT_TRUE (installed.count (path) == 1 && installed.at (path) == data) << path;
    EXPECT_FALSE (folder.getChildFile ("Presets/Old Folder").exists());

    // Only this version's manual remains; other files of the folder stay; nothing half-written is left.
    EXPECT_FALSE (folder.getChildFile ("Vorn Manual 1.0.0.pdf").exists());
    EXPECT_TRUE (folder.getChildFile ("Licence.txt").existsAsFile());
    juce::MemoryBlock manual, builtManualData;
    installedManual().loadFileAsData (manual);
    builtManual().loadFileAsData (builtManualData);
    EXPECT_TRUE (manual == builtManualData);
    // The ".*" pattern lists hidden entries at the top level of the folder. Finding none means
    // every temporary such as .Presets.new.4242 is gone.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0);

    // Readable by everyone and not executable: the plug-in hands the manual to the system's opener,
    // which would run an executable file instead of opening it.
    struct stat info {};
    ASSERT_EQ (::stat (installedManual().getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 0777 keeps only the permission bits. 0644 is read-write for the owner and
    // read-only for everyone else, with no execute bit.
    EXPECT_EQ (info.st_mode & 0777, 0644u);

    EXPECT_EQ (userPreset.loadFileAsString(), userText);
}

TEST_F (FactoryBankInstall, ANonWritableFolderIsReportedAndTheBuildGoesOn)
{
    struct Case { const char* name; bool withOldBank; };
    // Runs twice: once with no vendor folder at all, and once over an older installed bank.
    for (const auto& c : { Case { "no folder yet", false }, Case { "an older bank", true } })
    {
        SCOPED_TRACE (c.name);
        removeFromPrivateOpt (installedFactoryFolder().getParentDirectory());
        if (c.withOldBank)
            writePreset (installedFactoryFolder().getChildFile ("Presets/Old/Old.qpre"));
        // A snapshot of everything under /opt. It must be identical afterwards, so a failed
        // install neither deletes nor leaves anything.
        const auto before = filesBelow (juce::File ("/opt"));

        // Makes /opt read-only, so every write the script tries fails.
        mounted = ScopedMount::readOnly (juce::File ("/opt"));
        ASSERT_NE (mounted, nullptr);

        const auto result = installFactoryContent();
        // The script reports the failure but still exits 0, so the build goes on.
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("could not write to /opt/Quorvane/Vorn")) << result.output;
        EXPECT_TRUE (result.output.contains ("were NOT installed")) << result.output;
        // No "Installed " line may appear at all, not even for part of the content.
        EXPECT_FALSE (result.output.contains ("Installed ")) << result.output;

        // Unmounted before the comparison and before the next case, whose removal and writes need
        // /opt writable.
        mounted.reset();
        EXPECT_TRUE (filesBelow (juce::File ("/opt")) == before);
    }
}

TEST_F (FactoryBankInstall, ADiskThatFillsUpWhileTheManualIsCopiedKeepsTheInstalledManualAndLeavesNoTemporary)
{
    // Room for the new folders beside a small older installation, and for half of the new manual.
    const auto pages = [] (juce::int64 bytes) { return (bytes + 4095) / 4096 * 4096; };
    // 64 KiB for the small older installation and directories, plus half the manual's pages. For
    // example, a 1 MiB manual gets 512 KiB, so its copy runs out of room partway.
    juce::int64 room = 64 * 1024 + pages (builtManual().getSize()) / 2;
    // Each preset and audio file is counted at its page-rounded size, so the new folders fit in
    // full and only the manual copy fails.
    for (const auto* name : { "Presets", "Audio" })
        for (const auto& f : builtFactoryContent().getChildFile (name).findChildFiles (juce::File::findFiles, true, "*"))
            room += pages (f.getSize());

    const auto folder = installedFactoryFolder();
    // A tmpfs over the vendor folder, limited to room bytes.
    mounted = ScopedMount::tmpfs (folder, juce::String (room));
    ASSERT_NE (mounted, nullptr);
    writePreset (folder.getChildFile ("Presets/Old/Old.qpre"));
    writeFile (installedManual(), "the installed manual");

    const auto result = installFactoryContent();
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("could not write to /opt/Quorvane/Vorn (copying the manual failed)")) << result.output;
    // The manual already installed must survive the failed copy unchanged.
    EXPECT_EQ (installedManual().loadFileAsString(), "the installed manual");
    // On failure, the message prints the first hidden entry left behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0)
        << folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*")[0].getFileName();
}

//==============================================================================
TEST_F (FactoryBankInstalled, IsListedAfterInitialPatchInIndexOrderWithoutTheMissingPresetsToast)
{
    const auto bank = readFactoryTable();
    TamrickAudioProcessor processor;
    auto& manager = processor.presetManager;

    // factoryPresetsFound must be true. It is checked before settle, and after settle no toast may
    // have been posted.
    EXPECT_TRUE (manager.factoryPresetsFound);
    settle();
    EXPECT_EQ (processor.toastManager.getNumToasts(), 0);

    // The expected names are read from the installed files, in index order.
    const auto expected = presetNamesInIndexOrder (factoryPresets());
    // The bank must hold between 16 and 24 presets, one for each preset in the table.
    EXPECT_GE (expected.size(), 16);
    EXPECT_LE (expected.size(), 24);
    EXPECT_EQ ((size_t) expected.size(), bank.presets.size());

    auto names = presetNames (manager);
    ASSERT_FALSE (names.isEmpty());
    // The built-in Initial Patch comes first. The factory presets follow in index order.
    EXPECT_EQ (names[0], "Initial Patch");
    names.remove (0);
    EXPECT_EQ (names, expected);
    // Index 0 is Initial Patch, so opening the processor selects it rather than a factory preset.
    EXPECT_EQ (manager.getCurrentPresetIndex(), 0);

    // A small, shared set of categories; every preset from Quorvane with categories and a description.
    EXPECT_LE (bank.categories.size(), 8);
    std::set<juce::String> used;
    for (const auto& preset : manager.getPresetList())
    {
        // Initial Patch is built in and carries none of the factory metadata, so it is skipped.
        if (preset.isBuiltIn())
            continue;
        SCOPED_TRACE (preset.name.toStdString());
        EXPECT_TRUE (preset.isFactory);
        EXPECT_EQ (preset.author, "Quorvane");
        EXPECT_GE (preset.description.length(), 60);
        EXPECT_FALSE (preset.categories.isEmpty());
        for (const auto& category : preset.categories)
        {
            EXPECT_TRUE (bank.categories.contains (category)) << category;
            used.insert (category);
        }
    }
    // Every category the bank declares must be used by at least one preset. Each used one is
    // already known to be declared.
    EXPECT_EQ (used.size(), (size_t) bank.categories.size()) << "a category no preset uses";

    // Every folder of the bank describes itself, in the file the browser shows as its tooltip.
    int folders = 0;
    // Searches recursively, so nested folders each need their own description file of at least 40
    // characters.
    for (const auto& folder : factoryPresets().findChildFiles (juce::File::findDirectories, true))
    {
        ++folders;
        EXPECT_GE (folder.getChildFile ("_description.txt").loadFileAsString().length(), 40) << folder.getFileName();
    }
    EXPECT_GE (folders, 3);
    // Every folder on disk matches one folder entry in the table.
    EXPECT_EQ ((size_t) folders, bank.folders.size());
}

TEST_F (FactoryBankInstalled, EveryPresetLoadsWithoutAToastHoldsItsTableSettingsAndIsWhatTheSaveCodeWrites)
{
    const auto bank = readFactoryTable();
    std::map<juce::String, const FactoryBank::Preset*> byPath;
    for (const auto& preset : bank.presets)
        byPath[FactoryBank::fileFor (preset, factoryPresets()).getFullPathName()] = &preset;

    TamrickAudioProcessor processor;
    auto& manager = processor.presetManager;
    const auto list = manager.getPresetList();
    // The list holds one entry for each table preset plus Initial Patch.
    ASSERT_EQ ((size_t) list.size(), bank.presets.size() + 1);

    std::set<int> layouts, modes, factors;
    bool postOff = false, postCeiling = false;

    // Starts at 1 to skip Initial Patch.
    for (int index = 1; index < list.size(); ++index)
    {
        const auto& entry = list[index];
        SCOPED_TRACE (entry.path.toStdString());
        ASSERT_EQ (byPath.count (entry.path), 1u) << "a file the table does not describe";
        const auto& preset = *byPath.at (entry.path);

        // Every one of the plug-in's parameters is stored, inside its range.
        const auto xml = juce::parseXML (juce::File (entry.path));
        ASSERT_NE (xml, nullptr);
        std::set<juce::String> stored;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            auto* parameter = processor.apvts.getParameter (id);
            // Every stored id must be a parameter the processor has.
            ASSERT_NE (parameter, nullptr) << id;
            const auto value = (float) param->getDoubleAttribute ("value");
            const auto& range = parameter->getNormalisableRange();
            // Checks the stored raw value against the parameter's range ends, not a normalised
            // 0..1 value.
            EXPECT_TRUE (value >= range.start && value <= range.end) << id << " = " << value;
            stored.insert (id);
        }
        // The ids in a set are unique and each is known, so an equal count means every parameter
        // is stored.
        EXPECT_EQ (stored.size(), (size_t) processor.getParameters().size());

        ASSERT_TRUE (manager.loadPreset (index));
        settle();
        EXPECT_EQ (processor.toastManager.getNumToasts(), 0);
        EXPECT_EQ (manager.getCurrentPresetIndex(), index);

        // The table's settings, and the defaults of "Initial Patch" for everything else.
        std::set<juce::String> set;
        for (const auto& setting : preset.settings)
        {
            // Compares the parameter's text as the plug-in shows it with the table's text.
            EXPECT_EQ (processor.apvts.getParameter (setting.parameterID)->getCurrentValueAsText(), setting.text) << setting.parameterID;
            set.insert (setting.parameterID);
        }
        for (auto* p : processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            // Any parameter the table does not set must be at its default, as in Initial Patch.
            if (set.count (parameter->paramID) == 0)
                EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->paramID;
        }
        EXPECT_TRUE (processor.getBoolParameterValue ("enable")) << "a factory preset never bypasses the plug-in";

        // Saving the loaded preset again with its own texts gives the installed file byte for byte:
        // the bank is in exactly the format the preset manager writes.
        const auto saved = manager.createPresetXml (preset.name, preset.description, preset.categories, bank.author);
        ASSERT_NE (saved, nullptr);
        // Recreating the preset from the loaded state and the table's texts must give the
        // installed file's exact text.
        EXPECT_EQ (quorvane::PresetManager::presetXmlToText (*saved), juce::File (entry.path).loadFileAsString());

        auto value = [&processor] (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); };
        // The layout indexes sectionsOfLayout: 0 single, 1 three bands, 2 mid and high channels, 3
        // left and right.
        const auto layout = juce::roundToInt (value ("layout"));
        layouts.insert (layout);
        factors.insert (juce::roundToInt (value ("oversampling")));
        const juce::StringArray sectionsOfLayout[] = { { "single" }, { "low_band", "mid_band", "high_band" },
                                                       { "mid_channel", "high_channel" }, { "left_channel", "right_channel" } };
        // Only enabled sections of the active layout add their curve to modes.
        for (auto section : sectionsOfLayout[layout])
            if (processor.getBoolParameterValue ("enable_" + section))
                modes.insert (juce::roundToInt (value ("mode_" + section)));
        if (processor.getBoolParameterValue ("enable_post"))
            modes.insert (juce::roundToInt (value ("mode_post")));

        const bool postEnabled = processor.getBoolParameterValue ("enable_post");
        postOff = postOff || ! postEnabled;
        // Post counts as a ceiling when threshold plus gain is below 0. For example, −1.0 + 0.0 =
        // −1.0.
        postCeiling = postCeiling || (postEnabled && value ("threshold_post") + value ("gain_post") < 0.0f);
    }

    // The bank covers what Vorn can do: all four layouts, all five curves, every oversampling
    // factor, and the post clipper both as the ceiling and switched off.
    EXPECT_EQ (layouts.size(), 4u);
    // Five distinct curves and five distinct oversampling factors must each appear in some preset.
    EXPECT_EQ (modes.size(), 5u);
    EXPECT_EQ (factors.size(), 5u);
    EXPECT_TRUE (postOff);
    EXPECT_TRUE (postCeiling);
}

//==============================================================================
// The table the bank is written from: the mistakes it must refuse, each with its line.
TEST (BankTable, RefusesWhatWouldMakeABrokenPreset)
{
    const juce::String limits = "loudness_change = -2.0 .. +6.0 LU\ndc_at_most = -60.0 dBFS\n";
    // The header declares the categories Drums and Bus and a [Drums] folder. Each case appends one
    // preset after it.
    const juce::String header = "[bank]\nauthor = Quorvane\ncategories = Drums, Bus\n" + limits + "\n[Drums]\ndescription = Drum things.\n\n";

    struct Case { const char* name; const char* preset; const char* expectedError; };
    const Case cases[] = {
        { "unknown category", "[Drums/A]\ncategories = Drums, Keys\ndescription = d\n", "category \"Keys\"" },
        { "no category", "[Drums/A]\ndescription = d\n", "at least one category" },
        { "no description", "[Drums/A]\ncategories = Drums\n", "needs a description" },
        { "undeclared folder", "[Bass/A]\ncategories = Drums\ndescription = d\n", "no [Bass] entry" },
        { "set twice", "[Drums/A]\ncategories = Drums\ndescription = d\nin_gain = 1.0dB\nin_gain = 2.0dB\n", "in_gain is set twice" },
        { "dangling continuation", "[Drums/A]\ncategories = Drums\ndescription = d\n\n    more\n", "continues nothing" },
        { "not a file name", "[Drums/A:B]\ncategories = Drums\ndescription = d\n", "legal file name" },
        { "ends in what shows nothing", "[Drums/A\u00a0]\ncategories = Drums\ndescription = d\n", "legal file name" },
        { "a control character", "[Drums/A\x1b" "B]\ncategories = Drums\ndescription = d\n", "legal file name" },
        { "dots alone", "[Drums/..]\ncategories = Drums\ndescription = d\n", "legal file name" },
        // The figures a description states, in the form the build measures.
        { "no ceiling", "[Drums/A]\ncategories = Drums\ndescription = d\n", "needs its ceiling" },
        { "ceiling not named", "[Drums/A]\ncategories = Drums\nceiling = -1.0 dBFS\ndescription = Ceiling -0.5 dBFS.\n",
          "its description must name its ceiling, -1.0 dBFS" },
        { "ceiling in dB", "[Drums/A]\ncategories = Drums\nceiling = -1.0 dB\ndescription = d\n", "ceiling takes a number and dBFS" },
        { "ceiling not a number", "[Drums/A]\ncategories = Drums\nceiling = -1.0.0 dBFS\ndescription = d\n", "ceiling takes a number and dBFS" },
        { "streaming without true peak", "[Drums/A]\ncategories = Drums\nceiling = 0 dBFS\ndescription = For streaming. Ceiling 0 dBFS.\n",
          "offered for streaming keeps -1.0 dBTP or less" },
        { "streaming above -1 dBTP", "[Drums/A]\ncategories = Drums\nceiling = 0 dBFS\ntrue_peak_at_most = -0.5 dBTP\n"
                                     "description = For streaming, -0.5 dBTP. Ceiling 0 dBFS.\n", "offered for streaming keeps -1.0 dBTP or less" },
        { "true peak not named", "[Drums/A]\ncategories = Drums\nceiling = 0 dBFS\ntrue_peak_at_most = -1.0 dBTP\n"
                                 "description = Ceiling 0 dBFS.\n", "must name its true peak, -1.0 dBTP" },
        { "true peak in the name only", "[Drums/A -1 dBTP]\ncategories = Drums\nceiling = 0 dBFS\ndescription = Ceiling 0 dBFS.\n",
          "it names a true peak" },
        { "range upside down", "[Drums/A]\ncategories = Drums\nloudness_change = +3.0 .. +1.0 LU\ndescription = d\n",
          "loudness_change takes the lowest and the highest value and LU" },
        { "range beyond the bank's", "[Drums/A]\ncategories = Drums\nloudness_change = +1.0 .. +9.0 LU\ndescription = d\n",
          "must lie inside the bank's -2.0 .. +6.0 LU" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray errors;
        // The text goes through fromUTF8 so the case with a non-ASCII name is read as UTF-8.
        FactoryBank::parse (header + juce::String::fromUTF8 (c.preset), errors);
        // The expected text only has to appear somewhere among the errors.
        EXPECT_TRUE (errors.joinIntoString ("\n").contains (c.expectedError)) << c.name << ": " << errors.joinIntoString ("\n");
    }

    // A description the save dialog would show cut.
    {
        juce::StringArray errors;
        // 501 characters, one over the 500 the save dialog takes.
        FactoryBank::parse (header + "[Drums/A]\ncategories = Drums\ndescription = " + juce::String::repeatedString ("d", 501) + "\n", errors);
        EXPECT_TRUE (errors.joinIntoString ("\n").contains ("longer than the save dialog takes (500 characters)")) << errors.joinIntoString ("\n");
    }

    // Replacing a key with # removes that limit from the header, which must then be reported as
    // missing.
    for (const auto& [name, table, expectedError] : { std::tuple { "no bank loudness", header.replace ("loudness_change", "#"), "[bank] needs the loudness_change" },
                                                      std::tuple { "no bank DC", header.replace ("dc_at_most", "#"), "[bank] needs the dc_at_most" } })
    {
        juce::StringArray errors;
        FactoryBank::parse (table, errors);
        EXPECT_TRUE (errors.joinIntoString ("\n").contains (expectedError)) << name << ": " << errors.joinIntoString ("\n");
    }

    juce::StringArray errors;
    const auto bank = FactoryBank::parse (header + "[Drums/A]\ncategories = Drums\nceiling = -0.5 dBFS\ntrue_peak_at_most = -1.0 dBTP\n"
                                                   "loudness_change = +1.0 .. +2.5 LU\n"
                                                   "description = one -1.0 dBTP\n    and two. Ceiling -0.5 dBFS.\nin_gain = 1.0dB\n", errors);
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    ASSERT_EQ (bank.presets.size(), 1u);
    const auto& preset = bank.presets[0];
    // The continuation line is joined to the description with a single space.
    EXPECT_EQ (preset.description, "one -1.0 dBTP and two. Ceiling -0.5 dBFS.");
    EXPECT_EQ (preset.settings.size(), 1u);
    EXPECT_EQ (preset.ceiling.value, -0.5);
    EXPECT_EQ (preset.truePeak.value, -1.0);
    EXPECT_EQ (preset.loudnessChange.low, 1.0);
    EXPECT_EQ (preset.loudnessChange.high, 2.5);
    EXPECT_EQ (bank.loudnessChange.low, -2.0);
    EXPECT_EQ (bank.loudnessChange.high, 6.0);
    EXPECT_EQ (bank.dc.value, -60.0);
}

TEST (BankTable, TakesAValueOnlyAsThePluginShowsIt)
{
    // Each case sets one parameter to one text and states whether the text must be accepted.
    struct Case { const char* id; const char* text; bool accepted; };
    const Case cases[] = {
        { "threshold_single", "-4.0dB", true },
        { "threshold_single", "-4dB", false },     // the plug-in shows one decimal
        { "threshold_single", "-24.0dB", false },  // out of range: it would show -18.0dB
        { "shape_single", "35%", true },
        { "mode_single", "Soft II", true },
        { "mode_single", "Soft 2", false },
        { "oversampling", "16x", true },
        { "link_post", "Linked", true },
        { "no_such_parameter", "1", false },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so one case's setting cannot affect the next.
        TamrickAudioProcessor processor;
        FactoryBank::Preset preset;
        preset.settings.push_back ({ c.id, c.text, 7 });
        juce::StringArray errors;
        EXPECT_EQ (FactoryBank::applySettings (processor, preset, errors), c.accepted) << c.id << " = " << c.text;
        // A setting is accepted exactly when it adds no error.
        EXPECT_EQ (errors.isEmpty(), c.accepted) << errors.joinIntoString ("\n");
        if (! c.accepted)
            EXPECT_TRUE (errors[0].startsWith ("line 7: ")) << errors[0];
    }
}
