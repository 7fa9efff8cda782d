/*
 * Splits audio into low, mid and high bands with five Linkwitz-Riley filters and sums chosen bands
 * back into an output block. reserve grows the four work buffers once. prepare then sets the rate,
 * sizes the buffers and recomputes the coefficients, split fills the bands, and sumBands or
 * sumAllBands read them. Until prepare runs, the buffers have no channels and split yields empty
 * bands. The stored crossovers keep the values they were given, while the cutoffs handed to the
 * filters are capped at 0.45 of the filter rate.
 */
#include "dsp/ThreeBandSplitter.h"

namespace
{
void sizeBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // Keeps the allocation when it is already large enough, so a preparation after reserve()
    // only moves the channel pointers.
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
        buffer.setSize (numChannels, numSamples, false, false, true);
}

void runFilter (juce::dsp::LinkwitzRileyFilter<float>& filter, juce::dsp::AudioBlock<float>& block)
{
    juce::dsp::ProcessContextReplacing<float> context (block);
    filter.process (context);
}
} // namespace

ThreeBandSplitter::ThreeBandSplitter()
{
    // Gives the filters their types and cutoffs at JUCE's default rate so the object is usable
    // before prepare(). Under that cap, 5000 Hz stays 5000 Hz, but 22000 Hz would be handed over
    // as 19845 Hz.
    applyCrossovers();
}

void ThreeBandSplitter::reserve (int numChannels, int maximumNumSamples)
{
    for (auto* buffer : { &lowBuffer, &midBuffer, &highBuffer, &scratchBuffer })
    {
        // Grows to the requested capacity, then shrinks back to the prepared size without freeing.
        // For example, reserve(2, 8192) followed by a prepare with 2048 samples keeps the
        // 8192-sample allocation. Before any prepare(), the second call shrinks the buffers to
        // zero size while still keeping the memory.
        buffer->setSize (numChannels, maximumNumSamples, false, false, true);
        buffer->setSize (preparedChannels, preparedSamples, false, false, true);
    }
}

void ThreeBandSplitter::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* filter : { &lowLowPass, &lowHighPass, &highLowPass, &highHighPass, &highAllPass })
        filter->prepare (spec);

    // Stored before the coefficients are recomputed below, because limitCutoff reads it.
    filterSampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;
    preparedSamples = (int) spec.maximumBlockSize;

    for (auto* buffer : { &lowBuffer, &midBuffer, &highBuffer, &scratchBuffer })
        sizeBuffer (*buffer, preparedChannels, preparedSamples);

    // Clears the states left over from the previous rate before the new coefficients apply.
    reset();
    // Reapplies the stored crossovers so the cap follows the new rate: the limit is 79380 Hz at
    // 176400 Hz and 19845 Hz at 44100 Hz.
    setCrossoverFrequencies (lowCrossover, highCrossover);
}

void ThreeBandSplitter::setCrossoverFrequencies (float low, float high)
{
    lowCrossover = low;
    highCrossover = high;
    applyCrossovers();
}

void ThreeBandSplitter::reset()
{
    for (auto* filter : { &lowLowPass, &lowHighPass, &highLowPass, &highHighPass, &highAllPass })
        filter->reset();
}

float ThreeBandSplitter::limitCutoff (float frequency) const noexcept
{
    return juce::jmin (frequency, (float) (maximumCutoffRatio * filterSampleRate));
}

void ThreeBandSplitter::applyCrossovers()
{
    const auto low = limitCutoff (lowCrossover);
    const auto high = limitCutoff (highCrossover);

    // Each filter keeps its own state and runs on exactly one path per block, which is why the
    // high crossover uses three separate filters instead of one shared between paths.
    lowLowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    lowHighPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    highLowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highHighPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    highAllPass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);

    lowLowPass.setCutoffFrequency (low);
    lowHighPass.setCutoffFrequency (low);
    highLowPass.setCutoffFrequency (high);
    highHighPass.setCutoffFrequency (high);
    highAllPass.setCutoffFrequency (high);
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
    scratchBlock = makeView (scratchBuffer);

    // The views are replaced even when empty, so the band getters never return blocks left from an
    // earlier, larger split.
    if (numChannels == 0 || numSamples == 0)
        return;

    // Low band: a low-pass at the low crossover, then the all-pass at the high crossover, matching
    // the phase shift that the mid and high bands pick up from their pair at the high crossover.
    lowBlock.copyFrom (block);
    runFilter (lowLowPass, lowBlock);
    runFilter (highAllPass, lowBlock);

    // Scratch holds everything above the low crossover. Mid and high are both taken from it, so
    // the low-pass and high-pass at the high crossover share one input.
    scratchBlock.copyFrom (block);
    runFilter (lowHighPass, scratchBlock);

    midBlock.copyFrom (scratchBlock);
    runFilter (highLowPass, midBlock);

    highBlock.copyFrom (scratchBlock);
    runFilter (highHighPass, highBlock);
}

juce::dsp::AudioBlock<float> ThreeBandSplitter::bandAt (int index) const noexcept
{
    switch (index)
    {
        case 0:  return lowBlock;
        case 1:  return midBlock;
        case 2:  return highBlock;
        // An unknown index gives an empty block.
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

    // The first listed band overwrites the output and later ones are added, so {2, 0} gives high +
    // low. An index outside 0 to 2 stops there: {0, 5, 2} leaves only the low band written.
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
    // Limited to the band channel count, so output channels beyond it are left untouched.
    const auto target = output.getSubsetChannelBlock (0, juce::jmin (output.getNumChannels(), lowBlock.getNumChannels()));
    target.copyFrom (lowBlock);
    target.add (midBlock);
    target.add (highBlock);
}
