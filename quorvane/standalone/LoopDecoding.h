#pragma once

#include "quorvane/standalone/LoopFile.h"

#include <vector>

// The pieces LoopFile's readers share: the loop bounds as checks, the buffer decoded frames go
// into, and the decoders of the compressed formats.
namespace quorvane::loop_decoding
{
LoopFile::Result refusal (const juce::String& reason);

juce::String hertz (double rate);

/** Why a loop with these properties is not taken, or nothing. */
juce::String checkFormat (juce::int64 channels, double sampleRate);

/** Why a loop of these frames is not taken (none, or beyond the bounds), or nothing. */
juce::String checkLength (juce::int64 channels, double sampleRate, juce::int64 frames, double playbackRate);

/** "it holds 100 of the 400 frames its header claims" (claimed 0: "it holds 100 frames"), and
    what it ends with, if that is said. */
juce::String heldPart (juce::int64 held, juce::int64 claimed, const juce::String& endsWith = {});

/** "holds none of the 400 frames its header claims" (claimed 0: "holds no samples"). */
juce::String heldNothing (juce::int64 claimed, const juce::String& endsWith = {});

/** Why a loop of these samples is not taken (a sample that is not finite, or louder than
    LoopFile::maximumPeakDecibels), or nothing. */
juce::String checkSamples (const juce::AudioBuffer<float>& samples);

/** Whether the read is to stop; it is asked between blocks. */
inline bool stopped (const LoopFile::StopCheck& shouldStop)
{
    return shouldStop != nullptr && shouldStop();
}

//==============================================================================
/** The frames a decoder yields, gathered within the loop bounds: room for an expected length is
    taken at once (untouched, it costs no memory), and more is added in blocks that are put
    together once at the end; nothing goes beyond the frames the bounds allow. */
class DecodedFrames
{
public:
    /** expectedFrames 0: not known. */
    DecodedFrames (int channels, double sampleRate, double playbackRate, juce::int64 expectedFrames);

    /** Room for count frames more, written at next(); false when they would go beyond the bounds. */
    bool makeRoom (int count);

    /** Which bound a frame more than it may hold goes beyond. */
    juce::String beyondTheBounds() const;

    float* next (int channel)           { return blocks.back().samples.getWritePointer (channel, blocks.back().frames); }
    void added (int count)              { blocks.back().frames += count; frames += count; }
    juce::int64 size() const            { return frames; }
    int getNumChannels() const          { return channels; }

    /** The loop: what was decoded, read whole, or cut short when it ends with a reason (or
        holds fewer frames than claimed, when that is known), or refused when it holds none. */
    LoopFile::Result finish (juce::int64 claimedFrames, const juce::String& endsWith);

private:
    struct Block
    {
        juce::AudioBuffer<float> samples;
        int frames = 0;
    };

    void addBlock (juce::int64 room);

    std::vector<Block> blocks;
    int channels;
    double sampleRate, playbackRate;
    juce::int64 limit, frames = 0;
};

//==============================================================================
/** A FLAC file's frames, decoded by libFLAC from its start. */
LoopFile::Result readFlac (juce::InputStream& file, double playbackRate, const LoopFile::StopCheck& shouldStop);

/** An Ogg Vorbis file's one stream, decoded by vorbisfile as a stream that cannot seek. */
LoopFile::Result readOggVorbis (juce::InputStream& file, double playbackRate, const LoopFile::StopCheck& shouldStop);
} // namespace quorvane::loop_decoding
