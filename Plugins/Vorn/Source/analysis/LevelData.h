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

    The maxima count only what came after the reset: the peak maximum rises to each sample's
    magnitude (what the level is, but while it releases from audio before the reset), and until
    the RMS window holds nothing but audio from after the reset, the RMS maximum takes the squares
    pushed since, over the whole window.

    The audio thread pushes samples; the meters read and reset the maxima from the message thread
    without a lock, so every value they touch is a single relaxed atomic. A reset asked for while
    a block is pushed takes effect again at the next push, so that block's earlier samples do not
    count. A reader may see values from two consecutive samples. */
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

    /** pushStereoBlock() for two pairs and two blocks of the same length at once (the input and
        the output of a block): the same values, in about the time of one. */
    static void pushStereoBlocks (LevelData& firstLeft, LevelData& firstRight, const juce::dsp::AudioBlock<const float>& firstBlock,
                                  LevelData& secondLeft, LevelData& secondRight,
                                  const juce::dsp::AudioBlock<const float>& secondBlock) noexcept;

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

    /** On the audio thread, before a push: restarts the maxima after a reset. */
    void takeReset() noexcept;

    /** The RMS maximum's candidate after one more square: the running sum, or the sum since the
        last reset while the window still holds older audio. */
    float rmsCandidate (float square, float runningSum) noexcept;

    /** The RMS part of pushMagnitude() for one squared magnitude; returns the running sum. */
    float pushSquare (float square) noexcept;

    struct StereoInput
    {
        LevelData& left;
        LevelData& right;
        const float* leftSamples;
        const float* rightSamples;
    };

    struct RmsRun;

    /** pushMagnitude() for one or two left/right pairs over a whole block, all at once: the same
        values to the bit, with the readouts published once at the end. */
    template <int numPairs>
    static void pushPairs (const StereoInput* inputs, size_t numSamples) noexcept;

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

    std::atomic<bool> resetPending { false };
    int samplesSinceReset = 0;          // up to the window's length
    float squaresSinceReset = 0.0f;

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    JUCE_LEAK_DETECTOR (LevelData)
};
