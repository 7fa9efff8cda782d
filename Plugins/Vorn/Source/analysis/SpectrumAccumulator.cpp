/*
 * Each pushed block is averaged over its channels into a 2048-sample frame, and every full frame
 * is windowed, transformed and merged into a peak-holding magnitude array that decays over time.
 * The constructor builds the window and prepares for 44100 Hz. Later calls to prepare reset the
 * frame position and the magnitudes for the new rate. One lock covers the frame, its fill position
 * and the magnitudes. The audio thread's pushBlock and the display's copyMagnitudes therefore
 * never overlap, and the display always sees a whole frame's update.
 */
#include "analysis/SpectrumAccumulator.h"

#include <cmath>
#include <emmintrin.h>

SpectrumAccumulator::SpectrumAccumulator()
{
    window.resize (fftSize);
    // Whatever this call does to the window's scale, prepare sums the window and divides it back
    // out, so the magnitude scaling does not depend on it.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.getRawDataPointer(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, true);
    prepare (44100.0);
}

void SpectrumAccumulator::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    // One frame lasts fftSize / sampleRate seconds, so 0.2 s spans sampleRate * 0.2 / fftSize
    // frames; at 44100 Hz that is about 4.31 frames, and exp(-1 / 4.31) ≈ 0.793 per frame gives a
    // 1/e fall over 0.2 s.
    smoothing = (float) std::exp (-1.0 / (sampleRate * 0.2 / fftSize));

    frame.resize (fftSize);
    fftData.resize (2 * fftSize);
    magnitudes.resize (fftSize);
    // A new rate discards both the held peaks and any partly filled frame.
    magnitudes.fill (0.0f);
    frameIndex = 0;

    windowSum = 0.0f;

    for (auto value : window)
        windowSum += value;
}

void SpectrumAccumulator::pushBlock (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();

    // Returning here also keeps the 1 / numChannels scale from dividing by zero.
    if (numChannels == 0)
        return;

    const juce::ScopedLock sl (lock);

    auto* frameData = frame.getRawDataPointer();
    const auto scale = 1.0f / (float) numChannels;
    const auto numSamples = block.getNumSamples();

    // Runs up to the end of the frame: the mean over the channels, added channel by channel.
    for (size_t position = 0; position < numSamples;)
    {
        // A run never crosses the frame's end, so a frame boundary inside a block is handled by a
        // second pass of the loop.
        const auto run = juce::jmin (numSamples - position, (size_t) (fftSize - frameIndex));
        auto* destination = frameData + frameIndex;

        juce::FloatVectorOperations::clear (destination, run);

        for (size_t channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::add (destination, block.getChannelPointer (channel) + position, run);

        // For stereo samples 0.5 and 0.1, the sum is 0.6 and the frame holds 0.3.
        juce::FloatVectorOperations::multiply (destination, scale, run);

        frameIndex += (int) run;
        position += run;

        // Frames are back to back: the next sample starts a fresh frame at index 0.
        if (frameIndex == fftSize)
        {
            transformFrame();
            frameIndex = 0;
        }
    }
}

void SpectrumAccumulator::transformFrame() noexcept
{
    auto* data = fftData.getRawDataPointer();
    juce::FloatVectorOperations::multiply (data, frame.getRawDataPointer(), window.getRawDataPointer(), fftSize);
    // The real-only transform works in place over twice the frame length, so the upper half is
    // cleared before it runs.
    juce::FloatVectorOperations::clear (data + fftSize, fftSize);

    fft.performRealOnlyForwardTransform (data);

    // The magnitudes of the 2048 complex bins, four at a time, then the peaks and their decay.
    const auto normalisation = _mm_set1_ps (1.0f / (windowSum * 0.5f));
    const auto decay = _mm_set1_ps (smoothing);
    auto* stored = magnitudes.getRawDataPointer();

    // The transform's output is interleaved real/imaginary pairs; eight floats, which are four
    // bins, are read per pass, and fftSize is a multiple of 4.
    for (int bin = 0; bin < fftSize; bin += 4)
    {
        const auto firstPair = _mm_loadu_ps (data + 2 * bin), secondPair = _mm_loadu_ps (data + 2 * bin + 4);
        // Picks elements 0 and 2 of each register, giving the real parts of the four bins; the
        // next shuffle picks 1 and 3, the imaginary parts.
        const auto re = _mm_shuffle_ps (firstPair, secondPair, _MM_SHUFFLE (2, 0, 2, 0));
        const auto im = _mm_shuffle_ps (firstPair, secondPair, _MM_SHUFFLE (3, 1, 3, 1));
        const auto m = _mm_mul_ps (_mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im))), normalisation);
        const auto old = _mm_loadu_ps (stored + bin);
        // The comparison mask selects the new magnitude where it exceeds the stored one, and
        // otherwise the stored value times the decay, without branching.
        const auto rising = _mm_cmpgt_ps (m, old);
        _mm_storeu_ps (stored + bin, _mm_or_ps (_mm_and_ps (rising, m), _mm_andnot_ps (rising, _mm_mul_ps (old, decay))));
    }
}

void SpectrumAccumulator::copyMagnitudes (juce::Array<float>& destination) const
{
    const juce::ScopedLock sl (lock);
    // Copying under the lock keeps a frame's update from being seen half written.
    destination = magnitudes;
}

double SpectrumAccumulator::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}
