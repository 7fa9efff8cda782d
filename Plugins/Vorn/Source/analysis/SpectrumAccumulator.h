#pragma once

#include <juce_dsp/juce_dsp.h>

/** Averages the channels into frames of 2048 samples, transforms each frame under a Hann window
    and keeps 2048 magnitudes that jump up to a new peak and decay with a 0.2 s time constant.
    A full-scale sine at a bin's centre reads about 1 in that bin. Frames do not overlap. */
class SpectrumAccumulator
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;

    SpectrumAccumulator();

    void prepare (double sampleRate);
    void pushBlock (const juce::dsp::AudioBlock<const float>& block) noexcept;

    /** The display's copy of the magnitudes, taken under the lock. */
    void copyMagnitudes (juce::Array<float>& destination) const;
    double getSampleRate() const;

private:
    void transformFrame() noexcept;

    const juce::dsp::FFT fft { fftOrder };
    juce::Array<float> window;
    juce::Array<float> fftData;
    juce::Array<float> frame;
    juce::Array<float> magnitudes;
    int frameIndex = 0;
    float smoothing = 0.0f;
    float windowSum = 0.0f;
    double sampleRate = 44100.0;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAccumulator)
};
