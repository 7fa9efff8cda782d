// The installed factory bank as a host meets it: the built plug-in loaded through JUCE's VST3 and
// VST2 hosting lists "Initial Patch" and the bank as its programs, and every program loads without
// an error and plays program material cleanly. Runs only inside the private mount namespace,
// where the bank is installed into a temporary /opt.
#include <gtest/gtest.h>

#include "factory/DemoSignals.h"
#include "support/FactoryContent.h"
#include "support/PluginHost.h"
#include "support/PresetFixture.h"
#include "support/ProcessorSupport.h"

#include "PluginProcessor.h"

#include <cmath>

using PluginHost::Format;
using namespace vorn_test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File logFile()
{
    return quorvane::AppFolders::userProductFolder().getChildFile ("log.log");
}

/** Drum hits peaking at -1 dBFS, then a sine sweep at -6 dBFS from 20 Hz to 20 kHz. */
juce::AudioBuffer<float> testSignal()
{
    const auto drums = DemoSignals::makeDrums (sampleRate, 2.0, juce::Decibels::decibelsToGain (-1.0f));
    const auto sweep = DemoSignals::makeSineSweep (sampleRate, 3.0, juce::Decibels::decibelsToGain (-6.0f));
    juce::AudioBuffer<float> signal (2, drums.getNumSamples() + sweep.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        signal.copyFrom (ch, 0, drums, ch, 0, drums.getNumSamples());
        signal.copyFrom (ch, drums.getNumSamples(), sweep, ch, 0, sweep.getNumSamples());
    }
    return signal;
}

/** The stored values of a preset file, by parameter ID, in the parameters' own ranges. */
std::map<juce::String, float> storedValues (const juce::File& file)
{
    std::map<juce::String, float> values;
    if (auto xml = juce::parseXML (file))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    return values;
}

/** The final ceiling: the post section's threshold plus its makeup, at most 0 dBFS, and 0 dBFS
    while the post section is off or linked. */
float outputCeiling (const std::map<juce::String, float>& v)
{
    const auto sum = v.at ("threshold_post") + v.at ("gain_post");
    const bool applies = juce::roundToInt (v.at ("enable_post")) != 0 && juce::roundToInt (v.at ("link_post")) == 0 && sum <= 0.0f;
    return juce::Decibels::decibelsToGain (applies ? sum : 0.0f);
}
} // namespace

class FactoryBankHosting : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (! inPrivateMountNamespace())
            GTEST_SKIP() << privateMountsSkipMessage();

        userPresets().deleteRecursively();
        removeFromPrivateOpt (installedFactoryFolder().getParentDirectory());
        const auto result = installFactoryContent();
        ASSERT_EQ (result.exitCode, 0) << result.output;
    }

    void TearDown() override
    {
        removeFromPrivateOpt (installedFactoryFolder().getParentDirectory());
    }

    /** The plug-in's own 70 parameters, without the wrapper's extra ones. */
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
    {
        juce::Array<juce::AudioProcessorParameter*> own;
        for (int i = 0; i < juce::jmin (70, plugin.getParameters().size()); ++i)
            own.add (plugin.getParameters()[i]);
        return own;
    }
};

TEST_P (FactoryBankHosting, ProgramsAreInitialPatchThenTheBankInIndexOrder)
{
    auto plugin = PluginHost::load (GetParam(), PluginHost::builtVorn (GetParam()), sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);

    const auto expected = presetNamesInIndexOrder (factoryPresets());
    ASSERT_EQ (plugin->getNumPrograms(), expected.size() + 1);
    EXPECT_EQ (plugin->getProgramName (0), "Initial Patch");
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (plugin->getProgramName (i + 1), expected[i]) << i + 1;
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
}

TEST_P (FactoryBankHosting, EveryProgramLoadsWithoutAnErrorAndPlaysCleanlyUnderItsCeiling)
{
    const auto logBefore = logFile().getSize();
    auto plugin = PluginHost::load (GetParam(), PluginHost::builtVorn (GetParam()), sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);

    TamrickAudioProcessor local; // for the parameters' ranges, by host index
    const auto& localParameters = local.getParameters();
    const auto signal = testSignal();
    const auto inputRms = signal.getRMSLevel (0, 0, signal.getNumSamples());
    const auto files = presetFilesInIndexOrder (factoryPresets());
    std::map<int, int> latencies;
    juce::MidiBuffer midi;

    for (int program = 1; program <= files.size(); ++program)
    {
        const auto& file = files[program - 1];
        SCOPED_TRACE (file.getFileNameWithoutExtension().toStdString());
        const auto values = storedValues (file);
        ASSERT_EQ (values.size(), 70u);

        plugin->setCurrentProgram (program);
        PluginHost::pumpMessages (50);
        ASSERT_EQ (plugin->getCurrentProgram(), program);

        // The host sees the preset's values, every one inside its parameter's range.
        const auto parameters = ownParameters (*plugin);
        for (int i = 0; i < 70; ++i)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (localParameters[i]);
            const auto& range = ranged->getNormalisableRange();
            const auto stored = values.at (ranged->paramID);
            EXPECT_TRUE (stored >= range.start && stored <= range.end) << ranged->paramID;
            EXPECT_NEAR (parameters[i]->getValue(), range.convertTo0to1 (stored), 1.0e-5f) << ranged->paramID;
        }

        // Program material through the preset: finite, never above the ceiling, not silenced.
        const auto ceiling = outputCeiling (values);
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        bool finite = true;
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0; start + blockSize <= signal.getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, start, blockSize);
            plugin->processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto s = block.getSample (ch, i);
                    finite = finite && std::isfinite (s);
                    peak = juce::jmax (peak, std::abs (s));
                    sumOfSquares += (double) s * s;
                }
        }

        EXPECT_TRUE (finite);
        EXPECT_LE (peak, ceiling * 1.00001f) << "ceiling " << juce::Decibels::gainToDecibels (ceiling) << " dB";
        const auto outputRms = (float) std::sqrt (sumOfSquares / (2.0 * (signal.getNumSamples() / blockSize) * blockSize));
        const auto change = juce::Decibels::gainToDecibels (outputRms) - juce::Decibels::gainToDecibels (inputRms);
        EXPECT_GT (change, -3.0f) << "the preset loses too much level";
        EXPECT_LT (change, 8.0f) << "the preset's makeup is far too hot";

        // The latency the host is told is the one the preset's oversampling factor has.
        PluginHost::pumpMessages (100);
        const auto factor = juce::roundToInt (values.at ("oversampling"));
        if (latencies.count (factor) == 0)
            latencies[factor] = processor_test::inProcessLatency (factor);
        EXPECT_EQ (plugin->getLatencySamples(), latencies[factor]) << "oversampling index " << factor;
    }

    plugin->releaseResources();
    plugin.reset();

    // Every toast is also a line in the log: loading the bank wrote no error there.
    const auto log = logFile().loadFileAsString().substring ((int) logBefore);
    EXPECT_FALSE (log.contains ("ERROR")) << log;
}

INSTANTIATE_TEST_SUITE_P (Formats, FactoryBankHosting, testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (PluginHost::name (info.param)); });
