// The table of hostile state chunks and preset folders through the built plug-in, loaded as a
// host loads it through JUCE's VST3 and VST2 hosting: no crash, no hang, little time, the
// documented outcome, and afterwards the good presets load as programs and a good chunk restores.
// The time bounds are loose; bench/bench_hostile_input measures.
#include <gtest/gtest.h>

#include "support/HostileCases.h"
#include "support/PluginHost.h"
#include "support/TimeScale.h"

#include <cmath>

using namespace vorn_test;
using namespace vorn_test::hostile;
using PluginHost::Format;

namespace
{
// Generous: through VST3 the host's own code also parses its state, 48 MB of it in one case.
constexpr double looseBoundMs = 20000.0 * timeScale;

/** Reads and sets the hosted plug-in's parameters by the product's identifiers. */
class Parameters
{
public:
    explicit Parameters (juce::AudioPluginInstance& p) : plugin (p) {}

    float get (const juce::String& id)
    {
        return local.apvts.getParameter (id)->convertFrom0to1 (hosted (id)->getValue());
    }

    void set (const juce::String& id, float value)
    {
        hosted (id)->setValueNotifyingHost (local.apvts.getParameter (id)->convertTo0to1 (value));
    }

    /** Every parameter the plug-in declares is finite and in range. */
    void expectSound()
    {
        for (int i = 0; i < local.getParameters().size(); ++i)
        {
            const auto value = plugin.getParameters()[i]->getValue();
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << local.getParameters()[i]->getName (64);
        }
    }

private:
    juce::AudioProcessorParameter* hosted (const juce::String& id)
    {
        const auto& parameters = local.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i])->paramID == id)
                return plugin.getParameters()[i];
        ADD_FAILURE() << "no parameter " << id;
        return plugin.getParameters()[0];
    }

    juce::AudioPluginInstance& plugin;
    TamrickAudioProcessor local;
};

/** The plug-in's own XML inside its chunk (VST3 adds JUCE's private data after it). */
juce::String xmlOf (const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

int programIndexOf (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    return -1;
}

/** After whatever came before: each good preset loads as a program and a good chunk restores. */
void expectStillWorks (Format format, juce::AudioPluginInstance& plugin, bool afterARestore)
{
    Parameters parameters (plugin);

    // A program change right after a restore is ignored by design; this one comes later.
    if (afterARestore)
        PluginHost::pumpMessages (1100);

    // Last first: the host does not send a change to the program that is current already.
    for (auto good = goodPresets.rbegin(); good != goodPresets.rend(); ++good)
    {
        const auto index = programIndexOf (plugin, good->name);
        ASSERT_GE (index, 0) << good->name;
        plugin.setCurrentProgram (index);
        PluginHost::pumpMessages (20);
        EXPECT_EQ (plugin.getCurrentProgram(), index) << good->name;
        EXPECT_NEAR (parameters.get ("threshold_single"), good->threshold, 1.0e-4f) << good->name;
    }

    PluginHost::setPluginChunk (format, plugin, goodChunk());
    PluginHost::pumpMessages (20);
    for (const auto& [id, value] : goodChunkSettings)
        EXPECT_NEAR (parameters.get (id), value, 1.0e-4f) << id;
    parameters.expectSound();
}

class HostileChunkHosting : public HostileFolderTest, public testing::WithParamInterface<std::tuple<Format, int>> {};
class HostileFolderHosting : public HostileFolderTest, public testing::WithParamInterface<std::tuple<Format, int>> {};
class HostilePresetLoadHosting : public HostileFolderTest, public testing::WithParamInterface<std::tuple<Format, int>> {};

template <typename Table>
std::string nameOf (const Table& table, const std::tuple<Format, int>& param)
{
    return std::string (PluginHost::name (std::get<0> (param))) + "_" + caseName (table, std::get<1> (param));
}
} // namespace

//==============================================================================
TEST_P (HostileChunkHosting, IsRestoredQuicklyWithTheDocumentedOutcome)
{
    const auto [format, index] = GetParam();
    const auto& c = chunkCases()[(size_t) index];
    const auto chunk = c.make();
    writeGoodPresets();
    const LogWatch log;

    auto plugin = PluginHost::load (format, PluginHost::builtVorn (format));
    ASSERT_NE (plugin, nullptr);
    Parameters parameters (*plugin);
    parameters.set ("threshold_single", thresholdBefore);
    parameters.set ("gain_single", gainBefore);
    PluginHost::pumpMessages (20);
    const auto before = PluginHost::getPluginChunk (format, *plugin);
    ASSERT_TRUE (xmlOf (before).isNotEmpty());

    const auto ms = millisecondsOf ([&] { PluginHost::setPluginChunk (format, *plugin, chunk); });
    PluginHost::pumpMessages (20);
    EXPECT_LT (ms, looseBoundMs);

    const auto after = PluginHost::getPluginChunk (format, *plugin);
    EXPECT_EQ (xmlOf (after) != xmlOf (before), c.taken);
    EXPECT_NEAR (parameters.get ("threshold_single"), c.thresholdAfter, 1.0e-4f);
    EXPECT_NEAR (parameters.get ("gain_single"), c.gainAfter, 1.0e-4f);
    EXPECT_LE (after.getSize(), before.getSize() + 64);
    parameters.expectSound();

    if (c.logged != nullptr)
        EXPECT_TRUE (log.text().contains ("Ignored the host's state chunk: " + juce::String (c.logged))) << c.logged;

    expectStillWorks (format, *plugin, true);
}

INSTANTIATE_TEST_SUITE_P (Table, HostileChunkHosting,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2), testing::Range (0, (int) chunkCases().size())),
                          [] (const auto& info) { return nameOf (chunkCases(), info.param); });

//==============================================================================
TEST_P (HostileFolderHosting, IsScannedQuicklyWithTheDocumentedOutcome)
{
    const auto [format, index] = GetParam();
    const auto& c = folderCases()[(size_t) index];
    writeGoodPresets();
    const LogWatch log;
    c.prepare();

    const ScopedAddressSpaceLimit memoryLimit;
    const Watchdog watchdog (fifosIn (userPresets()));

    // Building the plug-in scans the folders.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    const auto ms = millisecondsOf ([&] { plugin = PluginHost::load (format, PluginHost::builtVorn (format)); });
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (watchdog.fired) << "the scan blocked";
    EXPECT_LT (ms, looseBoundMs);

    juce::StringArray programs;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs.add (plugin->getProgramName (i));
    programs.sort (false);
    EXPECT_EQ (programs, expectedPresetNames (c));

    if (c.logged != nullptr)
        EXPECT_TRUE (log.text().contains (c.logged)) << c.logged;

    expectStillWorks (format, *plugin, false);
}

INSTANTIATE_TEST_SUITE_P (Table, HostileFolderHosting,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2), testing::Range (0, (int) folderCases().size())),
                          [] (const auto& info) { return nameOf (folderCases(), info.param); });

//==============================================================================
// A listed preset changed on disk after the scan is checked again when the host selects it.
TEST_P (HostilePresetLoadHosting, IsCheckedAgainWhenSelected)
{
    const auto [format, index] = GetParam();
    const auto& c = swapCases()[(size_t) index];
    writeGoodPresets();
    const LogWatch log;
    writePreset (presetFile ("Gamma.qpre"));

    auto plugin = PluginHost::load (format, PluginHost::builtVorn (format));
    ASSERT_NE (plugin, nullptr);
    Parameters parameters (*plugin);
    parameters.set ("threshold_single", thresholdBefore);
    const auto gamma = programIndexOf (*plugin, "Gamma");
    ASSERT_GE (gamma, 0);

    const auto target = presetFile ("Gamma.qpre");
    ASSERT_TRUE (target.deleteFile());
    c.replace (target);

    const ScopedAddressSpaceLimit memoryLimit;
    const Watchdog watchdog (fifosIn (userPresets()));
    const auto ms = millisecondsOf ([&] { plugin->setCurrentProgram (gamma); });
    PluginHost::pumpMessages (20);
    EXPECT_FALSE (watchdog.fired) << "the load blocked";
    EXPECT_LT (ms, looseBoundMs);

    EXPECT_NEAR (parameters.get ("threshold_single"), thresholdAfterSwap (c), 1.0e-4f);
    // Every toast is logged, so the log shows the error the editor would.
    EXPECT_EQ (log.text().contains ("ERROR: Invalid preset"), c.invalid);
    if (c.invalid)
        EXPECT_TRUE (log.text().contains ("Refused preset " + target.getFullPathName())) << c.name;
    parameters.expectSound();

    expectStillWorks (format, *plugin, false);
}

INSTANTIATE_TEST_SUITE_P (Table, HostilePresetLoadHosting,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2), testing::Range (0, (int) swapCases().size())),
                          [] (const auto& info) { return nameOf (swapCases(), info.param); });

//==============================================================================
// JUCE's VST3 wrapper ends the component state with its own private data, "JUCEPrivateData", and
// the data's size just before it. A project with a size there that does not fit the chunk (a
// damaged disk, a hostile file) made the wrapper read far outside the chunk and crash the host;
// now the plug-in gets the whole chunk and restores its own state from it.
TEST_F (HostileFolderTest, Vst3FooterSizeThatDoesNotFitTheChunkIsHarmless)
{
    writeGoodPresets();
    auto plugin = PluginHost::load (Format::vst3, PluginHost::builtVorn (Format::vst3));
    ASSERT_NE (plugin, nullptr);
    Parameters parameters (*plugin);
    parameters.set ("threshold_single", thresholdBefore);
    parameters.set ("gain_single", gainBefore);
    PluginHost::pumpMessages (20);
    const auto saved = PluginHost::getPluginChunk (Format::vst3, *plugin);

    const juce::String identifier ("JUCEPrivateData");
    const auto identifierSize = (size_t) identifier.length();
    ASSERT_GT (saved.getSize(), identifierSize + sizeof (juce::uint64));
    const auto* bytes = static_cast<const char*> (saved.getData());
    ASSERT_EQ (juce::String (bytes + saved.getSize() - identifierSize, identifierSize), identifier);

    parameters.set ("threshold_single", 0.0f);
    parameters.set ("gain_single", 0.0f);
    PluginHost::pumpMessages (20);

    for (const juce::uint64 badSize : { (juce::uint64) 2147483000, (juce::uint64) saved.getSize(), ~(juce::uint64) 0 })
    {
        auto damaged = saved;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (badSize);
        damaged.copyFrom (&littleEndian, (int) (damaged.getSize() - identifierSize - sizeof (juce::uint64)), sizeof (juce::uint64));

        PluginHost::setPluginChunk (Format::vst3, *plugin, damaged);
        PluginHost::pumpMessages (20);
        EXPECT_NEAR (parameters.get ("threshold_single"), thresholdBefore, 1.0e-4f) << badSize;
        EXPECT_NEAR (parameters.get ("gain_single"), gainBefore, 1.0e-4f) << badSize;
        parameters.expectSound();
    }

    expectStillWorks (Format::vst3, *plugin, true);
}

//==============================================================================
// A user preset folder holding a link to "/": the scan stops at its bounds, says so in one log
// entry, and the plug-in loads about as fast as without the link, with the user's own presets.
class HostileLinkToRootHosting : public HostileFolderTest, public testing::WithParamInterface<Format> {};

TEST_P (HostileLinkToRootHosting, LoadsQuicklyAndLogsWhereTheScanStopped)
{
    const auto format = GetParam();
    writeGoodPresets();
    ASSERT_TRUE (makeLink (presetFile ("Everything"), "/"));
    const LogWatch log;

    // Through VST2, JUCE's hosting builds two instances, each of them scanning.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    const auto ms = millisecondsOf ([&] { plugin = PluginHost::load (format, PluginHost::builtVorn (format)); });
    ASSERT_NE (plugin, nullptr);
    EXPECT_LT (ms, 5000.0 * timeScale) << "loading took " << ms << " ms";

    const auto logged = log.text();
    EXPECT_TRUE (logged.contains ("Preset scan stopped")) << logged.substring (0, 2000);
    EXPECT_TRUE (logged.contains (presetFile ("Everything").getFullPathName()));
    // A few lines per scan, not one per folder or file met on the way.
    EXPECT_LT (logged.getNumBytesAsUTF8(), 32u * 1024u) << logged.getNumBytesAsUTF8() << " bytes logged";

    juce::StringArray programs;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs.add (plugin->getProgramName (i));
    for (const auto& good : goodPresets)
        EXPECT_TRUE (programs.contains (good.name)) << good.name;

    expectStillWorks (format, *plugin, false);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostileLinkToRootHosting, testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (PluginHost::name (info.param)); });
