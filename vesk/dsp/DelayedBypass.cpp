#include "vesk/dsp/DelayedBypass.h"

namespace vesk
{

void DelayedBypass::prepare (int numChannels, int maximumBlockSize, int newMaximumDelay, int crossfadeSamples)
{
    maximumDelay = juce::jmax (0, newMaximumDelay);
    maximumBlock = juce::jmax (0, maximumBlockSize);
    capacity = maximumDelay + maximumBlock;
    crossfadeLength = juce::jmax (1, crossfadeSamples);

    delayLine.setSize (juce::jmax (0, numChannels), capacity);
    reset();
}

void DelayedBypass::reset() noexcept
{
    delayLine.clear();
    writePosition = blockStart = blockLength = 0;
    processedGain = bypassed ? 0.0f : 1.0f;
    waitForProcessedAudio = false;
    samplesToWait = 0;
    mixedSinceReset = false;
}

void DelayedBypass::setBypassed (bool shouldBeBypassed) noexcept
{
    // Nothing was heard since the preparation, so there is nothing to fade from: an instance
    // bypassed from the start gives the delayed input from its first sample. Unprepared there is
    // no delayed input to fade to either.
    if (! mixedSinceReset || capacity == 0)
    {
        bypassed = shouldBeBypassed;
        processedGain = bypassed ? 0.0f : 1.0f;
        waitForProcessedAudio = false;
        samplesToWait = 0;
        return;
    }

    // Processing that starts again from silence starts from a cleared state: its first delay's
    // worth of output holds no audio yet, and the crossfade waits for the audio to arrive.
    if (bypassed && ! shouldBeBypassed && processedGain == 0.0f)
        waitForProcessedAudio = true;

    bypassed = shouldBeBypassed;
}

void DelayedBypass::pushInput (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    blockStart = writePosition;
    blockLength = (int) input.getNumSamples();

    if (capacity == 0 || blockLength > maximumBlock)
    {
        blockLength = 0;
        return;
    }

    const auto channels = juce::jmin ((int) input.getNumChannels(), delayLine.getNumChannels());
    const auto firstPart = juce::jmin (blockLength, capacity - writePosition);

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* source = input.getChannelPointer ((size_t) channel);
        auto* ring = delayLine.getWritePointer (channel);
        juce::FloatVectorOperations::copy (ring + writePosition, source, firstPart);
        juce::FloatVectorOperations::copy (ring, source + firstPart, blockLength - firstPart);
    }

    writePosition = (writePosition + blockLength) % capacity;
}

void DelayedBypass::copyDelayed (float* destination, int channel, int numSamples, int delay) const noexcept
{
    // The block last pushed starts at blockStart; its delayed input starts delay samples earlier,
    // which the ring still holds because it is longer than the largest delay plus a block.
    const auto start = (blockStart - delay + capacity) % capacity;
    const auto firstPart = juce::jmin (numSamples, capacity - start);
    const auto* ring = delayLine.getReadPointer (channel);
    juce::FloatVectorOperations::copy (destination, ring + start, firstPart);
    juce::FloatVectorOperations::copy (destination + firstPart, ring, numSamples - firstPart);
}

void DelayedBypass::mix (const juce::dsp::AudioBlock<float>& block, int delaySamples) noexcept
{
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), blockLength);
    const auto target = bypassed ? 0.0f : 1.0f;

    if (numSamples == 0)
        return;

    mixedSinceReset = true;

    if (processedGain == 1.0f && target == 1.0f)
        return;

    const auto delay = juce::jlimit (0, maximumDelay, delaySamples);
    const auto channels = juce::jmin ((int) block.getNumChannels(), delayLine.getNumChannels());

    if (processedGain == 0.0f && target == 0.0f)
    {
        for (int channel = 0; channel < channels; ++channel)
            copyDelayed (block.getChannelPointer ((size_t) channel), channel, numSamples, delay);
        return;
    }

    // A crossfade, the same gain path on every channel.
    const auto step = (target > processedGain ? 1.0f : -1.0f) / (float) crossfadeLength;
    const auto advance = [step, target] (float gain) noexcept
    {
        return step > 0.0f ? juce::jmin (target, gain + step) : juce::jmax (target, gain + step);
    };

    const auto start = (blockStart - delay + capacity) % capacity;

    if (waitForProcessedAudio)
    {
        waitForProcessedAudio = false;
        samplesToWait = delay;
    }

    // While waiting the gain stays at 0; only a crossfade towards the processed audio waits.
    const auto advanceOrWait = [&advance] (float gain, int& wait) noexcept
    {
        if (wait > 0)
        {
            --wait;
            return gain;
        }
        return advance (gain);
    };

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = block.getChannelPointer ((size_t) channel);
        const auto* ring = delayLine.getReadPointer (channel);
        auto gain = processedGain;
        auto wait = target > 0.0f ? samplesToWait : 0;
        auto position = start;

        for (int i = 0; i < numSamples; ++i)
        {
            gain = advanceOrWait (gain, wait);
            const auto dry = ring[position];
            samples[i] = dry + gain * (samples[i] - dry);

            if (++position == capacity)
                position = 0;
        }
    }

    auto wait = target > 0.0f ? samplesToWait : 0;
    for (int i = 0; i < numSamples; ++i)
        processedGain = advanceOrWait (processedGain, wait);
    samplesToWait = wait;
}

} // namespace vesk
