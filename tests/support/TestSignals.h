#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TestSignals
{
/** Uniform noise in -1..1, the same for the same seed. */
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}
} // namespace TestSignals
