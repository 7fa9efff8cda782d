// A host that changes the program and sets parameters right after it, before the next block
// (Ardour does, in one cycle), must keep its values: the changes the program makes reach the host
// first, and the next block carries the program change and the host's values together. The host
// here offers no run loop, as a host without an open editor does, so on Linux none of its calls
// comes from JUCE's message thread. JUCE's VST3 wrapper then kept the program's changes and
// reported them from that block, after the host's own, and the host set them back: the state
// became a mix of the preset's values and the host's. Checked while the transport is stopped (the
// plug-in takes a host's value from the edit controller at once) and while it plays (only with
// the block): the host's values, the state it saves and the sound, against an in-process
// processor given the same steps. Runs in the private mount namespace, with no factory content,
// so the programs are the user presets written here.
#include <gtest/gtest.h>

#include "support/FactoryContent.h"
#include "support/RawVst3.h"
#include "support/TestSignals.h"

#include "PluginProcessor.h"
#include "quorvane/AtomicFile.h"
#include "quorvane/PresetManager.h"

#include <map>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 6;

struct Setting
{
    juce::String id;
    float value;
};

void apply (TamrickAudioProcessor& processor, const std::vector<Setting>& settings)
{
    for (const auto& setting : settings)
    {
        auto* parameter = processor.apvts.getParameter (setting.id);
        ASSERT_NE (parameter, nullptr) << setting.id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
}

Vst::ParamID vst3Id (const juce::String& id)
{
    return (Vst::ParamID) juce::VST3ClientExtensions::convertJuceParameterId (id);
}

void writePreset (const juce::File& folder, const juce::String& name, const std::vector<Setting>& settings)
{
    TamrickAudioProcessor writer;
    apply (writer, settings);
    auto xml = writer.presetManager.createPresetXml (name, "", "", "Tests");
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (quorvane::AtomicFile::write (folder.getChildFile (name + ".qpre"), quorvane::PresetManager::presetXmlToText (*xml)));
}

/** Writes the two user presets the programs are made of here: "Air", at the defaults, and "Loud",
    with the settings given. */
void writeAirAndLoud (const juce::File& folder, const std::vector<Setting>& loud)
{
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    writePreset (folder, "Air", {});
    writePreset (folder, "Loud", loud);
}

/** Processes blocks of silence until the condition holds, and one block after that; false if it
    never did. The plug-in tells the host of some changes from its own message thread, so this waits. */
template <typename Condition>
bool processUntil (BareVst3Host& host, Condition&& condition)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        silence.clear();
        if (! host.process (silence, 0, blockSize))
            return false;
        juce::Thread::sleep (5);
    }
    silence.clear();
    return host.process (silence, 0, blockSize);
}

/** Each parameter's value in a component state, by ID. */
std::map<juce::String, double> parameterValuesIn (const juce::MemoryBlock& chunk)
{
    std::map<juce::String, double> result;
    if (const auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        for (const auto* child : state->getChildIterator())
            if (child->hasAttribute ("id") && child->hasAttribute ("value"))
                result[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    return result;
}

void expectSameParameters (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
{
    const auto actualValues = parameterValuesIn (actual), expectedValues = parameterValuesIn (expected);
    ASSERT_GT (expectedValues.size(), 60u);
    ASSERT_EQ (actualValues.size(), expectedValues.size());
    for (const auto& [id, value] : expectedValues)
        EXPECT_NEAR (actualValues.at (id), value, 1.0e-6) << id;
}
} // namespace

TEST (VornVst3HostWithoutRunLoop, KeepsHostChangesSentBesideAProgramChange)
{
    if (const auto reason = vorn_test::clearFactoryContent(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    const auto folder = vorn_test::userPresets();
    const std::vector<Setting> loudSettings { { "in_gain", 3.0f }, { "threshold_single", -1.5f }, { "mode_single", 0.0f } };
    ASSERT_NO_FATAL_FAILURE (writeAirAndLoud (folder, loudSettings));
    constexpr int loud = 1;  // the programs are the presets by name
    const std::vector<Setting> hostSettings { { "in_gain", 3.6f }, { "threshold_single", -6.0f } };

    for (const auto [playing, edits] : { std::pair { false, BareVst3Host::Edits::takenAtOnce },
                                         std::pair { true, BareVst3Host::Edits::takenAtOnce },
                                         std::pair { false, BareVst3Host::Edits::playedBackWithTheNextBlock },
                                         std::pair { true, BareVst3Host::Edits::playedBackWithTheNextBlock } })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        SCOPED_TRACE (edits == BareVst3Host::Edits::takenAtOnce ? "edits taken at once" : "edits played back later");
        BareVst3Host host (VORN_PLUGIN_VST3, sampleRate, blockSize, edits);
        ASSERT_TRUE (host.isReady()) << host.problem;
        const auto program = host.programParameter();
        ASSERT_NE (program, Vst::kNoParamId);

        TamrickAudioProcessor local;
        local.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (local.getNumPrograms(), 2);

        Vst::ProcessContext context {};
        context.sampleRate = sampleRate;
        context.state = playing ? Vst::ProcessContext::kPlaying : 0u;

        auto input = TestSignals::makeNoise (2, blocks * blockSize, 41);
        input.applyGain (0.95f);
        juce::AudioBuffer<float> hosted, expected;
        hosted.makeCopyOf (input);
        expected.makeCopyOf (input);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocks; ++block)
        {
            if (block == 1)
            {
                // The program ("Loud" of two), then the host's own values, in one cycle.
                host.set (program, (double) loud / (local.getNumPrograms() - 1));
                for (const auto& setting : hostSettings)
                    host.set (vst3Id (setting.id), local.apvts.getParameter (setting.id)->convertTo0to1 (setting.value));

                ASSERT_TRUE (local.presetManager.loadPreset (loud));
                apply (local, hostSettings);
            }

            context.projectTimeSamples = block * blockSize;
            ASSERT_TRUE (host.process (hosted, block * blockSize, blockSize, &context));
            juce::AudioBuffer<float> expectedBlock (expected.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            local.processBlock (expectedBlock, midi);
        }

        for (const auto& setting : hostSettings)
            EXPECT_NEAR (host.valueOf (vst3Id (setting.id)), local.apvts.getParameter (setting.id)->getValue(), 1.0e-6)
                << setting.id << " as the host holds it";

        const auto chunk = host.componentState();
        const auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (state, nullptr);
        for (const auto& setting : hostSettings)
        {
            const auto* stored = state->getChildByAttribute ("id", setting.id);
            ASSERT_NE (stored, nullptr) << setting.id;
            EXPECT_NEAR (stored->getDoubleAttribute ("value"), setting.value, 1.0e-4) << setting.id << " in the state the host saves";
        }

        // The settings must change the sound, or the comparison would prove nothing.
        EXPECT_GT (TestSignals::largestDifference (expected, input), 0.05f);
        EXPECT_LE (TestSignals::largestDifference (hosted, expected), 1.0e-6f);
    }
    folder.deleteRecursively();
}

// Ardour 7 restores a session in this order: the program last chosen through it (the edit
// controller's program-change parameter), the parameter values it saved, the component's state
// (setState, then setComponentState), the values again; then it plays back what the edit
// controller told it meanwhile (performEdit), as its own changes, with the next block. The
// program's changes, told as edits, thus came back over the state just restored, and the session
// reopened as the program. They are the host's own doing, so the plug-in tells no edits: the
// state restored stands, in the plug-in, in what the host holds and in what it saves again.
TEST (VornVst3HostPlayingEditsBack, ASessionRestoredAfterItsProgramKeepsItsState)
{
    if (const auto reason = vorn_test::clearFactoryContent(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    const auto folder = vorn_test::userPresets();
    const std::vector<Setting> loudSettings { { "in_gain", 3.0f }, { "threshold_single", -1.5f }, { "oversampling", 3.0f } };
    ASSERT_NO_FATAL_FAILURE (writeAirAndLoud (folder, loudSettings));
    const double loud = 1.0;  // the second of two programs, normalised
    TamrickAudioProcessor local;
    const std::vector<Setting> userSettings { { "in_gain", -2.0f }, { "threshold_single", -6.0f }, { "oversampling", 1.0f },
                                              { "threshold_post", -3.0f } };

    juce::MemoryBlock saved;
    std::map<Vst::ParamID, double> savedValues;
    Vst::ParamID program = Vst::kNoParamId;
    {
        // The program through the host, then the user's changes, then the session is saved.
        BareVst3Host host (VORN_PLUGIN_VST3, sampleRate, blockSize, BareVst3Host::Edits::playedBackWithTheNextBlock);
        ASSERT_TRUE (host.isReady()) << host.problem;
        program = host.programParameter();
        ASSERT_NE (program, Vst::kNoParamId);
        host.set (program, loud);
        // The host saves what it holds, so it must have heard of the program's values first.
        const auto loudGain = vst3Id ("in_gain");
        const auto loudGainValue = local.apvts.getParameter ("in_gain")->convertTo0to1 (3.0f);
        ASSERT_TRUE (processUntil (host, [&] { return std::abs (host.valueOf (loudGain) - loudGainValue) < 1.0e-6; }));
        for (const auto& setting : userSettings)
            host.set (vst3Id (setting.id), local.apvts.getParameter (setting.id)->convertTo0to1 (setting.value));
        ASSERT_TRUE (processUntil (host, [] { return true; }));
        saved = host.componentState();
        savedValues = host.allValues();
        savedValues.erase (program);
        EXPECT_EQ (host.calls().edits, 0);
    }
    ASSERT_GT (saved.getSize(), 0u);
    for (const auto& setting : userSettings)
        EXPECT_NEAR (parameterValuesIn (saved)[setting.id], setting.value, 1.0e-4) << setting.id << " as saved";

    for (const bool asDuplicate : { false, true })
    {
        // A duplicated track is the same restore into a new instance, without the first block.
        SCOPED_TRACE (asDuplicate ? "duplicated" : "reopened");
        BareVst3Host host (VORN_PLUGIN_VST3, sampleRate, blockSize, BareVst3Host::Edits::playedBackWithTheNextBlock);
        ASSERT_TRUE (host.isReady()) << host.problem;
        if (! asDuplicate)
        {
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            ASSERT_TRUE (host.process (silence, 0, blockSize));
        }

        host.set (program, loud);
        for (const auto& [id, value] : savedValues)
            host.set (id, value);
        ASSERT_TRUE (host.loadState (saved));
        for (const auto& [id, value] : savedValues)
            host.set (id, value);
        // The host has heard that the values changed, and read them, at least once.
        ASSERT_TRUE (processUntil (host, [&] { return host.calls().valueRestarts > 0; }));
        ASSERT_TRUE (processUntil (host, [] { return true; }));

        expectSameParameters (host.componentState(), saved);
        for (const auto& [id, value] : savedValues)
            EXPECT_NEAR (host.valueOf (id), value, 1.0e-6) << "parameter " << id << " as the host holds it";
        EXPECT_EQ (host.calls().edits, 0);
    }
    folder.deleteRecursively();
}

// Ardour 7 holds a lock of its own while it loads one of its own presets into the plug-in, and
// its restartComponent takes that lock again: told within the load, it waited for good. The
// plug-in tells the host once the load has returned, and the host then reads the loaded values.
TEST (VornVst3HostPlayingEditsBack, AHostPresetIsToldToTheHostOnceItsLoadHasReturned)
{
    if (const auto reason = vorn_test::clearFactoryContent(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    TamrickAudioProcessor local;
    const std::vector<Setting> presetSettings { { "in_gain", 4.5f }, { "threshold_single", -9.0f }, { "layout", 1.0f } };
    juce::MemoryBlock preset;
    {
        BareVst3Host writer (VORN_PLUGIN_VST3, sampleRate, blockSize);
        ASSERT_TRUE (writer.isReady()) << writer.problem;
        for (const auto& setting : presetSettings)
            writer.set (vst3Id (setting.id), local.apvts.getParameter (setting.id)->convertTo0to1 (setting.value));
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        ASSERT_TRUE (writer.process (silence, 0, blockSize));
        preset = writer.componentState();
    }

    BareVst3Host host (VORN_PLUGIN_VST3, sampleRate, blockSize, BareVst3Host::Edits::playedBackWithTheNextBlock);
    ASSERT_TRUE (host.isReady()) << host.problem;
    ASSERT_TRUE (processUntil (host, [] { return true; }));
    ASSERT_TRUE (host.loadState (preset));
    EXPECT_EQ (host.calls().restartsWithinHostCalls, 0);

    const auto holdsThePreset = [&]
    {
        for (const auto& setting : presetSettings)
            if (std::abs (host.valueOf (vst3Id (setting.id)) - local.apvts.getParameter (setting.id)->convertTo0to1 (setting.value)) > 1.0e-6)
                return false;
        return true;
    };
    EXPECT_TRUE (processUntil (host, holdsThePreset)) << "the host never heard of the preset's values";
    expectSameParameters (host.componentState(), preset);
    EXPECT_EQ (host.calls().restartsWithinHostCalls, 0);
    EXPECT_EQ (host.calls().edits, 0);
}
