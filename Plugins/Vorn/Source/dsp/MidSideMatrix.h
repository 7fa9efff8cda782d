#pragma once

#include <juce_dsp/juce_dsp.h>

/** Turns a stereo block into mid and side signals and back. Blocks that are not stereo pass
    unchanged. The mid and side buffers are members sized at preparation; per block only the
    views over them are re-made.
*/
class MidSideMatrix
{
public:
    MidSideMatrix() = default;

    /** Sets the capacity of both buffers, so that later calls to resize() up to this length
        never allocate (the oversampled chain may be re-prepared on the audio thread). */
    void reserve (int maximumNumSamples);

    /** Sizes both buffers to one channel of this many samples. */
    void resize (int numSamples);

    /** Re-makes the views for the block's length, then, for a stereo block only, fills them with
        mid = (left + right) / 2 and side = (left - right) / 2. */
    void encode (const juce::dsp::AudioBlock<float>& block);

    /** For a stereo block only: left = mid + side, right = mid - side. */
    void decode (const juce::dsp::AudioBlock<float>& block) const;

    juce::dsp::AudioBlock<float> getMidBlock() const noexcept    { return midBlock; }
    juce::dsp::AudioBlock<float> getSideBlock() const noexcept   { return sideBlock; }

private:
    juce::AudioBuffer<float> midBuffer, sideBuffer;
    juce::dsp::AudioBlock<float> midBlock, sideBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidSideMatrix)
};
