#include "vesk/dsp/SaturatorCurves.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace vesk
{
namespace
{
const curvekernels::Kernels& kernels() noexcept     { return curvekernels::curveKernels(); }

/** The smallest amplitude at which `reached` becomes true, for a test that is false below
    some amplitude and true from there on; infinity when no finite amplitude reaches it.
    The block curves decide their regions by comparing amplitudes against such boundaries,
    found with the scalar curve's own decibel formula so that both decide alike.
    `guess` (the boundary computed the direct way) makes it a step or two in practice. */
template <typename Test>
float firstAmplitudeWhere (Test&& reached, float guess) noexcept
{
    const auto bitsOf = [] (float f) { std::uint32_t b; std::memcpy (&b, &f, sizeof (b)); return b; };
    const auto floatOf = [] (std::uint32_t b) { float f; std::memcpy (&f, &b, sizeof (f)); return f; };

    constexpr auto largest = std::numeric_limits<float>::max();

    if (reached (0.0f))
        return 0.0f;

    if (! reached (largest))
        return std::numeric_limits<float>::infinity();

    // Non-negative floats are ordered like their bit patterns; search between a pattern
    // known to fail (below) and one known to pass (above).
    std::uint32_t below = 0, above = bitsOf (largest);
    const auto start = bitsOf (std::isfinite (guess) && guess > 0.0f ? juce::jmin (guess, largest) : 1.0f);

    if (reached (floatOf (start)))
    {
        above = start;

        for (std::uint32_t step = 1; above - below > 1; step *= 2)
        {
            const auto probe = above - juce::jmin (step, above - below - 1);
            if (! reached (floatOf (probe))) { below = probe; break; }
            above = probe;
        }
    }
    else
    {
        below = start;

        for (std::uint32_t step = 1; above - below > 1; step *= 2)
        {
            const auto probe = below + juce::jmin (step, above - below - 1);
            if (reached (floatOf (probe))) { above = probe; break; }
            below = probe;
        }
    }

    while (above - below > 1)
    {
        const auto middle = below + (above - below) / 2;
        (reached (floatOf (middle)) ? above : below) = middle;
    }

    return floatOf (above);
}

/** 10^(dB / 20) without the -100 dB floor: a first guess for an amplitude boundary. */
float amplitudeGuess (float decibels) noexcept      { return std::pow (10.0f, decibels * 0.05f); }

/** The amplitude below which a level reads as the -100 dB floor. */
const float firstAboveFloor = firstAmplitudeWhere ([] (float a) { return Saturator::levelOf (a) > -100.0f; },
                                                  amplitudeGuess (-100.0f));
} // namespace

//==============================================================================
void HardClipper::setParameter (int parameterId, float value)
{
    if (parameterId == thresholdParameter)
        store (ceiling, juce::Decibels::decibelsToGain (value));
}

float HardClipper::curve (float x, float c) noexcept
{
    return juce::jlimit (-c, c, x);
}

void HardClipper::curveBlock (float* samples, size_t numSamples, float c) noexcept
{
    kernels().hard (samples, numSamples, c);
}

//==============================================================================
SoftClipper::SoftClipper()
{
    updateKnee();
}

void SoftClipper::setParameter (int parameterId, float value)
{
    if (parameterId == thresholdParameter)
        store (threshold, value);
    else if (parameterId == shapeParameter)
        store (knee, value);

    updateKnee();
}

void SoftClipper::onPrepare (const juce::dsp::ProcessSpec&)
{
    updateKnee();
}

void SoftClipper::updateKnee() noexcept
{
    store (kneeLow, load (threshold) - load (knee));
    store (kneeHigh, load (threshold) + load (knee));
    updateBoundaries();
}

void SoftClipper::updateBoundaries() noexcept
{
    const auto t = load (threshold), lo = load (kneeLow), hi = load (kneeHigh);

    // Every parameter change re-applies the threshold; the boundaries move only with the knee.
    if (boundariesKnown && t == boundariesThreshold && lo == boundariesKneeLow && hi == boundariesKneeHigh)
        return;

    boundariesKnown = true;
    boundariesThreshold = t;
    boundariesKneeLow = lo;
    boundariesKneeHigh = hi;

    store (firstAboveLow, firstAmplitudeWhere ([lo] (float a) { return levelOf (a) > lo; }, amplitudeGuess (lo)));
    store (firstAtHigh, firstAmplitudeWhere ([hi] (float a) { return levelOf (a) >= hi; }, amplitudeGuess (hi)));
    store (firstSilent, firstAmplitudeWhere ([t] (float a) { return ! (t - levelOf (a) > -100.0f); },
                                             amplitudeGuess (t + 100.0f)));
    store (ceiling, amplitudeGuess (t));
}

SoftClipper::Settings SoftClipper::getSettings() const noexcept
{
    return { load (threshold), load (knee), load (kneeLow), load (kneeHigh) };
}

curvekernels::SoftBlock SoftClipper::getBlockSettings() const noexcept
{
    return { load (threshold), load (knee), load (kneeLow),
             load (firstAboveLow), load (firstAtHigh), load (firstSilent), load (ceiling) };
}

void SoftClipper::curveBlock (float* samples, size_t numSamples, const curvekernels::SoftBlock& s) noexcept
{
    // Above the knee the scalar curve gives +-ceiling only while the level is not held at the
    // -100 dB floor; a knee that ends there is left to the scalar curve.
    if (! (s.kneeLow + 2.0f * s.knee > -100.0f))
    {
        const Settings scalar { s.threshold, s.knee, s.kneeLow, s.kneeLow + 2.0f * s.knee };
        applyInPlace (samples, numSamples, [&scalar] (float x) { return curve (x, scalar); });
        return;
    }

    kernels().soft (samples, numSamples, s);
}

float SoftClipper::curve (float x, const Settings& s) noexcept
{
    const auto level = levelOf (x);

    if (level <= s.kneeLow)
        return x;

    // Inside the knee hi > lo, so the knee half-width is positive here.
    const auto gainDb = level < s.kneeHigh ? -juce::square (level - s.kneeLow) / (4.0f * s.knee)
                                           : s.threshold - level;
    return x * juce::Decibels::decibelsToGain (gainDb);
}

//==============================================================================
void Dough::setParameter (int parameterId, float value)
{
    if (parameterId != thresholdParameter)
        return;

    const auto c = juce::Decibels::decibelsToGain (value);
    const auto p = c != 1.0f ? 1.0f / (1.0f - c) : 1.0f;
    store (ceiling, c);
    store (exponent, p);
    store (inverseExponent, 1.0f / p);
}

Dough::Settings Dough::getSettings() const noexcept
{
    return { load (ceiling), load (exponent), load (inverseExponent) };
}

void Dough::curveBlock (float* samples, size_t numSamples, const Settings& s) noexcept
{
    kernels().dough (samples, numSamples, s);
}

float Dough::curve (float x, const Settings& s) noexcept
{
    if (s.ceiling == 0.0f)
        return 0.0f;

    if (x >= 1.0f)
        return s.ceiling;

    if (x <= -1.0f)
        return -s.ceiling;

    if (s.ceiling == 1.0f)
        return juce::jlimit (-s.ceiling, s.ceiling, x);

    const auto magnitude = std::abs (x);
    return signOf (x) * (magnitude - std::pow (magnitude, s.exponent) * s.inverseExponent);
}

//==============================================================================
InflatorClipper::InflatorClipper()
{
    updateCoefficients();
}

void InflatorClipper::setParameter (int parameterId, float value)
{
    if (parameterId == thresholdParameter)
    {
        store (ceiling, juce::Decibels::decibelsToGain (value));
    }
    else if (parameterId == shapeParameter)
    {
        store (amount, value);
        updateCoefficients();
    }
}

void InflatorClipper::onPrepare (const juce::dsp::ProcessSpec&)
{
    updateCoefficients();
}

void InflatorClipper::updateCoefficients() noexcept
{
    const auto m = 100.0f * load (amount) - 50.0f;
    store (a1, (m + 50.0f) / 100.0f + 1.0f);
    store (a2, -m / 50.0f);
    store (a3, (m - 50.0f) / 100.0f);
    store (a4, 0.0625f - m / 400.0f + m * m / 40000.0f);
}

InflatorClipper::Settings InflatorClipper::getSettings() const noexcept
{
    return { load (ceiling), load (amount), load (a1), load (a2), load (a3), load (a4) };
}

void InflatorClipper::curveBlock (float* samples, size_t numSamples, const Settings& s) noexcept
{
    kernels().inflator (samples, numSamples, s);
}

float InflatorClipper::curve (float x, const Settings& s) noexcept
{
    if (s.ceiling == 0.0f)
        return 0.0f;

    const auto u = std::abs (x) / s.ceiling;
    const auto limit = 0.5f * s.amount + 2.0f;
    float y;

    if (u > limit)
    {
        y = 0.0f;
    }
    else if (u > 1.0f)
    {
        const auto g = (u - 1.0f) / (limit - 1.0f) + 1.0f;
        y = 2.0f * g - g * g;
    }
    else
    {
        const auto u2 = u * u;
        const auto u3 = u2 * u;
        y = s.a1 * u + s.a2 * u2 + s.a3 * u3 - s.a4 * (u2 - 2.0f * u3 + u2 * u2);
    }

    return signOf (x) * y * s.ceiling;
}

//==============================================================================
void Boost::setParameter (int parameterId, float value)
{
    if (parameterId == thresholdParameter)
    {
        store (ceiling, juce::Decibels::decibelsToGain (value));
    }
    else if (parameterId == shapeParameter)
    {
        auto b = juce::jlimit (0.0f, 1.0f, 1.0f - value);

        if (b > 0.0f)
            b = std::exp (std::log (b) / 0.35f);

        store (exponent, 47.0f * b + 3.0f);
    }

    const auto n = load (exponent);
    store (gainFactor, n / (n - 1.0f));
}

Boost::Settings Boost::getSettings() const noexcept
{
    return { load (ceiling), load (exponent), load (gainFactor) };
}

void Boost::curveBlock (float* samples, size_t numSamples, const Settings& s) noexcept
{
    kernels().boost (samples, numSamples, s);
}

float Boost::curve (float x, const Settings& s) noexcept
{
    const auto c = s.ceiling;

    if (c == 0.0f)
        return 0.0f;

    if (x > c)
        return c;

    if (x < -c)
        return -c;

    const auto v = x / c;
    const auto magnitude = std::abs (v);
    return c * signOf (v) * (magnitude - std::pow (magnitude, s.exponent) / s.exponent) * s.gainFactor;
}

//==============================================================================
Foldback::Foldback()
{
    updateBounds();
}

void Foldback::setParameter (int parameterId, float value)
{
    if (parameterId == thresholdParameter)
        store (threshold, value);
    else if (parameterId == shapeParameter)
        store (width, value);

    updateBounds();
}

void Foldback::onPrepare (const juce::dsp::ProcessSpec&)
{
    updateBounds();
}

void Foldback::updateBounds() noexcept
{
    store (low, load (threshold) - load (width));
    store (high, load (threshold) + load (width));

    const auto lo = load (low);
    store (firstAboveLow, firstAmplitudeWhere ([lo] (float a) { return levelOf (a) > lo; }, amplitudeGuess (lo)));
}

Foldback::Settings Foldback::getSettings() const noexcept
{
    return { load (threshold), load (width), load (low), load (high) };
}

curvekernels::FoldbackBlock Foldback::getBlockSettings() const noexcept
{
    return { load (threshold), load (low), load (high), firstAboveFloor, load (firstAboveLow) };
}

void Foldback::curveBlock (float* samples, size_t numSamples, const curvekernels::FoldbackBlock& s) noexcept
{
    kernels().foldback (samples, numSamples, s);
}

float Foldback::curve (float x, const Settings& s) noexcept
{
    const auto level = levelOf (x);
    float newLevel;

    if (level <= s.low)
    {
        newLevel = level;
    }
    else if (level <= s.high)
    {
        // A quadratic Bezier from the lower bound through the threshold to the folded upper bound.
        const auto h = (level - s.low) / (s.high - s.low);
        newLevel = juce::square (1.0f - h) * s.low
                 + 2.0f * h * (1.0f - h) * s.threshold
                 + h * h * (2.0f * s.threshold - s.high);
    }
    else
    {
        newLevel = 2.0f * s.threshold - level;
    }

    return signOf (x) * juce::Decibels::decibelsToGain (newLevel);
}

} // namespace vesk
