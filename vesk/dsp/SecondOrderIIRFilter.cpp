#include "vesk/dsp/SecondOrderIIRFilter.h"

#include <cmath>

namespace zq
{
SecondOrderIIRFilter::SecondOrderIIRFilter (double b0, double b1, double b2, double a1, double a2)
    : coefficientsAt48k { b0, b1, b2, a1, a2 },
      active (coefficientsAt48k)
{
    const auto k = std::sqrt ((a1 + a2 + 1.0) / (a2 - a1 + 1.0));
    q = k / ((2.0 - 2.0 * a2) / (a2 - a1 + 1.0));
    atanK = std::atan (k);
    highGain = (b0 - b1 + b2) / (a2 - a1 + 1.0);
    bandGain = (b0 - b2) / (1.0 - a2);
    lowGain = (b0 + b1 + b2) / (a1 + a2 + 1.0);
}

void SecondOrderIIRFilter::prepareToPlay (double sampleRate, int numberOfChannels)
{
    numChannels = juce::jmax (0, numberOfChannels);
    z1.assign ((size_t) numChannels, 0.0);
    z2.assign ((size_t) numChannels, 0.0);

    if (sampleRate == 48000.0)
    {
        active = coefficientsAt48k;
        return;
    }

    const auto k = std::tan (atanK * 48000.0 / sampleRate);
    const auto kOverQ = k / q;
    const auto kSquared = k * k;
    const auto c = 1.0 / (1.0 + kOverQ + kSquared);

    active.b0 = (highGain + bandGain * kOverQ + lowGain * kSquared) * c;
    active.b1 = 2.0 * (lowGain * kSquared - highGain) * c;
    active.b2 = (highGain - bandGain * kOverQ + lowGain * kSquared) * c;
    active.a1 = 2.0 * (kSquared - 1.0) * c;
    active.a2 = (1.0 - kOverQ + kSquared) * c;
}

void SecondOrderIIRFilter::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    const auto [b0, b1, b2, a1, a2] = active;

    const auto step = [&] (float& sample, double& s1, double& s2) noexcept
    {
        const auto w = (double) sample - a1 * s1 - a2 * s2;
        auto y = b0 * w + b1 * s1 + b2 * s2;

        // Flushing the decaying tail keeps the recursion out of denormal numbers.
        if (y >= -1.0e-8 && y <= 1.0e-8)
            y = 0.0;

        s2 = s1;
        s1 = w;
        sample = (float) y;
    };

    // Channels run in pairs: the two recursions are independent and overlap in the processor.
    auto channel = 0;

    for (; channel + 1 < channels; channel += 2)
    {
        auto* first = buffer.getWritePointer (channel);
        auto* second = buffer.getWritePointer (channel + 1);
        auto firstZ1 = z1[(size_t) channel], firstZ2 = z2[(size_t) channel];
        auto secondZ1 = z1[(size_t) channel + 1], secondZ2 = z2[(size_t) channel + 1];

        for (int i = 0; i < numSamples; ++i)
        {
            step (first[i], firstZ1, firstZ2);
            step (second[i], secondZ1, secondZ2);
        }

        z1[(size_t) channel] = firstZ1;
        z2[(size_t) channel] = firstZ2;
        z1[(size_t) channel + 1] = secondZ1;
        z2[(size_t) channel + 1] = secondZ2;
    }

    for (; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        auto s1 = z1[(size_t) channel], s2 = z2[(size_t) channel];

        for (int i = 0; i < numSamples; ++i)
            step (samples[i], s1, s2);

        z1[(size_t) channel] = s1;
        z2[(size_t) channel] = s2;
    }
}

void SecondOrderIIRFilter::clearState() noexcept
{
    std::fill (z1.begin(), z1.end(), 0.0);
    std::fill (z2.begin(), z2.end(), 0.0);
}
} // namespace zq
