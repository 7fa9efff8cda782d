#include "dsp/ThreeBandSplitter.h"

#include <cmath>
#include <emmintrin.h>

namespace
{
void sizeBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // Keeps the allocation when it is already large enough, so a preparation after reserve()
    // only moves the channel pointers.
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
        buffer.setSize (numChannels, numSamples, false, false, true);
}

int numPairsFor (int numChannels) noexcept
{
    return (juce::jmax (0, numChannels) + 1) / 2;
}

/** The coefficients JUCE's Linkwitz-Riley filter computes for a cutoff, with the same types and
    operations, so that the sections below give its samples to the bit. */
ThreeBandSplitter::Coefficients coefficientsFor (float cutoff, double sampleRate) noexcept
{
    ThreeBandSplitter::Coefficients c;
    c.g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    c.r2 = (float) std::sqrt (2.0);
    c.h = (float) (1.0 / (1.0 + c.r2 * c.g + c.g * c.g));
    c.gPlusR2 = c.r2 + c.g;
    return c;
}

/** One state variable filter section on four lanes, as in JUCE's Linkwitz-Riley filter:
    returns the low-pass output and gives the band-pass and high-pass ones. */
struct Section
{
    __m128 g, h, gPlusR2;

    explicit Section (const ThreeBandSplitter::Coefficients& c) noexcept
        : g (_mm_set1_ps (c.g)), h (_mm_set1_ps (c.h)), gPlusR2 (_mm_set1_ps (c.gPlusR2)) {}

    __m128 run (__m128 input, __m128& s1, __m128& s2, __m128& band, __m128& high) const noexcept
    {
        high = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (input, _mm_mul_ps (gPlusR2, s1)), s2), h);
        const auto gHigh = _mm_mul_ps (g, high);
        band = _mm_add_ps (gHigh, s1);
        s1 = _mm_add_ps (gHigh, band);
        const auto gBand = _mm_mul_ps (g, band);
        const auto low = _mm_add_ps (gBand, s2);
        s2 = _mm_add_ps (gBand, low);
        return low;
    }
};

/** JUCE's snapToZero on every lane: values within 1e-8 of zero become 0. */
__m128 snapToZero (__m128 v) noexcept
{
    const auto keep = _mm_or_ps (_mm_cmplt_ps (v, _mm_set1_ps (-1.0e-8f)), _mm_cmpgt_ps (v, _mm_set1_ps (1.0e-8f)));
    return _mm_and_ps (v, keep);
}
} // namespace

ThreeBandSplitter::ThreeBandSplitter()
{
    applyCrossovers();
}

void ThreeBandSplitter::reserve (int numChannels, int maximumNumSamples)
{
    for (auto* buffer : { &lowBuffer, &midBuffer, &highBuffer })
    {
        buffer->setSize (numChannels, maximumNumSamples, false, false, true);
        buffer->setSize (preparedChannels, preparedSamples, false, false, true);
    }

    pairStates.reserve ((size_t) numPairsFor (numChannels));
}

void ThreeBandSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    filterSampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;
    preparedSamples = (int) spec.maximumBlockSize;

    for (auto* buffer : { &lowBuffer, &midBuffer, &highBuffer })
        sizeBuffer (*buffer, preparedChannels, preparedSamples);

    // Within the reserved capacity this only sets the size.
    pairStates.resize ((size_t) numPairsFor (preparedChannels));

    reset();
    setCrossoverFrequencies (lowCrossover, highCrossover);
}

void ThreeBandSplitter::setCrossoverFrequencies (float low, float high)
{
    lowCrossover = low;
    highCrossover = high;
    applyCrossovers();
}

void ThreeBandSplitter::reset() noexcept
{
    for (auto& state : pairStates)
        state = {};
}

float ThreeBandSplitter::limitCutoff (float frequency) const noexcept
{
    return juce::jmin (frequency, (float) (maximumCutoffRatio * filterSampleRate));
}

void ThreeBandSplitter::applyCrossovers()
{
    lowCoefficients = coefficientsFor (limitCutoff (lowCrossover), filterSampleRate);
    highCoefficients = coefficientsFor (limitCutoff (highCrossover), filterSampleRate);
}

void ThreeBandSplitter::split (const juce::dsp::AudioBlock<const float>& block)
{
    // Extra channels beyond the prepared ones are left out rather than overrunning the buffers.
    const auto numChannels = juce::jmin ((size_t) preparedChannels, block.getNumChannels());
    const auto numSamples = juce::jmin ((size_t) preparedSamples, block.getNumSamples());

    auto makeView = [numChannels, numSamples] (juce::AudioBuffer<float>& buffer)
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, numChannels)
                                                    .getSubBlock (0, numSamples);
    };

    lowBlock = makeView (lowBuffer);
    midBlock = makeView (midBuffer);
    highBlock = makeView (highBuffer);

    if (numChannels == 0 || numSamples == 0)
        return;

    for (size_t channel = 0; channel < numChannels; channel += 2)
    {
        const bool stereo = channel + 1 < numChannels;
        splitPair (pairStates[channel / 2], block.getChannelPointer (channel),
                   block.getChannelPointer (stereo ? channel + 1 : channel), numSamples, channel, stereo);
    }

    // Every filter snaps its states to zero after each block, as JUCE's do, on every channel.
    for (auto& state : pairStates)
    {
        for (int section = 0; section < 4; ++section)
        {
            _mm_store_ps (state.s1[section], snapToZero (_mm_load_ps (state.s1[section])));
            _mm_store_ps (state.s2[section], snapToZero (_mm_load_ps (state.s2[section])));
        }
    }
}

void ThreeBandSplitter::splitPair (PairState& state, const float* left, const float* right, size_t numSamples,
                                   size_t firstChannel, bool stereo) noexcept
{
    // A lone channel runs in the left lanes; the right lanes' states are kept as they were.
    const auto before = state;

    const Section lower (lowCoefficients), upper (highCoefficients);
    const auto r2 = _mm_set1_ps (highCoefficients.r2);

    auto s1a = _mm_load_ps (state.s1[0]), s2a = _mm_load_ps (state.s2[0]);
    auto s1b = _mm_load_ps (state.s1[1]), s2b = _mm_load_ps (state.s2[1]);
    auto s1c = _mm_load_ps (state.s1[2]), s2c = _mm_load_ps (state.s2[2]);
    auto s1d = _mm_load_ps (state.s1[3]), s2d = _mm_load_ps (state.s2[3]);

    auto* low0 = lowBuffer.getWritePointer ((int) firstChannel);
    auto* mid0 = midBuffer.getWritePointer ((int) firstChannel);
    auto* high0 = highBuffer.getWritePointer ((int) firstChannel);
    auto* low1 = stereo ? lowBuffer.getWritePointer ((int) firstChannel + 1) : nullptr;
    auto* mid1 = stereo ? midBuffer.getWritePointer ((int) firstChannel + 1) : nullptr;
    auto* high1 = stereo ? highBuffer.getWritePointer ((int) firstChannel + 1) : nullptr;

    for (size_t i = 0; i < numSamples; ++i)
    {
        __m128 band, high;

        // The lower crossover: one first section, then its low-pass and high-pass second sections.
        const auto input = _mm_setr_ps (left[i], stereo ? right[i] : 0.0f, 0.0f, 0.0f);
        const auto lowA = lower.run (input, s1a, s2a, band, high);
        __m128 bandB, highB;
        const auto lowB = lower.run (_mm_movelh_ps (lowA, high), s1b, s2b, bandB, highB);

        // The upper crossover's first section on the high-passed signal, beside the all-pass on
        // the low-passed one: lanes [high-passed L, R, low-passed L, R].
        __m128 bandC, highC;
        const auto lowC = upper.run (_mm_shuffle_ps (highB, lowB, _MM_SHUFFLE (1, 0, 3, 2)), s1c, s2c, bandC, highC);
        const auto allPass = _mm_add_ps (_mm_sub_ps (lowC, _mm_mul_ps (r2, bandC)), highC);

        __m128 bandD, highD;
        const auto lowD = upper.run (_mm_movelh_ps (lowC, highC), s1d, s2d, bandD, highD);

        // Low band: all-pass lanes 2 and 3; mid band: low-pass lanes 0 and 1; high band: high-pass lanes 2 and 3.
        alignas (16) float lows[4], mids[4], highs[4];
        _mm_store_ps (lows, allPass);
        _mm_store_ps (mids, lowD);
        _mm_store_ps (highs, highD);

        low0[i] = lows[2];
        mid0[i] = mids[0];
        high0[i] = highs[2];

        if (stereo)
        {
            low1[i] = lows[3];
            mid1[i] = mids[1];
            high1[i] = highs[3];
        }
    }

    _mm_store_ps (state.s1[0], s1a);  _mm_store_ps (state.s2[0], s2a);
    _mm_store_ps (state.s1[1], s1b);  _mm_store_ps (state.s2[1], s2b);
    _mm_store_ps (state.s1[2], s1c);  _mm_store_ps (state.s2[2], s2c);
    _mm_store_ps (state.s1[3], s1d);  _mm_store_ps (state.s2[3], s2d);

    if (! stereo)
    {
        // Lane 1 of the lower first section and of every second section belongs to the absent channel.
        for (int section = 0; section < 4; ++section)
        {
            state.s1[section][1] = before.s1[section][1];
            state.s2[section][1] = before.s2[section][1];

            if (section != 0)
            {
                state.s1[section][3] = before.s1[section][3];
                state.s2[section][3] = before.s2[section][3];
            }
        }
    }
}

juce::dsp::AudioBlock<float> ThreeBandSplitter::bandAt (int index) const noexcept
{
    switch (index)
    {
        case 0:  return lowBlock;
        case 1:  return midBlock;
        case 2:  return highBlock;
        default: return {};
    }
}

void ThreeBandSplitter::sumBands (const juce::dsp::AudioBlock<float>& output, const int* bandIndexes, int numIndexes) const
{
    if (numIndexes <= 0)
    {
        sumAllBands (output);
        return;
    }

    // JUCE's block addition expects equal channel counts.
    const auto target = output.getSubsetChannelBlock (0, juce::jmin (output.getNumChannels(), lowBlock.getNumChannels()));

    for (int i = 0; i < numIndexes; ++i)
    {
        const auto index = bandIndexes[i];

        if (index < 0 || index > 2)
            return;

        if (i == 0)
            target.copyFrom (bandAt (index));
        else
            target.add (bandAt (index));
    }
}

void ThreeBandSplitter::sumBands (const juce::dsp::AudioBlock<float>& output, std::initializer_list<int> bandIndexes) const
{
    sumBands (output, bandIndexes.begin(), (int) bandIndexes.size());
}

void ThreeBandSplitter::sumAllBands (const juce::dsp::AudioBlock<float>& output) const
{
    const auto target = output.getSubsetChannelBlock (0, juce::jmin (output.getNumChannels(), lowBlock.getNumChannels()));
    target.copyFrom (lowBlock);
    target.add (midBlock);
    target.add (highBlock);
}
