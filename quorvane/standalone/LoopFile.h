#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace quorvane
{
/** Reads the standalone application's loop files, which come from outside: the files of the
    audio folder, which anyone who can write there may have replaced or damaged.

    A loop file is read only when it is a regular file (a link to one is followed), opened so that
    it cannot block, within maximumFileBytes, with 1 or 2 channels, a sample rate from 8 kHz to
    384 kHz and at most maximumSeconds long, and when its samples (channels x frames) are at most
    maximumSamples both at its own rate and once converted to the rate it is played at. A file
    that cannot be opened is refused with the system's reason ("Permission denied").

    WAV and AIFF files are checked from their own chunk headers first: the reader is shown only
    their format and the samples the file holds, never their other chunks, whose sizes it would
    allocate before reading them. Nothing is allocated for their samples before these checks.

    FLAC and Ogg Vorbis files are decoded here through libFLAC and vorbisfile, which say exactly
    what each call yields (JUCE's readers fill what they could not decode with silence): FLAC's
    STREAMINFO is checked before any frame is decoded and every frame against it, and a file with
    a frame of fewer than 16 samples before its last (FLAC allows one only as the last) is refused;
    an Ogg file is one stream, its first, read as a stream that cannot seek (so a chained file costs
    nothing at open and is refused when its second link comes), a file that begins more streams
    than a multiplexed one would is refused before vorbisfile opens it, and 4 MB of pages that
    yield no audio end the stream. Decoding stops at the bounds, whatever a header claims; memory
    is taken as the samples come.

    A file of any format that holds fewer samples than its header claims, ends inside a frame or
    before its last page, is damaged part of the way, or shrinks while it is read, is read as far
    as it goes and reported as truncated.

    Every sample of a loop taken is a finite number within maximumPeakDecibels (above full scale:
    float files and lossy decoders go beyond it a little); a loop with a sample that is not is
    refused, whatever its format. */
class LoopFile
{
public:
    static constexpr int maximumChannels = 2;
    static constexpr double minimumSampleRate = 8000.0;
    static constexpr double maximumSampleRate = 384000.0;
    static constexpr double maximumSeconds = 600.0;

    /** Decoded samples, channels x frames, of the loop at its own rate and of the loop at the
        rate it plays at: 128 MB each as floats, so the largest loop costs about 270 MB while it
        plays. At 48 kHz that is ten minutes of mono or 349 s of stereo; at 384 kHz 43 s of
        stereo. */
    static constexpr juce::int64 maximumSamples = (juce::int64) 1 << 25;

    /** A file's bytes: every sample in 32 bits, and room for the tags and pictures a file
        carries besides its samples. */
    static constexpr juce::uint64 maximumFileBytes = (juce::uint64) maximumSamples * 4 + (16 << 20);

    /** The loudest sample a loop may hold, in decibels relative to full scale: +6 dBFS, a
        magnitude of 1.995. */
    static constexpr float maximumPeakDecibels = 6.0f;

    struct Result
    {
        enum class Outcome
        {
            read,       // the whole file is in samples
            truncated,  // the samples the file holds, fewer than its header claims
            refused     // nothing was read
        };

        Outcome outcome = Outcome::refused;
        juce::String reason;                 // refused: why; truncated: what it holds
        juce::AudioBuffer<float> samples;    // read or truncated
        double sampleRate = 0.0;
    };

    /** Asked between the blocks of a read; true stops it, and the file is refused. */
    using StopCheck = std::function<bool()>;

    /** The file's samples, to be played at playbackRate (the device's rate), or why there are
        none. */
    static Result read (const juce::File& file, double playbackRate, const StopCheck& shouldStop = {});

    /** The reason of a read that shouldStop stopped. */
    static juce::String stoppedReason();

    /** Whether a loop of these frames, converted from its rate to the playback rate as the play
        buffer is (rounded to whole frames), stays within maximumSamples. A rate that is not
        positive, or the same rate, leaves the frames as they are. */
    static bool fitsAtRate (juce::int64 frames, juce::int64 channels, double loopRate, double playbackRate);
};
} // namespace quorvane
