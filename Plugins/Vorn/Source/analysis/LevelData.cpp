#include "analysis/LevelData.h"

#include <climits>
#include <cmath>
#include <emmintrin.h>
#include <limits>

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

    if (! squares.isEmpty())
        rmsSum.store (pushSquare (x * x), relaxed);

    level.store (levelRelease.follow (x), relaxed);
    raise (maxPeak, level.load (relaxed));
    raise (maxRmsSum, rmsSum.load (relaxed));
}

float LevelData::pushSquare (float square) noexcept
{
    // RMS: a running sum over the ring, re-summed once per period so rounding cannot drift.
    auto* ring = squares.getRawDataPointer();
    const auto length = squares.size();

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

    return runningSquareSum;
}

void LevelData::pushPair (LevelData& left, LevelData& right, const float* leftSamples, const float* rightSamples,
                          size_t numSamples) noexcept
{
    if (numSamples == 0)
        return;

    /*  The four release followers run side by side in one register: lanes [left level, right level,
        left peak, right peak], each v = x < v ? (v - x) c + x : x, which is max (x, (v - x) c + x)
        to the bit. A peak lane keeps its value while its hold runs, unless a higher magnitude
        arrives (which restarts the hold): that is what following the held value does, since the
        held value is the follower's own. */
    const auto peakLanes = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));
    auto v = _mm_setr_ps (left.levelRelease.value, right.levelRelease.value, left.peakRelease.value, right.peakRelease.value);
    const auto coefficients = _mm_setr_ps (left.levelRelease.coefficient, right.levelRelease.coefficient,
                                           left.peakRelease.coefficient, right.peakRelease.coefficient);
    auto counters = _mm_setr_epi32 (0, 0, left.holdCounter, right.holdCounter);
    const auto holdLimits = _mm_setr_epi32 (INT_MIN, INT_MIN, left.holdSamples, right.holdSamples);
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto highestLevel = _mm_setzero_ps();

    const auto follow = [&] (float a, float b) noexcept
    {
        const auto pair = _mm_and_ps (_mm_setr_ps (a, b, 0.0f, 0.0f), absMask);
        const auto x = _mm_movelh_ps (pair, pair);

        const auto reset = _mm_and_ps (_mm_cmpgt_ps (x, v), peakLanes);
        const auto restarted = _mm_andnot_si128 (_mm_castps_si128 (reset), counters);
        const auto holding = _mm_cmplt_epi32 (restarted, holdLimits);
        counters = _mm_sub_epi32 (restarted, holding);   // + 1 where holding
        const auto kept = _mm_and_ps (_mm_andnot_ps (reset, _mm_castsi128_ps (holding)), v);

        // A kept value is at least the followed one, which is never negative.
        const auto released = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (v, x), coefficients), x);
        v = _mm_max_ps (_mm_max_ps (x, released), kept);
        highestLevel = _mm_max_ps (highestLevel, v);
    };

    // The RMS rings: between wraps and re-sums the running sums are a plain loop, merged with the
    // followers; the samples at which a ring wraps or re-sums take pushSquare().
    struct Rms
    {
        LevelData& data;
        bool active;
        float sum, highest;

        explicit Rms (LevelData& d) noexcept
            : data (d), active (! d.squares.isEmpty()), sum (d.rmsSum.load (relaxed)),
              highest (active ? 0.0f : d.rmsSum.load (relaxed)) {}

        size_t quietSamples() const noexcept
        {
            if (! active)
                return std::numeric_limits<size_t>::max();

            const auto untilEvent = juce::jmin (data.squares.size() - data.ringIndex, data.resumPeriod - data.samplesSinceResum) - 1;
            return (size_t) juce::jmax (0, untilEvent);
        }

        void push (float x) noexcept
        {
            if (active)
            {
                sum = data.pushSquare (x * x);
                highest = juce::jmax (highest, sum);
            }
        }
    };

    Rms leftRms (left), rightRms (right);

    for (size_t position = 0; position < numSamples;)
    {
        const auto quiet = juce::jmin (numSamples - position, leftRms.quietSamples(), rightRms.quietSamples());

        if (quiet == 0)
        {
            follow (leftSamples[position], rightSamples[position]);
            leftRms.push (std::abs (leftSamples[position]));
            rightRms.push (std::abs (rightSamples[position]));
            ++position;
            continue;
        }

        auto* leftRing = left.squares.getRawDataPointer() + left.ringIndex;
        auto* rightRing = right.squares.getRawDataPointer() + right.ringIndex;
        auto leftSum = left.runningSquareSum, rightSum = right.runningSquareSum;
        auto leftHighest = leftRms.highest, rightHighest = rightRms.highest;

        for (size_t i = 0; i < quiet; ++i)
        {
            const auto a = leftSamples[position + i], b = rightSamples[position + i];
            follow (a, b);

            if (leftRms.active)
            {
                const auto square = a * a;
                leftSum += square - leftRing[i];
                leftRing[i] = square;
                leftHighest = juce::jmax (leftHighest, leftSum);
            }

            if (rightRms.active)
            {
                const auto square = b * b;
                rightSum += square - rightRing[i];
                rightRing[i] = square;
                rightHighest = juce::jmax (rightHighest, rightSum);
            }
        }

        for (auto* rms : { &leftRms, &rightRms })
        {
            if (rms->active)
            {
                rms->data.ringIndex += (int) quiet;
                rms->data.samplesSinceResum += (int) quiet;
            }
        }

        if (leftRms.active)
        {
            left.runningSquareSum = leftRms.sum = leftSum;
            leftRms.highest = leftHighest;
        }

        if (rightRms.active)
        {
            right.runningSquareSum = rightRms.sum = rightSum;
            rightRms.highest = rightHighest;
        }

        position += quiet;
    }

    alignas (16) float values[4], highest[4];
    alignas (16) int holds[4];
    _mm_store_ps (values, v);
    _mm_store_ps (highest, highestLevel);
    _mm_store_si128 ((__m128i*) holds, counters);

    const auto publish = [] (const Rms& rms, float levelValue, float peakValue, int holdCounter, float highestLevelValue)
    {
        auto& data = rms.data;
        data.levelRelease.value = levelValue;
        data.peakRelease.value = data.holdValue = peakValue;
        data.holdCounter = holdCounter;
        data.level.store (levelValue, relaxed);
        data.peak.store (peakValue, relaxed);
        raise (data.maxPeak, (double) highestLevelValue);

        if (rms.active)
            data.rmsSum.store (rms.sum, relaxed);

        raise (data.maxRmsSum, rms.highest);
    };

    publish (leftRms, values[0], values[2], holds[2], highest[0]);
    publish (rightRms, values[1], values[3], holds[3], highest[1]);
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

    const auto* leftSamples = block.getChannelPointer (0);
    const auto* rightSamples = block.getChannelPointer (numChannels - 1);

    if (&left == &right)
    {
        for (const auto* samples : { leftSamples, rightSamples })
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                left.pushMagnitude (std::abs (samples[i]));

        return;
    }

    pushPair (left, right, leftSamples, rightSamples, block.getNumSamples());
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
