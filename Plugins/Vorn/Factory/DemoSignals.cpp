#include "DemoSignals.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DemoSignals
{
namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** Takes each channel's mean out, so clipping is all that can put DC into the signal. */
    void removeDc (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            double sum = 0.0;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += samples[i];
            juce::FloatVectorOperations::add (samples, (float) (-sum / juce::jmax (1, buffer.getNumSamples())), buffer.getNumSamples());
        }
    }

    void normalise (juce::AudioBuffer<float>& buffer, float peakGain)
    {
        const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
        if (peak > 0.0f)
            buffer.applyGain (peakGain / peak);
    }

    /** A silent stereo buffer of that length. */
    juce::AudioBuffer<float> silentStereo (double sampleRate, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, (int) (sampleRate * seconds));
        buffer.clear();
        return buffer;
    }

    /** A mix made ready for use: zero-mean, then brought to its peak. */
    juce::AudioBuffer<float> finishedMix (juce::AudioBuffer<float> buffer, float peakGain)
    {
        removeDc (buffer);
        normalise (buffer, peakGain);
        return buffer;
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
    auto buffer = silentStereo (sampleRate, seconds);
    const auto numSamples = buffer.getNumSamples();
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

juce::AudioBuffer<float> makeDenseMix (double sampleRate, double seconds, float peakGain)
{
    auto buffer = makeDrums (sampleRate, seconds, 1.0f);
    const double bassNotes[] = { 55.0, 55.0, 65.41, 49.0 }; // A1, A1, C2, G1: one a bar
    const double chords[][3] = { { 220.0, 261.63, 329.63 }, { 220.0, 261.63, 329.63 },
                                 { 261.63, 329.63, 392.0 }, { 196.0, 246.94, 293.66 } };
    juce::Random random (4321);
    double bassPhase = 0.0, padPhases[3][2] {}, wash[2] {};

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = i / sampleRate;
        const auto bar = (int) (t / 2.0) % 4;

        // A sustained bass, a little brighter on every quarter note.
        bassPhase = std::fmod (bassPhase + twoPi * bassNotes[bar] / sampleRate, twoPi);
        const auto pulse = std::exp (-std::fmod (t, 0.5) * 6.0);
        double bass = 0.0;
        for (int h = 1; h <= 6; ++h)
            bass += std::sin (h * bassPhase) / h * (h == 1 ? 1.0 : 0.5 + 0.5 * pulse);
        bass *= 0.2 * (0.8 + 0.2 * pulse);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The pad's two sides are tuned a little apart, so it is wide.
            double pad = 0.0;
            for (int voice = 0; voice < 3; ++voice)
            {
                auto& phase = padPhases[voice][ch];
                phase = std::fmod (phase + twoPi * chords[bar][voice] * (ch == 0 ? 0.997 : 1.003) / sampleRate, twoPi);
                pad += std::sin (phase) + 0.3 * std::sin (2.0 * phase);
            }

            // A soft noise wash, different on each side.
            wash[ch] += 0.08 * ((random.nextDouble() * 2.0 - 1.0) - wash[ch]);
            buffer.addSample (ch, i, (float) (bass + 0.06 * pad + 0.25 * wash[ch]));
        }
    }

    // The bus saturation of a finished mix: the drums' peaks come down towards the body.
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = (float) std::tanh (0.8 * samples[i]);
    }

    return finishedMix (std::move (buffer), peakGain);
}

juce::AudioBuffer<float> makeSparsePlucks (double sampleRate, double seconds, float peakGain)
{
    auto buffer = silentStereo (sampleRate, seconds);
    const auto numSamples = buffer.getNumSamples();

    // A slow pentatonic line: start in seconds, frequency, level, place from left (0) to right (1).
    const struct { double start, frequency, level, pan; } notes[] = {
        { 0.00, 392.00, 1.0, 0.3 }, { 0.90, 329.63, 0.7, 0.6 }, { 1.60, 440.00, 0.8, 0.4 },
        { 2.80, 293.66, 0.9, 0.7 }, { 3.50, 392.00, 0.6, 0.2 }, { 4.70, 523.25, 0.8, 0.5 },
        { 5.40, 440.00, 0.5, 0.8 }, { 6.30, 261.63, 1.0, 0.4 }, { 7.20, 329.63, 0.6, 0.6 },
    };

    for (const auto& note : notes)
    {
        const auto start = (int) (note.start * sampleRate);
        const auto length = juce::jmin (numSamples - start, (int) (sampleRate * 2.0));
        const auto left = std::cos (note.pan * juce::MathConstants<double>::halfPi);
        const auto right = std::sin (note.pan * juce::MathConstants<double>::halfPi);

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            // The harmonics of a plucked string, the higher ones dying away faster, and the
            // short bright click of the pick.
            double value = 0.0;
            for (int h = 1; h <= 10; ++h)
                value += std::sin (twoPi * note.frequency * h * t) / h * std::exp (-t * (12.0 + 6.0 * h));
            value = value * std::min (1.0, t / 0.002) + 3.8 * std::sin (twoPi * 3000.0 * t) * std::exp (-t * 1500.0);
            value *= note.level;
            buffer.addSample (0, start + i, (float) (value * left));
            buffer.addSample (1, start + i, (float) (value * right));
        }
    }

    return finishedMix (std::move (buffer), peakGain);
}

juce::AudioBuffer<float> makeBassHeavyMix (double sampleRate, double seconds, float peakGain)
{
    auto buffer = silentStereo (sampleRate, seconds);
    const auto numSamples = buffer.getNumSamples();
    juce::Random random (2718);

    const auto beat = sampleRate * 0.5; // 120 bpm
    const double subNotes[] = { 41.2, 41.2, 49.0, 36.71 }; // E1, E1, G1, D1: one a bar
    const double padNotes[][2] = { { 82.41, 123.47 }, { 82.41, 123.47 }, { 98.0, 146.83 }, { 73.42, 110.0 } };
    double subPhase = 0.0, padPhases[2][2] {}, rumble[2] {};

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto bar = (int) (t / 2.0) % 4;

        // A sub bass held through the bar, lopsided as a bass through a warm amplifier is: its
        // second harmonic, 28 dB down, lifts the crests above the troughs.
        subPhase = std::fmod (subPhase + twoPi * subNotes[bar] / sampleRate, twoPi);
        const auto swell = std::min (1.0, std::fmod (t, 2.0) / 0.03) * (0.75 + 0.25 * std::exp (-std::fmod (t, 0.5) * 3.0));
        const auto sub = 0.45 * swell * (std::sin (subPhase) - 0.04 * std::cos (2.0 * subPhase) + 0.05 * std::sin (3.0 * subPhase));

        for (int ch = 0; ch < 2; ++ch)
        {
            // A dark pad, its sides tuned apart, and a low rumble of noise, different on each side.
            double pad = 0.0;
            for (int voice = 0; voice < 2; ++voice)
            {
                auto& phase = padPhases[voice][ch];
                phase = std::fmod (phase + twoPi * padNotes[bar][voice] * (ch == 0 ? 0.994 : 1.006) / sampleRate, twoPi);
                pad += std::sin (phase);
            }
            rumble[ch] += 0.01 * ((random.nextDouble() * 2.0 - 1.0) - rumble[ch]);
            buffer.addSample (ch, i, (float) (sub + 0.08 * pad + 1.5 * rumble[ch]));
        }
    }

    // A long sub kick on every beat and a quieter one pushed before the third, and soft hats on
    // the eighths.
    for (int step = 0; step * beat / 2.0 < numSamples; ++step)
    {
        const auto start = (int) (step * beat / 2.0);
        const auto length = juce::jmin (numSamples - start, (int) (sampleRate * 0.6));
        const bool kick = step % 2 == 0, push = step % 8 == 3;
        double phase = 0.0;

        for (int i = 0; (kick || push) && i < length; ++i)
        {
            const auto t = i / sampleRate;
            const auto frequency = 42.0 + 80.0 * std::exp (-t * 25.0);
            phase += twoPi * frequency / sampleRate;
            const auto hit = (kick ? 0.9 : 0.5) * std::sin (phase) * std::exp (-t * 5.0);
            buffer.addSample (0, start + i, (float) hit);
            buffer.addSample (1, start + i, (float) hit);
        }

        double previous = 0.0;
        for (int i = 0; i < juce::jmin (numSamples - start, (int) (sampleRate * 0.04)); ++i)
        {
            const auto noise = random.nextDouble() * 2.0 - 1.0;
            const auto hat = 0.05 * (noise - previous) * std::exp (-i / sampleRate * 100.0);
            previous = noise;
            buffer.addSample (0, start + i, (float) (0.7 * hat));
            buffer.addSample (1, start + i, (float) hat);
        }
    }

    return finishedMix (std::move (buffer), peakGain);
}

juce::AudioBuffer<float> makeBrightMix (double sampleRate, double seconds, float peakGain)
{
    auto buffer = silentStereo (sampleRate, seconds);
    const auto numSamples = buffer.getNumSamples();
    juce::Random random (1618);

    // A band-limited pulse lead an octave and more above the staff (high for a third of each
    // cycle, so its crests stand taller than its troughs), the sides a little apart.
    const double leadNotes[] = { 880.0, 1046.5, 1318.51, 1174.66, 987.77, 1318.51, 1567.98, 1174.66 }; // one a quarter
    double leadPhases[2] {};
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto note = leadNotes[(int) (t / 0.5) % 8];
        const auto envelope = std::min (1.0, std::fmod (t, 0.5) / 0.003) * std::exp (-std::fmod (t, 0.5) * 3.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& phase = leadPhases[ch];
            const auto frequency = note * (ch == 0 ? 0.997 : 1.003);
            phase = std::fmod (phase + twoPi * frequency / sampleRate, twoPi);
            double pulse = 0.0;
            for (int h = 1; h * frequency < std::min (16000.0, 0.45 * sampleRate); ++h)
                pulse += std::sin (h * juce::MathConstants<double>::pi / 3.0) / h * std::cos (h * phase);
            buffer.addSample (ch, i, (float) (0.12 * envelope * pulse));
        }
    }

    // Hats on the sixteenths, an open hat on the off-beats, a ride on the quarters, a clap on
    // two and four and a thin kick on one and three. Their noise is bright as a recording's is:
    // little below 3 kHz, and rolled off above 12 kHz as microphones and cymbals roll off.
    const auto sixteenth = sampleRate * 0.125; // 120 bpm
    const auto pole = [sampleRate] (double hz) { return 1.0 - std::exp (-twoPi * hz / sampleRate); };
    const auto highPole = pole (3000.0), lowPole = pole (12000.0);
    double below[2] {}, above[2][2] {};
    for (int step = 0; step * sixteenth < numSamples; ++step)
    {
        const auto start = (int) (step * sixteenth);
        const auto remaining = numSamples - start;
        double phase = 0.0;

        for (int i = 0; i < juce::jmin (remaining, (int) (sampleRate * 0.4)); ++i)
        {
            const auto t = i / sampleRate;
            double left = 0.0, right = 0.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto noise = random.nextDouble() * 2.0 - 1.0;
                below[ch] += highPole * (noise - below[ch]);
                above[ch][0] += lowPole * ((noise - below[ch]) - above[ch][0]);
                above[ch][1] += lowPole * (above[ch][0] - above[ch][1]);
                const auto bright = above[ch][1];
                auto value = (step % 2 == 0 ? 0.7 : 0.45) * bright * std::exp (-t * 120.0);
                if (step % 4 == 2)
                    value += 0.6 * bright * std::exp (-t * 12.0);
                if (step % 4 == 0)
                    value += 0.25 * bright * std::exp (-t * 6.0) * (0.6 + 0.4 * std::sin (twoPi * 6100.0 * t + ch));
                if (step % 8 == 4)
                    value += 0.5 * (noise - below[ch]) * std::exp (-t * 30.0) * (t < 0.012 ? 1.5 : 1.0);
                (ch == 0 ? left : right) = value * (ch == 0 ? 0.85 : 1.0);
            }
            if (step % 8 == 0 && t < 0.15)
            {
                phase += twoPi * (70.0 + 60.0 * std::exp (-t * 50.0)) / sampleRate;
                const auto kick = 0.35 * std::sin (phase) * std::exp (-t * 30.0);
                left += kick;
                right += kick;
            }
            buffer.addSample (0, start + i, (float) left);
            buffer.addSample (1, start + i, (float) right);
        }
    }

    return finishedMix (std::move (buffer), peakGain);
}
} // namespace DemoSignals
