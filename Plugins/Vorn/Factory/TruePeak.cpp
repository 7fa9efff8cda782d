#include "TruePeak.h"

#include <array>
#include <cmath>

namespace TruePeak
{
namespace
{
    constexpr int factor = 4;
    constexpr int halfTaps = 16; // taps on each side of a point between samples

    /** Kaiser-windowed sinc coefficients for the three points between two samples (the fourth
        point is the sample itself). coefficients[p][k] weighs sample i + k - halfTaps + 1 for the
        point i + (p + 1) / 4. */
    struct Interpolator
    {
        std::array<std::array<double, 2 * halfTaps>, factor - 1> coefficients {};

        Interpolator()
        {
            constexpr double beta = 8.0;
            const auto bessel0 = [] (double x)
            {
                double sum = 1.0, term = 1.0;
                for (int k = 1; k < 40; ++k)
                {
                    term *= (x / (2.0 * k)) * (x / (2.0 * k));
                    sum += term;
                }
                return sum;
            };

            for (int p = 0; p < factor - 1; ++p)
            {
                const auto fraction = (p + 1) / (double) factor;
                for (int k = 0; k < 2 * halfTaps; ++k)
                {
                    const auto t = fraction - (k - halfTaps + 1); // distance from the sample, in samples
                    const auto x = juce::MathConstants<double>::pi * t;
                    const auto sinc = std::sin (x) / x;
                    const auto ratio = t / halfTaps;
                    const auto window = bessel0 (beta * std::sqrt (juce::jmax (0.0, 1.0 - ratio * ratio))) / bessel0 (beta);
                    coefficients[(size_t) p][(size_t) k] = sinc * window;
                }
            }
        }
    };
} // namespace

float samplePeak (const juce::AudioBuffer<float>& buffer, int fromSample)
{
    float peak = 0.0f;
    const auto from = juce::jlimit (0, buffer.getNumSamples(), fromSample);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = juce::jmax (peak, buffer.getMagnitude (channel, from, buffer.getNumSamples() - from));
    return peak;
}

float truePeak (const juce::AudioBuffer<float>& buffer, int fromSample)
{
    static const Interpolator interpolator;
    const auto length = buffer.getNumSamples();
    const auto from = juce::jlimit (0, length, fromSample);
    double peak = samplePeak (buffer, from);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* x = buffer.getReadPointer (channel);
        const auto at = [x, length] (int i) { return i >= 0 && i < length ? (double) x[i] : 0.0; };

        // The points between sample i and sample i + 1, down to the last sample's tail.
        for (int i = from - 1; i < length + halfTaps; ++i)
        {
            for (const auto& weights : interpolator.coefficients)
            {
                double sum = 0.0;
                for (int k = 0; k < 2 * halfTaps; ++k)
                    sum += weights[(size_t) k] * at (i + k - halfTaps + 1);
                peak = juce::jmax (peak, std::abs (sum));
            }
        }
    }

    return (float) peak;
}
} // namespace TruePeak
