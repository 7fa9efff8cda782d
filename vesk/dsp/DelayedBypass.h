#pragma once

#include <juce_dsp/juce_dsp.h>

namespace vesk
{

/** Bypass for a processor that delays its audio: while bypassed the untouched input comes out
    delayed by the same latency, so the host's delay compensation stays right, and a switch either
    way crossfades between the processed and the delayed input instead of jumping. The state found
    before the first audio after preparation is taken as it is: nothing was heard yet to fade from.

    Every block's input goes into a delay line first (pushInput); after the block was processed,
    mix() writes the output. The delay line is sized by prepare(); nothing else allocates.
*/
class DelayedBypass
{
public:
    DelayedBypass() = default;

    /** Sizes the delay line for the largest delay and block, clears it and ends any crossfade. */
    void prepare (int numChannels, int maximumBlockSize, int maximumDelay, int crossfadeSamples);

    /** Clears the delay line and ends any crossfade at the state set last; the next state set
        before audio is mixed again applies at once. */
    void reset() noexcept;

    /** The state to move to. Before the first audio since prepare() or reset() it applies at once,
        with no crossfade. After that a change starts a crossfade from wherever the last one got
        to; when the processed audio was silent, the processing is taken to start again from a
        cleared state, and the crossfade back to it waits out the delay first. */
    void setBypassed (bool shouldBeBypassed) noexcept;
    bool isBypassed() const noexcept                { return bypassed; }

    /** True while the processed audio reaches the output, so the processing has to run. */
    bool isProcessedAudible() const noexcept        { return ! bypassed || processedGain > 0.0f; }

    /** Keeps a copy of a block of input. Call it for every block, before the block is processed;
        blocks longer than the prepared maximum are not kept. */
    void pushInput (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Turns the block last pushed, now holding the processed audio (or, while the processed audio
        is not audible, anything), into the output: the processed audio, the input delayed by the
        given number of samples, or a crossfade between the two. */
    void mix (const juce::dsp::AudioBlock<float>& block, int delaySamples) noexcept;

    int getMaximumDelay() const noexcept            { return maximumDelay; }
    int getCrossfadeLength() const noexcept         { return crossfadeLength; }

private:
    void copyDelayed (float* destination, int channel, int numSamples, int delay) const noexcept;

    juce::AudioBuffer<float> delayLine;
    int capacity = 0;
    int maximumDelay = 0;
    int maximumBlock = 0;
    int writePosition = 0;
    int blockStart = 0;
    int blockLength = 0;

    int crossfadeLength = 1;
    bool bypassed = false;

    /** False from prepare() or reset() until mix() has written audio: until then a state set is
        taken as it is. */
    bool mixedSinceReset = false;

    /** The processed audio's share of the output, 0 to 1; moves by 1 / crossfadeLength per sample
        towards the state set. */
    float processedGain = 1.0f;

    /** Set when the processing starts again after its audio was silent; the next mix() then holds
        the crossfade back by the delay, the time the restarted processing takes to sound. */
    bool waitForProcessedAudio = false;
    int samplesToWait = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayedBypass)
};

} // namespace vesk
