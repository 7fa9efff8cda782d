#include "analysis/SpectrumAccumulator.h"

#include <cmath>

SpectrumAccumulator::SpectrumAccumulator()
{
    window.resize (fftSize);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.getRawDataPointer(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, true);
    prepare (44100.0);
}

void SpectrumAccumulator::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    smoothing = (float) std::exp (-1.0 / (sampleRate * 0.2 / fftSize));

    frame.resize (fftSize);
    fftData.resize (2 * fftSize);
    magnitudes.resize (fftSize);
    magnitudes.fill (0.0f);
    frameIndex = 0;

    windowSum = 0.0f;

    for (auto value : window)
        windowSum += value;
}

void SpectrumAccumulator::pushBlock (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();

    if (numChannels == 0)
        return;

    const juce::ScopedLock sl (lock);

    auto* frameData = frame.getRawDataPointer();
    const auto scale = 1.0f / (float) numChannels;

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        auto sum = 0.0f;

        for (size_t channel = 0; channel < numChannels; ++channel)
            sum += block.getSample ((int) channel, (int) i);

        frameData[frameIndex] = sum * scale;

        if (++frameIndex == fftSize)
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
    juce::FloatVectorOperations::clear (data + fftSize, fftSize);

    fft.performFrequencyOnlyForwardTransform (data);

    // Half the window's sum is the gain of a sine at a bin's centre: dividing by it reads 1.
    const auto normalisation = 1.0f / (windowSum * 0.5f);
    auto* stored = magnitudes.getRawDataPointer();

    for (int bin = 0; bin < fftSize; ++bin)
    {
        const auto m = data[bin] * normalisation;
        stored[bin] = m > stored[bin] ? m : stored[bin] * smoothing;
    }
}

void SpectrumAccumulator::copyMagnitudes (juce::Array<float>& destination) const
{
    const juce::ScopedLock sl (lock);
    destination = magnitudes;
}

double SpectrumAccumulator::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}
