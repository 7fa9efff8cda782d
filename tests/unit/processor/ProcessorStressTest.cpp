// Drives the processor the way a busy session does: a second thread automates random parameters
// (the oversampling factor and the layout among them, and now and then a whole restored state)
// while the test thread processes blocks of random length, some longer than announced.
#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maximumBlockSize = 256;
constexpr int numBlocks = 6000;

struct StressCase
{
    const char* name;
    int numChannels;   // a channel count, not a juce::AudioChannelSet: test parameters outlive JUCE's leak check
};

class ProcessorStress : public testing::TestWithParam<StressCase>
{
};

/** Sets random normalised values on random parameters until told to stop. */
class Automation
{
public:
    explicit Automation (TamrickAudioProcessor& p) : processor (p)
    {
        oversampling = processor.apvts.getParameter ("oversampling");
        layout = processor.apvts.getParameter ("layout");
        enable = processor.apvts.getParameter ("enable");
        for (auto* parameter : processor.getParameters())
            if (parameter != enable)
                parameters.add (parameter);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        savedState = state;
    }

    void run (const std::atomic<bool>& stop)
    {
        juce::Random random (20261216);

        while (! stop.load())
        {
            // Bypass is switched now and then and mostly left on, so most blocks run the road.
            const auto pick = random.nextInt (16);
            if (pick == 0)
                enable->setValueNotifyingHost (random.nextInt (4) == 0 ? 0.0f : 1.0f);
            else
                (pick < 3 ? oversampling : pick < 5 ? layout : parameters[random.nextInt (parameters.size())])
                    ->setValueNotifyingHost (random.nextFloat());

            // A restored state replaces every parameter from this thread, as a preset load does.
            if (random.nextInt (200) == 0)
                processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

            ++changes;
            // Gives the audio thread room between changes; the test's outcome does not depend on it.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }

    int changes = 0;

private:
    TamrickAudioProcessor& processor;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::AudioProcessorParameter* oversampling = nullptr;
    juce::AudioProcessorParameter* layout = nullptr;
    juce::AudioProcessorParameter* enable = nullptr;
    juce::MemoryBlock savedState;
};
} // namespace

TEST_P (ProcessorStress, RandomAutomationWhileProcessingRandomBlockSizesStaysFinite)
{
    TamrickAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    const auto numChannels = GetParam().numChannels;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (sampleRate, maximumBlockSize);

    juce::AudioBuffer<float> buffer (numChannels, 2 * maximumBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);

    Automation automation (processor);
    std::atomic<bool> stop { false };
    std::thread automationThread ([&] { automation.run (stop); });

    // The input's magnitudes (the larger of the channels) of the last samples: bypassed, the
    // output is the input delayed by the latency, so it may come from an earlier block.
    constexpr int historyLength = 128;
    static_assert (historyLength > 67, "longer than the largest oversampling latency");
    std::vector<float> history ((size_t) historyLength, 0.0f);
    size_t historyPosition = 0;

    int badSamples = 0, loudSamples = 0, longBlocks = 0;
    for (int block = 0; block < numBlocks && badSamples == 0; ++block)
    {
        const auto length = 1 + random.nextInt (2 * maximumBlockSize);
        longBlocks += length > maximumBlockSize ? 1 : 0;
        buffer.setSize (numChannels, length, false, false, true);

        // Mostly noise up to twice full scale, sometimes silence, so every section and the output
        // clipper see both clipping and idle input.
        const auto amplitude = random.nextInt (8) == 0 ? 0.0f : 2.0f * random.nextFloat();
        float inputPeak = *std::max_element (history.begin(), history.end());
        for (int i = 0; i < length; ++i)
        {
            float magnitude = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto x = amplitude * (2.0f * random.nextFloat() - 1.0f);
                buffer.setSample (ch, i, x);
                magnitude = juce::jmax (magnitude, std::abs (x));
            }
            inputPeak = juce::jmax (inputPeak, magnitude);
            history[historyPosition] = magnitude;
            historyPosition = (historyPosition + 1) % history.size();
        }

        processor.processBlock (buffer, midi);

        // Processed, the output clipper keeps it within full scale; bypassed, it is the recent
        // input; crossfading, a mix of the two.
        const auto bound = juce::jmax (1.0f, inputPeak) + 1.0e-5f;
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const auto y = buffer.getSample (ch, i);
                if (! std::isfinite (y))
                    ++badSamples;
                else if (std::abs (y) > bound)
                    ++loudSamples;
            }
    }

    stop = true;
    automationThread.join();

    EXPECT_EQ (badSamples, 0);
    EXPECT_EQ (loudSamples, 0);
    EXPECT_GT (longBlocks, 0);
    EXPECT_GT (automation.changes, 0);
    RecordProperty ("parameterChanges", automation.changes);

    // The readouts the editor shows stay numbers too.
    EXPECT_TRUE (std::isfinite (processor.inputPeakDecibels.load()));
    EXPECT_TRUE (std::isfinite (processor.outputPeakDecibels.load()));
    EXPECT_TRUE (std::isfinite (processor.peakDifference.load()));
    EXPECT_TRUE (std::isfinite (processor.shortTermDifference.load()));
}

INSTANTIATE_TEST_SUITE_P (Layouts, ProcessorStress,
                          testing::Values (StressCase { "Stereo", 2 }, StressCase { "Mono", 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });
