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
} // namespace

TEST (VornVst3HostWithoutRunLoop, KeepsHostChangesSentBesideAProgramChange)
{
    if (const auto reason = vorn_test::clearFactoryContent(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    const auto folder = vorn_test::userPresets();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    writePreset (folder, "Air", {});
    writePreset (folder, "Loud", { { "in_gain", 3.0f }, { "threshold_single", -1.5f }, { "mode_single", 0.0f } });
    constexpr int loud = 1;  // the programs are the presets by name
    const std::vector<Setting> hostSettings { { "in_gain", 3.6f }, { "threshold_single", -6.0f } };

    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        BareVst3Host host (VORN_PLUGIN_VST3, sampleRate, blockSize);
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
