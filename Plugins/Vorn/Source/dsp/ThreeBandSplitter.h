#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <initializer_list>
#include <vector>

/** Divides a block into low, mid and high bands with fourth-order Linkwitz-Riley crossovers and
    sums chosen bands back. The low band goes through an all-pass at the upper crossover so that
    the three bands add up to an all-pass response of the input.

    The crossovers are JUCE's Linkwitz-Riley filters, computed the same way to the bit, but over
    whole blocks with both channels of a pair side by side in SIMD lanes. Each crossover's
    low-pass and high-pass share their first section (the same input through the same state
    variable filter), so one section feeds both second sections, which run side by side as well.

    The work buffers are members, sized when the oversampled chain is prepared; splitting and
    summing only make views into them, so the audio thread never allocates here.
*/
class ThreeBandSplitter
{
public:
    ThreeBandSplitter();

    /** Sets the capacity of the work buffers and filter states. Called before the chain is
        prepared with the largest block and channel count it can ever see (the host block size
        times the highest oversampling factor), so that later preparations never allocate. */
    void reserve (int numChannels, int maximumNumSamples);

    /** Prepares the filters for the given rate and channel count, sizes the work buffers, clears the
        filter states and recomputes the coefficients from the stored crossovers. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Stores both crossovers in hertz and hands them to the filters. */
    void setCrossoverFrequencies (float low, float high);

    /** Clears the filter states; allocates nothing. */
    void reset() noexcept;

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

    /** The coefficients of one crossover, as JUCE's Linkwitz-Riley filter computes them. */
    struct Coefficients
    {
        float g = 0.0f, h = 0.0f, r2 = 0.0f, gPlusR2 = 0.0f;
    };

    /** The states of one channel pair, four lanes per state variable filter section:
        [0] the lower crossover's shared first section (channels in lanes 0 and 1),
        [1] its low-pass and high-pass second sections (lanes: low L, low R, high L, high R),
        [2] the upper crossover's shared first section on the high-passed signal (lanes 0, 1) and
            the all-pass on the low band (lanes 2, 3),
        [3] the upper crossover's second sections (lanes: mid L, mid R, high L, high R). */
    struct PairState
    {
        alignas (16) float s1[4][4] {};
        alignas (16) float s2[4][4] {};
    };

private:
    void applyCrossovers();
    float limitCutoff (float frequency) const noexcept;
    juce::dsp::AudioBlock<float> bandAt (int index) const noexcept;
    void splitPair (PairState& state, const float* left, const float* right, size_t numSamples, size_t firstChannel, bool stereo) noexcept;

    float lowCrossover = 200.0f;
    float highCrossover = 5000.0f;
    Coefficients lowCoefficients, highCoefficients;

    std::vector<PairState> pairStates;

    juce::AudioBuffer<float> lowBuffer, midBuffer, highBuffer;
    juce::dsp::AudioBlock<float> lowBlock, midBlock, highBlock;

    // The rate the filters were last prepared for; JUCE's filters start at 44100 Hz.
    double filterSampleRate = 44100.0;
    int preparedChannels = 0;
    int preparedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeBandSplitter)
};
