#include "analysis/LevelData.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

/** Small values read as 0, so meters settle instead of creeping towards silence. */
double readable (double value) noexcept
{
    return value < 1.0e-4 ? 0.0 : value;
}

template <typename Type>
void raise (std::atomic<Type>& maximum, Type value) noexcept
{
    if (value > maximum.load (relaxed))
        maximum.store (value, relaxed);
}
} // namespace

void LevelData::ReleaseFollower::set (float newReleaseMs, float newSampleRate) noexcept
{
    releaseMs = newReleaseMs;
    sampleRate = newSampleRate;
    coefficient = releaseMs > 0.0f ? std::exp (-1.0f / (releaseMs * 0.001f * sampleRate)) : 0.0f;
}

void LevelData::prepare (double sampleRate, float releaseMs)
{
    levelRelease.set (releaseMs, (float) sampleRate);
    peakRelease.set (releaseMs, (float) sampleRate);
    levelRelease.value = peakRelease.value = 0.0f;

    holdSamples = juce::jmax (0, (int) sampleRate);
    holdCounter = 0;
    holdValue = 0.0f;
    resumPeriod = holdSamples;
    samplesSinceResum = 0;

    const auto windowLength = juce::jmax (0, (int) (sampleRate * 0.3));
    squares.resize (windowLength);
    squares.fill (0.0f);
    ringIndex = 0;
    runningSquareSum = 0.0f;
    rmsWindowLength.store (windowLength, relaxed);

    rmsSum.store (0.0f, relaxed);
    maxRmsSum.store (0.0f, relaxed);
    level.store (0.0, relaxed);
    peak.store (0.0, relaxed);
    maxPeak.store (0.0, relaxed);
}

void LevelData::pushSample (float magnitude) noexcept
{
    pushMagnitude (magnitude);
}

void LevelData::pushMagnitude (float x) noexcept
{
    // Held peak: a new high holds for holdSamples, then releases towards the input.
    if (x > holdValue)
    {
        holdValue = x;
        holdCounter = 0;
    }

    if (holdCounter < holdSamples)
    {
        peakRelease.follow (holdValue);
        ++holdCounter;
    }
    else
    {
        peakRelease.follow (x);
    }

    holdValue = peakRelease.value;
    peak.store (peakRelease.value, relaxed);

    // RMS: a running sum over the ring, re-summed once per period so rounding cannot drift.
    // Before the first preparation the ring is empty and there is nothing to average.
    if (const auto length = squares.size(); length > 0)
    {
        auto* ring = squares.getRawDataPointer();
        const auto square = x * x;
        runningSquareSum += square - ring[ringIndex];
        ring[ringIndex] = square;
        if (++ringIndex >= length)
            ringIndex = 0;

        if (++samplesSinceResum >= resumPeriod)
        {
            auto sum = 0.0f;

            for (int i = 0; i < length; ++i)
                sum += ring[i];

            runningSquareSum = sum;
            samplesSinceResum = 0;
        }

        rmsSum.store (runningSquareSum, relaxed);
    }

    level.store (levelRelease.follow (x), relaxed);
    raise (maxPeak, level.load (relaxed));
    raise (maxRmsSum, rmsSum.load (relaxed));
}

void LevelData::pushBlock (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();

    if (numChannels == 0)
        return;

    const auto numSamples = block.getNumSamples();
    const auto* first = block.getChannelPointer (0);

    if (numChannels == 1)
    {
        for (size_t i = 0; i < numSamples; ++i)
            pushMagnitude (std::abs (first[i]));

        return;
    }

    const auto* second = block.getChannelPointer (1);

    for (size_t i = 0; i < numSamples; ++i)
        pushMagnitude (juce::jmax (std::abs (first[i]), std::abs (second[i])));
}

void LevelData::pushStereoBlock (LevelData& left, LevelData& right,
                                 const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();

    if (numChannels == 0 || numChannels > 2)
        return;

    const auto numSamples = block.getNumSamples();
    const auto* leftSamples = block.getChannelPointer (0);
    const auto* rightSamples = block.getChannelPointer (numChannels - 1);

    for (size_t i = 0; i < numSamples; ++i)
        left.pushMagnitude (std::abs (leftSamples[i]));

    for (size_t i = 0; i < numSamples; ++i)
        right.pushMagnitude (std::abs (rightSamples[i]));
}

LevelReadout LevelData::getReadout() const noexcept
{
    const auto windowLength = rmsWindowLength.load (relaxed);

    const auto rmsOf = [windowLength] (float sum)
    {
        return sum > 0.0f && windowLength > 0 ? std::sqrt ((double) sum / windowLength) : 0.0;
    };

    LevelReadout readout;
    readout.level = readable (level.load (relaxed));
    readout.rms = readable (rmsOf (rmsSum.load (relaxed)));
    readout.peak = readable (peak.load (relaxed));
    readout.maxPeak = readable (maxPeak.load (relaxed));
    readout.maxRms = readable (rmsOf (maxRmsSum.load (relaxed)));
    return readout;
}

void LevelData::resetMaxima() noexcept
{
    maxPeak.store (0.0, relaxed);
    maxRmsSum.store (0.0f, relaxed);
}
