// What a host sends and how it runs, through the built plug-in loaded with JUCE's VST3 and VST2
// hosting: a value that is no number changes nothing, whether it comes as automation, through
// the VST3 controller or typed in; and a host that makes another locale the process's global one
// changes no number the plug-in writes into its state, shows or reads back.
#include <gtest/gtest.h>

#include "support/HostLocale.h"
#include "support/PluginHost.h"
#include "support/RawVst3.h"

#include "PluginProcessor.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace vorn_test;
using PluginHost::Format;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    const char* id;
    float value;  // in the parameter's own range
};

/** The hosted plug-in, with an in-process processor for the product's own conversions. */
class Hosted
{
public:
    explicit Hosted (Format f)
        : format (f), plugin (PluginHost::load (f, PluginHost::builtVorn (f), sampleRate, blockSize))
    {
        if (plugin != nullptr)
            plugin->prepareToPlay (sampleRate, blockSize);
    }

    ~Hosted()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    juce::AudioProcessorParameter& parameter (const juce::String& id)
    {
        const auto& own = local.getParameters();
        for (int i = 0; i < own.size(); ++i)
            if (dynamic_cast<juce::AudioProcessorParameterWithID*> (own[i])->paramID == id)
                return *plugin->getParameters()[i];
        ADD_FAILURE() << "no parameter " << id;
        return *plugin->getParameters()[0];
    }

    /** The 70 parameters of the processor (VST3 adds the wrapper's own after them). */
    juce::Array<juce::AudioProcessorParameter*> parameters() const
    {
        auto all = plugin->getParameters();
        all.removeLast (all.size() - local.getParameters().size());
        return all;
    }

    float normalised (const juce::String& id, float value) { return local.apvts.getParameter (id)->convertTo0to1 (value); }
    float inRange (const juce::String& id, float normalisedValue) { return local.apvts.getParameter (id)->convertFrom0to1 (normalisedValue); }

    /** As a host sets them: then a block, with which VST3 hands the changes to the processor, and
        time for its controller. */
    void set (const std::vector<Setting>& settings)
    {
        for (const auto& s : settings)
            parameter (s.id).setValueNotifyingHost (normalised (s.id, s.value));
        settle();
    }

    void settle()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        process (buffer);
        PluginHost::pumpMessages (100);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    juce::MemoryBlock chunk()   { return PluginHost::getPluginChunk (format, *plugin); }

    /** What the host shows of every parameter, a line each. */
    juce::String texts()
    {
        juce::StringArray list;
        for (auto* p : parameters())
            list.add (p->getCurrentValueAsText());
        return list.joinIntoString ("\n");
    }

    const Format format;
    TamrickAudioProcessor local;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

/** The plug-in's own XML inside its chunk. */
juce::String xmlOf (const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

/** Peak of the second half of a block of a 0.9 sine through the plug-in. */
float peakOfASine (Hosted& hosted)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.9f * std::sin ((float) i * 0.05f));
        hosted.process (buffer);
    }
    return buffer.getMagnitude (blockSize / 2, blockSize / 2);
}

// Hard clipping at -12 dB holds a 0.9 sine near 0.25; bypassed, it passes at 0.9.
const std::vector<Setting> clippingSettings {
    { "mode_single", 0.0f }, { "threshold_single", -12.0f }, { "shape_single", 0.3f },
    { "in_gain", 3.5f }, { "crossover_high", 4250.5f }, { "gain_post", -1.5f },
};
} // namespace

//==============================================================================
class HostValues : public testing::TestWithParam<Format> {};

TEST_P (HostValues, NotANumberForEveryParameterChangesNothing)
{
    Hosted hosted (GetParam());
    ASSERT_NE (hosted.plugin, nullptr);
    hosted.set (clippingSettings);
    ASSERT_LT (peakOfASine (hosted), 0.5f);

    const auto state = xmlOf (hosted.chunk());
    const auto texts = hosted.texts();

    for (const auto nan : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() })
    {
        for (auto* p : hosted.parameters())
            p->setValueNotifyingHost (nan);
        hosted.settle();

        const auto after = xmlOf (hosted.chunk());
        EXPECT_EQ (after, state);
        EXPECT_FALSE (after.containsIgnoreCase ("nan"));
        EXPECT_EQ (hosted.texts(), texts);

        // "enable" went on enabled: the section still clips.
        EXPECT_LT (peakOfASine (hosted), 0.5f);
    }
}

TEST (HostValuesVst3, NotANumberTypedInChangesNothing)
{
    Hosted hosted (Format::vst3);
    ASSERT_NE (hosted.plugin, nullptr);
    hosted.set (clippingSettings);

    for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf" })
    {
        for (const auto& s : clippingSettings)
        {
            auto& p = hosted.parameter (s.id);
            const auto typed = p.getValueForText (text);
            ASSERT_TRUE (std::isfinite (typed)) << s.id << " " << text;
            EXPECT_NEAR (hosted.inRange (s.id, typed), s.value, 1.0e-3f) << s.id << " " << text;
        }
    }

    // A text asked for a value that is no number shows the value the parameter has.
    auto& threshold = hosted.parameter ("threshold_single");
    EXPECT_EQ (threshold.getText (std::numeric_limits<float>::quiet_NaN(), 64), "-12.0dB");
}

// A host that sets a value through the edit controller reads it back from there, shows it and
// saves it: a value that is no number, the program's included, leaves every one as it was.
TEST (HostValuesVst3, NotANumberThroughTheEditControllerIsNotHandedBack)
{
    BareVst3Host host (VORN_PLUGIN_VST3, sampleRate, blockSize);
    ASSERT_TRUE (host.isReady()) << host.problem;
    const auto ids = host.parameterIds();
    ASSERT_GT (ids.size(), 70u);
    std::vector<double> before;
    for (const auto id : ids)
        before.push_back (host.controllerValueOf (id));
    const auto state = xmlOf (host.componentState());

    for (const auto id : ids)
        host.set (id, std::numeric_limits<double>::quiet_NaN());
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    ASSERT_TRUE (host.process (buffer, 0, blockSize));

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (host.controllerValueOf (ids[i]), before[i]) << "parameter " << ids[i];
    EXPECT_EQ (xmlOf (host.componentState()), state);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostValues, testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (PluginHost::name (info.param)); });

//==============================================================================
class HostLocaleHosting : public testing::TestWithParam<std::tuple<Format, int>> {};

TEST_P (HostLocaleHosting, WritesShowsAndReadsTheNumbersOfTheClassicLocale)
{
    const auto [format, localeIndex] = GetParam();
    const auto& hostLocale = hostLocales[localeIndex];
    const auto locale = hostLocale.make();
    if (! locale.has_value())
        GTEST_SKIP() << missingLocaleReason (hostLocale);

    Hosted first (format);
    ASSERT_NE (first.plugin, nullptr);
    const std::vector<Setting> settings {
        { "threshold_single", -16.2f }, { "gain_post", 1.5f }, { "in_gain", -3.7f }, { "shape_low_band", 0.25f },
        { "crossover_low", 160.0f }, { "crossover_high", 4250.5f }, { "mode_mid_band", 3.0f },
    };
    first.set (settings);
    const auto classicChunk = first.chunk();
    const auto classicState = xmlOf (classicChunk);
    const auto classicTexts = first.texts();
    ASSERT_TRUE (classicState.contains ("value=\"4250.5\""));
    ASSERT_TRUE (classicTexts.contains ("\n-16.2dB\n"));

    const ScopedGlobalLocale host (*locale);

    // The state as it is written in the classic locale, also after a restore in this one.
    EXPECT_EQ (xmlOf (first.chunk()), classicState);

    Hosted second (format);
    ASSERT_NE (second.plugin, nullptr);
    PluginHost::setPluginChunk (format, *second.plugin, classicChunk);
    PluginHost::pumpMessages (100);
    EXPECT_EQ (xmlOf (second.chunk()), classicState);
    EXPECT_EQ (second.texts(), classicTexts);
    for (const auto& s : settings)
        EXPECT_NEAR (second.inRange (s.id, second.parameter (s.id).getValue()), s.value, 1.0e-3f) << s.id;

    // A shown text typed back is the value it shows, at every tenth of every parameter's range.
    if (format == Format::vst3)
    {
        EXPECT_NEAR (second.inRange ("threshold_single", second.parameter ("threshold_single").getValueForText ("-16.2dB")),
                     -16.2f, 1.0e-4f);

        int typedBackAsAnother = 0;
        for (auto* p : second.parameters())
        {
            for (int tenth = 0; tenth <= 10; ++tenth)
            {
                const auto text = p->getText ((float) tenth / 10.0f, 64);
                if (p->getText (p->getValueForText (text), 64) != text)
                {
                    ++typedBackAsAnother;
                    ADD_FAILURE() << p->getName (64) << ": " << text;
                }
            }
        }
        EXPECT_EQ (typedBackAsAnother, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (FormatsAndLocales, HostLocaleHosting,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2),
                                            testing::Range (0, (int) std::size (hostLocales))),
                          [] (const auto& info)
                          {
                              return std::string (PluginHost::name (std::get<0> (info.param))) + "_"
                                   + hostLocales[std::get<1> (info.param)].name;
                          });
