#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Sample peak and true peak of a signal. The true peak is measured as ITU-R BS.1770-4 (annex 2)
    describes it: the signal is oversampled four times and the highest magnitude of the result
    counts, so a peak that the reconstructed waveform reaches between two samples is found. */
namespace TruePeak
{
/** The highest magnitude of any sample of any channel, from a sample on. */
float samplePeak (const juce::AudioBuffer<float>& buffer, int fromSample = 0);

/** The highest magnitude of the signal interpolated at four times its rate (a windowed-sinc
    interpolator of 32 taps a phase), from a sample on; the samples before it still feed the
    interpolation. Silence is assumed outside the buffer. */
float truePeak (const juce::AudioBuffer<float>& buffer, int fromSample = 0);
} // namespace TruePeak
