#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TestLoudness
{
/** What libebur128, an independent implementation, reads on a signal. */
struct Reference
{
    double integrated = 0.0, range = 0.0, shortTerm = 0.0, maxMomentary = -HUGE_VAL;
};

/** Integrated loudness, loudness range and the short-term loudness at the end, from libebur128;
    with `withMaximum` also the maximum momentary loudness, read every millisecond. Five channels
    are taken as L, R, C, Ls, Rs. */
inline Reference measureReference (const juce::AudioBuffer<float>& signal, double sampleRate,
                                   bool withMaximum = false)
{
    const auto numChannels = signal.getNumChannels();
    auto* state = ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S);

    if (numChannels == 5)
    {
        const int layout[] { EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND };

        for (unsigned int channel = 0; channel < 5; ++channel)
            ebur128_set_channel (state, channel, layout[channel]);
    }

    std::vector<float> interleaved ((size_t) (signal.getNumSamples() * numChannels));

    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            interleaved[(size_t) (i * numChannels + channel)] = signal.getSample (channel, i);

    Reference result;
    const auto total = (size_t) signal.getNumSamples();
    const auto step = withMaximum ? (size_t) (sampleRate / 1000.0) : total;

    for (size_t done = 0; done < total; done += step)
    {
        ebur128_add_frames_float (state, interleaved.data() + done * (size_t) numChannels, std::min (step, total - done));

        if (double momentary = 0.0; withMaximum && ebur128_loudness_momentary (state, &momentary) == EBUR128_SUCCESS
                                        && std::isfinite (momentary))
            result.maxMomentary = std::max (result.maxMomentary, momentary);
    }

    ebur128_loudness_global (state, &result.integrated);
    ebur128_loudness_range (state, &result.range);
    ebur128_loudness_shortterm (state, &result.shortTerm);
    ebur128_destroy (&state);
    return result;
}

/** The true peak of a signal after libebur128 (its own 4x interpolation), in dBTP: the highest
    of its channels. */
inline double measureTruePeakReference (const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const auto numChannels = signal.getNumChannels();
    auto* state = ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, EBUR128_MODE_TRUE_PEAK);

    std::vector<float> interleaved ((size_t) (signal.getNumSamples() * numChannels));
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            interleaved[(size_t) (i * numChannels + channel)] = signal.getSample (channel, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) signal.getNumSamples());

    double highest = 0.0;
    for (unsigned int channel = 0; channel < (unsigned int) numChannels; ++channel)
        if (double peak = 0.0; ebur128_true_peak (state, channel, &peak) == EBUR128_SUCCESS)
            highest = std::max (highest, peak);

    ebur128_destroy (&state);
    return highest > 0.0 ? 20.0 * std::log10 (highest) : -200.0;
}
} // namespace TestLoudness
