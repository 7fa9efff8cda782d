/*
 * Measures stereo phase correlation on the audio thread. pushBlock() writes gated sample pairs
 * into a ring sized to 10 ms. Each time the ring fills, windowCorrelation() turns it into a
 * normalised cross product, and the smoother ramps towards that result over half a second. The
 * smoothed value is stored into the atomic after every sample for the meter to read. prepare()
 * must run first; it clears everything under the same lock.
 */
#include "vesk/gui/CorrelationSource.h"

#include <cmath>

namespace vesk
{

void CorrelationSource::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    smoother.reset (juce::jmax (0, (int) std::floor (sampleRate * 0.5)));
    smoother.setCurrentAndTargetValue (1.0f);
    position = 0;
    ring.clearQuick();
    // At 48 kHz this is 480 pairs; below 100 Hz the ring stays empty and pushBlock() does nothing.
    ring.insertMultiple (0, { 0.0f, 0.0f }, juce::jmax (0, (int) (sampleRate * 0.01)));
    correlation.store (1.0f, std::memory_order_relaxed);
}

float CorrelationSource::windowCorrelation() const noexcept
{
    double product = 0.0, leftSquares = 0.0, rightSquares = 0.0;

    for (const auto& [l, r] : ring)
    {
        product += (double) l * r;
        leftSquares += (double) l * l;
        rightSquares += (double) r * r;
    }

    const auto energy = leftSquares * rightSquares;
    // Silence on either side gives zero energy and reads as +1, the same as the starting value.
    return energy > 0.0 ? (float) (product / std::sqrt (energy)) : 1.0f;
}

void CorrelationSource::pushBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedLock sl (lock);

    // Not prepared (or prepared at a rate too low for one 10 ms pair): there is no window.
    if (ring.isEmpty() || buffer.getNumChannels() == 0)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    // Values below 1e-4 count as silence, so low-level noise reads as nothing.
    const auto gate = [] (float x) { return std::abs (x) < 1.0e-4f ? 0.0f : x; };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        ring.setUnchecked (position, { gate (left[i]), gate (right[i]) });

        if (++position >= ring.size())
        {
            position = 0;
            const auto r = windowCorrelation();

            // A near-equal result leaves the running ramp alone instead of starting a new one.
            if (! juce::approximatelyEqual (r, smoother.getTargetValue()))
                smoother.setTargetValue (r);
        }

        correlation.store (smoother.getNextValue(), std::memory_order_relaxed);
    }
}

} // namespace vesk
