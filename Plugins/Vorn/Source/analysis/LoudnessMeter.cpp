#include "analysis/LoudnessMeter.h"

#include <cmath>
#include <emmintrin.h>

namespace
{
// BS.1770 K-weighting at 48 kHz: the head's acoustic shelf, then the revised low-frequency B curve.
constexpr double shelvingAt48k[] { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                   -1.69065929318241, 0.73248077421585 };
constexpr double highPassAt48k[] { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

constexpr double absoluteGate = -70.0;
constexpr double silenceThreshold = 1.0e-12;
constexpr int stepsBeforeRange = 30;   // the range waits for 3 s of sound: a full short-term window
constexpr int fineBinsPerSecond = 100; // the maxima follow the windows every 10 ms

double energyToLoudness (double energy) noexcept
{
    return 10.0 * std::log10 (energy) - 0.691;
}

/** The sums of the last `fewer` and of the last `more` bins of a ring (fewer <= more <= its
    size), counting back from the bin at `newest`. Both come from one running sum, bin by bin in
    that order, so the first is exactly the sum of its own bins taken alone. */
struct RecentSums
{
    double fewer = 0.0, more = 0.0;
};

RecentSums sumsOfLastBins (const std::vector<double>& ring, int newest, int fewer, int more) noexcept
{
    const auto* bins = ring.data();
    const auto size = (int) ring.size();
    RecentSums sums;
    auto sum = 0.0;

    // Back from the newest bin to the ring's start, then on from its end: no wrap per bin.
    const auto addBack = [&] (int fromBack, int toBack)
    {
        auto back = fromBack;

        for (const auto beforeWrap = juce::jmin (toBack, newest + 1); back < beforeWrap; ++back)
            sum += bins[newest - back];

        for (; back < toBack; ++back)
            sum += bins[newest - back + size];
    };

    addBack (0, fewer);
    sums.fewer = sum;
    addBack (fewer, more);
    sums.more = sum;
    return sums;
}

/** The ring's bin rate: a multiple of 10 that divides the whole sample rate, so every bin holds
    the same number of samples and 100 ms, 400 ms and 3 s are whole numbers of bins. */
int chooseBinsPerSecond (double sampleRate, int requested)
{
    requested = juce::jmax (1, requested);
    auto rate = (requested - 1) / 10 * 10 + 10;
    const auto wholeRate = (juce::int64) sampleRate;

    while (wholeRate % rate != 0)
    {
        rate += 10;

        if (rate > sampleRate / 2.0)
            return 10;
    }

    return rate;
}
} // namespace

//==============================================================================
void LoudnessMeter::Histogram::clear() noexcept
{
    // Only the keys between the extremes were ever counted; a reset may run on the audio thread.
    for (auto key = smallestKey; key <= largestKey; ++key)
        counts[(size_t) (key - lowestKey)] = 0;

    smallestKey = highestKey + 1;
    largestKey = lowestKey - 1;
}

void LoudnessMeter::Histogram::add (double loudness) noexcept
{
    const auto key = (int) juce::jlimit ((double) lowestKey, (double) highestKey, std::round (loudness * 10.0));
    ++counts[(size_t) (key - lowestKey)];
    smallestKey = juce::jmin (smallestKey, key);
    largestKey = juce::jmax (largestKey, key);
}

int LoudnessMeter::Histogram::findFirstKeyFromGate (double gate) const noexcept
{
    auto key = (int) std::trunc (juce::jlimit ((double) lowestKey, (double) highestKey, gate * 10.0));

    while (key < largestKey && getCount (key) == 0)
        ++key;

    return key;
}

int LoudnessMeter::Histogram::countFrom (int firstKey) const noexcept
{
    auto total = 0;

    for (auto key = firstKey; key <= largestKey; ++key)
        total += getCount (key);

    return total;
}

int LoudnessMeter::Histogram::findPercentileKey (int fromKey, int toKey, int total, double share) const noexcept
{
    const auto step = fromKey <= toKey ? 1 : -1;
    auto running = 0;

    for (auto key = fromKey; key != toKey + step; key += step)
    {
        if (const auto n = getCount (key); n > 0)
        {
            running += n;

            if (running >= share * total)
                return key;
        }
    }

    return fromKey;
}

//==============================================================================
LoudnessMeter::LoudnessMeter()
    : measureBuffer (2, 2048),
      shelvingStage (shelvingAt48k[0], shelvingAt48k[1], shelvingAt48k[2], shelvingAt48k[3], shelvingAt48k[4]),
      highPassStage (highPassAt48k[0], highPassAt48k[1], highPassAt48k[2], highPassAt48k[3], highPassAt48k[4])
{
    prepare (44100.0, 2, 512, 20);
}

void LoudnessMeter::prepare (double sampleRate, int numberOfChannels, int blockSize, int requestedBinsPerSecond)
{
    const juce::ScopedLock sl (lock);

    const auto numChannels = juce::jmax (0, numberOfChannels);

    // Sized here once: the copy of each block reuses this space and never allocates.
    measureCapacity = juce::jmax (1, blockSize);
    measureBuffer.setSize (numChannels, measureCapacity);

    shelvingStage.prepareToPlay (sampleRate, numChannels);
    highPassStage.prepareToPlay (sampleRate, numChannels);

    binsPerSecond = chooseBinsPerSecond (sampleRate, requestedBinsPerSecond);
    samplesPerBin = juce::jmax (1, (int) (sampleRate / binsPerSecond));
    binCount = 3 * binsPerSecond;
    samplesIn3s = binCount * samplesPerBin;
    binsIn400ms = juce::jmax (1, (int) (0.4 * binsPerSecond));
    samplesIn400ms = binsIn400ms * samplesPerBin;
    binsPerGateStep = juce::jmax (1, (int) (0.1 * binsPerSecond));

    samplesPerFineBin = juce::jmax (1, (int) (sampleRate / fineBinsPerSecond));
    fineBinCount = 3 * fineBinsPerSecond;
    fineBinsIn400ms = (int) (0.4 * fineBinsPerSecond);

    bins.assign ((size_t) numChannels, std::vector<double> ((size_t) binCount, 0.0));
    fineBins.assign ((size_t) numChannels, std::vector<double> ((size_t) fineBinCount, 0.0));
    shortTermMeans.assign ((size_t) numChannels, 0.0);
    momentaryMeans.assign ((size_t) numChannels, 0.0);
    channelWeights.assign ((size_t) numChannels, 1.0);

    // The surround pair of a 5-channel layout (L, R, C, Ls, Rs) counts louder, as the ear hears it.
    for (size_t channel = 3; channel < channelWeights.size() && channel <= 4; ++channel)
        channelWeights[channel] = 1.41;

    binIndex = 0;
    samplesInCurrentBin = 0;
    fineBinIndex = 0;
    samplesInFineBin = 0;
    usedChannels = 0;
    shortTerm = momentary = noValue;

    clearMeasurement();
}

void LoudnessMeter::reset()
{
    const juce::ScopedLock sl (lock);
    clearMeasurement();

    // A NaN or an infinity that reached the K-weighting never leaves its recursion: every later
    // reading would be lost. Such a state starts again from silence; a finite one carries on.
    if (! shelvingStage.hasFiniteState() || ! highPassStage.hasFiniteState())
    {
        shelvingStage.clearState();
        highPassStage.clearState();
    }
}

void LoudnessMeter::clearMeasurement()
{
    // The live windows carry on: momentary and short-term loudness describe the last 400 ms and
    // 3 s of audio whenever the measurement started. A bin already begun holds audio from before,
    // so it does not count towards the windows of the new measurement.
    measuredBins = samplesInCurrentBin > 0 ? -1 : 0;

    gateSteps = 0;
    nonSilentSteps = 0;
    binsSinceGateStep = 1;

    loudnessHistogram.clear();
    lraHistogram.clear();
    gatedBlockCount = 0;
    gatedEnergySum = 0.0;
    relativeGate = absoluteGate;
    lraBlockCount = 0;
    lraEnergySum = 0.0;
    lraRelativeGate = absoluteGate;

    integrated = maxShortTerm = maxMomentary = rangeLow = rangeHigh = noValue;
}

//==============================================================================
void LoudnessMeter::processBlock (const juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock sl (lock);

    const auto numSamples = buffer.getNumSamples();

    if (freezeRangeOnSilence)
    {
        auto largest = 0.0f;

        if (numSamples > 0)
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                largest = juce::jmax (largest, buffer.getMagnitude (channel, 0, numSamples));

        blockIsSilent = largest < silenceThreshold;
    }

    // Channels beyond the prepared ones are never filtered nor summed, so they are not copied.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), (int) bins.size());

    for (int start = 0; start < numSamples; start += measureCapacity)
        measure (buffer, start, juce::jmin (measureCapacity, numSamples - start), numChannels);
}

void LoudnessMeter::measure (const juce::AudioBuffer<float>& source, int startSample, int numSamples, int numChannels)
{
    // Within the prepared size this only moves the channel pointers.
    measureBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
        measureBuffer.copyFrom (channel, 0, source, channel, startSample, numSamples);

    zq::SecondOrderIIRFilter::processCascade (shelvingStage, highPassStage, measureBuffer);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = measureBuffer.getWritePointer (channel);
        juce::FloatVectorOperations::multiply (samples, samples, numSamples);
    }

    usedChannels = juce::jmin (numChannels, (int) shortTermMeans.size(),
                               (int) momentaryMeans.size(), (int) channelWeights.size());

    const auto addToBins = [this] (int channel, double sum)
    {
        bins[(size_t) channel][(size_t) binIndex] += sum;
        fineBins[(size_t) channel][(size_t) fineBinIndex] += sum;
    };

    // Each piece ends where the current bin or the current fine bin is full, or with the block.
    for (int position = 0; position < numSamples;)
    {
        const auto piece = juce::jmin (samplesPerBin - samplesInCurrentBin, samplesPerFineBin - samplesInFineBin,
                                       numSamples - position);

        // Two channels' sums side by side: each is still added up sample by sample in order.
        int channel = 0;

        for (; channel + 1 < usedChannels; channel += 2)
        {
            const auto* first = measureBuffer.getReadPointer (channel, position);
            const auto* second = measureBuffer.getReadPointer (channel + 1, position);
            auto sums = _mm_setzero_pd();

            for (int i = 0; i < piece; ++i)
                sums = _mm_add_pd (sums, _mm_cvtps_pd (_mm_setr_ps (first[i], second[i], 0.0f, 0.0f)));

            alignas (16) double pair[2];
            _mm_store_pd (pair, sums);
            addToBins (channel, pair[0]);
            addToBins (channel + 1, pair[1]);
        }

        for (; channel < usedChannels; ++channel)
        {
            const auto* squares = measureBuffer.getReadPointer (channel, position);
            auto sum = 0.0;

            for (int i = 0; i < piece; ++i)
                sum += squares[i];

            addToBins (channel, sum);
        }

        samplesInCurrentBin += piece;
        samplesInFineBin += piece;
        position += piece;

        if (samplesInFineBin >= samplesPerFineBin)
            completeFineBin (usedChannels);

        if (samplesInCurrentBin >= samplesPerBin)
            completeBin (usedChannels);
    }
}

void LoudnessMeter::completeBin (int numChannels)
{
    // Every channel's means first, then the weighted sums once: a reading never mixes this bin's
    // mean of one channel with the previous bin's mean of another.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto sums = sumsOfLastBins (bins[(size_t) channel], binIndex, binsIn400ms, binCount);
        shortTermMeans[(size_t) channel] = sums.more / samplesIn3s;
        momentaryMeans[(size_t) channel] = sums.fewer / samplesIn400ms;
    }

    shortTerm = toLoudness (weightedShortTermEnergy());
    maxShortTerm = juce::jmax (maxShortTerm, shortTerm);
    momentary = toLoudness (weightedMomentaryEnergy());
    maxMomentary = juce::jmax (maxMomentary, momentary);

    measuredBins = juce::jmin (measuredBins + 1, binCount);

    if (binsSinceGateStep == binsPerGateStep)
    {
        gateStep();
        binsSinceGateStep = 1;
    }
    else
    {
        ++binsSinceGateStep;
    }

    binIndex = (binIndex + 1) % binCount;

    for (auto& channelBins : bins)
        channelBins[(size_t) binIndex] = 0.0;

    samplesInCurrentBin = 0;
}

void LoudnessMeter::completeFineBin (int numChannels)
{
    // The maxima follow both windows every 10 ms, also between the readings' bins, so a burst that
    // starts between two bins is still measured whole.
    const auto samplesIn3sOfFineBins = (double) fineBinCount * samplesPerFineBin;
    const auto samplesIn400msOfFineBins = (double) fineBinsIn400ms * samplesPerFineBin;
    auto shortTermEnergy = 0.0, momentaryEnergy = 0.0;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto sums = sumsOfLastBins (fineBins[(size_t) channel], fineBinIndex, fineBinsIn400ms, fineBinCount);
        const auto weight = channelWeights[(size_t) channel];
        shortTermEnergy += weight * sums.more / samplesIn3sOfFineBins;
        momentaryEnergy += weight * sums.fewer / samplesIn400msOfFineBins;
    }

    maxShortTerm = juce::jmax (maxShortTerm, toLoudness (shortTermEnergy));
    maxMomentary = juce::jmax (maxMomentary, toLoudness (momentaryEnergy));

    fineBinIndex = (fineBinIndex + 1) % fineBinCount;

    for (auto& channelBins : fineBins)
        channelBins[(size_t) fineBinIndex] = 0.0;

    samplesInFineBin = 0;
}

void LoudnessMeter::gateStep()
{
    ++gateSteps;

    if (! blockIsSilent)
        ++nonSilentSteps;

    // Only windows that hold this measurement's audio alone are gating blocks: since preparation
    // or a reset, the 400 ms window must have filled for the integrated loudness, the 3 s window
    // for the range.
    if (measuredBins >= binsIn400ms)
        updateIntegrated (weightedMomentaryEnergy());

    if (measuredBins >= binCount)
        updateRange (weightedShortTermEnergy());
}

void LoudnessMeter::updateIntegrated (double blockEnergy)
{
    // 400 ms blocks every 100 ms, gated at -70 LUFS and 10 LU below their mean.
    const auto blockLoudness = energyToLoudness (blockEnergy);

    if (blockLoudness > absoluteGate)
    {
        ++gatedBlockCount;
        gatedEnergySum += blockEnergy;
        relativeGate = energyToLoudness (gatedEnergySum / gatedBlockCount) - 10.0;
    }

    if (blockLoudness > -100.0)
        loudnessHistogram.add (blockLoudness);

    // Below -70 LUFS the relative gate would let blocks the absolute gate left out count after all.
    const auto gate = juce::jmax (relativeGate, absoluteGate);

    if (loudnessHistogram.isEmpty() || gate >= loudnessHistogram.getLargestKey() / 10.0)
        return;

    auto count = 0;
    auto energySum = 0.0;

    for (auto key = loudnessHistogram.findFirstKeyFromGate (gate); key <= loudnessHistogram.getLargestKey(); ++key)
    {
        if (const auto n = loudnessHistogram.getCount (key); n > 0)
        {
            count += n;
            energySum += n * std::pow (10.0, (key / 10.0 + 0.691) / 10.0);
        }
    }

    integrated = count > 0 ? (float) energyToLoudness (energySum / count) : noValue;
}

void LoudnessMeter::updateRange (double shortTermEnergy)
{
    // 3 s blocks every 100 ms, gated at -70 LUFS and 20 LU below their mean; the range spans
    // their 10th to 95th percentile.
    const auto shortTermLoudness = energyToLoudness (shortTermEnergy);

    if (shortTermLoudness > absoluteGate)
    {
        ++lraBlockCount;
        lraEnergySum += shortTermEnergy;
        lraRelativeGate = energyToLoudness (lraEnergySum / lraBlockCount) - 20.0;
    }

    if (shortTermLoudness > -100.0 && nonSilentSteps >= stepsBeforeRange)
        lraHistogram.add (shortTermLoudness);

    const auto gate = juce::jmax (lraRelativeGate, absoluteGate);

    if (lraHistogram.isEmpty() || gate >= lraHistogram.getLargestKey() / 10.0)
        return;

    const auto firstKey = lraHistogram.findFirstKeyFromGate (gate);
    const auto largestKey = lraHistogram.getLargestKey();
    const auto total = lraHistogram.countFrom (firstKey);

    const auto lowKey = lraHistogram.findPercentileKey (firstKey, largestKey, total, 0.1);
    const auto highKey = lraHistogram.findPercentileKey (largestKey, firstKey, total, 0.05);

    // A pause keeps the range it ended on rather than letting the silence widen it.
    if (! freezeRangeOnSilence || ! blockIsSilent)
    {
        rangeLow = (float) lowKey / 10.0f;
        rangeHigh = (float) highKey / 10.0f;
    }
}

double LoudnessMeter::weightedShortTermEnergy() const noexcept
{
    auto energy = 0.0;

    for (size_t channel = 0; channel < (size_t) usedChannels; ++channel)
        energy += channelWeights[channel] * shortTermMeans[channel];

    return energy;
}

double LoudnessMeter::weightedMomentaryEnergy() const noexcept
{
    auto energy = 0.0;

    for (size_t channel = 0; channel < momentaryMeans.size(); ++channel)
        energy += channelWeights[channel] * momentaryMeans[channel];

    return energy;
}

float LoudnessMeter::toLoudness (double energy) noexcept
{
    if (! (energy > 0.0))
        return noValue;

    return (float) juce::jmax ((double) noValue, energyToLoudness (energy));
}

//==============================================================================
void LoudnessMeter::fillReadout (LoudnessReadout& readout) const
{
    const juce::ScopedLock sl (lock);

    constexpr auto relaxed = std::memory_order_relaxed;
    readout.shortTerm.store (shortTerm, relaxed);
    readout.maxShortTerm.store (maxShortTerm, relaxed);
    readout.momentary.store (momentary, relaxed);
    readout.maxMomentary.store (maxMomentary, relaxed);
    readout.integrated.store (integrated, relaxed);
    readout.rangeLow.store (rangeLow, relaxed);
    readout.rangeHigh.store (rangeHigh, relaxed);
    readout.range.store (rangeHigh - rangeLow, relaxed);
    readout.overOneMinute.store (gateSteps * 0.1 > 60.0, relaxed);
}

float LoudnessMeter::getShortTermLoudness() const          { const juce::ScopedLock sl (lock); return shortTerm; }
float LoudnessMeter::getMaximumShortTermLoudness() const   { const juce::ScopedLock sl (lock); return maxShortTerm; }
float LoudnessMeter::getMomentaryLoudness() const          { const juce::ScopedLock sl (lock); return momentary; }
float LoudnessMeter::getMaximumMomentaryLoudness() const   { const juce::ScopedLock sl (lock); return maxMomentary; }
float LoudnessMeter::getIntegratedLoudness() const         { const juce::ScopedLock sl (lock); return integrated; }
float LoudnessMeter::getLoudnessRangeStart() const         { const juce::ScopedLock sl (lock); return rangeLow; }
float LoudnessMeter::getLoudnessRangeEnd() const           { const juce::ScopedLock sl (lock); return rangeHigh; }
float LoudnessMeter::getLoudnessRange() const              { const juce::ScopedLock sl (lock); return rangeHigh - rangeLow; }
double LoudnessMeter::getMeasurementDuration() const       { const juce::ScopedLock sl (lock); return gateSteps * 0.1; }
int LoudnessMeter::getBinsPerSecond() const                { const juce::ScopedLock sl (lock); return binsPerSecond; }
int LoudnessMeter::getSamplesPerBin() const                { const juce::ScopedLock sl (lock); return samplesPerBin; }

float LoudnessMeter::getChannelMomentaryLoudness (int channel) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (channel, (int) momentaryMeans.size()))
        return noValue;

    return toLoudness (momentaryMeans[(size_t) channel]);
}
