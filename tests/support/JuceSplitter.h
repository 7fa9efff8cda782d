/*
 * Splits a signal into low, mid and high bands on five JUCE Linkwitz-Riley filters, as a reference
 * for tests. prepare sizes the filters and the four buffers and must come before split. split runs
 * each block through the filters, whose state carries over from one call to the next, and leaves
 * the bands in low, mid and high.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace TestReference
{
/** The splitter as first written, on JUCE's own Linkwitz-Riley filters one sample at a time:
    the reference the block splitter must reproduce. */
struct JuceSplitter
{
    juce::dsp::LinkwitzRileyFilter<float> lowLowPass, lowHighPass, highLowPass, highHighPass, highAllPass;
    juce::AudioBuffer<float> low, mid, high, scratch;

    void prepare (const juce::dsp::ProcessSpec& spec, float lowCrossover, float highCrossover)
    {
        for (auto* f : { &lowLowPass, &lowHighPass, &highLowPass, &highHighPass, &highAllPass })
            f->prepare (spec);

        for (auto* b : { &low, &mid, &high, &scratch })
            b->setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

        setCrossovers (lowCrossover, highCrossover);
    }

    void setCrossovers (float lowCrossover, float highCrossover)
    {
        using Type = juce::dsp::LinkwitzRileyFilterType;
        lowLowPass.setType (Type::lowpass);
        lowHighPass.setType (Type::highpass);
        highLowPass.setType (Type::lowpass);
        highHighPass.setType (Type::highpass);
        highAllPass.setType (Type::allpass);
        lowLowPass.setCutoffFrequency (lowCrossover);
        lowHighPass.setCutoffFrequency (lowCrossover);
        highLowPass.setCutoffFrequency (highCrossover);
        highHighPass.setCutoffFrequency (highCrossover);
        highAllPass.setCutoffFrequency (highCrossover);
    }

    void split (const juce::dsp::AudioBlock<const float>& block)
    {
        const auto view = [&block] (juce::AudioBuffer<float>& b)
        {
            // Views each buffer at the block's channel and sample counts, which must not exceed
            // those given to prepare.
            return juce::dsp::AudioBlock<float> (b).getSubsetChannelBlock (0, block.getNumChannels()).getSubBlock (0, block.getNumSamples());
        };
        const auto run = [] (juce::dsp::LinkwitzRileyFilter<float>& f, juce::dsp::AudioBlock<float> b)
        {
            f.process (juce::dsp::ProcessContextReplacing<float> (b));
        };

        view (low).copyFrom (block);
        run (lowLowPass, view (low));
        // The all-pass at the high crossover gives the low band the phase shift that the high
        // split gives mid and high, so the three bands stay in phase.
        run (highAllPass, view (low));
        view (scratch).copyFrom (block);
        // scratch holds everything above the low crossover, and both mid and high are cut from it
        // at the high crossover.
        run (lowHighPass, view (scratch));
        view (mid).copyFrom (view (scratch));
        run (highLowPass, view (mid));
        view (high).copyFrom (view (scratch));
        run (highHighPass, view (high));
    }
};
} // namespace TestReference
