#pragma once

#include "analysis/LoudnessReadout.h"
#include "vesk/dsp/SecondOrderIIRFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** Loudness after ITU-R BS.1770 (K-weighting, mean square, 10 log10 minus 0.691): momentary
    (400 ms) and short-term (3 s) loudness with their maxima, gated integrated loudness, and the
    loudness range after EBU Tech 3342 (10th to 95th percentile of gated short-term values).

    The squared K-weighted samples are summed into bins, a ring covering 3 s; every completed bin
    updates the momentary and short-term values, and every 100 ms of bins feeds the gates with the
    windows that hold the current measurement's audio alone. A second ring of 10 ms bins follows
    the windows between the readings for the maxima. */
class LoudnessMeter
{
public:
    LoudnessMeter();

    /** Sizes everything for the stream and starts a new measurement. The block size is the
        largest block processBlock copies in one go; longer blocks are measured in pieces. */
    void prepare (double sampleRate, int numberOfChannels, int blockSize, int requestedBinsPerSecond);

    /** Measures a block of the stream; the buffer itself is never changed. */
    void processBlock (const juce::AudioBuffer<float>& buffer);

    /** Starts a new measurement of the integrated loudness, the range and the maxima. The live
        momentary and short-term windows, the ring position and the filter states carry on; only
        a filter state that is no longer finite starts again from silence. */
    void reset();

    /** Copies every result into the displays' readout. */
    void fillReadout (LoudnessReadout& readout) const;

    float getShortTermLoudness() const;
    float getMaximumShortTermLoudness() const;
    float getMomentaryLoudness() const;
    float getMaximumMomentaryLoudness() const;
    float getIntegratedLoudness() const;
    float getLoudnessRangeStart() const;
    float getLoudnessRangeEnd() const;
    float getLoudnessRange() const;
    double getMeasurementDuration() const;
    float getChannelMomentaryLoudness (int channel) const;

    int getBinsPerSecond() const;
    int getSamplesPerBin() const;

    static constexpr float noValue = LoudnessReadout::noValue;

private:
    /** Counts of block loudness in tenths of LU. A fixed array indexed by key walks its entries
        in the order an ordered map would, without allocating while measuring. */
    class Histogram
    {
    public:
        static constexpr int lowestKey = -1000;  // blocks at or below -100 LUFS never enter
        static constexpr int highestKey = 2000;  // louder blocks count as +200 LUFS

        void clear() noexcept;
        void add (double loudness) noexcept;
        bool isEmpty() const noexcept { return largestKey < lowestKey; }
        int getLargestKey() const noexcept { return largestKey; }
        int getCount (int key) const noexcept { return counts[(size_t) (key - lowestKey)]; }

        /** The first key with an entry at or above 10 x gate truncated; call only while the gate
            lies below the largest key / 10. */
        int findFirstKeyFromGate (double gate) const noexcept;

        /** The sum of the counts from `firstKey` to the largest key. */
        int countFrom (int firstKey) const noexcept;

        /** Walks the keys from `fromKey` towards `toKey` (up or down) and returns the first key at
            which the running count reaches `share` of `total`: a percentile, counted from either end. */
        int findPercentileKey (int fromKey, int toKey, int total, double share) const noexcept;

    private:
        std::array<int, (size_t) (highestKey - lowestKey + 1)> counts {};
        int smallestKey = highestKey + 1, largestKey = lowestKey - 1;
    };

    void measure (const juce::AudioBuffer<float>& source, int startSample, int numSamples, int numChannels);
    void completeBin (int numChannels);
    void completeFineBin (int numChannels);
    void gateStep();
    void updateIntegrated (double blockEnergy);
    void updateRange (double shortTermEnergy);
    double weightedShortTermEnergy() const noexcept;
    double weightedMomentaryEnergy() const noexcept;
    static float toLoudness (double energy) noexcept;
    void clearMeasurement();

    juce::AudioBuffer<float> measureBuffer;
    int measureCapacity = 0;

    zq::SecondOrderIIRFilter shelvingStage, highPassStage;

    int binsPerSecond = 0;
    int binCount = 0;
    int samplesPerBin = 0;
    int samplesIn3s = 0;
    int binsIn400ms = 0, samplesIn400ms = 0;
    int binsPerGateStep = 0;
    int binsSinceGateStep = 1;
    int gateSteps = 0;

    std::vector<std::vector<double>> bins;
    int binIndex = 0, samplesInCurrentBin = 0;
    int usedChannels = 0;

    /** Bins of the ring that hold the current measurement's audio alone, at most `binCount`. */
    int measuredBins = 0;

    // A second ring of 10 ms bins over the same 3 s, for the maxima alone.
    std::vector<std::vector<double>> fineBins;
    int samplesPerFineBin = 0, fineBinCount = 0, fineBinsIn400ms = 0;
    int fineBinIndex = 0, samplesInFineBin = 0;

    std::vector<double> shortTermMeans, momentaryMeans, channelWeights;

    int gatedBlockCount = 0;
    double gatedEnergySum = 0.0, relativeGate = -70.0;
    int lraBlockCount = 0;
    double lraEnergySum = 0.0, lraRelativeGate = -70.0;

    Histogram loudnessHistogram, lraHistogram;

    float integrated = noValue, shortTerm = noValue, maxShortTerm = noValue,
          momentary = noValue, maxMomentary = noValue, rangeLow = noValue, rangeHigh = noValue;

    bool freezeRangeOnSilence = true;
    bool blockIsSilent = true;
    int nonSilentSteps = 0;

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};
