// Hostile state chunks and preset folders through the product's processor: each one is restored,
// scanned or loaded without a crash or a hang and in little time, with the documented outcome
// (a refused chunk is ignored, a refused preset is left out of the list or loads as "Invalid
// preset", each with a log line), and afterwards the processor still loads its good presets and
// restores a good chunk. The time bounds here are loose; bench/bench_hostile_input measures.
#include <gtest/gtest.h>

#include "support/HostileCases.h"
#include "support/TimeScale.h"

#include <algorithm>
#include <cmath>

using namespace vorn_test;
using namespace vorn_test::hostile;

namespace
{
// Two seconds scaled by timeScale; every restore, scan or load below must finish within it, so it
// catches a hang or something far slower than usual rather than measuring speed.
constexpr double looseBoundMs = 2000.0 * timeScale;

// Returns the chunk exactly as getStateInformation writes it; comparing two of these shows whether
// a restore changed anything at all.
juce::MemoryBlock stateOf (TamrickAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

void restore (TamrickAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

float valueOf (TamrickAudioProcessor& processor, const juce::String& id)
{
    // getRawParameterValue gives the value in the parameter's own units rather than 0 to 1, and
    // returns null for an unknown id, so id must name a real parameter.
    return processor.apvts.getRawParameterValue (id)->load();
}

// Collects the text of every toast the manager holds now, so a test can check whether a load
// posted a given message.
juce::StringArray toastTexts (TamrickAudioProcessor& processor)
{
    juce::StringArray texts;
    for (int i = 0; i < processor.toastManager.getNumToasts(); ++i)
        texts.add (processor.toastManager.getToast (i)->text);
    return texts;
}

/** Every parameter finite and in range, and the state holds nothing but the format. */
void expectCleanState (TamrickAudioProcessor& processor)
{
    // getValue is the normalised value, so each parameter must stay finite and within 0 to 1
    // whatever a hostile input tried to set.
    for (auto* parameter : processor.getParameters())
    {
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);
        EXPECT_GE (parameter->getValue(), 0.0f) << parameter->getName (64);
        EXPECT_LE (parameter->getValue(), 1.0f) << parameter->getName (64);
    }

    // Every child of the state tree must be a PARAM or graph_modes node; any other type would be
    // something a restored chunk left behind beyond the format.
    for (const auto& child : processor.apvts.state)
    {
        EXPECT_TRUE (child.hasType ("PARAM") || child.hasType ("graph_modes")) << child.getType().toString();
        // A PARAM's stored value must be one that quorvane::StateReader::parseParameterValue
        // accepts.
        if (child.hasType ("PARAM"))
            EXPECT_TRUE (quorvane::StateReader::parseParameterValue (child.getProperty ("value")).has_value())
                << child.getProperty ("id").toString() << " = " << child.getProperty ("value").toString();
    }
}

/** After whatever came before: the good presets load and a good chunk restores. */
void expectStillWorks (TamrickAudioProcessor& processor)
{
    const auto list = processor.presetManager.getPresetList();
    for (const auto& good : goodPresets)
    {
        // Each good preset is found by name rather than by position, because a hostile case may
        // add entries around it.
        const auto entry = std::find_if (list.begin(), list.end(), [&good] (const auto& p) { return p.name == good.name; });
        ASSERT_NE (entry, list.end()) << good.name;
        // ASSERT returns from this helper on failure, so a missing or unloadable preset skips the
        // threshold check and the chunk restore below.
        ASSERT_TRUE (processor.presetManager.loadPreset (entry->presetIndex)) << good.name;
        EXPECT_FLOAT_EQ (valueOf (processor, "threshold_single"), good.threshold) << good.name;
    }

    // Restoring a known good chunk last shows that a refused input left the restore path working;
    // each setting in goodChunkSettings must then read exactly.
    restore (processor, goodChunk());
    for (const auto& [id, value] : goodChunkSettings)
        EXPECT_FLOAT_EQ (valueOf (processor, id), value) << id;
    expectCleanState (processor);
}

// The three fixtures share HostileFolderTest and differ only in name, so each gets its own suite;
// the int parameter indexes the matching case table.
class HostileChunk : public HostileFolderTest, public testing::WithParamInterface<int> {};
class HostileFolder : public HostileFolderTest, public testing::WithParamInterface<int> {};
class HostilePresetLoad : public HostileFolderTest, public testing::WithParamInterface<int> {};
} // namespace

//==============================================================================
TEST_P (HostileChunk, IsRestoredQuicklyWithTheDocumentedOutcome)
{
    const auto& c = chunkCases()[(size_t) GetParam()];
    const auto chunk = c.make();
    writeGoodPresets();
    const LogWatch log;

    TamrickAudioProcessor processor;
    // Both parameters are moved off their defaults first, so a refused chunk that leaves them
    // alone can be told apart from one that resets them.
    setParameter (processor, "threshold_single", thresholdBefore);
    setParameter (processor, "gain_single", gainBefore);
    const auto before = stateOf (processor);

    // Only the restore itself is timed; building the processor and setting parameters stay outside
    // the bound.
    const auto ms = millisecondsOf ([&] { restore (processor, chunk); });
    EXPECT_LT (ms, looseBoundMs);

    const auto after = stateOf (processor);
    // The state must change exactly when the case is one the processor takes; a refused chunk
    // leaves the saved chunk equal to the one before.
    EXPECT_EQ (after != before, c.taken);
    EXPECT_FLOAT_EQ (valueOf (processor, "threshold_single"), c.thresholdAfter);
    EXPECT_FLOAT_EQ (valueOf (processor, "gain_single"), c.gainAfter);

    // The next chunk is the usual size: nothing of the hostile one was kept beyond the format.
    EXPECT_LE (after.getSize(), before.getSize() + 64);
    expectCleanState (processor);

    // A case with a null logged text expects no particular line; otherwise the log must hold the
    // refusal prefix followed by that text.
    if (c.logged != nullptr)
        EXPECT_TRUE (log.text().contains ("Ignored the host's state chunk: " + juce::String (c.logged))) << c.logged;

    expectStillWorks (processor);
}

// testing::Range covers every index of the table, and caseName turns each index into the test's
// readable name.
INSTANTIATE_TEST_SUITE_P (Table, HostileChunk, testing::Range (0, (int) chunkCases().size()),
                          [] (const auto& info) { return caseName (chunkCases(), info.param); });

//==============================================================================
TEST_P (HostileFolder, IsScannedQuicklyWithTheDocumentedOutcome)
{
    const auto& c = folderCases()[(size_t) GetParam()];
    writeGoodPresets();
    const LogWatch log;
    c.prepare();

    // The address-space limit and the watchdog are in place before the processor exists, so they
    // cover construction as well as the explicit rescan; the watchdog is given the FIFOs found in
    // the user preset folder.
    const ScopedAddressSpaceLimit memoryLimit;
    const Watchdog watchdog (fifosIn (userPresets()));

    std::unique_ptr<TamrickAudioProcessor> processor;
    const auto constructionMs = millisecondsOf ([&] { processor = std::make_unique<TamrickAudioProcessor>(); });
    const auto rescanMs = millisecondsOf ([&] { processor->presetManager.rescanPresets(); });
    EXPECT_FALSE (watchdog.fired) << "the scan blocked";
    EXPECT_LT (constructionMs, looseBoundMs);
    EXPECT_LT (rescanMs, looseBoundMs);

    auto names = presetNames (processor->presetManager);
    // sort (false) orders case-sensitively, so the comparison with expectedPresetNames does not
    // depend on the order the scan found the files in.
    names.sort (false);
    EXPECT_EQ (names, expectedPresetNames (c));

    // No listed preset's author or description may contain the secret text from the hostile cases.
    for (const auto& preset : processor->presetManager.getPresetList())
        EXPECT_FALSE (preset.author.contains (secret) || preset.description.contains (secret)) << preset.name;

    const auto sub = processor->presetManager.getPresetTree().getChildWithName ("f_user").getChildWithName ("f_sub");
    // A subfolder f_sub under f_user is checked only if the scan kept it; when kept it must carry
    // no description.
    if (sub.isValid())
        EXPECT_FALSE (sub.hasProperty ("description"));

    if (c.logged != nullptr)
        EXPECT_TRUE (log.text().contains (c.logged)) << c.logged;

    expectStillWorks (*processor);
}

INSTANTIATE_TEST_SUITE_P (Table, HostileFolder, testing::Range (0, (int) folderCases().size()),
                          [] (const auto& info) { return caseName (folderCases(), info.param); });

//==============================================================================
// A listed preset can change on disk after the scan; the load checks it again.
TEST_P (HostilePresetLoad, IsCheckedAgainWhenLoaded)
{
    const auto& c = swapCases()[(size_t) GetParam()];
    writeGoodPresets();
    const LogWatch log;
    // Gamma is written beside the good presets and is expected third in the list, at index 2.
    writePreset (presetFile ("Gamma.qpre"));

    TamrickAudioProcessor processor;
    setParameter (processor, "threshold_single", thresholdBefore);
    const auto gamma = processor.presetManager.getPresetList()[2];
    ASSERT_EQ (gamma.name, "Gamma");

    const auto target = presetFile ("Gamma.qpre");
    ASSERT_TRUE (target.deleteFile());
    // The swap comes after the processor has listed Gamma, so its presetIndex now points at
    // whatever replace wrote on disk.
    c.replace (target);

    const ScopedAddressSpaceLimit memoryLimit;
    const Watchdog watchdog (fifosIn (userPresets()));
    bool loaded = false;
    const auto ms = millisecondsOf ([&] { loaded = processor.presetManager.loadPreset (gamma.presetIndex); });
    EXPECT_FALSE (watchdog.fired) << "the load blocked";
    EXPECT_LT (ms, looseBoundMs);

    // loadPreset returns true in every swap case; an invalid one is told by the toast and the log
    // line instead.
    EXPECT_TRUE (loaded);
    EXPECT_EQ (toastTexts (processor).contains ("ERROR: Invalid preset"), c.invalid);
    EXPECT_FLOAT_EQ (valueOf (processor, "threshold_single"), thresholdAfterSwap (c));
    if (c.invalid)
        EXPECT_TRUE (log.text().contains ("Refused preset " + target.getFullPathName())) << c.name;
    expectCleanState (processor);

    expectStillWorks (processor);
}

INSTANTIATE_TEST_SUITE_P (Table, HostilePresetLoad, testing::Range (0, (int) swapCases().size()),
                          [] (const auto& info) { return caseName (swapCases(), info.param); });
