// Loads the built Vorn plug-in through JUCE's VST3 and VST2 hosting and checks what a host sees:
// the parameter list and its texts, the bus layouts, the latency reports, the audio (against an
// in-process processor fed the same input and settings) and the state chunk.
#include <gtest/gtest.h>

#include "support/FactoryContent.h"
#include "support/PluginHost.h"
#include "support/ProcessorSupport.h"

#include "PluginProcessor.h"
#include "quorvane/AtomicFile.h"

#include <cmath>
#include <vector>

using PluginHost::Format;

namespace
{
// Every load and every prepareToPlay in this file uses these two values, and so does the
// in-process processor. Hosted and local output therefore line up sample for sample, and so do
// their latency reports.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// id is the processor's string ID, which is checked against paramID locally and against the hashed
// ID in VST3. name is the name the host shows, and text is the value text at the default.
struct ExpectedParameter
{
    juce::String id, name, text;
};

/** The host-visible list, in order, with each parameter's text at its default. */
std::vector<ExpectedParameter> expectedParameters()
{
    // The global "enable" comes first, so each section's seven parameters start at index 1. The
    // count is 1 + 9 × 7 + 6 = 70, the number the tests assert.
    std::vector<ExpectedParameter> list { { "enable", "Enabled", "Enabled" } };

    // This array and sectionIds are read in parallel by index, so both must keep the same order
    // and the same length of nine.
    const char* displayNames[] = { "Low Band", "Mid Band", "High Band", "Mid Channel", "Side Channel",
                                   "Left Channel", "Right Channel", "Clipper", "Post" };
    const char* sectionIds[] = { "low_band", "mid_band", "high_band", "mid_channel", "high_channel",
                                 "left_channel", "right_channel", "single", "post" };

    // Each section adds seven entries in a fixed order: threshold, shape, mode, gain, enable,
    // mute, link. That order is the host's index order, so moving one entry shifts every later
    // index.
    for (int i = 0; i < 9; ++i)
    {
        const juce::String id (sectionIds[i]), name (displayNames[i]);
        list.push_back ({ "threshold_" + id, name + " Threshold", "0.0dB" });
        list.push_back ({ "shape_" + id, name + " Shape", "0%" });
        list.push_back ({ "mode_" + id, name + " Type", "Soft I" });
        list.push_back ({ "gain_" + id, name + " Gain", "0.0dB" });
        list.push_back ({ "enable_" + id, name + " Enable", "On" });
        list.push_back ({ "mute_" + id, name + " Mute", "Unmuted" });
        list.push_back ({ "link_" + id, name + " Link", "Unlinked" });
    }

    // The six global parameters come after all sections, at indices 64 to 69.
    list.push_back ({ "crossover_low", "XOver Low", "160.0Hz" });
    list.push_back ({ "crossover_high", "XOver High", "3500.0Hz" });
    list.push_back ({ "solo_band", "Solo Band", "None" });
    list.push_back ({ "layout", "Layout", "Single Band" });
    list.push_back ({ "in_gain", "Input Gain", "0.0dB" });
    list.push_back ({ "oversampling", "Oversampling", "Off" });
    return list;
}

/** One parameter value in the parameter's own range (a choice's index, a switch's 0 or 1). */
struct Setting
{
    juce::String id;
    // The value is in the parameter's own range, for example -3.5 for a threshold in dB or 2 for a
    // choice index. apply converts it to the normalised value that a host sets.
    float value;
};

// Searches the local processor's list linearly for the string ID. Its index also addresses the
// hosted instance only because the first test proves both lists share one order. A missing ID
// records a non-fatal failure and returns -1.
int indexOf (TamrickAudioProcessor& processor, const juce::String& id)
{
    const auto& parameters = processor.getParameters();
    // The dynamic_cast skips any parameter without a string ID, so only parameters with a paramID
    // can match.
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]); withId != nullptr && withId->paramID == id)
            return i;
    ADD_FAILURE() << "no parameter " << id;
    return -1;
}

/** Sets the same normalised values on the in-process processor and, by index, on the hosted one. */
void apply (const std::vector<Setting>& settings, TamrickAudioProcessor& local, juce::AudioPluginInstance* hosted)
{
    // Each setting is converted once through the local parameter's range, and that same normalised
    // value goes to both processors. The hosted one is reached by index, because VST2 exposes
    // nothing else.
    for (const auto& setting : settings)
    {
        auto* parameter = local.apvts.getParameter (setting.id);
        // A fatal assertion here returns from apply only, so the settings after a missing ID stay
        // unset on both sides.
        ASSERT_NE (parameter, nullptr) << setting.id;
        const auto normalised = parameter->convertTo0to1 (setting.value);
        parameter->setValueNotifyingHost (normalised);

        // hosted is null when only the local processor is set, as when preset files are written
        // from it.
        if (hosted != nullptr)
            hosted->getParameters()[indexOf (local, setting.id)]->setValueNotifyingHost (normalised);
    }
}

/** Deterministic noise with peaks near full scale, so every clipper has something to do. */
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // nextFloat is in [0, 1), so samples fall in [-0.95, 0.95). For example, 0.75 maps to 0.95 ×
    // 0.5 = 0.475. Copying one filled buffer gives the hosted and local processors identical
    // input.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.95f * (random.nextFloat() * 2.0f - 1.0f));
}

// Builds a layout with exactly one input bus and one output bus, the shape the plug-in's main bus
// uses.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

using processor_test::inProcessLatency;
} // namespace

//==============================================================================
class VornHosting : public testing::TestWithParam<Format>
{
protected:
    // Loads the built binary for the current format at the file's sample rate and block size. It
    // does not prepare the instance; each test calls prepareToPlay itself.
    std::unique_ptr<juce::AudioPluginInstance> load() const
    {
        return PluginHost::load (GetParam(), PluginHost::builtVorn (GetParam()), sampleRate, blockSize);
    }

    /** The parameters the processor declares; VST3 appends the wrapper's own "Bypass" (and
        "Program" when there are programs), which are not the processor's. */
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
    {
        // Only trailing "Bypass" or "Program" entries are dropped, in either order, so a processor
        // parameter with such a name earlier in the list would stay. Under VST2 nothing is
        // removed.
        auto parameters = plugin.getParameters();
        while (! parameters.isEmpty()
               && (parameters.getLast()->getName (64) == "Bypass" || parameters.getLast()->getName (64) == "Program"))
            parameters.removeLast();
        return parameters;
    }
};

TEST_P (VornHosting, DeclaresSeventyParametersInOrderWithTheirDefaultTexts)
{
    juce::PluginDescription description;
    auto plugin = PluginHost::load (GetParam(), PluginHost::builtVorn (GetParam()), sampleRate, blockSize, &description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Vorn");
    EXPECT_EQ (description.manufacturerName, "Quorvane");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    const auto expected = expectedParameters();
    // This checks the helper's own list before it is used as the reference, so a miscounted table
    // fails here rather than in the loop.
    ASSERT_EQ (expected.size(), 70u);

    const auto parameters = ownParameters (*plugin);
    ASSERT_EQ (parameters.size(), 70);
    // VST2 appends no wrapper parameters, so its whole list must be exactly the processor's 70.
    if (GetParam() == Format::vst2)
        EXPECT_EQ (plugin->getParameters().size(), 70);

    for (int i = 0; i < 70; ++i)
    {
        const auto& e = expected[(size_t) i];
        auto* p = parameters[i];
        EXPECT_EQ (p->getName (64), e.name) << i;
        EXPECT_EQ (p->getCurrentValueAsText(), e.text) << e.id;

        // VST3 exposes the identifier as JUCE's hash of the string ID; VST2 only an index.
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (withId, nullptr) << i;
        // Under VST3 the ID is the decimal text of the hash that convertJuceParameterId gives for
        // the string ID. Under VST2 it is the index as text, for example "12" for the thirteenth
        // parameter.
        if (GetParam() == Format::vst3)
            EXPECT_EQ (withId->getParameterID(), juce::String (juce::VST3ClientExtensions::convertJuceParameterId (e.id))) << e.id;
        else
            EXPECT_EQ (withId->getParameterID(), juce::String (i));
    }

    // The host's list matches the in-process processor's, name for name and text for text.
    TamrickAudioProcessor local;
    const auto& localParameters = local.getParameters();
    ASSERT_EQ (localParameters.size(), 70);
    // The local processor is the reference. Its IDs must match the expected table, and its names
    // and default texts must match what the host sees.
    for (int i = 0; i < 70; ++i)
    {
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (localParameters[i])->paramID, expected[(size_t) i].id);
        EXPECT_EQ (localParameters[i]->getName (64), parameters[i]->getName (64));
        EXPECT_EQ (localParameters[i]->getCurrentValueAsText(), parameters[i]->getCurrentValueAsText());
    }
}

// Each case sets one value on both processors and reads the hosted text back. For example,
// "layout" at 2.0 must read "Mid / Side", and "oversampling" at 4.0 must read "16x".
TEST_P (VornHosting, ParameterTextsFollowTheValueSet)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    TamrickAudioProcessor local;

    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "threshold_post", -3.5f, "-3.5dB" },
        { "shape_single", 0.25f, "25%" },
        { "mode_single", 0.0f, "Hard" },
        { "enable", 0.0f, "Bypassed" },
        { "link_low_band", 1.0f, "Linked" },
        { "layout", 2.0f, "Mid / Side" },
        { "solo_band", 1.0f, "Mid" },
        { "oversampling", 4.0f, "16x" },
        { "crossover_high", 2000.0f, "2000.0Hz" },
    };

    // Cases are applied in turn without a reset, so every later case runs with the earlier values
    // still set.
    for (const auto& c : cases)
    {
        apply ({ { c.id, c.value } }, local, plugin.get());
        EXPECT_EQ (plugin->getParameters()[indexOf (local, c.id)]->getCurrentValueAsText(), c.text) << c.id;
    }
}

TEST_P (VornHosting, AcceptsMonoAndStereoAndRefusesTheRest)
{
    using CS = juce::AudioChannelSet;
    const auto format = GetParam();

    // JUCE's VST2 hosting cannot ask a plug-in which layouts it supports; only VST3 can.
    if (format == Format::vst3)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);

        struct Case { CS in, out; bool supported; };
        const Case cases[] = {
            { CS::stereo(), CS::stereo(), true },
            { CS::mono(), CS::mono(), true },
            { CS::mono(), CS::stereo(), false },
            { CS::stereo(), CS::mono(), false },
            { CS::create5point1(), CS::create5point1(), false },
            { CS::quadraphonic(), CS::quadraphonic(), false },
        };
        for (const auto& c : cases)
            EXPECT_EQ (plugin->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported)
                << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // Both formats: switched to mono, the plug-in processes one channel as the processor does.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // The layout is switched before preparation, so prepareToPlay sizes the plug-in for one
    // channel.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (CS::mono(), CS::mono())));
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 1);
    plugin->prepareToPlay (sampleRate, blockSize);

    TamrickAudioProcessor local;
    // The local processor takes the same mono layout, so both process one channel from the same
    // input.
    ASSERT_TRUE (local.setBusesLayout (layoutOf (CS::mono(), CS::mono())));
    local.prepareToPlay (sampleRate, blockSize);

    // Left / Right on mono runs both channel sections over the one channel.
    apply ({ { "layout", 3.0f }, { "threshold_left_channel", -6.0f }, { "mode_left_channel", 0.0f },
             { "threshold_right_channel", -12.0f }, { "mode_right_channel", 0.0f } },
           local, plugin.get());

    juce::Random random (7);
    juce::MidiBuffer midi;
    float largest = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> hosted (1, blockSize), expected (1, blockSize);
        fillNoise (hosted, random);
        expected.makeCopyOf (hosted);
        plugin->processBlock (hosted, midi);
        local.processBlock (expected, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            // ASSERT_NEAR stops the test at the first sample that differs by more than 1e-6,
            // naming the block and sample.
            ASSERT_NEAR (hosted.getSample (0, i), expected.getSample (0, i), 1.0e-6f) << block << ":" << i;
            largest = juce::jmax (largest, std::abs (hosted.getSample (0, i)));
        }
    }
    // The peak must stay at or under -12 dB (a gain of about 0.251), the lower of the two channel
    // thresholds. The one channel therefore carries the stricter section's clipping.
    EXPECT_LE (largest, juce::Decibels::decibelsToGain (-12.0f) + 1.0e-6f);
    plugin->releaseResources();
}

TEST_P (VornHosting, ReportsTheOversamplersLatencyAfterTheNextBlock)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    // At oversampling 0 there is no latency, so the first report is zero.
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    // This processor is only used to look up indices and value ranges; it never processes audio.
    TamrickAudioProcessor names;
    auto* oversampling = plugin->getParameters()[indexOf (names, "oversampling")];
    auto* range = names.apvts.getParameter ("oversampling");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // After the change and a 50 ms pump, the latency must still be the old one. It only follows
    // after a processed block and a 200 ms pump, which lets the asynchronous report reach the
    // host.
    auto switchTo = [&] (int index)
    {
        const auto before = plugin->getLatencySamples();
        oversampling->setValueNotifyingHost (range->convertTo0to1 ((float) index));
        PluginHost::pumpMessages (50);
        EXPECT_EQ (plugin->getLatencySamples(), before) << "reported before the next block";

        buffer.clear();
        plugin->processBlock (buffer, midi);
        // The plug-in tells its host asynchronously, through the message thread.
        PluginHost::pumpMessages (200);
    };

    // Index 0 is skipped here because its latency is zero. Each other oversampler must report the
    // same nonzero latency as the in-process processor.
    for (int index = 1; index < OversamplingManager::numOversamplers; ++index)
    {
        const auto expected = inProcessLatency (index);
        EXPECT_GT (expected, 0) << index;
        switchTo (index);
        EXPECT_EQ (plugin->getLatencySamples(), expected) << "oversampling index " << index;
    }

    // Switching back must return the latency report to zero.
    switchTo (0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

TEST_P (VornHosting, StateRoundTripsIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    TamrickAudioProcessor local;

    // Twelve settings, each away from its default, so the count of changed values after the round
    // trip can prove that none was lost.
    apply ({ { "layout", 1.0f }, { "oversampling", 2.0f }, { "threshold_mid_band", -7.5f }, { "mode_mid_band", 0.0f },
             { "shape_low_band", 0.4f }, { "link_post", 1.0f }, { "mute_high_band", 1.0f }, { "solo_band", 2.0f },
             { "crossover_low", 250.0f }, { "crossover_high", 5000.0f }, { "in_gain", -4.0f }, { "enable_single", 0.0f } },
           local, first.get());
    PluginHost::pumpMessages (50);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    PluginHost::pumpMessages (50);

    // Both instances and the in-process processor given the same settings agree on every value.
    const auto firstParameters = ownParameters (*first);
    const auto secondParameters = ownParameters (*second);
    const auto& localParameters = local.getParameters();
    ASSERT_EQ (secondParameters.size(), 70);
    int changed = 0;
    for (int i = 0; i < 70; ++i)
    {
        const auto name = localParameters[i]->getName (64);
        // The first instance is also compared with the local one. If apply had not reached the
        // hosted instance, the state would carry defaults and the round trip would prove nothing.
        EXPECT_NEAR (firstParameters[i]->getValue(), localParameters[i]->getValue(), 1.0e-6f) << name;
        EXPECT_NEAR (secondParameters[i]->getValue(), localParameters[i]->getValue(), 1.0e-6f) << name;
        EXPECT_EQ (secondParameters[i]->getCurrentValueAsText(), localParameters[i]->getCurrentValueAsText()) << name;
        if (std::abs (localParameters[i]->getValue() - localParameters[i]->getDefaultValue()) > 1.0e-6f)
            ++changed;
    }
    // This counts local values that differ from their defaults. Twelve means every setting took
    // effect; a setting equal to its default would lower the count.
    EXPECT_EQ (changed, 12);

    // The restored instance runs with the restored oversampling: its latency follows.
    second->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    second->processBlock (buffer, midi);
    PluginHost::pumpMessages (200);
    // The restored oversampling index is 2, so after one block and a pump the latency must equal
    // the in-process latency at index 2.
    EXPECT_EQ (second->getLatencySamples(), inProcessLatency (2));
    second->releaseResources();
}

// A host may load both formats of the plug-in into one process; their copies of JUCE and of the
// shared code must stay apart (they once shared JUCE's singletons and crashed saving state).
TEST (VornHostingBothFormats, RunSideBySideInOneProcess)
{
    // Both formats stay loaded for the whole test, so their code is live in the process at the
    // same time.
    auto vst3 = PluginHost::load (Format::vst3, VORN_PLUGIN_VST3, sampleRate, blockSize);
    auto vst2 = PluginHost::load (Format::vst2, VORN_PLUGIN_VST2, sampleRate, blockSize);
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (vst2, nullptr);

    TamrickAudioProcessor local;
    // One index serves both formats, because both list the processor's parameters in the same
    // order from the start.
    const auto thresholdIndex = indexOf (local, "threshold_single");
    const auto normalised = local.apvts.getParameter ("threshold_single")->convertTo0to1 (-9.0f);

    for (auto* plugin : { vst3.get(), vst2.get() })
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        plugin->getParameters()[thresholdIndex]->setValueNotifyingHost (normalised);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (3);
        fillNoise (buffer, random);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, blockSize)));

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        ASSERT_GT (state.getSize(), 8u);
        // The chunk is restored into the same instance that saved it, which makes this format's
        // copy of the shared code both save and load state.
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        PluginHost::pumpMessages (50);
        EXPECT_EQ (plugin->getParameters()[thresholdIndex]->getCurrentValueAsText(), "-9.0dB");
        plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, VornHosting, testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (PluginHost::name (info.param)); });

//==============================================================================
namespace
{
struct AudioCase
{
    const char* name;
    std::vector<Setting> settings;
};

// The list is built once, on first use. Its indices are the test parameters, and its names become
// part of each test's name.
const std::vector<AudioCase>& audioCases()
{
    static const std::vector<AudioCase> list {
        { "SingleBandHardMinus6", { { "mode_single", 0.0f }, { "threshold_single", -6.0f } } },
        { "MultiBand", { { "layout", 1.0f }, { "threshold_low_band", -9.0f }, { "mode_mid_band", 0.0f },
                         { "threshold_mid_band", -6.0f }, { "shape_high_band", 0.5f }, { "threshold_high_band", -12.0f },
                         { "crossover_low", 300.0f } } },
        { "SingleBandOversampled2x", { { "oversampling", 1.0f }, { "mode_single", 0.0f }, { "threshold_single", -6.0f },
                                       { "threshold_post", -3.0f }, { "gain_post", 1.5f }, { "in_gain", 3.0f } } },
        { "MidSideOversampled2x", { { "layout", 2.0f }, { "oversampling", 1.0f }, { "threshold_mid_channel", -6.0f },
                                    { "threshold_high_channel", -12.0f }, { "mode_high_channel", 0.0f } } },
    };
    return list;
}
} // namespace

class VornHostingAudio : public testing::TestWithParam<std::tuple<Format, int>>
{
};

TEST_P (VornHostingAudio, OutputMatchesTheInProcessProcessor)
{
    const auto [format, caseIndex] = GetParam();
    const auto& audioCase = audioCases()[(size_t) caseIndex];

    auto plugin = PluginHost::load (format, PluginHost::builtVorn (format),
                                    sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);

    TamrickAudioProcessor local;
    local.prepareToPlay (sampleRate, blockSize);
    // Settings are applied after preparation on both processors, in the same order, so both start
    // from the same values.
    apply (audioCase.settings, local, plugin.get());

    juce::Random random (42);
    juce::MidiBuffer midi;
    float largestDifference = 0.0f, largestChange = 0.0f;

    // Sixteen blocks run back to back on the same instances, so filter and oversampler state
    // carries across blocks exactly as in a host.
    for (int block = 0; block < 16; ++block)
    {
        juce::AudioBuffer<float> input (2, blockSize);
        fillNoise (input, random);
        juce::AudioBuffer<float> hosted, expected;
        hosted.makeCopyOf (input);
        expected.makeCopyOf (input);

        plugin->processBlock (hosted, midi);
        local.processBlock (expected, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_TRUE (std::isfinite (hosted.getSample (ch, i)));
                largestDifference = juce::jmax (largestDifference, std::abs (hosted.getSample (ch, i) - expected.getSample (ch, i)));
                // The change is measured against the untouched input, to show the settings
                // actually alter the signal.
                largestChange = juce::jmax (largestChange, std::abs (hosted.getSample (ch, i) - input.getSample (ch, i)));
            }
    }

    EXPECT_LE (largestDifference, 1.0e-6f) << audioCase.name;
    // The settings must change the sound, or the comparison would prove nothing.
    EXPECT_GT (largestChange, 0.05f) << audioCase.name;
    PluginHost::pumpMessages (200);
    // After the pump, any latency report the plug-in made asynchronously has reached the host, so
    // both sides can be compared.
    EXPECT_EQ (plugin->getLatencySamples(), local.getLatencySamples());
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, VornHostingAudio,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2),
                                            testing::Range (0, (int) audioCases().size())),
                          [] (const auto& info)
                          {
                              return std::string (PluginHost::name (std::get<0> (info.param))) + "_"
                                   + audioCases()[(size_t) std::get<1> (info.param)].name;
                          });

//==============================================================================
// The host's program list is the preset list. Without a factory folder (as here) the built-in
// "Initial Patch" is not listed and index 0 is the first user preset, which loads its own file.
TEST_P (VornHosting, ProgramsAreThePresetList)
{
    // The test is skipped when factory content cannot be cleared, because factory presets would
    // enter the program list.
    if (const auto reason = vorn_test::clearFactoryContent(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Quorvane").getChildFile ("Vorn").getChildFile ("Presets");
    // Deleting and recreating the folder leaves only the two presets written below.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    {
        TamrickAudioProcessor writer;
        const struct { const char* name; float threshold; } presets[] = { { "Crunch", -9.0f }, { "Air", -3.0f } };
        for (const auto& preset : presets)
        {
            // The writer keeps each setting, so "Air" is saved after "Crunch" with only the
            // threshold changed again.
            apply ({ { "threshold_single", preset.threshold } }, writer, nullptr);
            auto xml = writer.presetManager.createPresetXml (preset.name, "", "", "Tests");
            ASSERT_NE (xml, nullptr);
            ASSERT_TRUE (quorvane::AtomicFile::write (folder.getChildFile (juce::String (preset.name) + ".qpre"),
                                                                       quorvane::PresetManager::presetXmlToText (*xml)));
        }
    }

    TamrickAudioProcessor local;
    const auto threshold = indexOf (local, "threshold_single");

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // "Air" is listed first though it was written second, and the first entry is also the current
    // program after loading.
    ASSERT_EQ (plugin->getNumPrograms(), 2);
    EXPECT_EQ (plugin->getProgramName (0), "Air");
    EXPECT_EQ (plugin->getProgramName (1), "Crunch");
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    plugin->setCurrentProgram (1);
    PluginHost::pumpMessages (100);
    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    // The threshold's index is below 70, so it addresses the same parameter whether or not VST3
    // appends "Program".
    EXPECT_EQ (ownParameters (*plugin)[threshold]->getCurrentValueAsText(), "-9.0dB");

    plugin->setCurrentProgram (0);
    PluginHost::pumpMessages (100);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    EXPECT_EQ (ownParameters (*plugin)[threshold]->getCurrentValueAsText(), "-3.0dB");
    folder.deleteRecursively();
}

// A VST2 host hears of every parameter change the plug-in reports (audioMasterAutomate) as an
// edit: Qtractor marked a session modified as soon as it opened, and a host writing automation may
// record them. Restoring the host's own chunk reports no change, only that the values changed (one
// display update); a program the host changes still reports its parameters' changes.
TEST (VornVst2, ARestoreReportsNoEditsButOneDisplayUpdate)
{
    if (const auto reason = vorn_test::clearFactoryContent(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    const auto folder = vorn_test::userPresets();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    TamrickAudioProcessor local;
    // Both presets hold the same in_gain of 2.0 dB, so whichever program is switched to later, its
    // text reads "2.0dB".
    for (const auto* name : { "Air", "Crunch" })
    {
        TamrickAudioProcessor writer;
        apply ({ { "threshold_single", -9.0f }, { "in_gain", 2.0f } }, writer, nullptr);
        auto xml = writer.presetManager.createPresetXml (name, "", "", "Tests");
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (quorvane::AtomicFile::write (folder.getChildFile (juce::String (name) + ".qpre"),
                                                  quorvane::PresetManager::presetXmlToText (*xml)));
    }

    juce::MemoryBlock state;
    {
        auto first = PluginHost::load (Format::vst2, VORN_PLUGIN_VST2, sampleRate, blockSize);
        ASSERT_NE (first, nullptr);
        // local takes these values too, and keeps them, so it is the reference for the restored
        // in_gain of -4 dB.
        apply ({ { "layout", 1.0f }, { "oversampling", 2.0f }, { "in_gain", -4.0f }, { "threshold_mid_band", -7.5f } }, local, first.get());
        PluginHost::pumpMessages (50);
        first->getStateInformation (state);
    }

    struct Counter : juce::AudioProcessorListener
    {
        // Each reported parameter change counts as an edit; each general change notice counts as a
        // display update.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++edits; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++displayUpdates; }
        int edits = 0, displayUpdates = 0;
    } counter;

    auto second = PluginHost::load (Format::vst2, VORN_PLUGIN_VST2, sampleRate, blockSize);
    ASSERT_NE (second, nullptr);
    // Messages from loading are pumped before the listener is added, so only the restore's notices
    // are counted.
    PluginHost::pumpMessages (50);
    second->addListener (&counter);
    second->setStateInformation (state.getData(), (int) state.getSize());
    PluginHost::pumpMessages (100);
    EXPECT_EQ (counter.edits, 0);
    EXPECT_EQ (counter.displayUpdates, 1);
    const auto gain = indexOf (local, "in_gain");
    EXPECT_NEAR (second->getParameters()[gain]->getValue(), local.getParameters()[gain]->getValue(), 1.0e-6f);

    // A program change within a second of a restore is taken for the host re-applying its own.
    ASSERT_EQ (second->getNumPrograms(), 2);
    // Waiting 1100 ms passes the one-second window after a restore. The program change below is
    // then taken as the host's own.
    PluginHost::pumpMessages (1100);
    // This switches to whichever program is not current, so a change always happens.
    second->setCurrentProgram (second->getCurrentProgram() == 0 ? 1 : 0);
    PluginHost::pumpMessages (100);
    EXPECT_GT (counter.edits, 0) << "a program's changes are still reported";
    EXPECT_EQ (second->getParameters()[gain]->getCurrentValueAsText(), "2.0dB");
    second->removeListener (&counter);
    folder.deleteRecursively();
}

//==============================================================================
// The host's own bypass (VST3: the wrapper's "Bypass" parameter; VST2: effSetBypass) keeps the
// reported latency: the bypassed impulse comes out where the processed one does.
TEST_P (VornHosting, HostBypassDelaysByTheReportedLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);

    TamrickAudioProcessor names;
    auto* oversampling = plugin->getParameters()[indexOf (names, "oversampling")];
    // Oversampling index 2 gives the 61-sample latency asserted below.
    oversampling->setValueNotifyingHost (names.apvts.getParameter ("oversampling")->convertTo0to1 (2.0f));

    juce::MidiBuffer midi;
    // Two silent blocks come first, then an impulse of 0.5 at sample 100. The strict comparison
    // keeps the earliest largest sample on channel 0, starting from index 0.
    auto impulseComesOutAt = [&]
    {
        // Two blocks first: past the switch's crossfade.
        for (int block = 0; block < 2; ++block)
        {
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            plugin->processBlock (silence, midi);
        }
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        buffer.setSample (0, 100, 0.5f);
        buffer.setSample (1, 100, 0.5f);
        plugin->processBlock (buffer, midi);
        int at = 0;
        for (int i = 0; i < blockSize; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, at)))
                at = i;
        return std::pair { at, buffer.getSample (0, at) };
    };

    const auto processed = impulseComesOutAt();
    PluginHost::pumpMessages (200);
    // 100 + 61 = 161 is inside the 512-sample block, so the impulse comes out in the same block it
    // went in.
    ASSERT_EQ (plugin->getLatencySamples(), 61);
    EXPECT_EQ (processed.first, 100 + 61);

    bypass->setValueNotifyingHost (1.0f);
    const auto bypassed = impulseComesOutAt();
    EXPECT_EQ (bypassed.first, 100 + 61);
    // Exact equality holds because the bypassed path only delays the samples; it never scales
    // them.
    EXPECT_EQ (bypassed.second, 0.5f);   // the input itself, only delayed

    bypass->setValueNotifyingHost (0.0f);
    // After the bypass is released, processing resumes with the same delay, so there is no jump in
    // timing.
    EXPECT_EQ (impulseComesOutAt().first, 100 + 61);
    plugin->releaseResources();
}

// Bypassed before it plays, by "enable" or by the host's own bypass, and whether the bypass is set
// before the preparation or comes with a saved session restored before or after it, the plug-in
// gives the input delayed by the reported latency from its first sample, bit for bit.
TEST_P (VornHosting, BypassedFromTheStartIsTheDelayedInputFromTheFirstSample)
{
    enum class Start { beforePreparation, restoredBeforePreparation, restoredAfterPreparation };
    const std::pair<Start, const char*> starts[] = {
        { Start::beforePreparation, "bypassed before the preparation" },
        { Start::restoredBeforePreparation, "saved bypassed, restored before the preparation" },
        { Start::restoredAfterPreparation, "saved bypassed, restored after the preparation" },
    };

    // Each oversampler is tried with both kinds of bypass and all three starts, which makes six
    // runs per index.
    for (int index = 0; index < OversamplingManager::numOversamplers; ++index)
    {
        const auto latency = inProcessLatency (index);

        for (const auto hostBypass : { false, true })
        {
            for (const auto& [start, startName] : starts)
            {
                const auto where = juce::String (hostBypass ? "host bypass" : "enable") + ", oversampling "
                                 + juce::String (index) + ", " + startName;

                // In Gain at its maximum into the lowest threshold: any processed audio shows.
                TamrickAudioProcessor local;
                // With the host's bypass, "enable" stays at 1, so only the host bypasses.
                // Otherwise "enable" at 0 is the bypass. The gain of 18 dB into a threshold of -18
                // dB makes any processing visible.
                const std::vector<Setting> settings { { "oversampling", (float) index }, { "in_gain", 18.0f },
                                                      { "threshold_single", -18.0f }, { "enable", hostBypass ? 1.0f : 0.0f } };

                auto bypassed = [&] (juce::AudioPluginInstance& instance)
                {
                    apply (settings, local, &instance);
                    if (hostBypass)
                        instance.getBypassParameter()->setValueNotifyingHost (1.0f);
                };

                auto plugin = load();
                ASSERT_NE (plugin, nullptr);
                ASSERT_NE (plugin->getBypassParameter(), nullptr);

                if (start == Start::beforePreparation)
                {
                    bypassed (*plugin);
                    plugin->prepareToPlay (sampleRate, blockSize);
                }
                else
                {
                    // A separate instance is set up, bypassed and saved, so the chunk carries the
                    // bypass as a saved session would.
                    auto saved = load();
                    ASSERT_NE (saved, nullptr);
                    bypassed (*saved);
                    PluginHost::pumpMessages (50);
                    juce::MemoryBlock state;
                    saved->getStateInformation (state);

                    if (start == Start::restoredAfterPreparation)
                        plugin->prepareToPlay (sampleRate, blockSize);
                    // Whether prepareToPlay comes before or after this restore is the difference
                    // between the two restored starts.
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                    // A VST2 host keeps its bypass apart from the plug-in's chunk and sets it
                    // again on the restored instance.
                    if (hostBypass && GetParam() == Format::vst2)
                        plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
                    if (start == Start::restoredBeforePreparation)
                        plugin->prepareToPlay (sampleRate, blockSize);
                }

                juce::Random random (42);
                juce::MidiBuffer midi;
                constexpr int numBlocks = 8;
                // Input and output are kept whole across all eight blocks, so the delay is checked
                // across block boundaries too.
                juce::AudioBuffer<float> input (2, numBlocks * blockSize), output (2, numBlocks * blockSize);
                for (int block = 0; block < numBlocks; ++block)
                {
                    juce::AudioBuffer<float> buffer (2, blockSize);
                    fillNoise (buffer, random);
                    for (int ch = 0; ch < 2; ++ch)
                        input.copyFrom (ch, block * blockSize, buffer, ch, 0, blockSize);

                    plugin->processBlock (buffer, midi);

                    for (int ch = 0; ch < 2; ++ch)
                        output.copyFrom (ch, block * blockSize, buffer, ch, 0, blockSize);
                }

                juce::AudioBuffer<float> expected (2, input.getNumSamples());
                expected.clear();
                // The expected output is the input shifted by the latency, with the first samples
                // silent. At a latency of 61, expected[61] equals input[0]. firstDifference
                // returns an empty text only when every sample matches exactly.
                for (int ch = 0; ch < 2; ++ch)
                    expected.copyFrom (ch, latency, input, ch, 0, input.getNumSamples() - latency);
                EXPECT_EQ (processor_test::firstDifference (output, expected), juce::String()) << where;
                PluginHost::pumpMessages (100);
                // The latency report is checked only after the pump, once any asynchronous update
                // has reached the host.
                EXPECT_EQ (plugin->getLatencySamples(), latency) << where;
                plugin->releaseResources();
            }
        }
    }
}
