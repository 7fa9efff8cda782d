// The built VST3, loaded through JUCE's VST3 hosting and then driven through its VST3 interfaces
// the way Ardour 7 drives it on a mono track: both buses activated, stereo arranged, then a
// request for stereo in and mono out whose refusal the host does not act on, and processing with
// the two channels per bus the plug-in declared. The track must hear processed audio.
#include <gtest/gtest.h>

#include "support/PluginHost.h"
#include "support/RawVst3.h"

#include "PluginProcessor.h"

#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Sets the same value, in the parameter's own range, on the hosted plug-in and a local processor. */
void setBoth (juce::AudioPluginInstance& hosted, TamrickAudioProcessor& local, const juce::String& id, float value)
{
    auto* parameter = local.apvts.getParameter (id);
    const auto normalised = parameter->convertTo0to1 (value);
    parameter->setValueNotifyingHost (normalised);

    const auto& localParameters = local.getParameters();
    for (int i = 0; i < localParameters.size(); ++i)
        if (localParameters[i] == parameter)
            hosted.getParameters()[i]->setValueNotifyingHost (normalised);
}
} // namespace

TEST (VornVst3Arrangement, MonoTrackInArdourHearsProcessedAudio)
{
    auto instance = PluginHost::load (PluginHost::Format::vst3, VORN_PLUGIN_VST3, sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    RawVst3 vst3 (*instance);
    ASSERT_NE (vst3.component, nullptr);
    ASSERT_NE (vst3.processor, nullptr);

    TamrickAudioProcessor local;
    local.prepareToPlay (sampleRate, blockSize);
    setBoth (*instance, local, "mode_single", 0.0f);
    setBoth (*instance, local, "threshold_single", -12.0f);
    setBoth (*instance, local, "oversampling", 2.0f);

    // Ardour's calls on a mono track with strict I/O, in its order.
    auto& component = *vst3.component;
    auto& processor = *vst3.processor;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo, mono = Vst::SpeakerArr::kMono;
    EXPECT_EQ (component.activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
    EXPECT_EQ (component.activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
    EXPECT_EQ (processor.setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    auto stereoIn = stereo;
    EXPECT_NE (processor.setBusArrangements (&stereoIn, 1, &mono, 1), kResultTrue) << "stereo in, mono out is no layout of Vorn";

    // A refused arrangement leaves the one the host's buffers are made for.
    Vst::SpeakerArrangement kept {};
    ASSERT_EQ (processor.getBusArrangement (Vst::kInput, 0, kept), kResultTrue);
    EXPECT_EQ (kept, Vst::SpeakerArr::kStereo);
    ASSERT_EQ (processor.getBusArrangement (Vst::kOutput, 0, kept), kResultTrue);
    EXPECT_EQ (kept, Vst::SpeakerArr::kStereo);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    ASSERT_EQ (processor.setupProcessing (setup), kResultTrue);
    ASSERT_EQ (component.setActive (true), kResultTrue);
    processor.setProcessing (true);

    // The mono track's signal on both inputs, processed in place, the output taken from channel 0.
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    InPlaceStereoBlock hostBlock (left.data(), right.data(), blockSize);

    juce::Random random (12);
    juce::MidiBuffer midi;
    float largest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> expected (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = right[(size_t) i] = 0.9f * (random.nextFloat() * 2.0f - 1.0f);
            expected.setSample (0, i, left[(size_t) i]);
            expected.setSample (1, i, left[(size_t) i]);
        }

        ASSERT_EQ (processor.process (hostBlock.data), kResultTrue);
        local.processBlock (expected, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_NEAR (left[(size_t) i], expected.getSample (0, i), 1.0e-6f) << block << ":" << i;
            largest = juce::jmax (largest, std::abs (left[(size_t) i]));
        }
    }

    // Not silent, and (as compared above) the processed signal: noise up to 0.9 clipped near -12 dB.
    EXPECT_GT (largest, 0.2f);
    EXPECT_LT (largest, 0.5f);

    processor.setProcessing (false);
    component.setActive (false);
}
