// Loads the framework's test plug-in through JUCE's VST3 and VST2 hosting: proves the toolchain
// makes loadable binaries with the buses, name and parameter texts the processor declares.
#include <gtest/gtest.h>

#include "support/PluginHost.h"

using PluginHost::Format;

class TestPluginHosting : public testing::TestWithParam<Format>
{
protected:
    juce::String path() const
    {
        return GetParam() == Format::vst3 ? juce::String (VORN_TEST_PLUGIN_VST3) : juce::String (VORN_TEST_PLUGIN_VST2);
    }
};

TEST_P (TestPluginHosting, DeclaresItsIdentityBusesAndParameters)
{
    juce::PluginDescription description;
    auto plugin = PluginHost::load (GetParam(), path(), 48000.0, 512, &description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.manufacturerName, "Quorvane");
    // VST2 reports the version code with four fields.
    EXPECT_TRUE (description.version.startsWith ("1.0.1")) << description.version;
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 4);
    struct Expected { const char* name; const char* text; };
    const Expected expected[] = { { "Enable", "Enabled" }, { "Gain", "-6.0dB" }, { "Oversampling", "Off" }, { "Shape", "50%" } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (64), expected[i].name) << i;
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected[i].text) << i;
    }
}

TEST_P (TestPluginHosting, BusLayoutsAcceptedAndRefused)
{
    auto plugin = PluginHost::load (GetParam(), path());
    ASSERT_NE (plugin, nullptr);

    using CS = juce::AudioChannelSet;
    juce::AudioProcessor::BusesLayout mono, monoToStereo;
    mono.inputBuses.add (CS::mono());
    mono.outputBuses.add (CS::mono());
    monoToStereo.inputBuses.add (CS::mono());
    monoToStereo.outputBuses.add (CS::stereo());

    // JUCE's VST2 hosting cannot ask a plug-in which layouts it supports; it asks by setting them.
    if (GetParam() == Format::vst3)
    {
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (monoToStereo));
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (mono));
    }

    // Switching to mono and processing a mono block: the speaker-arrangement call of VST2 is where a
    // wrongly sized interface struct would corrupt the heap.
    ASSERT_TRUE (plugin->setBusesLayout (mono));
    plugin->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 10), juce::Decibels::decibelsToGain (-6.0f), 1.0e-6f);
    plugin->releaseResources();
}

TEST_P (TestPluginHosting, ProcessesAudioAndRoundTripsItsState)
{
    auto plugin = PluginHost::load (GetParam(), path());
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.5f);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 100), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (1, 511), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 1.0e-6f);

    auto* gain = plugin->getParameters()[1];
    gain->setValueNotifyingHost (0.75f); // 12 dB in -24..24
    PluginHost::pumpMessages (50);
    EXPECT_EQ (gain->getCurrentValueAsText(), "12.0dB");

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = PluginHost::load (GetParam(), path());
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    PluginHost::pumpMessages (50);
    EXPECT_EQ (second->getParameters()[1]->getCurrentValueAsText(), "12.0dB");

    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, TestPluginHosting, testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (PluginHost::name (info.param)); });
