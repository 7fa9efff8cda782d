#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** A snapshot of one channel's levels, linear. Values below 1e-4 read as 0. */
struct LevelReadout
{
    double level = 0.0;
    double rms = 0.0;
    double peak = 0.0;
    double maxPeak = 0.0;
    double maxRms = 0.0;
};

/** Follows one channel for the level meters and peak readouts: an instant-attack level with
    exponential release, a peak held for 1 s before it releases, a 300 ms RMS, and the maxima
    of level and RMS since the last reset.

    The audio thread pushes samples; the meters read and reset the maxima from the message thread
    without a lock, so every value they touch is a single relaxed atomic. A reader may see values
    from two consecutive samples. */
class LevelData
{
public:
    LevelData() = default;

    /** Sizes the RMS ring and restarts every value; the processor passes a 300 ms release. */
    void prepare (double sampleRate, float releaseMs);

    /** One magnitude (not negative). */
    void pushSample (float magnitude) noexcept;

    /** The larger magnitude of channels 0 and 1 per sample (channel 0 alone for a mono block). */
    void pushBlock (const juce::dsp::AudioBlock<const float>& block) noexcept;

    /** Feeds a left/right pair: a mono block feeds both with channel 0, a stereo block one channel
        each; blocks with no channel or more than two feed neither. */
    static void pushStereoBlock (LevelData& left, LevelData& right,
                                 const juce::dsp::AudioBlock<const float>& block) noexcept;
    static void pushStereoBlock (LevelData (&pair)[2], const juce::dsp::AudioBlock<const float>& block) noexcept
    {
        pushStereoBlock (pair[0], pair[1], block);
    }

    LevelReadout getReadout() const noexcept;
    void resetMaxima() noexcept;

private:
    struct ReleaseFollower
    {
        float value = 0.0f;
        float coefficient = 0.0f;
        float releaseMs = 5.0f;
        float sampleRate = 44100.0f;

        ReleaseFollower() { set (releaseMs, sampleRate); }
        void set (float newReleaseMs, float newSampleRate) noexcept;

        /** Jumps up to x, or falls exponentially towards it. */
        float follow (float x) noexcept
        {
            value = x < value ? (value - x) * coefficient + x : x;
            return value;
        }
    };

    void pushMagnitude (float magnitude) noexcept;

    std::atomic<double> level { 0.0 };
    std::atomic<double> peak { 0.0 };
    std::atomic<double> maxPeak { 0.0 };

    ReleaseFollower levelRelease, peakRelease;

    int holdSamples = 0;
    int holdCounter = 0;
    float holdValue = 0.0f;

    std::atomic<int> rmsWindowLength { 0 };
    juce::Array<float> squares;
    int ringIndex = 0;
    float runningSquareSum = 0.0f;
    std::atomic<float> rmsSum { 0.0f };
    int resumPeriod = 0;
    int samplesSinceResum = 0;
    std::atomic<float> maxRmsSum { 0.0f };

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<int>::is_always_lock_free);

    JUCE_LEAK_DETECTOR (LevelData)
};
