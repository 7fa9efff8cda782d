/*
 * Sets parameters, caches the values derived from them, and evaluates the scalar transfer curves
 * for each saturator. setParameter turns a dB threshold into a linear ceiling or stores the shape
 * value, then recomputes that curve's derived atomics. getSettings copies those atomics into a
 * Settings snapshot, and the static curve() maps one sample using only that snapshot. SoftClipper,
 * InflatorClipper and Foldback recompute their derived values again in onPrepare, so they stay
 * consistent with the stored parameters.
 */
#include "vesk/dsp/SaturatorCurves.h"

namespace vesk
{

//==============================================================================
void HardClipper::setParameter (int parameterId, float value)
{
    // Other parameter ids are ignored, and the ceiling is a linear gain, so -6 dB stores about
    // 0.501.
    if (parameterId == thresholdParameter)
        store (ceiling, juce::Decibels::decibelsToGain (value));
}

float HardClipper::curve (float x, float c) noexcept
{
    return juce::jlimit (-c, c, x);
}

//==============================================================================
void SoftClipper::setParameter (int parameterId, float value)
{
    if (parameterId == thresholdParameter)
        store (threshold, value);
    else if (parameterId == shapeParameter)
        store (knee, value);

    // This runs after either parameter changes, so both knee edges always use the latest pair; for
    // example, threshold -6 and knee 3 give edges of -9 and -3.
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
}

SoftClipper::Settings SoftClipper::getSettings() const noexcept
{
    return { load (threshold), load (knee), load (kneeLow), load (kneeHigh) };
}

float SoftClipper::curve (float x, const Settings& s) noexcept
{
    const auto level = levelOf (x);

    // At or below the lower knee edge the sample passes unchanged.
    if (level <= s.kneeLow)
        return x;

    // Inside the knee hi > lo, so the knee half-width is positive here.
    const auto gainDb = level < s.kneeHigh ? -juce::square (level - s.kneeLow) / (4.0f * s.knee)
                                           : s.threshold - level;
    // At level = kneeHigh the quadratic gives -(2W)²/(4W) = -W, which equals threshold - kneeHigh,
    // so the knee and the limiting branch meet without a step.
    return x * juce::Decibels::decibelsToGain (gainDb);
}

//==============================================================================
void Dough::setParameter (int parameterId, float value)
{
    if (parameterId != thresholdParameter)
        return;

    const auto c = juce::Decibels::decibelsToGain (value);
    // With p = 1/(1 - c), the curve at |x| = 1 is 1 - 1/p = c; c = 0.5 gives p = 2 and |x| - x²/2.
    // When c is 1, p falls back to 1 instead of dividing by zero.
    const auto p = c != 1.0f ? 1.0f / (1.0f - c) : 1.0f;
    store (ceiling, c);
    store (exponent, p);
    store (inverseExponent, 1.0f / p);
}

Dough::Settings Dough::getSettings() const noexcept
{
    return { load (ceiling), load (exponent), load (inverseExponent) };
}

float Dough::curve (float x, const Settings& s) noexcept
{
    // A zero ceiling returns silence before the pow path is reached.
    if (s.ceiling == 0.0f)
        return 0.0f;

    if (x >= 1.0f)
        return s.ceiling;

    if (x <= -1.0f)
        return -s.ceiling;

    // With a unity ceiling p is 1, and |x| - |x| would be zero, so a plain clamp is used instead.
    if (s.ceiling == 1.0f)
        return juce::jlimit (-s.ceiling, s.ceiling, x);

    const auto magnitude = std::abs (x);
    return signOf (x) * (magnitude - std::pow (magnitude, s.exponent) * s.inverseExponent);
}

//==============================================================================
InflatorClipper::InflatorClipper()
{
    // Coefficients are derived at construction, so curve() has values before any setParameter
    // call.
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
    // Amount 0.5 gives m = 0 and the coefficients 1.5, 0, -0.5 and 0.0625. At u = 1, a1 + a2 + a3
    // is always 1, so the polynomial meets the upper branch there.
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

float InflatorClipper::curve (float x, const Settings& s) noexcept
{
    if (s.ceiling == 0.0f)
        return 0.0f;

    const auto u = std::abs (x) / s.ceiling;
    const auto limit = 0.5f * s.amount + 2.0f;
    float y;

    // Between 1 and limit, g runs from 1 to 2 and 2g - g² falls from 1 to 0, so the output fades
    // out before the silent region.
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
        // Shape is inverted and raised to 1/0.35; shape 1 gives exponent 3 and shape 0 gives 50.
        // The guard keeps log away from zero.
        auto b = juce::jlimit (0.0f, 1.0f, 1.0f - value);

        if (b > 0.0f)
            b = std::exp (std::log (b) / 0.35f);

        store (exponent, 47.0f * b + 3.0f);
    }

    const auto n = load (exponent);
    // The gain makes |v| = 1 reach exactly the ceiling: (1 - 1/n)·n/(n - 1) = 1. For n = 3, quiet
    // input gains 1.5.
    store (gainFactor, n / (n - 1.0f));
}

Boost::Settings Boost::getSettings() const noexcept
{
    return { load (ceiling), load (exponent), load (gainFactor) };
}

float Boost::curve (float x, const Settings& s) noexcept
{
    const auto c = s.ceiling;

    if (c == 0.0f)
        return 0.0f;

    // Input beyond plus or minus the ceiling is clamped there.
    if (x > c)
        return c;

    if (x < -c)
        return -c;

    const auto v = x / c;
    const auto magnitude = std::abs (v);
    return c * signOf (v) * (magnitude - std::pow (magnitude, s.exponent) / s.exponent) * s.gainFactor;
}

//==============================================================================
void Foldback::setParameter (int parameterId, float value)
{
    if (parameterId == thresholdParameter)
        store (threshold, value);
    else if (parameterId == shapeParameter)
        store (width, value);

    // The bounds are recomputed after either parameter changes, as in SoftClipper.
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
}

Foldback::Settings Foldback::getSettings() const noexcept
{
    return { load (threshold), load (width), load (low), load (high) };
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
        // At h = 0 this is low, and at h = 1 it is 2·threshold - high, the fold branch's value at
        // level = high, so both joins are continuous.
        newLevel = juce::square (1.0f - h) * s.low
                 + 2.0f * h * (1.0f - h) * s.threshold
                 + h * h * (2.0f * s.threshold - s.high);
    }
    else
    {
        newLevel = 2.0f * s.threshold - level;
    }

    // The folded level is turned back into an amplitude and given the input's sign.
    return signOf (x) * juce::Decibels::decibelsToGain (newLevel);
}

} // namespace vesk
