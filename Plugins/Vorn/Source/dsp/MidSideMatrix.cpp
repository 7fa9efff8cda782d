/*
 * Two one-channel scratch buffers hold mid and side signals. encode rebuilds the views over them
 * and fills them from a stereo block. Callers process those views, then decode writes them back
 * into the same block. Buffers must be sized by resize (with reserve beforehand if later growth
 * must not allocate) before encode. decode relies on the views from the latest encode.
 */
#include "dsp/MidSideMatrix.h"

void MidSideMatrix::reserve (int maximumNumSamples)
{
    const auto current = midBuffer.getNumSamples();

    for (auto* buffer : { &midBuffer, &sideBuffer })
    {
        // Growing with avoidReallocating and then shrinking back leaves the larger allocation in
        // place at the current length.
        buffer->setSize (1, maximumNumSamples, false, false, true);
        buffer->setSize (1, current, false, false, true);
    }
}

void MidSideMatrix::resize (int numSamples)
{
    // Buffers already one channel of the right length are left untouched.
    for (auto* buffer : { &midBuffer, &sideBuffer })
        if (buffer->getNumChannels() != 1 || buffer->getNumSamples() != numSamples)
            buffer->setSize (1, numSamples, false, false, true);
}

void MidSideMatrix::encode (const juce::dsp::AudioBlock<float>& block)
{
    // A block longer than the buffers is processed only up to their length. The views are re-made
    // even for non-stereo blocks, so getMidBlock always matches this block.
    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) midBuffer.getNumSamples());
    midBlock = juce::dsp::AudioBlock<float> (midBuffer).getSubBlock (0, numSamples);
    sideBlock = juce::dsp::AudioBlock<float> (sideBuffer).getSubBlock (0, numSamples);

    if (block.getNumChannels() != 2 || numSamples == 0)
        return;

    const auto* left = block.getChannelPointer (0);
    const auto* right = block.getChannelPointer (1);
    auto* mid = midBlock.getChannelPointer (0);
    auto* side = sideBlock.getChannelPointer (0);

    for (size_t i = 0; i < numSamples; ++i)
    {
        // Left 1.0 and right 0.5 give mid 0.75 and side 0.25; decode returns 1.0 and 0.5.
        mid[i] = (left[i] + right[i]) * 0.5f;
        side[i] = (left[i] - right[i]) * 0.5f;
    }
}

void MidSideMatrix::decode (const juce::dsp::AudioBlock<float>& block) const
{
    // Only as many samples as the last encode covered are written back.
    const auto numSamples = juce::jmin (block.getNumSamples(), midBlock.getNumSamples());

    if (block.getNumChannels() != 2 || numSamples == 0)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto* mid = midBlock.getChannelPointer (0);
    const auto* side = sideBlock.getChannelPointer (0);

    for (size_t i = 0; i < numSamples; ++i)
    {
        left[i] = mid[i] + side[i];
        right[i] = mid[i] - side[i];
    }
}
