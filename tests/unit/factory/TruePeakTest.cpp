// The true-peak meter that the manual's table of ceiling peaks is measured with, against signals
// whose peaks are known and against libebur128, an independent implementation of the same
// measurement.
#include <gtest/gtest.h>

#include "factory/DemoSignals.h"
#include "factory/TruePeak.h"

#include <ebur128.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

double decibels (float gain) { return juce::Decibels::gainToDecibels ((double) gain, -200.0); }

juce::AudioBuffer<float> sine (double frequency, double phase, float amplitude, double seconds = 1.0)
{
    juce::AudioBuffer<float> buffer (2, (int) (rate * seconds));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + phase));
    return buffer;
}

/** A tenth of a second in and out, so that a tone does not start or stop with a step. */
juce::AudioBuffer<float> faded (juce::AudioBuffer<float> buffer)
{
    const auto length = (int) (rate * 0.1);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        buffer.applyGainRamp (ch, 0, length, 0.0f, 1.0f);
        buffer.applyGainRamp (ch, buffer.getNumSamples() - length, length, 1.0f, 0.0f);
    }
    return buffer;
}

/** The groove clipped hard at a ceiling, sample by sample, as a clipper at the session's rate does. */
juce::AudioBuffer<float> clippedGroove (float ceilingDecibels, float driveDecibels)
{
    auto buffer = DemoSignals::makeGroove (rate, 6.0, juce::Decibels::decibelsToGain (-0.5f));
    const auto ceiling = juce::Decibels::decibelsToGain (ceilingDecibels);
    buffer.applyGain (juce::Decibels::decibelsToGain (driveDecibels));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clip (buffer.getWritePointer (ch), buffer.getReadPointer (ch), -ceiling, ceiling, buffer.getNumSamples());
    return buffer;
}

/** libebur128's true peak, the highest of the channels. */
double referenceTruePeak (const juce::AudioBuffer<float>& buffer)
{
    auto* state = ebur128_init ((unsigned int) buffer.getNumChannels(), (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) (buffer.getNumSamples() * buffer.getNumChannels()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            interleaved[(size_t) (i * buffer.getNumChannels() + ch)] = buffer.getSample (ch, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) buffer.getNumSamples());

    double peak = 0.0;
    for (unsigned int ch = 0; ch < (unsigned int) buffer.getNumChannels(); ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, ch, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    ebur128_destroy (&state);
    return juce::Decibels::gainToDecibels (peak, -200.0);
}
} // namespace

TEST (TruePeak, FindsThePeaksBetweenTheSamples)
{
    // Sines of a known amplitude (-6.02 dB) at the phases where their crests fall between the
    // samples or on them, faded in and out so their onsets do not ring. The samples may miss the
    // crest by far (-9.03 dB for a quarter of the rate sampled 45 degrees off it); the true peak
    // finds it, up to 21 kHz at 48 kHz. Above that, four points a sample cannot reach every crest.
    for (auto frequency : { 100.0, 997.0, 5000.0, 10000.0, 12000.0, 15000.0, 18000.0, 20000.0, 21000.0 })
    {
        for (auto phase : { 0.0, 0.4, juce::MathConstants<double>::pi / 4.0, 1.2 })
        {
            const auto signal = faded (sine (frequency, phase, 0.5f));
            EXPECT_NEAR (decibels (TruePeak::truePeak (signal)), -6.02, 0.02) << frequency << " Hz, phase " << phase;
            EXPECT_LE (TruePeak::samplePeak (signal), TruePeak::truePeak (signal));
        }
    }

    const auto offCrest = faded (sine (rate / 4.0, juce::MathConstants<double>::pi / 4.0, 0.5f));
    EXPECT_NEAR (decibels (TruePeak::samplePeak (offCrest)), -9.03, 0.01);
    EXPECT_NEAR (decibels (TruePeak::truePeak (offCrest)), -6.02, 0.02);

    const auto silence = sine (997.0, 0.0, 0.0f);
    EXPECT_EQ (TruePeak::truePeak (silence), 0.0f);
}

TEST (TruePeak, ReadsAsLibebur128DoesBelowItsFilterEdge)
{
    // libebur128 measures the same way with a shorter filter, which reads low near the top of the
    // band; below 15 kHz the two agree.
    for (auto frequency : { 997.0, 5000.0, 10000.0, 12000.0, 15000.0 })
        for (auto phase : { 0.0, 0.4, 1.2 })
        {
            const auto signal = faded (sine (frequency, phase, 0.5f));
            EXPECT_NEAR (decibels (TruePeak::truePeak (signal)), referenceTruePeak (signal), 0.05) << frequency << " Hz, phase " << phase;
        }

    // Clipped material overshoots the ceiling between the samples on both meters.
    const auto clipped = clippedGroove (-1.0f, 3.0f);
    EXPECT_NEAR (decibels (TruePeak::samplePeak (clipped)), -1.0, 0.01);
    EXPECT_GT (decibels (TruePeak::truePeak (clipped)), -0.5);
    EXPECT_GT (referenceTruePeak (clipped), -0.5);
}

TEST (TruePeak, CountsOnlyFromTheGivenSample)
{
    // A loud first half and a quiet second: from the middle on only the quiet part counts.
    auto signal = sine (997.0, 0.0, 0.5f);
    const auto half = signal.getNumSamples() / 2;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (signal.getWritePointer (ch, half), 0.1f, half);

    EXPECT_NEAR (decibels (TruePeak::samplePeak (signal, half)), -26.02, 0.05);
    EXPECT_NEAR (decibels (TruePeak::truePeak (signal, half + 2000)), -26.02, 0.05);
}
