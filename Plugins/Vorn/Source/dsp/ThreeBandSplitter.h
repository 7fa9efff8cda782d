#pragma once

#include <juce_dsp/juce_dsp.h>

#include <initializer_list>

/** Divides a block into low, mid and high bands with fourth-order Linkwitz-Riley crossovers and
    sums chosen bands back. The low band goes through an all-pass at the upper crossover so that
    the three bands add up to an all-pass response of the input.

    The work buffers are members, sized when the oversampled chain is prepared; splitting and
    summing only make views into them, so the audio thread never allocates here.
*/
class ThreeBandSplitter
{
public:
    ThreeBandSplitter();

    /** Sets the capacity of the work buffers without touching the filters. Called before the
        chain is prepared with the largest block it can ever see (the host block size times the
        highest oversampling factor), so that later preparations at any factor never allocate.
    */
    void reserve (int numChannels, int maximumNumSamples);

    /** Prepares the filters for the given rate and channel count, sizes the work buffers, clears the
        filter states and recomputes the coefficients from the stored crossovers. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Stores both crossovers in hertz and hands them to the filters. */
    void setCrossoverFrequencies (float low, float high);

    /** Clears the filter states. */
    void reset();

    /** Reads the block into the three bands. */
    void split (const juce::dsp::AudioBlock<const float>& block);

    juce::dsp::AudioBlock<float> getLowBand() const noexcept    { return lowBlock; }
    juce::dsp::AudioBlock<float> getMidBand() const noexcept    { return midBlock; }
    juce::dsp::AudioBlock<float> getHighBand() const noexcept   { return highBlock; }

    /** Writes the listed bands (0 low, 1 mid, 2 high) into the output, in list order. An empty
        list sums all three; an index outside 0 to 2 stops the summing there. */
    void sumBands (const juce::dsp::AudioBlock<float>& output, const int* bandIndexes, int numIndexes) const;
    void sumBands (const juce::dsp::AudioBlock<float>& output, std::initializer_list<int> bandIndexes) const;

    /** Output = low + mid + high. */
    void sumAllBands (const juce::dsp::AudioBlock<float>& output) const;

    float getLowCrossover() const noexcept    { return lowCrossover; }
    float getHighCrossover() const noexcept   { return highCrossover; }

    /** The filters become unstable as the cutoff nears half their rate; cutoffs handed to them
        stay at or below this fraction of the rate (the stored crossovers keep their values). */
    static constexpr double maximumCutoffRatio = 0.45;

private:
    using Filter = juce::dsp::LinkwitzRileyFilter<float>;

    void applyCrossovers();
    float limitCutoff (float frequency) const noexcept;
    juce::dsp::AudioBlock<float> bandAt (int index) const noexcept;

    float lowCrossover = 200.0f;
    float highCrossover = 5000.0f;

    Filter lowLowPass, lowHighPass, highLowPass, highHighPass, highAllPass;

    juce::AudioBuffer<float> lowBuffer, midBuffer, highBuffer, scratchBuffer;
    juce::dsp::AudioBlock<float> lowBlock, midBlock, highBlock, scratchBlock;

    // The rate the filters were last prepared for; JUCE's filters start at 44100 Hz.
    double filterSampleRate = 44100.0;
    int preparedChannels = 0;
    int preparedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeBandSplitter)
};
