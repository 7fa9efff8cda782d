/*
 * Tests the shared processor base through a small product, BaseTestProcessor, that registers five
 * parameters of different kinds, counts the blocks it is handed and records every parameter change
 * the base reports. Its constructor snapshots the state tree and parameter count before calling
 * initialiseState, so the tests can see what the base built on its own. The tests then check the
 * base's fixed answers, the bus layouts it accepts, text and value conversion per registration
 * kind, ranges and defaults, change notification, the process spec and the forwarding of
 * processBlock.
 */
#include <gtest/gtest.h>

#include "ParameterIDs.h"
#include "quorvane/QuorvaneProcessor.h"

#include <vector>

namespace
{
/** A processor on the base with one parameter of each registration kind. */
class BaseTestProcessor : public quorvane::QuorvaneProcessor
{
public:
    // The one channel set is used for both buses, so a mono instance gives a mono-in, mono-out
    // layout. The order of registration below is the order notifyAllParameters is expected to
    // report.
    explicit BaseTestProcessor (juce::AudioChannelSet set = juce::AudioChannelSet::stereo())
        : QuorvaneProcessor (BusesProperties().withInput ("Input", set, true).withOutput ("Output", set, true),
                             [] (ParameterRegistry& parameters)
                             {
                                 // "enable" is the parameter the notification test expects the
                                 // tree not to report; its registration differs from "link"'s by
                                 // the final argument.
                                 parameters.addBoolParameter ("enable", "Enable", "Off", "On", true, false);
                                 parameters.addFloatParameter ("gain", "Gain", -24.0f, 24.0f, -6.0f, "dB");
                                 parameters.addFloatParameterWithText ("shape", "Shape", 0.0f, 1.0f, 0.5f, formatPercent, parsePercent);
                                 // Default choice index 1, which the tests expect as the value 1.0
                                 // and the text "2x".
                                 parameters.addChoiceParameter ("oversampling", "Oversampling", getOversamplingChoices(), 1);
                                 parameters.addBoolParameter ("link", "Link", "Disabled", "Enabled", false);
                             })
    {
        // A copy, so that initialiseState and later parameter changes leave the snapshot as it
        // was.
        stateBeforeInitialise = apvts.state.createCopy();
        parameterCountBeforeInitialise = getParameters().size();
        initialiseState();
    }

    void prepareToPlay (double, int) override {}
    // Halving the buffer lets the processBlock test see that the block reached this override: a
    // sample of 1.0 comes back as 0.5.
    void processAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocksProcessed;
        buffer.applyGain (0.5f);
    }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Appends every report in arrival order; tests clear the vector before the step they check.
    void parameterChanged (const juce::String& id, float value) override { changes.push_back ({ id, value }); }

    struct Change { juce::String id; float value; };
    std::vector<Change> changes;
    int blocksProcessed = 0;

    /** What the product's constructor sees of the tree before it calls initialiseState. */
    juce::ValueTree stateBeforeInitialise;
    int parameterCountBeforeInitialise = 0;
};

// The id must be registered: the returned pointer is dereferenced without a check.
juce::RangedAudioParameter& param (BaseTestProcessor& p, const juce::String& id)
{
    return *p.apvts.getParameter (id);
}
} // namespace

TEST (ProcessorBase, FixedAnswers)
{
    BaseTestProcessor p;
    EXPECT_EQ (p.getName(), "Vorn");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.apvts.state.getType().toString(), "vorn");
    EXPECT_EQ (p.apvts.state.getProperty ("version").toString(), "1.0.1");
}

TEST (ProcessorBase, TheTreeHoldsEveryParameterBeforeTheProductsConstructorRuns)
{
    BaseTestProcessor p;
    // Five, one for each registration in the constructor's lambda.
    EXPECT_EQ (p.parameterCountBeforeInitialise, 5);

    const auto& state = p.stateBeforeInitialise;
    EXPECT_EQ (state.getType().toString(), "vorn");
    ASSERT_EQ (state.getNumChildren(), 5);

    struct Case { const char* id; float value; };
    const Case cases[] = { { "enable", 1.0f }, { "gain", -6.0f }, { "shape", 0.5f }, { "oversampling", 1.0f }, { "link", 0.0f } };
    for (const auto& c : cases)
    {
        const auto child = state.getChildWithProperty ("id", c.id);
        EXPECT_EQ (child.getType().toString(), "PARAM") << c.id;
        ASSERT_TRUE (child.hasProperty ("value")) << c.id;
        EXPECT_FLOAT_EQ ((float) child.getProperty ("value"), c.value) << c.id;
    }
}

TEST (ProcessorBase, BusLayouts)
{
    using CS = juce::AudioChannelSet;
    struct Case { CS in, out; bool supported; };
    const Case cases[] = {
        { CS::mono(), CS::mono(), true },
        { CS::stereo(), CS::stereo(), true },
        { CS::mono(), CS::stereo(), false },
        { CS::stereo(), CS::mono(), false },
        { CS::createLCR(), CS::createLCR(), false },
        { CS::disabled(), CS::disabled(), false },
    };
    BaseTestProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// Values are plain (not normalised); each is converted to 0..1 before getText. Gain shows one
// decimal, so 0.04 reads "0.0dB". For "link", 0.5 is still "Disabled" and 0.51 is already
// "Enabled", so only values above one half count as on.
TEST (ProcessorBase, ValueToTextPerRegistrationKind)
{
    BaseTestProcessor p;
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "gain", -6.0f, "-6.0dB" }, { "gain", 0.04f, "0.0dB" }, { "gain", 24.0f, "24.0dB" },
        { "shape", 0.5f, "50%" },
        { "oversampling", 2.5f, "4x" }, { "oversampling", 4.0f, "16x" }, { "oversampling", 0.0f, "Off" },
        { "link", 0.5f, "Disabled" }, { "link", 0.51f, "Enabled" }, { "link", 1.0f, "Enabled" },
    };
    for (const auto& c : cases)
    {
        auto& parameter = param (p, c.id);
        EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (c.value), 0), c.text) << c.id << " " << c.value;
    }
}

// Choice and bool texts match regardless of case ("off", "disabled"), bare numbers are taken as
// plain values ("3" gives 3), and a shape without "%" is still read as a percent ("25" gives
// 0.25).
TEST (ProcessorBase, TextToValueInvertsTheText)
{
    BaseTestProcessor p;
    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = {
        { "oversampling", "2x", 1.0f }, { "oversampling", "16x", 4.0f }, { "oversampling", "off", 0.0f },
        { "oversampling", "3", 3.0f },
        { "link", "Enabled", 1.0f }, { "link", "disabled", 0.0f }, { "link", "1", 1.0f },
        { "shape", "50%", 0.5f }, { "shape", "25", 0.25f },
        { "gain", "-6.0dB", -6.0f }, { "gain", "3.5 dB", 3.5f }, { "gain", "12", 12.0f },
    };
    for (const auto& c : cases)
    {
        auto& parameter = param (p, c.id);
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValueForText (c.text)), c.value, 1.0e-5f) << c.id << " '" << c.text << "'";
    }
}

// Bool and choice parameters included, every range is continuous with interval 0 and skew 1, none
// is discrete or boolean, and the label is empty even for gain, whose unit is part of its text.
TEST (ProcessorBase, RangesAndDefaultsAreContinuous)
{
    BaseTestProcessor p;
    struct Case { const char* id; float min, max, def; };
    const Case cases[] = {
        { "enable", 0, 1, 1 }, { "gain", -24, 24, -6 }, { "shape", 0, 1, 0.5f },
        { "oversampling", 0, 4, 1 }, { "link", 0, 1, 0 },
    };
    for (const auto& c : cases)
    {
        auto& parameter = param (p, c.id);
        const auto& range = parameter.getNormalisableRange();
        EXPECT_EQ (range.start, c.min) << c.id;
        EXPECT_EQ (range.end, c.max) << c.id;
        EXPECT_EQ (range.interval, 0.0f) << c.id;
        EXPECT_EQ (range.skew, 1.0f) << c.id;
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getDefaultValue()), c.def) << c.id;
        EXPECT_TRUE (parameter.isAutomatable());
        EXPECT_FALSE (parameter.isDiscrete());
        EXPECT_FALSE (parameter.isBoolean());
        EXPECT_EQ (parameter.getLabel(), juce::String());
    }
}

// Each of the five parameters is reported in registration order with its plain value, "enable"
// included.
TEST (ProcessorBase, NotifyAllParametersIncludesUnlistenedOnesInOrder)
{
    BaseTestProcessor p;
    p.changes.clear();
    p.notifyAllParameters();

    ASSERT_EQ (p.changes.size(), 5u);
    const char* order[] = { "enable", "gain", "shape", "oversampling", "link" };
    const float values[] = { 1.0f, -6.0f, 0.5f, 1.0f, 0.0f };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (p.changes[i].id, order[i]);
        EXPECT_FLOAT_EQ (p.changes[i].value, values[i]);
    }

    // "enable" was registered unlistened: the tree does not report it.
    p.changes.clear();
    param (p, "enable").setValueNotifyingHost (0.0f);
    // Normalised 1.0 on gain is reported as its plain value, the range end of 24.
    param (p, "gain").setValueNotifyingHost (1.0f);
    ASSERT_EQ (p.changes.size(), 1u);
    EXPECT_EQ (p.changes[0].id, "gain");
    EXPECT_FLOAT_EQ (p.changes[0].value, 24.0f);
}

// numChannels follows the input bus: 2 for stereo, 1 for mono.
TEST (ProcessorBase, ProcessSpecUsesTheInputBus)
{
    BaseTestProcessor stereo;
    auto spec = stereo.getProcessSpec (48000.0, 256);
    EXPECT_EQ (spec.sampleRate, 48000.0);
    EXPECT_EQ (spec.maximumBlockSize, 256u);
    EXPECT_EQ (spec.numChannels, 2u);

    BaseTestProcessor mono (juce::AudioChannelSet::mono());
    EXPECT_EQ (mono.getProcessSpec (44100.0, 64).numChannels, 1u);
}

TEST (ProcessorBase, ProcessBlockHandsTheBlockToTheProduct)
{
    BaseTestProcessor p;
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    buffer.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.blocksProcessed, 1);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
    // These read the defaults (enable on, link off); an unknown id yields false rather than
    // failing.
    EXPECT_TRUE (p.getBoolParameterValue ("enable"));
    EXPECT_FALSE (p.getBoolParameterValue ("link"));
    EXPECT_FALSE (p.getBoolParameterValue ("no_such_parameter"));
}
