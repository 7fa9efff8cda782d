#pragma once

// The plug-in's own VST3 interfaces behind JUCE's hosting, for tests that drive it the way a
// particular host does rather than the way JUCE's hosting does.

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

/** One parameter's points within one block, as a host sends them or a plug-in reports them. */
class PointQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit PointQueue (Steinberg::Vst::ParamID idIn) : id (idIn) {}

    void add (Steinberg::int32 offset, double value) { points.push_back ({ offset, value }); }

    /** The value of the last point; the queue must have one. */
    double lastValue() const { return points.back().second; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override
    {
        index = getPointCount();
        add (offset, value);
        return Steinberg::kResultTrue;
    }

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, double>> points;
};

/** The parameter changes of one block, the host's or the plug-in's: a queue per parameter that
    has points in it. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    PointQueue& queueFor (Steinberg::Vst::ParamID id)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return queues[i];
        ids.push_back (id);
        return queues.emplace_back (id);
    }

    /** Calls back with each parameter's ID and its queue, in the order they were added. */
    template <typename Callback>
    void forEach (Callback&& callback) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            callback (ids[i], queues[i]);
    }

    void clear()
    {
        ids.clear();
        queues.clear();
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        auto& queue = queueFor (id);
        index = (Steinberg::int32) (std::find (ids.begin(), ids.end(), id) - ids.begin());
        return &queue;
    }

private:
    std::vector<Steinberg::Vst::ParamID> ids;
    std::deque<PointQueue> queues;  // a deque: a queue handed out stays where it is as others are added
};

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

