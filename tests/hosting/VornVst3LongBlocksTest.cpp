// A VST3 host may send a block longer than the largest one it announced in setupProcessing; some
// do. The built VST3, prepared for 64 samples and then given longer blocks, must do what it does
// with blocks of 64: the same output bit for bit, automation points applied where a host sending
// blocks of 64 would apply them, and nothing allocated on the audio thread. Such blocks once
// overran the wrapper's scratch buffers and corrupted the heap, so each check runs in a child
// process: a crash fails that check, not the test binary.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/PluginHost.h"
#include "support/ProcessorSupport.h"
#include "support/RawVst3.h"
#include "support/TestSignals.h"

#include "PluginProcessor.h"

#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedSize = 64;
constexpr int totalSamples = 3 * 4096;

/** Runs the check in a child process; it passes when the child finds nothing wrong and exits. */
#define EXPECT_FINE_IN_A_CHILD(check)                          \
    GTEST_FLAG_SET (death_test_style, "threadsafe");           \
    EXPECT_EXIT (exitWith (check), testing::ExitedWithCode (0), "")

[[noreturn]] void exitWith (const juce::String& problem)
{
    std::cerr << problem << std::endl;
    std::_Exit (problem.isEmpty() ? 0 : 1);
}

/** The product's parameters by identifier: their index, normalised values and VST3 IDs. */
struct Names
{
    int indexOf (const juce::String& id) const
    {
        const auto& parameters = local.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i])->paramID == id)
                return i;
        return -1;
    }

    float normalised (const juce::String& id, float value) const
    {
        return local.apvts.getParameter (id)->convertTo0to1 (value);
    }

    static Vst::ParamID vst3Id (const juce::String& id)
    {
        return (Vst::ParamID) juce::VST3ClientExtensions::convertJuceParameterId (id);
    }

    TamrickAudioProcessor local;
};

struct Setting
{
    juce::String id;
    float value;
};

void apply (juce::AudioPluginInstance& plugin, const std::vector<Setting>& settings)
{
    const Names names;
    for (const auto& setting : settings)
        plugin.getParameters()[names.indexOf (setting.id)]->setValueNotifyingHost (names.normalised (setting.id, setting.value));
}

/** Deterministic noise near full scale, so every clipper has something to do. */
juce::AudioBuffer<float> noise (int samples)
{
    auto buffer = TestSignals::makeNoise (2, samples, 29);
    buffer.applyGain (0.95f);
    return buffer;
}

/** What differs between the two renders, empty when they are the same bit for bit. */
juce::String comparison (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, const juce::String& what)
{
    if (actual.getNumSamples() != expected.getNumSamples())
        return what + ": no output";
    const auto difference = processor_test::firstDifference (actual, expected);
    return difference.isEmpty() ? difference
                                : what + ": differs from blocks of " + juce::String (preparedSize) + ", " + difference;
}

//==============================================================================
// Through JUCE's VST3 hosting, which hands the plug-in the host's block as it comes.

/** The signal in host blocks of the given size, through the VST3 prepared for preparedSize. */
juce::AudioBuffer<float> renderThroughJuce (const std::vector<Setting>& settings, const juce::AudioBuffer<float>& input, int hostBlock)
{
    auto plugin = PluginHost::load (PluginHost::Format::vst3, VORN_PLUGIN_VST3, sampleRate, preparedSize);
    if (plugin == nullptr)
        return {};
    plugin->prepareToPlay (sampleRate, preparedSize);
    apply (*plugin, settings);

    juce::AudioBuffer<float> output;
    output.makeCopyOf (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += hostBlock)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        juce::jmin (hostBlock, output.getNumSamples() - start));
        plugin->processBlock (block, midi);
    }
    plugin->releaseResources();
    return output;
}

/** The settings that make every part of the road work, for an oversampling choice. The layout
    goes round with it, so each layout is crossed with some factor. */
std::vector<Setting> clippingSettings (int oversamplingIndex)
{
    return { { "oversampling", (float) oversamplingIndex }, { "layout", (float) (oversamplingIndex % 4) },
             { "in_gain", 4.0f }, { "mode_single", 0.0f }, { "threshold_single", -6.0f },
             { "threshold_low_band", -9.0f }, { "threshold_mid_band", -6.0f }, { "shape_high_band", 0.5f },
             { "threshold_mid_channel", -6.0f }, { "threshold_high_channel", -12.0f },
             { "threshold_left_channel", -6.0f }, { "mode_right_channel", 0.0f }, { "threshold_right_channel", -9.0f },
             { "threshold_post", -1.0f } };
}

juce::String longBlocksGiveThePreparedSizeOutput (int hostBlock, int oversamplingIndex)
{
    const auto input = noise (totalSamples);
    const auto settings = clippingSettings (oversamplingIndex);
    const auto expected = renderThroughJuce (settings, input, preparedSize);
    const auto actual = renderThroughJuce (settings, input, hostBlock);

    const auto what = "blocks of " + juce::String (hostBlock) + ", oversampling " + juce::String (oversamplingIndex);
    if (expected.getNumSamples() != totalSamples)
        return what + ": no reference output";
    // The settings must change the sound, or the comparison would prove nothing.
    if (TestSignals::largestDifference (expected, input) < 0.05f)
        return what + ": the settings leave the signal as it was";
    return comparison (actual, expected, what);
}

//==============================================================================
// Driven through the plug-in's own VST3 interfaces, as a host does, with automation points.

/** One parameter's automation points within one block, as a host sends them. */
class PointQueue final : public Vst::IParamValueQueue
{
public:
    explicit PointQueue (Vst::ParamID idIn) : id (idIn) {}

    void add (int32 offset, double value) { points.push_back ({ offset, value }); }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

/** The automation of one block: a queue per parameter that has points in it. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    PointQueue& queueFor (Vst::ParamID id)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return queues[i];
        ids.push_back (id);
        return queues.emplace_back (id);
    }

    void clear()
    {
        ids.clear();
        queues.clear();
    }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    std::vector<Vst::ParamID> ids;
    std::vector<PointQueue> queues;
};

/** An automation point at a sample position of the whole signal: a product parameter in its own
    range, or the wrapper's own bypass (hostBypass) at 0 or 1. */
struct Point
{
    int position;
    juce::String id;
    float value;
};

const juce::String hostBypass ("host bypass");

/** The built VST3 set up and started through its VST3 interfaces for blocks of preparedSize,
    processing a stereo signal in place. */
class Vst3Host
{
public:
    explicit Vst3Host (const std::vector<Setting>& settings)
        : plugin (PluginHost::load (PluginHost::Format::vst3, VORN_PLUGIN_VST3, sampleRate, preparedSize))
    {
        if (plugin == nullptr)
            return;
        raw = std::make_unique<RawVst3> (*plugin);
        if (raw->component == nullptr || raw->processor == nullptr)
            return;

        auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (plugin->getBypassParameter());
        if (bypass == nullptr)
            return;
        hostBypassId = (Vst::ParamID) bypass->getParameterID().getLargeIntValue();

        apply (*plugin, settings);
        raw->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        raw->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, preparedSize, sampleRate };
        if (raw->processor->setupProcessing (setup) != kResultTrue || raw->component->setActive (true) != kResultTrue)
            return;
        raw->processor->setProcessing (true);
        ready = true;
    }

    ~Vst3Host()
    {
        if (ready)
        {
            raw->processor->setProcessing (false);
            raw->component->setActive (false);
        }
    }

    bool isReady() const { return ready; }
    Vst::IAudioProcessor& processor() { return *raw->processor; }
    Vst::IComponent& component() { return *raw->component; }

    /** Processes samples [start, start + length) of the signal as one host block, with the
        points that fall in it. */
    bool process (juce::AudioBuffer<float>& signal, int start, int length, const std::vector<Point>& points = {})
    {
        changes.clear();
        for (const auto& point : points)
            if (point.position >= start && point.position < start + length)
                changes.queueFor (point.id == hostBypass ? hostBypassId : Names::vst3Id (point.id))
                       .add (point.position - start, point.id == hostBypass ? point.value : names.normalised (point.id, point.value));

        InPlaceStereoBlock block (signal.getWritePointer (0, start), signal.getWritePointer (1, start), length);
        block.data.inputParameterChanges = &changes;
        return raw->processor->process (block.data) == kResultTrue;
    }

    /** The whole signal in host blocks of the given size. */
    bool processInBlocks (juce::AudioBuffer<float>& signal, int hostBlock, const std::vector<Point>& points = {})
    {
        for (int start = 0; start < signal.getNumSamples(); start += hostBlock)
            if (! process (signal, start, juce::jmin (hostBlock, signal.getNumSamples() - start), points))
                return false;
        return true;
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<RawVst3> raw;
    const Names names;
    Vst::ParamID hostBypassId = 0;
    ParameterChanges changes;
    bool ready = false;
};

juce::String automationLandsWhereBlocksOfThePreparedSizePutIt()
{
    // Points in early, middle and last pieces of a long block, two in one piece (the later one
    // counts), an oversampling change in mid-block, the bypass switch off and on again and the
    // host's own bypass on and off.
    const std::vector<Point> points {
        { 1000, "threshold_single", -3.0f }, { 1010, "threshold_single", -9.0f }, { 2100, "oversampling", 2.0f },
        { 4095, "in_gain", 4.0f }, { 5000, "threshold_single", -12.0f }, { 6000, "layout", 2.0f },
        { 8192, "in_gain", -2.0f }, { 9000, "enable", 0.0f }, { 9500, "enable", 1.0f }, { 10200, hostBypass, 1.0f },
        { 11100, hostBypass, 0.0f }, { 12000, "oversampling", 0.0f },
    };
    const std::vector<Setting> settings { { "mode_single", 0.0f }, { "threshold_single", -1.0f },
                                          { "threshold_high_channel", -6.0f } };

    const auto input = noise (totalSamples);
    juce::AudioBuffer<float> expected, actual;
    expected.makeCopyOf (input);
    actual.makeCopyOf (input);

    Vst3Host wellBehaved (settings), longBlocks (settings);
    if (! wellBehaved.isReady() || ! longBlocks.isReady())
        return "the VST3 did not start";
    if (! wellBehaved.processInBlocks (expected, preparedSize, points) || ! longBlocks.processInBlocks (actual, 4096, points))
        return "process failed";

    if (TestSignals::largestDifference (expected, input) < 0.05f)
        return "the settings leave the signal as it was";
    return comparison (actual, expected, "automation in blocks of 4096");
}

juce::String longBlocksAllocateNothing()
{
    Vst3Host host ({ { "oversampling", 2.0f }, { "layout", 1.0f }, { "threshold_mid_band", -6.0f } });
    if (! host.isReady())
        return "the VST3 did not start";

    auto signal = noise (totalSamples);
    // Warmed up first: the first block applies the oversampling choice.
    if (! host.processInBlocks (signal, 4096))
        return "process failed";

    juce::String problem;
    for (const auto hostBlock : { 128, 513, 4096 })
    {
        std::size_t counted = 0;
        bool processed = false;
        {
            AllocationCounter::Scope scope;
            processed = host.processInBlocks (signal, hostBlock);
            counted = scope.count();
        }
        if (! processed)
            return "process failed";
        if (counted != 0)
            problem << "blocks of " << hostBlock << " allocated " << (int) counted << " times\n";
    }

    // The counter sees the plug-in's own allocations: preparing for another size makes some.
    std::size_t preparing = 0;
    {
        AllocationCounter::Scope scope;
        host.component().setActive (false);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 2 * preparedSize, sampleRate };
        host.processor().setupProcessing (setup);
        host.component().setActive (true);
        preparing = scope.count();
    }
    if (AllocationCounter::countsMalloc() && preparing == 0)
        problem << "the allocation counter does not see the plug-in's allocations\n";
    return problem;
}
} // namespace

//==============================================================================
class VornVst3LongBlocks : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (VornVst3LongBlocks, GiveTheOutputOfPreparedSizeBlocks)
{
    const auto [hostBlock, oversamplingIndex] = GetParam();
    EXPECT_FINE_IN_A_CHILD (longBlocksGiveThePreparedSizeOutput (hostBlock, oversamplingIndex));
}

INSTANTIATE_TEST_SUITE_P (On64, VornVst3LongBlocks,
                          testing::Combine (testing::Values (128, 513, 1024, 4096),
                                            testing::Range (0, OversamplingManager::numOversamplers)),
                          [] (const auto& info)
                          {
                              return "Blocks" + std::to_string (std::get<0> (info.param)) + "_Oversampling"
                                   + std::to_string (std::get<1> (info.param));
                          });

TEST (VornVst3LongBlocksDriven, ApplyAutomationWhereBlocksOfThePreparedSizeWould)
{
    EXPECT_FINE_IN_A_CHILD (automationLandsWhereBlocksOfThePreparedSizePutIt());
}

TEST (VornVst3LongBlocksDriven, AllocateNothingOnTheAudioThread)
{
    EXPECT_FINE_IN_A_CHILD (longBlocksAllocateNothing());
}
