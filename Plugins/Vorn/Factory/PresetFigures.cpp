#include "PresetFigures.h"

#include "DemoSignals.h"
#include "PluginProcessor.h"
#include "analysis/LoudnessMeter.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace PresetFigures
{
namespace
{
    constexpr double seconds = 8.0;

    double toDecibels (double gain)
    {
        return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
    }
} // namespace

std::vector<Programme> makeProgramme()
{
    // Made once at full scale and scaled down: the synthesis is the slow part.
    const auto dense = DemoSignals::makeDenseMix (sampleRate, seconds, 1.0f);
    const auto sparse = DemoSignals::makeSparsePlucks (sampleRate, seconds, 1.0f);
    std::vector<Programme> programme;

    for (const auto peak : { -6.0f, -1.0f })
    {
        const auto level = " at " + juce::String (peak, 0) + " dBFS";
        for (const auto& [name, signal] : { std::pair { "dense mix", &dense }, std::pair { "sparse plucks", &sparse } })
        {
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
    processor.prepareToPlay (sampleRate, blockSize);

    // The first block applies the preset's oversampling factor, and with it its latency.
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    processor.processBlock (block, midi);
    const auto latency = processor.getLatencySamples();

    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> played (2, length + latency + blockSize);
    played.clear();
    for (int ch = 0; ch < 2; ++ch)
        played.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), 0, length);

    for (int start = 0; start < played.getNumSamples(); start += blockSize)
    {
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
    constexpr int chunk = 4096;
    const auto channels = signal.getNumChannels();
    juce::dsp::Oversampling<float> oversampler ((size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true);
    oversampler.initProcessing ((size_t) chunk);

    // The signal, then silence for the filters' own delay, so the peak of its end is seen too.
    const auto total = signal.getNumSamples() + 2 * (int) std::ceil (oversampler.getLatencyInSamples()) + 1;
    juce::AudioBuffer<float> piece (channels, chunk);
    float peak = 0.0f;

    for (int start = 0; start < total; start += chunk)
    {
        const auto length = juce::jmin (chunk, total - start);
        piece.clear();
        for (int ch = 0; ch < channels; ++ch)
            if (start < signal.getNumSamples())
                piece.copyFrom (ch, 0, signal, ch, start, juce::jmin (length, signal.getNumSamples() - start));

        const auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (piece).getSubBlock (0, (size_t) length));
        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (up.getChannelPointer (ch), (int) up.getNumSamples());
            peak = juce::jmax (peak, -range.getStart(), range.getEnd());
        }
    }

    return toDecibels (peak);
}

double samplePeakDecibels (const juce::AudioBuffer<float>& signal)
{
    return toDecibels (signal.getMagnitude (0, signal.getNumSamples()));
}

double dcDecibels (const juce::AudioBuffer<float>& signal)
{
    double largest = 0.0;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
    {
        double sum = 0.0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
            sum += signal.getSample (ch, i);
        largest = juce::jmax (largest, std::abs (sum / juce::jmax (1, signal.getNumSamples())));
    }
    return toDecibels (largest);
}

Figures measure (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    Figures figures;
    figures.loudnessChange = integratedLoudness (output) - integratedLoudness (input);
    figures.dc = dcDecibels (output);
    figures.samplePeak = samplePeakDecibels (output);
    figures.truePeak = truePeakDecibels (output);
    return figures;
}
} // namespace PresetFigures
