#include "DemoSignals.h"

#include <cmath>

namespace DemoSignals
{
namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    void normalise (juce::AudioBuffer<float>& buffer, float peakGain)
    {
        const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
        if (peak > 0.0f)
            buffer.applyGain (peakGain / peak);
    }

    /** Adds one hit starting at a sample: kick, snare or hat. */
    void addHit (juce::AudioBuffer<float>& buffer, double sampleRate, int start, int kind, juce::Random& random)
    {
        const auto length = juce::jmin (buffer.getNumSamples() - start, (int) (sampleRate * (kind == 2 ? 0.05 : 0.35)));
        double phase = 0.0, previousNoise = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            double left = 0.0, right = 0.0;

            if (kind == 0)
            {
                // Kick: a sine falling from 150 Hz to 50 Hz with a fast click on top.
                const auto frequency = 50.0 + 100.0 * std::exp (-t * 40.0);
                phase += twoPi * frequency / sampleRate;
                left = right = std::sin (phase) * std::exp (-t * 9.0) + 0.3 * std::exp (-t * 400.0);
            }
            else if (kind == 1)
            {
                // Snare: a 190 Hz body under a burst of noise.
                phase += twoPi * 190.0 / sampleRate;
                const auto noise = random.nextDouble() * 2.0 - 1.0;
                left = right = 0.5 * std::sin (phase) * std::exp (-t * 25.0) + 0.6 * noise * std::exp (-t * 18.0);
            }
            else
            {
                // Closed hat: differenced noise (bright), short, a little to the right.
                const auto noise = random.nextDouble() * 2.0 - 1.0;
                const auto bright = (noise - previousNoise) * 0.5;
                previousNoise = noise;
                left = 0.12 * bright * std::exp (-t * 90.0);
                right = 0.2 * bright * std::exp (-t * 90.0);
            }

            buffer.addSample (0, start + i, (float) left);
            buffer.addSample (1, start + i, (float) right);
        }
    }
} // namespace

juce::AudioBuffer<float> makeDrums (double sampleRate, double seconds, float peakGain)
{
    const auto numSamples = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::Random random (1234);

    const auto eighth = sampleRate * 0.25; // 120 bpm
    for (int step = 0; step * eighth < numSamples; ++step)
    {
        const auto start = (int) (step * eighth);
        if (step % 4 == 0)
            addHit (buffer, sampleRate, start, 0, random);
        if (step % 4 == 2)
            addHit (buffer, sampleRate, start, 1, random);
        addHit (buffer, sampleRate, start, 2, random);
    }

    normalise (buffer, peakGain);
    return buffer;
}

juce::AudioBuffer<float> makeSineSweep (double sampleRate, double seconds, float amplitude, double fromHz, double toHz)
{
    const auto numSamples = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, numSamples);
    const auto rate = std::log (toHz / fromHz) / seconds;
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto frequency = fromHz * std::exp (rate * i / sampleRate);
        const auto sample = (float) (amplitude * std::sin (phase));
        buffer.setSample (0, i, sample);
        buffer.setSample (1, i, sample);
        phase = std::fmod (phase + twoPi * frequency / sampleRate, twoPi);
    }

    return buffer;
}

juce::AudioBuffer<float> makeGroove (double sampleRate, double seconds, float peakGain)
{
    auto buffer = makeDrums (sampleRate, seconds, 0.8f);
    const double notes[] = { 55.0, 55.0, 65.41, 49.0 }; // A1, A1, C2, G1: one a bar
    double phase = 0.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = i / sampleRate;
        const auto frequency = notes[(int) (t / 2.0) % 4];
        phase = std::fmod (phase + twoPi * frequency / sampleRate, twoPi);
        // Plucked on every quarter note, with a little second harmonic.
        const auto envelope = std::exp (-std::fmod (t, 0.5) * 4.0);
        const auto bass = (float) (0.35 * envelope * (std::sin (phase) + 0.25 * std::sin (2.0 * phase)));
        buffer.addSample (0, i, bass);
        buffer.addSample (1, i, bass);
    }

    normalise (buffer, peakGain);
    return buffer;
}
} // namespace DemoSignals
