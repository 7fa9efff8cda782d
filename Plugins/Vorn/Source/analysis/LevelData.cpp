/*
 * Meters one channel: the audio thread pushes sample magnitudes, and the message thread reads the
 * results through getReadout() and clears the maxima with resetMaxima(). pushMagnitude() updates
 * an instant-attack level follower, a held peak follower, and a ring of squared magnitudes whose
 * running sum gives the RMS. pushPairs() computes the same values for one or two left/right pairs
 * at once, using SSE lanes for the followers and a plain loop for the RMS between ring events, and
 * writes each channel's state back at the end. Only the atomics cross threads; the other fields
 * belong to the audio thread. A reset sets a flag that takeReset() consumes at the start of the
 * next push.
 */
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
    // Example: 5e-5 reads as 0, while 2e-4 passes unchanged.
    return value < 1.0e-4 ? 0.0 : value;
}

template <typename Type>
void raise (std::atomic<Type>& maximum, Type value) noexcept
{
    // Stores only a strictly larger value, so equal or smaller ones leave the maximum as it is.
    if (value > maximum.load (relaxed))
        maximum.store (value, relaxed);
}
} // namespace

void LevelData::ReleaseFollower::set (float newReleaseMs, float newSampleRate) noexcept
{
    releaseMs = newReleaseMs;
    sampleRate = newSampleRate;
    // Per-sample decay of the gap to the input: at 300 ms and 48000 Hz the window is 14400
    // samples, so the coefficient is exp(-1/14400), about 0.99993, and the gap falls to 1/e after
    // 14400 samples. A release of zero or less gives 0, so the follower tracks the input at once.
    coefficient = releaseMs > 0.0f ? std::exp (-1.0f / (releaseMs * 0.001f * sampleRate)) : 0.0f;
}

void LevelData::prepare (double sampleRate, float releaseMs)
{
    levelRelease.set (releaseMs, (float) sampleRate);
    peakRelease.set (releaseMs, (float) sampleRate);
    levelRelease.value = peakRelease.value = 0.0f;

    // One second of samples, used both as the peak hold and as the re-sum period. jmax keeps a
    // negative rate from giving a negative count.
    holdSamples = juce::jmax (0, (int) sampleRate);
    holdCounter = 0;
    holdValue = 0.0f;
    resumPeriod = holdSamples;
    samplesSinceResum = 0;

    // 300 ms of squares, for example 14400 at 48 kHz. A rate below about 3.4 Hz gives an empty
    // ring, and the isEmpty() checks then skip the RMS entirely.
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

    // The window is empty: everything in it from now on counts.
    resetPending.store (false, relaxed);
    // Equal to the window length, so rmsCandidate() returns the running sum from the first sample.
    samplesSinceReset = windowLength;
    squaresSinceReset = 0.0f;
}

void LevelData::takeReset() noexcept
{
    // The plain load skips the read-modify-write on almost every sample; the exchange lets only
    // one push consume a given request.
    if (! resetPending.load (relaxed) || ! resetPending.exchange (false, relaxed))
        return;

    maxPeak.store (0.0, relaxed);
    maxRmsSum.store (0.0f, relaxed);
    // Zero means the window holds nothing but audio from before the reset, so the RMS maximum now
    // counts only squares pushed after this point.
    samplesSinceReset = 0;
    squaresSinceReset = 0.0f;
}

float LevelData::rmsCandidate (float square, float runningSum) noexcept
{
    // Once a full window has passed since the reset, the running sum holds only new audio. Before
    // that, the candidate is the sum of the new squares alone, still divided by the whole window
    // in getReadout(). Example: 100 samples after a reset, it is the sum of those 100 squares.
    if (samplesSinceReset >= squares.size())
        return runningSum;

    ++samplesSinceReset;
    squaresSinceReset += square;
    return squaresSinceReset;
}

void LevelData::pushSample (float magnitude) noexcept
{
    pushMagnitude (magnitude);
}

void LevelData::pushMagnitude (float x) noexcept
{
    takeReset();

    // Held peak: a new high holds for holdSamples, then releases towards the input.
    if (x > holdValue)
    {
        holdValue = x;
        holdCounter = 0;
    }

    // While the hold runs, the follower is fed its own value, which keeps it in place.
    if (holdCounter < holdSamples)
    {
        peakRelease.follow (holdValue);
        ++holdCounter;
    }
    else
    {
        peakRelease.follow (x);
    }

    // Keeping holdValue equal to the released value lets a later input above the falling peak
    // restart the hold.
    holdValue = peakRelease.value;
    peak.store (peakRelease.value, relaxed);

    // With no ring this stays the published sum, so the RMS maximum does not change.
    auto rmsMaximumCandidate = rmsSum.load (relaxed);

    if (! squares.isEmpty())
    {
        const auto square = x * x;
        const auto sum = pushSquare (square);
        rmsSum.store (sum, relaxed);
        rmsMaximumCandidate = rmsCandidate (square, sum);
    }

    level.store (levelRelease.follow (x), relaxed);
    // The raw magnitude is used rather than the follower, so a release carrying audio from before
    // a reset never counts.
    raise (maxPeak, (double) x);
    raise (maxRmsSum, rmsMaximumCandidate);
}

float LevelData::pushSquare (float square) noexcept
{
    // RMS: a running sum over the ring, re-summed once per period so rounding cannot drift.
    auto* ring = squares.getRawDataPointer();
    const auto length = squares.size();

    // Adds the incoming square and subtracts the one it overwrites, which keeps the sum at the
    // total of all ring entries.
    runningSquareSum += square - ring[ringIndex];
    ring[ringIndex] = square;
    if (++ringIndex >= length)
        ringIndex = 0;

    // Re-adding the whole ring once per second discards the float rounding that the incremental
    // updates build up.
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

namespace
{
/** The four release followers of a left/right pair side by side in one register: lanes [left
    level, right level, left peak, right peak], each v = x < v ? (v - x) c + x : x, which is
    max (x, (v - x) c + x) to the bit. A peak lane keeps its value while its hold runs, unless a
    higher magnitude arrives (which restarts the hold): that is what following the held value
    does, since the held value is the follower's own. highestInput is the largest magnitude. */
struct Followers
{
    // v holds the lanes' follower values, counters the hold counts, and highestInput the block's
    // largest magnitude per lane.
    __m128 v, coefficients, highestInput = _mm_setzero_ps();
    __m128i counters, holdLimits;

    void step (float a, float b) noexcept
    {
        // Clearing the sign bit gives each sample's absolute value.
        const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto peakLanes = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));
        const auto pair = _mm_and_ps (_mm_setr_ps (a, b, 0.0f, 0.0f), absMask);
        // x = [|a|, |b|, |a|, |b|], so each input feeds both its level lane and its peak lane.
        const auto x = _mm_movelh_ps (pair, pair);

        // Only the peak lanes restart their hold, and only when the input rises above the held
        // value, matching x > holdValue.
        const auto reset = _mm_and_ps (_mm_cmpgt_ps (x, v), peakLanes);
        const auto restarted = _mm_andnot_si128 (_mm_castps_si128 (reset), counters);
        // The level lanes have INT_MIN as their limit, so they never count as holding.
        const auto holding = _mm_cmplt_epi32 (restarted, holdLimits);
        // The compare gives -1 in holding lanes, so subtracting increments their counters.
        counters = _mm_sub_epi32 (restarted, holding);   // + 1 where holding

        // A kept value is at least the followed one; neither is ever below x.
        const auto floor = _mm_max_ps (x, _mm_and_ps (_mm_andnot_ps (reset, _mm_castsi128_ps (holding)), v));
        const auto released = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (v, x), coefficients), x);
        // For a coefficient between 0 and 1, released lies between x and v. Example: v = 0.5, x =
        // 0.2, c = 0.9 gives 0.47, which a holding lane raises back to 0.5. When x >= v, released
        // <= x, so the lane jumps to x.
        v = _mm_max_ps (released, floor);
        highestInput = _mm_max_ps (highestInput, x);
    }
};
} // namespace

/** One channel's RMS ring while a block is pushed. Between wraps and re-sums the running sum is a
    plain loop; the samples at which the ring wraps or re-sums go through pushSquare(). */
struct LevelData::RmsRun
{
    LevelData* owner = nullptr;
    bool active = false;
    float highest = 0.0f;

    void start (LevelData& d) noexcept
    {
        owner = &d;
        active = ! d.squares.isEmpty();
        // A channel without a ring starts from the published sum, as pushMagnitude() does.
        highest = active ? 0.0f : d.rmsSum.load (relaxed);
    }

    /** Whether the window still holds audio from before a reset. */
    bool filling() const noexcept   { return owner->samplesSinceReset < owner->squares.size(); }

    /** Samples that can be pushed before the ring wraps or re-sums, or the window stops holding
        audio from before a reset. */
    size_t quietSamples() const noexcept
    {
        if (! active)
            return std::numeric_limits<size_t>::max();

        // The minus one leaves the sample that wraps or re-sums for push(). Example: size 14400,
        // ringIndex 14390, 100 of 48000 re-sum samples gone: min(10, 47900) - 1 = 9 quiet samples.
        auto untilEvent = juce::jmin (owner->squares.size() - owner->ringIndex, owner->resumPeriod - owner->samplesSinceResum) - 1;

        // This bound keeps the filling state fixed across a quiet run, so the fast loop can cache
        // it.
        if (filling())
            untilEvent = juce::jmin (untilEvent, owner->squares.size() - owner->samplesSinceReset);

        return (size_t) juce::jmax (0, untilEvent);
    }

    void push (float x) noexcept
    {
        if (active)
        {
            const auto square = x * x;
            // Goes through the scalar RMS path, so wraps and re-sums behave exactly as in
            // pushMagnitude().
            highest = juce::jmax (highest, owner->rmsCandidate (square, owner->pushSquare (square)));
        }
    }

    // The quiet loop indexes from this pointer without wrapping, which holds because quiet is less
    // than size - ringIndex.
    float* ring() const noexcept    { return owner->squares.getRawDataPointer() + owner->ringIndex; }

    void advance (size_t quiet, float newSum, float newSumSinceReset, float newHighest) noexcept
    {
        if (active)
        {
            if (filling())
            {
                // Advances the reset counter only while filling, matching rmsCandidate(), which
                // stops counting at the window's length.
                owner->samplesSinceReset += (int) quiet;
                owner->squaresSinceReset = newSumSinceReset;
            }

            owner->ringIndex += (int) quiet;
            owner->samplesSinceResum += (int) quiet;
            owner->runningSquareSum = newSum;
            highest = newHighest;
        }
    }
};

template <int numPairs>
void LevelData::pushPairs (const StereoInput* inputs, size_t numSamples) noexcept
{
    if (numSamples == 0)
        return;

    Followers followers[numPairs];
    RmsRun rms[2 * numPairs];

    for (int p = 0; p < numPairs; ++p)
    {
        auto& left = inputs[p].left;
        auto& right = inputs[p].right;
        // Resets are taken once, at the block's start; one asked for during the block waits for
        // the next push.
        left.takeReset();
        right.takeReset();
        followers[p].v = _mm_setr_ps (left.levelRelease.value, right.levelRelease.value, left.peakRelease.value, right.peakRelease.value);
        followers[p].coefficients = _mm_setr_ps (left.levelRelease.coefficient, right.levelRelease.coefficient,
                                                 left.peakRelease.coefficient, right.peakRelease.coefficient);
        // The level lanes carry no hold, so their counters stay at 0.
        followers[p].counters = _mm_setr_epi32 (0, 0, left.holdCounter, right.holdCounter);
        followers[p].holdLimits = _mm_setr_epi32 (INT_MIN, INT_MIN, left.holdSamples, right.holdSamples);
        rms[2 * p].start (left);
        rms[2 * p + 1].start (right);
    }

    const auto samplesOf = [inputs] (int channel) { return channel % 2 == 0 ? inputs[channel / 2].leftSamples : inputs[channel / 2].rightSamples; };

    for (size_t position = 0; position < numSamples;)
    {
        auto quiet = numSamples - position;
        for (const auto& r : rms)
            quiet = juce::jmin (quiet, r.quietSamples());

        // Some channel's ring wraps or re-sums at this sample, so that one sample takes the
        // per-sample path for all channels.
        if (quiet == 0)
        {
            for (int p = 0; p < numPairs; ++p)
                followers[p].step (inputs[p].leftSamples[position], inputs[p].rightSamples[position]);

            for (int channel = 0; channel < 2 * numPairs; ++channel)
                rms[channel].push (std::abs (samplesOf (channel)[position]));

            ++position;
            continue;
        }

        // Cached copies of each channel's RMS state are used across the quiet run and written back
        // by advance().
        float* rings[2 * numPairs];
        float sums[2 * numPairs], sumsSinceReset[2 * numPairs], highest[2 * numPairs];
        bool active[2 * numPairs], filling[2 * numPairs];
        const float* samples[2 * numPairs];

        for (int channel = 0; channel < 2 * numPairs; ++channel)
        {
            rings[channel] = rms[channel].ring();
            sums[channel] = rms[channel].owner->runningSquareSum;
            sumsSinceReset[channel] = rms[channel].owner->squaresSinceReset;
            highest[channel] = rms[channel].highest;
            active[channel] = rms[channel].active;
            filling[channel] = active[channel] && rms[channel].filling();
            samples[channel] = samplesOf (channel) + position;
        }

        for (size_t i = 0; i < quiet; ++i)
        {
            for (int p = 0; p < numPairs; ++p)
                followers[p].step (samples[2 * p][i], samples[2 * p + 1][i]);

            for (int channel = 0; channel < 2 * numPairs; ++channel)
            {
                if (active[channel])
                {
                    const auto square = samples[channel][i] * samples[channel][i];
                    sums[channel] += square - rings[channel][i];
                    sumsSinceReset[channel] += square;      // kept only while filling
                    rings[channel][i] = square;
                    // Chooses the same candidate that rmsCandidate() would: the sum since the
                    // reset while filling, else the running sum.
                    highest[channel] = juce::jmax (highest[channel], filling[channel] ? sumsSinceReset[channel] : sums[channel]);
                }
            }
        }

        for (int channel = 0; channel < 2 * numPairs; ++channel)
            rms[channel].advance (quiet, sums[channel], sumsSinceReset[channel], highest[channel]);

        position += quiet;
    }

    for (int p = 0; p < numPairs; ++p)
    {
        // The aligned SSE stores below need 16-byte alignment.
        alignas (16) float values[4], highestInputs[4];
        alignas (16) int holds[4];
        _mm_store_ps (values, followers[p].v);
        _mm_store_ps (highestInputs, followers[p].highestInput);
        _mm_store_si128 ((__m128i*) holds, followers[p].counters);

        for (int side = 0; side < 2; ++side)
        {
            const auto& run = rms[2 * p + side];
            auto& data = *run.owner;
            data.levelRelease.value = values[side];
            // Restores holdValue == peak value, as pushMagnitude() keeps it.
            data.peakRelease.value = data.holdValue = values[2 + side];
            data.holdCounter = holds[2 + side];
            data.level.store (values[side], relaxed);
            data.peak.store (values[2 + side], relaxed);
            raise (data.maxPeak, (double) highestInputs[side]);

            // A channel without a ring leaves rmsSum untouched, as in the scalar path.
            if (run.active)
                data.rmsSum.store (data.runningSquareSum, relaxed);

            raise (data.maxRmsSum, run.highest);
        }
    }
}

void LevelData::pushStereoBlocks (LevelData& firstLeft, LevelData& firstRight, const juce::dsp::AudioBlock<const float>& firstBlock,
                                  LevelData& secondLeft, LevelData& secondRight,
                                  const juce::dsp::AudioBlock<const float>& secondBlock) noexcept
{
    const auto usable = [] (const juce::dsp::AudioBlock<const float>& b) { return b.getNumChannels() == 1 || b.getNumChannels() == 2; };
    const LevelData* all[] { &firstLeft, &firstRight, &secondLeft, &secondRight };
    auto distinct = true;
    // Each owner gets its lanes written back at the end, so an object passed twice would keep only
    // one lane's result; that case falls back to two separate calls.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            distinct = distinct && all[i] != all[j];

    if (! distinct || ! usable (firstBlock) || ! usable (secondBlock) || firstBlock.getNumSamples() != secondBlock.getNumSamples())
    {
        pushStereoBlock (firstLeft, firstRight, firstBlock);
        pushStereoBlock (secondLeft, secondRight, secondBlock);
        return;
    }

    // For a mono block numChannels - 1 is 0, so both sides read channel 0.
    const StereoInput inputs[] { { firstLeft, firstRight, firstBlock.getChannelPointer (0), firstBlock.getChannelPointer (firstBlock.getNumChannels() - 1) },
                                 { secondLeft, secondRight, secondBlock.getChannelPointer (0), secondBlock.getChannelPointer (secondBlock.getNumChannels() - 1) } };
    pushPairs<2> (inputs, firstBlock.getNumSamples());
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

    // Only channels 0 and 1 are read; any further channels are ignored.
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

    // One object for both sides receives the whole left run, then the whole right run, through the
    // scalar path.
    if (&left == &right)
    {
        for (const auto* samples : { leftSamples, rightSamples })
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                left.pushMagnitude (std::abs (samples[i]));

        return;
    }

    const StereoInput input[] { { left, right, leftSamples, rightSamples } };
    pushPairs<1> (input, block.getNumSamples());
}

LevelReadout LevelData::getReadout() const noexcept
{
    const auto windowLength = rmsWindowLength.load (relaxed);

    const auto rmsOf = [windowLength] (float sum)
    {
        // Mean square over the full window, then its root. Example: 14400 squares of 0.25 sum to
        // 3600, and sqrt(3600 / 14400) = 0.5. An empty window reads 0.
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
    // Shown at once; the audio thread restarts its counting at its next push.
    maxPeak.store (0.0, relaxed);
    maxRmsSum.store (0.0f, relaxed);
    // The flag is set after the stores, so the audio thread also restarts its since-reset RMS
    // counting at its next push.
    resetPending.store (true, relaxed);
}
