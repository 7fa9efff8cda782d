/*
 * Turns stereo samples into goniometer points on the audio thread. pushBlock() rotates each
 * left/right pair into a point and writes it, both raw and divided by a peak-following scale, into
 * one-second rings at the same index. The scale rises at once to the largest raw coordinate and,
 * after a hold, decays by decayPerSecond. getPoints() hands the meter the scaled ring with its
 * write position, all under one lock. prepare() must run first.
 */
#include "vesk/gui/GonioSource.h"

#include <cmath>

namespace vesk
{

void GonioSource::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    rawPoints.clearQuick();
    // The rings hold one point per sample for a second, for example 48000 at 48 kHz. A rate below
    // 1 leaves them empty, and pushBlock() then returns at once.
    rawPoints.insertMultiple (0, {}, juce::jmax (0, (int) sampleRate));
    scaledPoints = rawPoints;
    writeIndex = 0;
    holdSamples = 0;
}

juce::Point<float> GonioSource::pointOf (float l, float r) noexcept
{
    const auto pi = juce::MathConstants<double>::pi;
    const auto radius = std::sqrt ((double) l * l + (double) r * r);
    double angle;

    // The angle is built case by case so that a zero on either side needs no division: l = 0 gives
    // straight up or down, r = 0 gives left or right.
    if (l == 0.0f)
        angle = r > 0.0f ? pi / 2.0 : 3.0 * pi / 2.0;
    else if (r == 0.0f)
        angle = l > 0.0f ? 0.0 : pi;
    else
    {
        // atan covers only -pi/2..pi/2, so the signs restore the quadrant to give 0..2 pi.
        angle = std::atan ((double) r / l);

        if (l < 0.0f)
            angle += pi;
        else if (r < 0.0f)
            angle += 2.0 * pi;
    }

    // Rotating by 225 degrees makes the L and R axes diagonal. For example, a mono pair l = r = 1
    // at 45 degrees ends at 270 degrees, (0, -radius), which is straight up on screen.
    angle += 5.0 * pi / 4.0;
    return { (float) (std::cos (angle) * radius), (float) (std::sin (angle) * radius) };
}

void GonioSource::updateScalePeak (int numSamples) noexcept
{
    const juce::ScopedLock sl (lock);
    updateScalePeakLocked (numSamples);
}

void GonioSource::updateScalePeakLocked (int numSamples) noexcept
{
    // An unprepared source has no rate for turning a sample count into time.
    if (! (sampleRate > 0.0))
        return;

    float largest = 0.0f;

    for (const auto& p : rawPoints)
        largest = juce::jmax (largest, std::abs (p.x), std::abs (p.y));

    if (largest >= scalePeak)
    {
        scalePeak = largest;
        holdCounter = 0;
    }
    else if (scalePeak > 0.0f)
    {
        if (holdCounter > holdSamples)
            scalePeak -= (float) (numSamples / sampleRate) * decayPerSecond;

        // A scale above 2 or below 0 drops to 0, and the next block sets it afresh from the
        // largest coordinate.
        if (scalePeak > 2.0f || scalePeak < 0.0f)
            scalePeak = 0.0f;
    }

    if (scalePeak < 0.0f)
        scalePeak = 0.0f;
}

void GonioSource::pushBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedLock sl (lock);

    if (rawPoints.isEmpty() || buffer.getNumChannels() == 0)
        return;

    // The scale comes from the previous second of raw points, before this block overwrites any of
    // them.
    updateScalePeakLocked (buffer.getNumSamples());

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto p = pointOf (left[i], right[i]);
        rawPoints.setUnchecked (writeIndex, p);
        // A zero scale leaves points unscaled instead of dividing by zero.
        scaledPoints.setUnchecked (writeIndex, scalePeak != 0.0f ? p / scalePeak : p);
        ++holdCounter;

        if (++writeIndex >= rawPoints.size())
            writeIndex = 0;
    }
}

GonioSource::Points GonioSource::getPoints() const
{
    const juce::ScopedLock sl (lock);
    // The whole scaled ring is copied under the lock, so the meter never sees half a block.
    return { writeIndex, scaledPoints };
}

} // namespace vesk
