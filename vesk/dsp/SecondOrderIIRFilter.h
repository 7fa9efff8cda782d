#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zq
{
/** A biquad whose coefficients are given for 48 kHz and re-derived for any other rate through
    their analogue prototype (gain at high, band and low frequencies, Q and the warped corner):
    the bilinear transform of the prototype, refined for the rate so that the magnitude response
    stays that of the 48 kHz filter. */
class SecondOrderIIRFilter
{
public:
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    SecondOrderIIRFilter (double b0, double b1, double b2, double a1, double a2);
    virtual ~SecondOrderIIRFilter() = default;

    /** Derives the coefficients for the rate and allocates a zeroed state per channel. */
    virtual void prepareToPlay (double sampleRate, int numberOfChannels);

    /** Keeps the state: only preparation clears it, so a new measurement continues smoothly. */
    virtual void reset() {}

    /** Filters the channels this filter was prepared for, in place, in double precision. */
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;

    /** first.processBlock (buffer), then second.processBlock (buffer), in one pass with two
        channels side by side in SIMD lanes: the same samples and states to the bit. */
    static void processCascade (SecondOrderIIRFilter& first, SecondOrderIIRFilter& second,
                                juce::AudioBuffer<float>& buffer) noexcept;

    void clearState() noexcept;

    /** False once a non-finite value has entered the state, which it would then never leave. */
    bool hasFiniteState() const noexcept;

    const Coefficients& getActiveCoefficients() const noexcept { return active; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    /** One sample through the biquad, in double precision: w = x - a1 z1 - a2 z2,
        y = b0 w + b1 z1 + b2 z2, with the decaying tail flushed to 0. */
    static float step (const Coefficients& c, float sample, double& s1, double& s2) noexcept
    {
        const auto w = (double) sample - c.a1 * s1 - c.a2 * s2;
        auto y = c.b0 * w + c.b1 * s1 + c.b2 * s2;

        // Flushing the decaying tail keeps the recursion out of denormal numbers.
        if (y >= -1.0e-8 && y <= 1.0e-8)
            y = 0.0;

        s2 = s1;
        s1 = w;
        return (float) y;
    }

    void processChannel (int channel, float* samples, int numSamples) noexcept;

    Coefficients coefficientsAt48k, active;
    double q = 0.0, atanK = 0.0, highGain = 0.0, bandGain = 0.0, lowGain = 0.0;
    int numChannels = 0;
    std::vector<double> z1, z2;

    JUCE_LEAK_DETECTOR (SecondOrderIIRFilter)
};
} // namespace zq
