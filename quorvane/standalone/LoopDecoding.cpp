#include "quorvane/standalone/LoopDecoding.h"

#include <cmath>
#include <cstring>

namespace quorvane::loop_decoding
{
LoopFile::Result refusal (const juce::String& reason)
{
    LoopFile::Result result;
    result.reason = reason;
    return result;
}

juce::String hertz (double rate)
{
    return (rate == std::floor (rate) && std::abs (rate) < 1.0e15 ? juce::String ((juce::int64) rate)
                                                                 : juce::String (rate, 3)) + " Hz";
}

juce::String checkFormat (juce::int64 channels, double sampleRate)
{
    if (channels < 1 || channels > LoopFile::maximumChannels)
        return juce::String (channels) + " channels; a loop has 1 or 2";

    if (! (sampleRate >= LoopFile::minimumSampleRate && sampleRate <= LoopFile::maximumSampleRate))
        return "a sample rate of " + hertz (sampleRate) + "; a loop has " + hertz (LoopFile::minimumSampleRate)
               + " to " + hertz (LoopFile::maximumSampleRate);

    return {};
}

juce::String checkLength (juce::int64 channels, double sampleRate, juce::int64 frames, double playbackRate)
{
    if (frames <= 0)
        return "holds no samples";

    const auto bound = "more than " + juce::String (LoopFile::maximumSamples) + " samples (channels x frames)";

    if (frames > LoopFile::maximumSamples / channels)
        return bound;

    if ((double) frames > LoopFile::maximumSeconds * sampleRate)
        return "longer than " + juce::String ((int) LoopFile::maximumSeconds) + " seconds";

    if (! LoopFile::fitsAtRate (frames, channels, sampleRate, playbackRate))
        return bound + " at " + hertz (playbackRate);

    return {};
}

juce::String heldPart (juce::int64 held, juce::int64 claimed, const juce::String& endsWith)
{
    return "it holds " + juce::String (held) + (claimed > 0 ? " of the " + juce::String (claimed) + " frames its header claims" : " frames")
           + (endsWith.isNotEmpty() ? ", then " + endsWith : juce::String());
}

juce::String heldNothing (juce::int64 claimed, const juce::String& endsWith)
{
    return (claimed > 0 ? "holds none of the " + juce::String (claimed) + " frames its header claims" : juce::String ("holds no samples"))
           + (endsWith.isNotEmpty() ? " (" + endsWith + ")" : juce::String());
}

juce::String checkSamples (const juce::AudioBuffer<float>& samples)
{
    // A float's bits without its sign are in the order of its magnitude, infinity above every
    // number and NaN above infinity: the largest tells both, and the loop over integers is quick.
    constexpr juce::uint32 signBit = 0x80000000u, infinity = 0x7f800000u;
    juce::uint32 largest = 0;

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
    {
        const auto* data = samples.getReadPointer (channel);

        for (int n = 0; n < samples.getNumSamples(); ++n)
        {
            juce::uint32 bits;
            std::memcpy (&bits, data + n, sizeof (bits));
            largest = juce::jmax (largest, bits & ~signBit);
        }
    }

    if (largest >= infinity)
        return "samples that are not numbers (NaN or infinity)";

    float peak;
    std::memcpy (&peak, &largest, sizeof (peak));

    if (peak <= juce::Decibels::decibelsToGain (LoopFile::maximumPeakDecibels))
        return {};

    return "a peak of +" + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS; a loop peaks at +"
           + juce::String (LoopFile::maximumPeakDecibels, 1) + " dBFS at most";
}

//==============================================================================
namespace
{
    /** The most frames checkLength takes for a loop of this format. */
    juce::int64 framesWithinBounds (juce::int64 channels, double sampleRate, double playbackRate)
    {
        auto frames = juce::jmin (LoopFile::maximumSamples / channels, (juce::int64) std::floor (LoopFile::maximumSeconds * sampleRate));

        // Converted to a higher rate a loop grows: start near the length that grows to the bound.
        if (! LoopFile::fitsAtRate (frames, channels, sampleRate, playbackRate))
            frames = juce::jmin (frames, (juce::int64) ((double) (LoopFile::maximumSamples / channels) * sampleRate / playbackRate) + 2);

        while (frames > 0 && ! LoopFile::fitsAtRate (frames, channels, sampleRate, playbackRate))
            --frames;

        return frames;
    }

    /** The frames of a block added when there is no room left: large enough that the end of
        a block left empty for a frame that does not fit (FLAC's have up to 65535) is a small
        part of it. */
    constexpr juce::int64 blockFrames = 1 << 20;
}

DecodedFrames::DecodedFrames (int channelCount, double rate, double playback, juce::int64 expectedFrames)
    : channels (channelCount), sampleRate (rate), playbackRate (playback), limit (framesWithinBounds (channelCount, rate, playback))
{
    if (expectedFrames > 0)
        addBlock (expectedFrames);
}

void DecodedFrames::addBlock (juce::int64 room)
{
    blocks.push_back ({ juce::AudioBuffer<float> (channels, (int) juce::jlimit ((juce::int64) 1, limit, room)), 0 });
}

bool DecodedFrames::makeRoom (int count)
{
    if (frames + count > limit)
        return false;

    if (blocks.empty() || blocks.back().frames + count > blocks.back().samples.getNumSamples())
        addBlock (juce::jmax ((juce::int64) count, juce::jmin (blockFrames, limit - frames)));

    return true;
}

juce::String DecodedFrames::beyondTheBounds() const
{
    return checkLength (channels, sampleRate, limit + 1, playbackRate);
}

LoopFile::Result DecodedFrames::finish (juce::int64 claimedFrames, const juce::String& endsWith)
{
    if (frames == 0)
        return refusal (heldNothing (claimedFrames, endsWith));

    LoopFile::Result result;
    result.sampleRate = sampleRate;

    if (endsWith.isNotEmpty() || frames < claimedFrames)
    {
        result.outcome = LoopFile::Result::Outcome::truncated;
        result.reason = heldPart (frames, claimedFrames, endsWith);
    }
    else
    {
        result.outcome = LoopFile::Result::Outcome::read;
    }

    // A block that is mostly full is the loop as it is (the room beyond its frames was never
    // written, so it takes no memory); else the blocks are put together.
    if (blocks.size() == 1 && frames * 2 >= blocks.front().samples.getNumSamples())
    {
        result.samples = std::move (blocks.front().samples);
        result.samples.setSize (channels, (int) frames, true, false, true);
    }
    else
    {
        result.samples.setSize (channels, (int) frames);
        int start = 0;
        for (const auto& block : blocks)
        {
            for (int channel = 0; channel < channels; ++channel)
                result.samples.copyFrom (channel, start, block.samples, channel, 0, block.frames);
            start += block.frames;
        }
    }

    blocks.clear();
    return result;
}
} // namespace quorvane::loop_decoding
