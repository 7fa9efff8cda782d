#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace TestSignals
{
/** Fills the buffer with uniform noise in -level..level, channel after channel, from the given
    generator: a test that draws its other choices from the same generator (parameter moves between
    blocks, a run of blocks) keeps one reproducible sequence. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level = 1.0f)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

/** Uniform noise in -level..level, the same for the same seed. */
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float level = 1.0f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    fillNoise (buffer, random, level);
    return buffer;
}

/** The largest difference between two buffers of the same size, sample by sample. */
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return largest;
}

/** One stretch of a test signal: a sine at a peak level in dBFS per channel (or noise). */
struct Segment
{
    std::vector<double> channelLevels;
    double seconds = 0.0;
};

inline Segment stereo (double dbfs, double seconds)    { return { { dbfs, dbfs }, seconds }; }

/** Sines at the stated peak levels, phase-continuous from segment to segment. */
inline juce::AudioBuffer<float> makeSignal (double sampleRate, const std::vector<Segment>& segments,
                                            double frequency = 1000.0, bool noise = false)
{
    auto total = 0;

    for (const auto& segment : segments)
        total += juce::roundToInt (segment.seconds * sampleRate);

    const auto numChannels = (int) segments.front().channelLevels.size();
    juce::AudioBuffer<float> signal (numChannels, total);
    signal.clear();

    juce::Random random (1770);
    auto position = 0;

    for (const auto& segment : segments)
    {
        const auto length = juce::roundToInt (segment.seconds * sampleRate);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto gain = std::pow (10.0, segment.channelLevels[(size_t) channel] / 20.0);
            auto* samples = signal.getWritePointer (channel, position);

            for (int i = 0; i < length; ++i)
            {
                const auto n = position + i;
                const auto value = noise ? random.nextDouble() * 2.0 - 1.0
                                         : std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate);
                samples[i] = (float) (gain * value);
            }
        }

        position += length;
    }

    return signal;
}
} // namespace TestSignals
