// A VST3 host may send a block longer than the largest one it announced in setupProcessing; some
// do. The built VST3, prepared for 64 samples and then given longer blocks, must do what it does
// with blocks of 64: the same output bit for bit, automation points applied where a host sending
// blocks of 64 would apply them, and nothing allocated on the audio thread. Such blocks once
// overran the wrapper's scratch buffers and corrupted the heap, so each check runs in a child
// process: a crash fails that check, not the test binary. A probe plug-in shows what the wrapper
// hands a processor: never a block longer than its prepareToPlay announced, also after a host
// announces a longer one while active, and with each piece the play head a host sending blocks
// of 64 would give, through the host's loop.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/PluginHost.h"
#include "support/ProcessorSupport.h"
#include "support/RawVst3.h"
#include "support/TestSignals.h"

#include "PluginProcessor.h"
#include "TestPlugin/ProbePluginLayout.h"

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

/** An automation point at a sample position of the whole signal: a product parameter in its own
    range, or the wrapper's own bypass (hostBypass) at 0 or 1. */
struct Point
{
    int position;
    juce::String id;
    float value;
};

const juce::String hostBypass ("host bypass");

/** A built VST3 (Vorn unless told otherwise) set up and started through its VST3 interfaces for
    blocks of preparedSize, processing a stereo signal in place. */
class Vst3Host
{
public:
    explicit Vst3Host (const std::vector<Setting>& settings, const juce::String& path = VORN_PLUGIN_VST3)
        : plugin (PluginHost::load (PluginHost::Format::vst3, path, sampleRate, preparedSize))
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

    /** Announces another largest block, as setupProcessing does; the host may be active. */
    bool setUp (int largestBlock)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, largestBlock, sampleRate };
        return raw->processor->setupProcessing (setup) == kResultTrue;
    }

    /** Processes samples [start, start + length) of the signal as one host block, with the
        points that fall in it and the play head at its start, if given. */
    bool process (juce::AudioBuffer<float>& signal, int start, int length, const std::vector<Point>& points = {},
                  Vst::ProcessContext* context = nullptr)
    {
        changes.clear();
        for (const auto& point : points)
            if (point.position >= start && point.position < start + length)
                changes.queueFor (point.id == hostBypass ? hostBypassId : Names::vst3Id (point.id))
                       .add (point.position - start, point.id == hostBypass ? point.value : names.normalised (point.id, point.value));

        InPlaceStereoBlock block (signal.getWritePointer (0, start), signal.getWritePointer (1, start), length);
        block.data.inputParameterChanges = &changes;
        block.data.processContext = context;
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

//==============================================================================
// The probe plug-in, which writes what each of its processBlock calls was given into the output.

/** What the probe saw in one processBlock call, as ProbePluginLayout.h lays it out. */
struct ProbeCall
{
    int start = 0;
    float fields[probe::fieldCount] {};

    float operator[] (probe::Field field) const { return fields[field]; }
};

/** The probe's calls in one host block of its output, in order: each call starts where the one
    before ended. */
std::vector<ProbeCall> probeCalls (const juce::AudioBuffer<float>& output, int length)
{
    std::vector<ProbeCall> calls;
    for (int start = 0; start + probe::fieldCount <= length;)
    {
        ProbeCall call;
        call.start = start;
        for (int field = 0; field < probe::fieldCount; ++field)
            call.fields[field] = output.getSample (0, start + field);
        calls.push_back (call);
        if (call[probe::blockSize] < 1.0f)
            break;
        start += (int) call[probe::blockSize];
    }
    return calls;
}

/** Every call the probe saw in the block, against the size each must have had; empty when all
    were as long as expected and none longer than the size it was prepared for. */
juce::String callSizes (const juce::AudioBuffer<float>& output, int length, int expectedSize, int expectedPrepared)
{
    juce::String problem;
    int covered = 0;
    for (const auto& call : probeCalls (output, length))
    {
        const auto size = (int) call[probe::blockSize];
        const auto prepared = (int) call[probe::preparedSize];
        covered = call.start + size;
        if (size > prepared)
            problem << "a call of " << size << " samples for a prepareToPlay of " << prepared << "\n";
        else if (size != juce::jmin (expectedSize, length - call.start) || prepared != expectedPrepared)
            problem << "a call of " << size << " samples prepared for " << prepared << ", expected "
                    << juce::jmin (expectedSize, length - call.start) << " prepared for " << expectedPrepared << "\n";
    }
    if (covered != length)
        problem << "the calls covered " << covered << " of " << length << " samples\n";
    return problem;
}

juce::String setupWhileActiveKeepsThePreparedSize()
{
    constexpr int longBlock = 4096;
    Vst3Host host ({}, VORN_PROBE_PLUGIN_VST3);
    if (! host.isReady())
        return "the probe did not start";

    juce::AudioBuffer<float> signal (2, longBlock);
    signal.clear();
    if (! host.process (signal, 0, longBlock))
        return "process failed";
    auto problem = callSizes (signal, longBlock, preparedSize, preparedSize);
    if (problem.isNotEmpty())
        return "before the new setup: " + problem;

    // Announced while active, which a host must not do: the processor was never prepared for it.
    if (! host.setUp (longBlock))
        return "setupProcessing refused the longer block";
    if (! host.process (signal, 0, longBlock))
        return "process failed";
    problem = callSizes (signal, longBlock, preparedSize, preparedSize);
    if (problem.isNotEmpty())
        return "after setupProcessing (" + juce::String (longBlock) + ") while active: " + problem;

    // Activated again, the processor is prepared for the new setup and gets the block whole.
    host.component().setActive (false);
    host.component().setActive (true);
    if (! host.process (signal, 0, longBlock))
        return "process failed";
    problem = callSizes (signal, longBlock, longBlock, longBlock);
    return problem.isEmpty() ? problem : "after activating again: " + problem;
}

/** A host's play head at a block's start, at 120 BPM (24000 samples to the quarter note). */
struct PlayHeadCase
{
    const char* name;
    const char* testName;
    double startQuarters;
    bool tempoKnown;
    bool loopActive;
};

constexpr double samplesPerQuarter = 60.0 * sampleRate / 120.0;
constexpr double loopStart = 1.0, loopEnd = 1.5;

const PlayHeadCase playHeadCases[] {
    // The loop's end (1.5, sample 36000) comes 1200 samples into the block.
    { "reaching the loop's end", "ReachingTheLoopEnd", 1.45, true, true },
    // Past the loop's end a host plays on.
    { "beyond the loop's end", "BeyondTheLoopEnd", 1.6, true, true },
    { "with the loop off", "WithTheLoopOff", 1.45, true, false },
    // Without a tempo the time in quarter notes cannot be moved on, nor the loop's end found.
    { "without a tempo", "WithoutATempo", 1.45, false, true },
};

juce::String playHeadFollowsTheHostsLoop (const PlayHeadCase& playHeadCase)
{
    constexpr int longBlock = 4096;
    Vst3Host host ({}, VORN_PROBE_PLUGIN_VST3);
    if (! host.isReady())
        return "the probe did not start";

    using Context = Vst::ProcessContext;
    Context context {};
    context.sampleRate = sampleRate;
    context.projectTimeSamples = (int64) std::llround (playHeadCase.startQuarters * samplesPerQuarter);
    context.continousTimeSamples = context.projectTimeSamples;
    context.projectTimeMusic = playHeadCase.startQuarters;
    context.barPositionMusic = 0.0;
    context.cycleStartMusic = loopStart;
    context.cycleEndMusic = loopEnd;
    context.tempo = 120.0;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    context.state = Context::kPlaying | Context::kProjectTimeMusicValid | Context::kBarPositionValid
                  | Context::kCycleValid | Context::kTimeSigValid
                  | (playHeadCase.tempoKnown ? Context::kTempoValid : 0u)
                  | (playHeadCase.loopActive ? Context::kCycleActive : 0u);

    juce::AudioBuffer<float> signal (2, longBlock);
    signal.clear();
    if (! host.process (signal, 0, longBlock, {}, &context))
        return "process failed";

    const auto calls = probeCalls (signal, longBlock);
    if (calls.size() != (size_t) (longBlock / preparedSize))
        return juce::String ((int) calls.size()) + " calls, expected " + juce::String (longBlock / preparedSize);

    juce::String problem;
    for (const auto& call : calls)
    {
        // Where a host sending blocks of preparedSize would be at this piece's start: a looping
        // host goes back to the loop's start where it reaches the loop's end (which only a
        // tempo places in samples).
        auto samples = (double) context.projectTimeSamples + call.start;
        auto quarters = playHeadCase.startQuarters + call.start / samplesPerQuarter;
        if (playHeadCase.loopActive && playHeadCase.tempoKnown && playHeadCase.startQuarters < loopEnd && quarters >= loopEnd)
        {
            quarters -= loopEnd - loopStart;
            samples -= (loopEnd - loopStart) * samplesPerQuarter;
        }
        const bool first = call.start == 0;
        const bool ppqKnown = first || playHeadCase.tempoKnown;

        juce::String wrong;
        if (call[probe::hasPosition] != 1.0f)
            wrong << " no position;";
        if (call[probe::timeInSamples] != (float) samples)
            wrong << " time " << call[probe::timeInSamples] << " samples, expected " << samples << ";";
        if (call[probe::hasPpq] != (ppqKnown ? 1.0f : 0.0f))
            wrong << (ppqKnown ? " no position in quarter notes;" : " a position in quarter notes it cannot know;");
        else if (ppqKnown && std::abs (call[probe::ppq] - quarters) > 1.0e-5)
            wrong << " at " << call[probe::ppq] << " quarter notes, expected " << quarters << ";";
        // The loop is the host's setting, the same for the whole block.
        if (call[probe::looping] != (playHeadCase.loopActive ? 1.0f : 0.0f))
            wrong << " looping " << call[probe::looping] << ";";
        if (call[probe::hasLoop] != 1.0f || call[probe::loopStart] != (float) loopStart || call[probe::loopEnd] != (float) loopEnd)
            wrong << " loop " << call[probe::loopStart] << " to " << call[probe::loopEnd] << ";";
        // The bar start is known at the block's start only.
        if (call[probe::hasBarStart] != (first ? 1.0f : 0.0f))
            wrong << (first ? " no bar start;" : " a bar start it cannot know;");

        if (wrong.isNotEmpty())
            problem << "piece at " << call.start << ":" << wrong << "\n";
    }
    return problem.isEmpty() ? problem : juce::String (playHeadCase.name) + ":\n" + problem;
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

TEST (VornVst3LongBlocksDriven, NeverExceedThePreparedSizeAfterASetupWhileActive)
{
    EXPECT_FINE_IN_A_CHILD (setupWhileActiveKeepsThePreparedSize());
}

class VornVst3LongBlocksPlayHead : public testing::TestWithParam<int>
{
};

TEST_P (VornVst3LongBlocksPlayHead, GivesEachPieceThePlayHeadOfItsStart)
{
    EXPECT_FINE_IN_A_CHILD (playHeadFollowsTheHostsLoop (playHeadCases[GetParam()]));
}

INSTANTIATE_TEST_SUITE_P (Cases, VornVst3LongBlocksPlayHead, testing::Range (0, (int) std::size (playHeadCases)),
                          [] (const auto& info) { return std::string (playHeadCases[info.param].testName); });
