// The true-peak meter that the factory bank is checked with and the manual's table of ceiling
// peaks is measured with, on tones whose peaks are known.
#include <gtest/gtest.h>

#include "factory/PresetFigures.h"

#include <cmath>

namespace
{
constexpr double rate = PresetFigures::sampleRate;

/** One second of a sine, faded in and out over a tenth of a second so it starts and stops
    without a step (a step rings, and that overshoot is real, but not what is measured here). */
juce::AudioBuffer<float> fadedSine (double frequency, double phase, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, (int) rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + phase));
        const auto fade = (int) (rate * 0.1);
        buffer.applyGainRamp (ch, 0, fade, 0.0f, 1.0f);
        buffer.applyGainRamp (ch, buffer.getNumSamples() - fade, fade, 1.0f, 0.0f);
    }
    return buffer;
}
} // namespace

TEST (TruePeakMeter, FindsTheCrestsThatFallBetweenTheSamples)
{
    // Sines of -6.02 dB at phases that put their crests between the samples or on them: the
    // samples miss the crest by up to 3 dB (a quarter of the rate sampled 45 degrees off it), the
    // true peak finds it to a fiftieth of a decibel up to 21 kHz at 48 kHz.
    for (auto frequency : { 100.0, 997.0, 5000.0, 10000.0, 12000.0, rate / 4.0, 15000.0, 18000.0, 20000.0, 21000.0 })
    {
        for (auto phase : { 0.0, 0.4, juce::MathConstants<double>::pi / 4.0, 1.2 })
        {
            const auto signal = fadedSine (frequency, phase, 0.5f);
            const auto truePeak = PresetFigures::truePeakDecibels (signal);
            EXPECT_NEAR (truePeak, -6.02, 0.02) << frequency << " Hz, phase " << phase;
            EXPECT_LE (PresetFigures::samplePeakDecibels (signal), truePeak + 0.001) << frequency << " Hz, phase " << phase;
        }
    }

    const auto offCrest = fadedSine (rate / 4.0, juce::MathConstants<double>::pi / 4.0, 0.5f);
    EXPECT_NEAR (PresetFigures::samplePeakDecibels (offCrest), -9.03, 0.01);
    EXPECT_NEAR (PresetFigures::truePeakDecibels (offCrest), -6.02, 0.02);

    EXPECT_EQ (PresetFigures::truePeakDecibels (fadedSine (997.0, 0.0, 0.0f)), -200.0);
}
