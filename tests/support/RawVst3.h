#pragma once

// The plug-in's own VST3 interfaces behind JUCE's hosting, for tests that drive it the way a
// particular host does rather than the way JUCE's hosting does.

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

/** The plug-in's own component and audio processor behind JUCE's hosting. */
struct RawVst3
{
    explicit RawVst3 (juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        instance.getExtensions (visitor);
        component = visitor.component;

        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor);
    }

    ~RawVst3()
    {
        if (processor != nullptr)
            processor->release();
    }

    RawVst3 (const RawVst3&) = delete;
    RawVst3& operator= (const RawVst3&) = delete;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

/** One realtime block of 32-bit samples for IAudioProcessor::process, on one stereo input and
    output bus that share the given channels, so it is processed in place. */
struct InPlaceStereoBlock
{
    InPlaceStereoBlock (float* left, float* right, int numSamples) : channels { left, right }
    {
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels;

        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
    }

    InPlaceStereoBlock (const InPlaceStereoBlock&) = delete;
    InPlaceStereoBlock& operator= (const InPlaceStereoBlock&) = delete;

    float* channels[2];
    Steinberg::Vst::AudioBusBuffers input {}, output {};
    Steinberg::Vst::ProcessData data;
};
