/*
 * Tests how the test processor turns its state into a host chunk and back, and how the host's
 * program list follows the presets. Each processor is built over a preset folder from a fixture,
 * so the presets written first decide how many programs there are and what they are called. A
 * chunk is JUCE's binary XML: the magic "VC2!", then a four-byte length, then text ending in a
 * zero byte. Restoring a chunk, even one that is thrown away, starts a guard that ignores program
 * changes for the next 1000 clock ticks, and the tests set the processor's clock to test this.
 */
#include <gtest/gtest.h>

#include "support/PresetFixture.h"

using namespace vorn_test;

namespace
{
class HostState : public PresetFolderTest {};
class HostPrograms : public PresetFolderTest {};
class MountedHostPrograms : public WithFactoryFolder {};

// Wraps the XML in JUCE's binary header so tests can build chunks without a processor.
juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

// The chunk has the version and preset path the processor writes itself; an empty presetPath
// stands for a session saved without a current preset.
juce::MemoryBlock chunkWith (const juce::String& rootTag, const std::vector<ParamValue>& params,
                             const juce::String& presetPath = {})
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", "1.0.1");
    root.setAttribute ("preset_path", presetPath);
    for (const auto& p : params)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", p.id);
        param->setAttribute ("value", p.value);
    }
    return chunkOf (root);
}

void restore (TestProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

// Builds raw bytes for a chunk too short to hold any text; each value is cut down to its low eight
// bits.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto byte = (juce::uint8) v;
        block.append (&byte, 1);
    }
    return block;
}
} // namespace

//==============================================================================
TEST_F (HostState, DefaultStateIsCapturedWhenTheProcessorIsBuilt)
{
    TestProcessor processor;
    // Building the processor already runs one capture of the state, so tests that check hooks
    // later clear this list first with takeHookCalls.
    EXPECT_EQ (processor.takeHookCalls(), juce::StringArray ({ "aboutToSave(1,1)", "captured(1,0)", "saved(1,1)" }));
    EXPECT_EQ (processor.apvts.state.getType().toString(), "vorn");
    EXPECT_EQ (processor.apvts.state.getProperty ("version").toString(), "1.0.1");

    // Every initial value reached the processor, also the unlistened "enable".
    juce::StringArray notified;
    for (const auto& [id, value] : processor.takeChanges())
        notified.addIfNotAlreadyThere (id);
    EXPECT_TRUE (notified.contains ("enable"));
    EXPECT_TRUE (notified.contains ("gain"));
}

TEST_F (HostState, SaveThenRestoreOnAFreshInstance)
{
    writePreset (userPresets().getChildFile ("A.qpre"), { { "gain", "1" } });
    writePreset (userPresets().getChildFile ("B.qpre"), { { "gain", "2" } });

    juce::MemoryBlock chunk;
    juce::String pathOfB;
    {
        TestProcessor source;
        ASSERT_TRUE (source.presetManager.loadPreset (1));
        pathOfB = source.presetManager.getCurrentPreset().path;
        source.setValue ("gain", 3.25f);
        source.setValue ("mode", 2.0f);
        source.setValue ("enable", 0.0f);
        source.apvts.state.getOrCreateChildWithName ("graph_modes", nullptr).setProperty ("post", 1, nullptr);
        source.takeHookCalls();

        source.getStateInformation (chunk);
        EXPECT_EQ (source.takeHookCalls(), juce::StringArray ({ "aboutToSave(0,0)", "saved(0,0)" }));
    }

    // A valid chunk needs more than the eight header bytes, because the text and its zero byte
    // follow them.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), 4), "VC2!");
    // The last byte must be the zero that ends the XML text.
    EXPECT_EQ (static_cast<const char*> (chunk.getData())[chunk.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("vorn"));
    EXPECT_EQ (xml->getStringAttribute ("preset_path"), pathOfB);
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.1");
    EXPECT_NE (xml->getChildByName ("graph_modes"), nullptr);

    TestProcessor target;
    juce::ValueTree hooked;
    target.onBeforeStateReplaced = [&hooked] (juce::ValueTree t) { hooked = t; };
    target.takeHookCalls();

    // The restored tree is handed to onBeforeStateReplaced before it replaces the state, so the
    // hook sees the "vorn" root.
    restore (target, chunk);

    EXPECT_FLOAT_EQ (target.value ("gain"), 3.25f);
    EXPECT_FLOAT_EQ (target.value ("mode"), 2.0f);
    EXPECT_FALSE (target.getBoolParameterValue ("enable"));
    EXPECT_EQ ((int) target.apvts.state.getChildWithName ("graph_modes").getProperty ("post"), 1);
    // The preset path is only used to pick the current preset and is not kept as a property of the
    // state.
    EXPECT_FALSE (target.apvts.state.hasProperty ("preset_path"));
    EXPECT_EQ (target.presetManager.getCurrentPreset().name, "B");
    EXPECT_EQ (target.getCurrentProgram(), 1);
    EXPECT_TRUE (hooked.hasType ("vorn"));
    EXPECT_EQ (target.takeHookCalls(), juce::StringArray ({ "aboutToLoad(0,0)", "loaded(0,0)" }));
}

TEST_F (HostState, MalformedOrForeignChunksAreIgnored)
{
    auto valid = chunkWith ("vorn", { { "gain", "5" } });

    // Halving the size keeps the header, but the header then claims more bytes than the chunk
    // holds.
    auto truncated = valid;
    truncated.setSize (truncated.getSize() / 2);

    auto zeroLength = valid;
    // Bytes 4 to 7 hold the text length in little-endian order, so clearing the two low bytes
    // gives a length of zero for a short text.
    static_cast<char*> (zeroLength.getData())[4] = 0;
    static_cast<char*> (zeroLength.getData())[5] = 0;

    auto topBitLength = valid;
    // Setting byte 7 to 0x80 sets the top bit of the length, giving a size of at least 2^31.
    static_cast<juce::uint8*> (topBitLength.getData())[7] = 0x80;

    auto otherMagic = valid;
    static_cast<char*> (otherMagic.getData())[0] = 'X';

    struct Case { const char* what; juce::MemoryBlock chunk; };
    const std::vector<Case> cases {
        { "empty",          {} },
        { "eight bytes",    bytes ({ 'V', 'C', '2', '!', 10, 0, 0, 0 }) },
        { "other magic",    otherMagic },
        { "zero length",    zeroLength },
        { "top-bit length", topBitLength },
        { "truncated",      truncated },
        { "foreign root",   chunkWith ("otherplugin", { { "gain", "5" } }) },
        { "plain text",     juce::MemoryBlock ("<vorn><PARAM id=\"gain\" value=\"5\"/></vorn>", 41) },
    };

    // Two presets with B current, so a restore that went wrong would show up as a program other
    // than 1.
    writePreset (userPresets().getChildFile ("A.qpre"), { { "gain", "1" } });
    writePreset (userPresets().getChildFile ("B.qpre"), { { "gain", "2" } });

    for (const auto& c : cases)
    {
        TestProcessor processor;
        ASSERT_TRUE (processor.presetManager.loadPreset (1));
        // Gain is set to a value no preset holds, so any change made by the chunk would show in
        // the values.
        processor.setValue ("gain", -1.0f);
        processor.takeHookCalls();
        const auto before = processor.values();

        restore (processor, c.chunk);

        EXPECT_EQ (processor.values(), before) << c.what;
        EXPECT_EQ (processor.getCurrentProgram(), 1) << c.what;
        EXPECT_TRUE (processor.takeHookCalls().isEmpty()) << c.what;

        // Even an ignored chunk starts the program-change guard.
        processor.clock += 500;
        // 500 ticks after the ignored restore are still inside the 1000-tick guard, so program 0
        // is not loaded.
        processor.setCurrentProgram (0);
        EXPECT_EQ (processor.getCurrentProgram(), 1) << c.what;
        EXPECT_EQ (processor.values(), before) << c.what;
    }
}

TEST_F (HostState, RootTagInCapitalsIsAccepted)
{
    TestProcessor processor;
    // The root tag is compared without regard to case, but the stored state still has the
    // lower-case type.
    restore (processor, chunkWith ("VORN", { { "gain", "7" } }));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 7.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "vorn");
}

TEST_F (HostState, NonFiniteValuesInAChunkAreIgnored)
{
    TestProcessor processor;
    processor.setValue ("gain", 2.5f);
    processor.setValue ("shape", 0.125f);
    processor.takeChanges();

    // Each parameter is checked on its own: mode still takes its value even though the other two
    // are skipped.
    restore (processor, chunkWith ("vorn", { { "gain", "nan" }, { "shape", "-inf" }, { "mode", "1" } }));

    EXPECT_FLOAT_EQ (processor.value ("gain"), 2.5f);
    EXPECT_FLOAT_EQ (processor.value ("shape"), 0.125f);
    EXPECT_FLOAT_EQ (processor.value ("mode"), 1.0f);
    for (const auto& [id, value] : processor.takeChanges())
        EXPECT_TRUE (std::isfinite (value)) << id;
}

TEST_F (HostState, UnknownPresetPathLeavesTheFirstPresetCurrent)
{
    writePreset (userPresets().getChildFile ("A.qpre"));
    writePreset (userPresets().getChildFile ("B.qpre"));

    TestProcessor processor;
    ASSERT_TRUE (processor.presetManager.loadPreset (1));

    // A path that matches no preset makes program 0 current, while the parameter values from the
    // chunk are still applied.
    restore (processor, chunkWith ("vorn", { { "gain", "4" } }, "/nowhere/Gone.qpre"));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (processor.value ("gain"), 4.0f);
}

//==============================================================================
TEST_F (HostPrograms, ProgramsAreThePresetList)
{
    writePreset (userPresets().getChildFile ("One.qpre"), { { "gain", "1" } });
    writePreset (userPresets().getChildFile ("Two.qpre"), { { "gain", "2" } });
    writePreset (userPresets().getChildFile ("Sub").getChildFile ("Three.qpre"), { { "gain", "3" } });

    TestProcessor processor;
    // The preset in the subfolder Sub is also a program, listed after those at the top level.
    ASSERT_EQ (processor.getNumPrograms(), 3);
    EXPECT_EQ (processor.getProgramName (0), "One");
    EXPECT_EQ (processor.getProgramName (1), "Two");
    EXPECT_EQ (processor.getProgramName (2), "Three");

    // Before any restore no program change is ignored.
    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (processor.value ("gain"), 3.0f);
}

TEST_F (HostPrograms, WithoutAnyPresetTheOneProgramIsTheDefaultState)
{
    // Hosts expect at least one program, and selecting it gives the state a new instance has.
    TestProcessor processor;
    ASSERT_EQ (processor.presetManager.getNumPresets(), 0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Initial Patch");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setValue ("gain", 12.0f);
    processor.setValue ("mode", 2.0f);
    processor.setCurrentProgram (0);
    // Picking the only program loads the default state that was captured at construction, so gain
    // goes back to -6 and mode to 0.
    EXPECT_FLOAT_EQ (processor.value ("gain"), -6.0f);
    EXPECT_FLOAT_EQ (processor.value ("mode"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.presetManager.getCurrentPreset().name, "Initial Patch");
}

TEST_F (HostPrograms, ProgramChangesRightAfterARestoreAreIgnored)
{
    writePreset (userPresets().getChildFile ("One.qpre"), { { "gain", "1" } });
    writePreset (userPresets().getChildFile ("Two.qpre"), { { "gain", "2" } });

    struct Case { juce::uint32 restoreAt; juce::uint32 elapsed; bool loads; };
    // The guard lets a change through from 1000 elapsed ticks on. 0xfffffe00 plus 1000 wraps past
    // 2^32 to 488, yet it must still count as 1000 elapsed, so the elapsed time has to be taken
    // across the wrap.
    const std::vector<Case> cases {
        { 100000, 0, false }, { 100000, 999, false }, { 100000, 1000, true }, { 100000, 5000, true },
        { 0xfffffe00u, 999, false }, { 0xfffffe00u, 1000, true },   // the counter wraps in between
    };

    for (const auto& c : cases)
    {
        TestProcessor processor;
        // The clock is set before the restore, because the restore is what starts the guard.
        processor.clock = c.restoreAt;
        restore (processor, chunkWith ("vorn", { { "gain", "-2" } }));
        ASSERT_FLOAT_EQ (processor.value ("gain"), -2.0f);

        processor.clock = c.restoreAt + c.elapsed;
        processor.setCurrentProgram (1);

        EXPECT_EQ (processor.value ("gain") == 2.0f, c.loads) << c.restoreAt << " + " << c.elapsed;
        EXPECT_EQ (processor.getCurrentProgram() == 1, c.loads) << c.restoreAt << " + " << c.elapsed;
    }
}

TEST_F (MountedHostPrograms, InitialPatchIsProgramZero)
{
    for (auto name : { "A", "B", "C" })
        writePreset (factoryPresets().getChildFile (juce::String (name) + ".qpre"), { { "gain", "10" } });
    writePreset (factoryPresets().getChildFile ("D.qpre"), { { "gain", "11" } });

    TestProcessor processor;
    // Four factory presets plus the built-in "Initial Patch" in front give five programs.
    EXPECT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.getProgramName (0), "Initial Patch");
    EXPECT_EQ (processor.getProgramName (4), "D");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (3);
    // With Initial Patch at 0 and A, B, C, D at 1 to 4, program 3 is C, and its gain is 10.
    EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()), "C");
    EXPECT_FLOAT_EQ (processor.value ("gain"), 10.0f);

    // A chunk without a preset path (as from an older session) selects the built-in entry.
    restore (processor, chunkWith ("vorn", { { "gain", "4" } }));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (processor.value ("gain"), 4.0f);
}
