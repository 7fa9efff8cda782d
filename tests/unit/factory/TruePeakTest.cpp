// The true-peak meter that the factory bank is checked with, the manual's table of ceiling
// peaks is measured with and the standalone application's loops are mastered with, on tones
// whose peaks are known.
#include <gtest/gtest.h>

#include "factory/PresetFigures.h"
#include "meter/MasteringMeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

TEST (TruePeakMeter, ReadsALoopRoundItsSeam)
{
    // One period of a band-limited pulse whose crest lies half a sample before the first sample,
    // between the loop's end and its start: 400 harmonics of 1/800 each (up to four tenths of the
    // rate), so the crest is 0.5 and the samples either side of it read 2.4 dB lower. Played
    // round, the meter reads the crest, as it does on the loop played twice in a row; the loop
    // alone with silence around it has no crest, only the two halves the silence cuts off.
    constexpr int length = 1000, harmonics = 400;
    std::vector<float> loop ((size_t) length), twice ((size_t) (2 * length));
    for (int n = 0; n < 2 * length; ++n)
    {
        double sum = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            sum += std::cos (juce::MathConstants<double>::twoPi * k * (n + 0.5) / length);
        twice[(size_t) n] = (float) (sum / (2.0 * harmonics));
    }
    std::copy (twice.begin(), twice.begin() + length, loop.begin());

    const float* once[] = { loop.data() };
    const float* inARow[] = { twice.data() };
    const auto decibels = [] (double gain) { return MasteringMeter::toDecibels (gain); };
    const auto round = decibels (MasteringMeter::truePeak (once, 1, length, MasteringMeter::Ends::wrapped));
    EXPECT_NEAR (round, -6.02, 0.02);
    EXPECT_NEAR (decibels (MasteringMeter::truePeak (inARow, 1, 2 * length, MasteringMeter::Ends::silent)), round, 0.02);
    EXPECT_LT (decibels (MasteringMeter::truePeak (once, 1, length, MasteringMeter::Ends::silent)), round - 2.0);
    EXPECT_LT (decibels (*std::max_element (loop.begin(), loop.end())), round - 2.0);

    // The DC measure: the largest mean of the channels, here the mean of a pulse without one.
    EXPECT_LT (decibels (MasteringMeter::dc (once, 1, length)), -120.0);
}
