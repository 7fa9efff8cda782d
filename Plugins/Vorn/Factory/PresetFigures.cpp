/*
 * Builds the programme material, plays each signal through a processor holding a preset, and
 * measures what comes out. makeProgramme synthesizes four mixes once and scales copies of them to
 * two peak levels. play prepares the processor, runs the signal in blocks and returns output
 * aligned with the input. measure takes the input's integrated loudness from the caller, measured
 * beforehand with integratedLoudness. It adds the output's DC, sample peak and true peak, read
 * with MasteringMeter.
 */
#include "PresetFigures.h"

#include "DemoSignals.h"
#include "PluginProcessor.h"
#include "analysis/LoudnessMeter.h"
#include "meter/MasteringMeter.h"

#include <utility>
#include <vector>

namespace PresetFigures
{
namespace
{
    // At 48 kHz each mix is 384000 samples a channel.
    constexpr double seconds = 8.0;
} // namespace

std::vector<Programme> makeProgramme()
{
    // Made once at full scale and scaled down: the synthesis is the slow part.
    const auto dense = DemoSignals::makeDenseMix (sampleRate, seconds, 1.0f);
    const auto sparse = DemoSignals::makeSparsePlucks (sampleRate, seconds, 1.0f);
    const auto bassHeavy = DemoSignals::makeBassHeavyMix (sampleRate, seconds, 1.0f);
    const auto bright = DemoSignals::makeBrightMix (sampleRate, seconds, 1.0f);
    const std::pair<const char*, const juce::AudioBuffer<float>*> mixes[] = {
        { "dense mix", &dense }, { "sparse plucks", &sparse }, { "bass-heavy mix", &bassHeavy }, { "bright mix", &bright } };
    std::vector<Programme> programme;

    // Entries come as all four mixes at -6 dBFS, then all four at -1, giving eight in all.
    for (const auto peak : { -6.0f, -1.0f })
    {
        // Names such as "dense mix at -6 dBFS".
        const auto level = " at " + juce::String (peak, 0) + " dBFS";
        for (const auto& [name, signal] : mixes)
        {
            // The entry copies the full-scale buffer, so the originals stay unscaled for the next
            // level.
            Programme entry { name + level, *signal };
            entry.signal.applyGain (juce::Decibels::decibelsToGain (peak));
            programme.push_back (std::move (entry));
        }
    }

    return programme;
}

juce::AudioBuffer<float> play (TamrickAudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    juce::MidiBuffer midi;
    // Each call prepares the processor again, so one processor can play several signals in turn.
    processor.prepareToPlay (sampleRate, blockSize);

    // The first block applies the preset's oversampling factor, and with it its latency.
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    processor.processBlock (block, midi);
    const auto latency = processor.getLatencySamples();

    const auto length = input.getNumSamples();
    // One block more than the latency past the input, so the delayed input and the filters' tail
    // are played too. For example, 384000 samples with a latency of 64 gives 384576.
    juce::AudioBuffer<float> played (2, length + latency + blockSize);
    played.clear();
    for (int ch = 0; ch < 2; ++ch)
        played.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), 0, length);

    for (int start = 0; start < played.getNumSamples(); start += blockSize)
    {
        // The view writes into played in place. The last block is shorter: 384576 samples leave 64
        // after 751 full blocks.
        juce::AudioBuffer<float> view (played.getArrayOfWritePointers(), 2, start,
                                       juce::jmin (blockSize, played.getNumSamples() - start));
        processor.processBlock (view, midi);
    }

    juce::AudioBuffer<float> output (2, length);
    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, 0, played, ch, latency, length);
    return output;
}

double integratedLoudness (const juce::AudioBuffer<float>& signal)
{
    LoudnessMeter meter;
    meter.prepare (sampleRate, signal.getNumChannels(), blockSize, 30);
    meter.processBlock (signal);
    return meter.getIntegratedLoudness();
}

double truePeakDecibels (const juce::AudioBuffer<float>& signal)
{
    // A recording: silent before its first sample and after its last.
    return MasteringMeter::toDecibels (MasteringMeter::truePeak (signal.getArrayOfReadPointers(), signal.getNumChannels(),
                                                                 (size_t) signal.getNumSamples(), MasteringMeter::Ends::silent));
}

double samplePeakDecibels (const juce::AudioBuffer<float>& signal)
{
    // The largest magnitude across all channels; a silent signal gives -200.
    return MasteringMeter::toDecibels (signal.getMagnitude (0, signal.getNumSamples()));
}

double dcDecibels (const juce::AudioBuffer<float>& signal)
{
    return MasteringMeter::toDecibels (MasteringMeter::dc (signal.getArrayOfReadPointers(), signal.getNumChannels(),
                                                           (size_t) signal.getNumSamples()));
}

Figures measure (double inputLoudness, const juce::AudioBuffer<float>& output)
{
    Figures figures;
    // For example, an output at -17 LUFS from an input at -14 LUFS gives -3 LU.
    figures.loudnessChange = integratedLoudness (output) - inputLoudness;
    figures.dc = dcDecibels (output);
    figures.samplePeak = samplePeakDecibels (output);
    figures.truePeak = truePeakDecibels (output);
    return figures;
}
} // namespace PresetFigures
