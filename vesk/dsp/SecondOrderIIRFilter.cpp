#include "vesk/dsp/SecondOrderIIRFilter.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <complex>
#include <emmintrin.h>
#include <limits>

namespace zq
{
namespace
{
using Coefficients = SecondOrderIIRFilter::Coefficients;

/** The analogue prototype: the warped corner K = tan (pi x corner / rate), Q, and the gains at
    high, band and low frequencies. */
struct Prototype
{
    double k, q, high, band, low;
};

Coefficients transform (const Prototype& p) noexcept
{
    const auto kOverQ = p.k / p.q;
    const auto kSquared = p.k * p.k;
    const auto c = 1.0 / (1.0 + kOverQ + kSquared);

    return { (p.high + p.band * kOverQ + p.low * kSquared) * c,
             2.0 * (p.low * kSquared - p.high) * c,
             (p.high - p.band * kOverQ + p.low * kSquared) * c,
             2.0 * (kSquared - 1.0) * c,
             (1.0 - kOverQ + kSquared) * c };
}

double magnitudeDecibels (const Coefficients& c, double frequency, double sampleRate) noexcept
{
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    const auto h = (c.b0 + z * (c.b1 + z * c.b2)) / (1.0 + z * (c.a1 + z * c.a2));
    return 20.0 * std::log10 (juce::jmax (std::abs (h), 1.0e-15));
}

/** Solves a 5 x 5 linear system; false when it is singular. */
bool solveLinear (std::array<std::array<double, 5>, 5> matrix, std::array<double, 5> right,
                  std::array<double, 5>& solution) noexcept
{
    // Gaussian elimination with partial pivoting.
    constexpr int n = 5;

    for (int column = 0; column < n; ++column)
    {
        auto pivot = column;

        for (int row = column + 1; row < n; ++row)
            if (std::abs (matrix[(size_t) row][(size_t) column]) > std::abs (matrix[(size_t) pivot][(size_t) column]))
                pivot = row;

        if (! (std::abs (matrix[(size_t) pivot][(size_t) column]) > 1.0e-300))
            return false;

        std::swap (matrix[(size_t) column], matrix[(size_t) pivot]);
        std::swap (right[(size_t) column], right[(size_t) pivot]);

        for (int row = column + 1; row < n; ++row)
        {
            const auto factor = matrix[(size_t) row][(size_t) column] / matrix[(size_t) column][(size_t) column];

            for (int k = column; k < n; ++k)
                matrix[(size_t) row][(size_t) k] -= factor * matrix[(size_t) column][(size_t) k];

            right[(size_t) row] -= factor * right[(size_t) column];
        }
    }

    for (int row = n - 1; row >= 0; --row)
    {
        auto sum = right[(size_t) row];

        for (int k = row + 1; k < n; ++k)
            sum -= matrix[(size_t) row][(size_t) k] * solution[(size_t) k];

        solution[(size_t) row] = sum / matrix[(size_t) row][(size_t) row];
    }

    return true;
}

/** Refines the prototype for the rate so that its transform follows the 48 kHz response. */
Prototype matchTo48kResponse (const Prototype& start, const Coefficients& at48k, double sampleRate)
{
    // Least squares in decibels over frequencies spaced evenly on a log scale, from 10 Hz to the
    // lower of the two Nyquist frequencies, solved by damped Gauss-Newton steps (Levenberg-
    // Marquardt) on the prototype's five values. A step is kept only when it fits better, so the
    // result never fits worse than the prewarped transform it starts from.
    constexpr int numPoints = 64, numValues = 5, maximumSteps = 50;
    constexpr double lowest = 10.0;
    const auto highest = juce::jmin (sampleRate, 48000.0) / 2.0;

    if (! (highest > 2.0 * lowest))
        return start;

    std::array<double, numPoints> frequencies {}, targets {};

    for (int i = 0; i < numPoints; ++i)
    {
        frequencies[(size_t) i] = lowest * std::pow (highest / lowest, i / (numPoints - 1.0));
        targets[(size_t) i] = magnitudeDecibels (at48k, frequencies[(size_t) i], 48000.0);
    }

    using Values = std::array<double, numValues>;
    using Errors = std::array<double, numPoints>;

    const auto toValues = [] (const Prototype& p) { return Values { p.k, p.q, p.high, p.band, p.low }; };
    const auto toPrototype = [] (const Values& v) { return Prototype { v[0], v[1], v[2], v[3], v[4] }; };

    // The errors at every frequency and their sum of squares; a prototype without a stable
    // transform (corner or Q not positive) fits infinitely badly.
    const auto evaluate = [&] (const Values& v, Errors& errors)
    {
        if (! (v[0] > 0.0 && v[1] > 0.0))
            return std::numeric_limits<double>::infinity();

        const auto c = transform (toPrototype (v));
        auto sum = 0.0;

        for (int i = 0; i < numPoints; ++i)
        {
            errors[(size_t) i] = magnitudeDecibels (c, frequencies[(size_t) i], sampleRate) - targets[(size_t) i];
            sum += errors[(size_t) i] * errors[(size_t) i];
        }

        return sum;
    };

    auto values = toValues (start);
    Errors errors {};
    auto cost = evaluate (values, errors);
    auto damping = 1.0e-3;

    for (int step = 0; step < maximumSteps && damping < 1.0e10; ++step)
    {
        // The Jacobian by forward differences, then the normal equations.
        std::array<Errors, numValues> jacobian {};

        for (int j = 0; j < numValues; ++j)
        {
            auto nudged = values;
            const auto delta = 1.0e-7 * (std::abs (values[(size_t) j]) + 1.0e-3);
            nudged[(size_t) j] += delta;
            Errors nudgedErrors {};
            evaluate (nudged, nudgedErrors);

            for (int i = 0; i < numPoints; ++i)
                jacobian[(size_t) j][(size_t) i] = (nudgedErrors[(size_t) i] - errors[(size_t) i]) / delta;
        }

        std::array<Values, numValues> normal {};
        Values gradient {};

        for (int j = 0; j < numValues; ++j)
        {
            for (int k = 0; k < numValues; ++k)
                for (int i = 0; i < numPoints; ++i)
                    normal[(size_t) j][(size_t) k] += jacobian[(size_t) j][(size_t) i] * jacobian[(size_t) k][(size_t) i];

            for (int i = 0; i < numPoints; ++i)
                gradient[(size_t) j] -= jacobian[(size_t) j][(size_t) i] * errors[(size_t) i];
        }

        // Raise the damping until a step fits better; stop when none does.
        for (;;)
        {
            auto damped = normal;

            for (int j = 0; j < numValues; ++j)
                damped[(size_t) j][(size_t) j] *= 1.0 + damping;

            Values trial = values;
            Errors trialErrors {};
            auto trialCost = std::numeric_limits<double>::infinity();

            if (Values change {}; solveLinear (damped, gradient, change))
            {
                for (int j = 0; j < numValues; ++j)
                    trial[(size_t) j] += change[(size_t) j];

                trialCost = evaluate (trial, trialErrors);
            }

            if (trialCost < cost)
            {
                const auto gain = cost - trialCost;
                values = trial;
                errors = trialErrors;
                cost = trialCost;
                damping = juce::jmax (damping * 0.1, 1.0e-12);

                if (gain <= 1.0e-12 * cost)
                    return toPrototype (values);

                break;
            }

            damping *= 10.0;

            if (damping >= 1.0e10)
                break;
        }
    }

    return toPrototype (values);
}
} // namespace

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

    // The bilinear transform of the prototype, prewarped at its corner, meets the 48 kHz response
    // exactly there only: far below 48 kHz it squeezes the response towards the new Nyquist
    // frequency (0.28 dB off at 8 kHz for the BS.1770 shelf). The prototype is then refined for the
    // rate so that the new response follows the 48 kHz one across the band both rates share.
    const Prototype prewarped { std::tan (atanK * 48000.0 / sampleRate), q, highGain, bandGain, lowGain };
    active = transform (matchTo48kResponse (prewarped, coefficientsAt48k, sampleRate));
}

void SecondOrderIIRFilter::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    const auto& c = active;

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
            first[i] = step (c, first[i], firstZ1, firstZ2);
            second[i] = step (c, second[i], secondZ1, secondZ2);
        }

        z1[(size_t) channel] = firstZ1;
        z2[(size_t) channel] = firstZ2;
        z1[(size_t) channel + 1] = secondZ1;
        z2[(size_t) channel + 1] = secondZ2;
    }

    for (; channel < channels; ++channel)
        processChannel (channel, buffer.getWritePointer (channel), numSamples);
}

void SecondOrderIIRFilter::processChannel (int channel, float* samples, int numSamples) noexcept
{
    auto s1 = z1[(size_t) channel], s2 = z2[(size_t) channel];

    for (int i = 0; i < numSamples; ++i)
        samples[i] = step (active, samples[i], s1, s2);

    z1[(size_t) channel] = s1;
    z2[(size_t) channel] = s2;
}

void SecondOrderIIRFilter::processCascade (SecondOrderIIRFilter& first, SecondOrderIIRFilter& second,
                                           juce::AudioBuffer<float>& buffer) noexcept
{
    if (first.numChannels != second.numChannels)
    {
        first.processBlock (buffer);
        second.processBlock (buffer);
        return;
    }

    const auto channels = juce::jmin (first.numChannels, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    struct Stage
    {
        __m128d b0, b1, b2, a1, a2;

        explicit Stage (const Coefficients& c) noexcept
            : b0 (_mm_set1_pd (c.b0)), b1 (_mm_set1_pd (c.b1)), b2 (_mm_set1_pd (c.b2)),
              a1 (_mm_set1_pd (c.a1)), a2 (_mm_set1_pd (c.a2)) {}

        /** processBlock()'s step on two channels: the same operations in the same order. */
        __m128d step (__m128d x, __m128d& s1, __m128d& s2) const noexcept
        {
            const auto w = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (a1, s1)), _mm_mul_pd (a2, s2));
            auto y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, w), _mm_mul_pd (b1, s1)), _mm_mul_pd (b2, s2));
            const auto tail = _mm_and_pd (_mm_cmpge_pd (y, _mm_set1_pd (-1.0e-8)), _mm_cmple_pd (y, _mm_set1_pd (1.0e-8)));
            y = _mm_andnot_pd (tail, y);
            s2 = s1;
            s1 = w;
            return y;
        }
    };

    const Stage stage1 (first.active), stage2 (second.active);
    auto channel = 0;

    for (; channel + 1 < channels; channel += 2)
    {
        const auto c = (size_t) channel;
        auto* left = buffer.getWritePointer (channel);
        auto* right = buffer.getWritePointer (channel + 1);
        auto s1a = _mm_setr_pd (first.z1[c], first.z1[c + 1]), s2a = _mm_setr_pd (first.z2[c], first.z2[c + 1]);
        auto s1b = _mm_setr_pd (second.z1[c], second.z1[c + 1]), s2b = _mm_setr_pd (second.z2[c], second.z2[c + 1]);

        for (int i = 0; i < numSamples; ++i)
        {
            // Between the stages the samples are floats, as after a whole processBlock().
            const auto x = _mm_cvtps_pd (_mm_setr_ps (left[i], right[i], 0.0f, 0.0f));
            const auto between = _mm_cvtps_pd (_mm_cvtpd_ps (stage1.step (x, s1a, s2a)));
            alignas (16) float out[4];
            _mm_store_ps (out, _mm_cvtpd_ps (stage2.step (between, s1b, s2b)));
            left[i] = out[0];
            right[i] = out[1];
        }

        alignas (16) double state[2];
        const auto keep = [&state] (__m128d v, std::vector<double>& z, size_t index)
        {
            _mm_store_pd (state, v);
            z[index] = state[0];
            z[index + 1] = state[1];
        };
        keep (s1a, first.z1, c);   keep (s2a, first.z2, c);
        keep (s1b, second.z1, c);  keep (s2b, second.z2, c);
    }

    if (channel < channels)
    {
        // The last of an odd number of channels, one stage after the other.
        auto* samples = buffer.getWritePointer (channel);
        first.processChannel (channel, samples, numSamples);
        second.processChannel (channel, samples, numSamples);
    }
}

bool SecondOrderIIRFilter::hasFiniteState() const noexcept
{
    const auto finite = [] (double v) { return std::isfinite (v); };
    return std::all_of (z1.begin(), z1.end(), finite) && std::all_of (z2.begin(), z2.end(), finite);
}

void SecondOrderIIRFilter::clearState() noexcept
{
    std::fill (z1.begin(), z1.end(), 0.0);
    std::fill (z2.begin(), z2.end(), 0.0);
}
} // namespace zq
