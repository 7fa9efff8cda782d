/*
 * Follows the level of a signal one sample at a time. processSample() rectifies and clamps the
 * input and, in average or RMS mode, replaces it with the mean of a sliding window. It then moves
 * the held value towards that input with one-pole attack and release, holding after rises. Only
 * reset() sizes the window, so setup() must run before windowed modes can average. Each setter
 * recomputes just what its value affects.
 */
#include "vesk/gui/EnvelopeFollower.h"

#include <cmath>

namespace vesk
{

void EnvelopeFollower::setup (float newSampleRate, double newAttackMs, double newReleaseMs, double newHoldMs, int newMode)
{
    sampleRate = newSampleRate;
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    holdMs = newHoldMs;
    mode = newMode;

    // At the default 1000 ms and 48 kHz this gives 48000 samples between full re-sums.
    resumPeriod = (int) ((double) (resumMs / 1000) * sampleRate);
    // The window is 5 ms long, for example 240 samples at 48 kHz, and never shorter than one
    // sample.
    windowLength = juce::jmax (1, (int) (sampleRate * 0.005));
    reset();
    updateCoefficients();
    holdSamples = (int) (holdMs * sampleRate * 0.001);
}

void EnvelopeFollower::reset()
{
    windowLength = juce::jmax (1, windowLength);
    window.clearQuick();
    window.insertMultiple (0, 0.0, windowLength);
    runningSum = 0.0;
    writeIndex = 0;
    resumCounter = 0;
}

double EnvelopeFollower::coefficientFor (double ms) const noexcept
{
    const auto samples = ms * sampleRate * 0.001;

    // A time of zero, or a non-positive or NaN sample count, gives a coefficient of 0, which makes
    // the output jump straight to the input.
    if (ms == 0.0 || ! (samples > 0.0))
        return 0.0;

    if (coefficientType == 0)
        return std::pow (0.01, 1.0 / samples);

    if (coefficientType == 1)
        return std::exp (-1.0 / samples);

    return 0.0;
}

void EnvelopeFollower::updateCoefficients() noexcept
{
    attackCoefficient = coefficientFor (attackMs);
    releaseCoefficient = coefficientFor (releaseMs);
}

void EnvelopeFollower::setCoefficientType (int type)
{
    coefficientType = type;
    updateCoefficients();
}

void EnvelopeFollower::setMode (int newMode)
{
    mode = newMode;
    // A new mode starts from an empty window; the held value itself is kept.
    reset();
}

void EnvelopeFollower::setHoldMs (double ms)
{
    holdMs = ms;
    holdSamples = (int) (holdMs * sampleRate * 0.001);
}

void EnvelopeFollower::setReleaseMs (double ms)
{
    releaseMs = ms;
    releaseCoefficient = coefficientFor (releaseMs);
}

void EnvelopeFollower::setAttackMs (double ms)
{
    attackMs = ms;
    attackCoefficient = coefficientFor (attackMs);
}

void EnvelopeFollower::setSampleRate (float newSampleRate)
{
    setup (newSampleRate, attackMs, releaseMs, holdMs, mode);
}

void EnvelopeFollower::setWindowLength (int samples)
{
    windowLength = juce::jmax (1, samples);
    reset();
}

double EnvelopeFollower::averaged (double x) noexcept
{
    // A follower whose window was never sized (no setup, no reset) averages nothing.
    if (window.size() != windowLength)
        return x;

    // Once the counter passes resumPeriod, the window is summed afresh.
    if (++resumCounter > resumPeriod)
    {
        // Re-summing now and then stops rounding errors of the running sum from piling up.
        runningSum = 0.0;

        for (auto v : window)
            runningSum += v;

        resumCounter = 0;
    }

    // The running sum gains the new value and loses the one it overwrites, so it tracks the
    // window's sum up to rounding.
    runningSum += x - window.getUnchecked (writeIndex);
    window.setUnchecked (writeIndex, x);

    if (++writeIndex >= windowLength)
        writeIndex = 0;

    // This returns the sum, not the mean; the caller divides by windowLength.
    return runningSum;
}

double EnvelopeFollower::processSample (double x) noexcept
{
    x = std::abs (x);

    // Clamping to just above full scale keeps overs from dragging the envelope far up.
    if (clampInput)
        x = juce::jlimit (0.0, 1.001, x);

    if (mode == averageMode)
    {
        if (window.size() == windowLength)
            x = averaged (x) / windowLength;
    }
    else if (mode == rmsMode)
    {
        if (window.size() == windowLength)
        {
            const auto sum = averaged (x * x);
            // A sum that rounding has left at or below zero reads as silence instead of reaching
            // sqrt.
            x = sum > 0.0 ? std::sqrt (sum / windowLength) : 0.0;
        }
    }

    double output;

    if (x >= value)
    {
        // With coefficient c, the output moves (1 - c) of the way from value to x; a c of 0 jumps
        // straight to x.
        output = attackCoefficient != 0.0 ? (value - x) * attackCoefficient + x : x;
        holdCounter = 0;
    }
    else if (holdSamples > 0 && holdCounter < holdSamples)
    {
        holding = true;
        ++holdCounter;
        output = value;
    }
    else
    {
        // This is the same one-pole step as the attack, using the release coefficient.
        output = releaseCoefficient != 0.0 ? (value - x) * releaseCoefficient + x : x;
        holding = false;
    }

    value = output;
    return value;
}

} // namespace vesk
