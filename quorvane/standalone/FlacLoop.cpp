#include "quorvane/standalone/LoopDecoding.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <optional>

// libFLAC itself, not JUCE's reader: JUCE's cuts the stated total to 32 bits, decodes a whole
// stream that states none to count it, and fills what it could not decode with silence. Here
// STREAMINFO is checked before any frame is decoded, every frame is checked against it, and
// decoding stops at the stated total, at the bounds, or at the first frame that is damaged.
// libFLAC decodes frames of any size, but FLAC's format gives every frame but the last at least
// 16 samples: a file with a shorter one before its last is refused, which bounds the work per
// sample (of frames of one sample, a file at the file bound takes seconds).
namespace quorvane::loop_decoding
{
namespace
{
    /** The fewest samples of a frame that is not the last. */
    constexpr unsigned minimumBlockSize = 16;

    juce::String describe (FLAC__StreamDecoderErrorStatus status)
    {
        switch (status)
        {
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:           return "bytes that are not a frame";
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:          return "a damaged frame header";
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:  return "a damaged frame (its checksum does not match)";
            case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:  return "a frame it cannot decode";
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA:        return "a damaged metadata block";
        }
        return "a damaged frame";
    }

    /** Where the "fLaC" marker is: at the start, or after an ID3v2 tag (which libFLAC skips
        itself); nothing for a file that is not FLAC, which libFLAC would search through for a
        frame to start at. */
    std::optional<juce::int64> streamStart (juce::InputStream& in)
    {
        unsigned char start[10] {};
        if (in.read (start, 10) != 10)
            return {};

        if (std::memcmp (start, "fLaC", 4) == 0)
            return 0;

        // ID3v2: "ID3", version, flags, then a size in four 7-bit bytes; a footer adds 10.
        if (std::memcmp (start, "ID3", 3) != 0 || ((start[6] | start[7] | start[8] | start[9]) & 0x80) != 0)
            return {};

        const auto tagBytes = 10 + (((juce::int64) start[6] << 21) | (start[7] << 14) | (start[8] << 7) | start[9])
                              + ((start[5] & 0x10) != 0 ? 10 : 0);
        char marker[4] {};
        if (! in.setPosition (tagBytes) || in.read (marker, 4) != 4 || std::memcmp (marker, "fLaC", 4) != 0)
            return {};

        return tagBytes;
    }

    struct DecoderDeleter
    {
        void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
    };

    /** One decoding of a FLAC stream: libFLAC's callbacks, and what they found. */
    class FlacDecoding
    {
    public:
        FlacDecoding (juce::InputStream& fileToRead, double rate, const LoopFile::StopCheck& stopCheck)
            : in (fileToRead), playbackRate (rate), shouldStop (stopCheck) {}

        LoopFile::Result run()
        {
            const auto start = streamStart (in);
            if (! start || ! in.setPosition (*start))
                return refusal ("not a readable audio file");

            const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());

            // No seek callback: nothing here seeks, and libFLAC then reads the file once, in order.
            // Only STREAMINFO is kept of the metadata (libFLAC's default): tags and pictures are
            // read past.
            if (decoder == nullptr
                || FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, tellPosition, nullptr, atEnd,
                                                     takeFrame, takeMetadata, noteError, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                return refusal ("could not be read");

            FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
            FLAC__stream_decoder_get_decode_position (decoder.get(), &lastFrameEnd);

            if (refusedFor.isEmpty() && decoded.has_value())
                FLAC__stream_decoder_process_until_end_of_stream (decoder.get());

            if (refusedFor.isNotEmpty())
                return refusal (refusedFor);

            if (! decoded.has_value())
                return refusal ("not a readable audio file");

            // Less than a frame after the last whole one is a frame the file cut short (which
            // libFLAC may or may not report): with a stated total the frames held say so.
            const auto fileEnd = (FLAC__uint64) in.getTotalLength();
            if (! complete && lastFrameEnd < fileEnd && fileEnd - lastFrameEnd <= largestFrameBytes())
                endsWith = claimedFrames > 0 ? juce::String() : "the file ends inside a frame";
            else if (endsWith.isEmpty() && ! complete && FLAC__stream_decoder_get_state (decoder.get()) != FLAC__STREAM_DECODER_END_OF_STREAM)
                endsWith = "data it cannot decode";

            return decoded->finish (claimedFrames, endsWith);
        }

    private:
        /** The most bytes a frame of this stream takes: what STREAMINFO says, or the largest
            decoded, or the most any frame of its format can take (samples stored verbatim). */
        FLAC__uint64 largestFrameBytes() const
        {
            const auto verbatim = (FLAC__uint64) juce::jmax (streamInfo.max_blocksize, 4096u) * streamInfo.channels * streamInfo.bits_per_sample / 8 + 32;
            const auto known = juce::jmax ((FLAC__uint64) streamInfo.max_framesize, largestFrame);
            return known > 0 ? known : verbatim;
        }

        FLAC__StreamDecoderWriteStatus stopDecoding()
        {
            stopping = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        void useStreamInfo (const FLAC__StreamMetadata_StreamInfo& info)
        {
            streamInfo = info;
            claimedFrames = (juce::int64) info.total_samples;   // 36 bits; 0 when not known

            refusedFor = checkFormat (info.channels, info.sample_rate);
            if (refusedFor.isEmpty() && claimedFrames > 0)
                refusedFor = checkLength (info.channels, info.sample_rate, claimedFrames, playbackRate);

            if (refusedFor.isNotEmpty())
                stopping = true;
            else
                decoded.emplace ((int) info.channels, (double) info.sample_rate, playbackRate, claimedFrames);
        }

        FLAC__StreamDecoderWriteStatus useFrame (const FLAC__StreamDecoder* decoder, const FLAC__Frame& frame, const FLAC__int32* const samples[])
        {
            // libFLAC hands over a damaged frame as silence after reporting it: it is not taken.
            if (stopping || endsWith.isNotEmpty() || ! decoded.has_value())
                return stopDecoding();

            const auto& header = frame.header;
            if (stopped (shouldStop))
                refusedFor = LoopFile::stoppedReason();
            else if (shortFrameSize > 0)
                refusedFor = "a frame of " + juce::String (shortFrameSize) + (shortFrameSize == 1 ? " sample" : " samples")
                             + " before its last; a FLAC frame has at least " + juce::String (minimumBlockSize) + " but the last";
            else if (header.channels != streamInfo.channels)
                refusedFor = "frames of " + juce::String (header.channels) + " channels where its header says " + juce::String (streamInfo.channels);
            else if (header.bits_per_sample != streamInfo.bits_per_sample)
                refusedFor = "frames of " + juce::String (header.bits_per_sample) + " bits where its header says " + juce::String (streamInfo.bits_per_sample);
            else if (header.sample_rate != streamInfo.sample_rate)
                refusedFor = "frames at " + hertz (header.sample_rate) + " where its header says " + hertz (streamInfo.sample_rate);

            if (refusedFor.isNotEmpty())
                return stopDecoding();

            if (header.blocksize < minimumBlockSize)
                shortFrameSize = header.blocksize;

            auto count = (juce::int64) header.blocksize;
            if (claimedFrames > 0)
                count = juce::jmin (count, claimedFrames - decoded->size());

            if (! decoded->makeRoom ((int) count))
            {
                refusedFor = decoded->beyondTheBounds();
                return stopDecoding();
            }

            const auto scale = std::ldexp (1.0f, 1 - (int) header.bits_per_sample);
            for (int channel = 0; channel < decoded->getNumChannels(); ++channel)
                juce::FloatVectorOperations::convertFixedToFloat (decoded->next (channel), samples[channel], scale, (int) count);
            decoded->added ((int) count);

            FLAC__uint64 position = 0;
            if (FLAC__stream_decoder_get_decode_position (decoder, &position) && position > lastFrameEnd)
            {
                largestFrame = juce::jmax (largestFrame, position - lastFrameEnd);
                lastFrameEnd = position;
            }

            // Frames beyond the stated total are not the loop's.
            if (claimedFrames > 0 && decoded->size() >= claimedFrames)
            {
                complete = true;
                return stopDecoding();
            }

            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        //==============================================================================
        static FlacDecoding& of (void* decoding)   { return *static_cast<FlacDecoding*> (decoding); }

        static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* decoding)
        {
            auto& self = of (decoding);
            if (self.stopping)
                return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

            const auto got = self.in.read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
            *bytes = (size_t) juce::jmax (0, got);
            return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* position, void* decoding)
        {
            *position = (FLAC__uint64) of (decoding).in.getPosition();
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }

        static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* decoding)
        {
            return of (decoding).in.isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                                         const FLAC__int32* const samples[], void* decoding)
        {
            return of (decoding).useFrame (decoder, *frame, samples);
        }

        static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* decoding)
        {
            if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
                of (decoding).useStreamInfo (metadata->data.stream_info);
        }

        static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* decoding)
        {
            auto& self = of (decoding);
            if (self.endsWith.isEmpty())
                self.endsWith = describe (status);
            self.stopping = true;
        }

        juce::InputStream& in;
        const double playbackRate;
        const LoopFile::StopCheck& shouldStop;
        FLAC__StreamMetadata_StreamInfo streamInfo {};
        juce::int64 claimedFrames = 0;
        std::optional<DecodedFrames> decoded;    // once STREAMINFO is taken
        juce::String refusedFor;                 // why nothing is taken
        juce::String endsWith;                   // why decoding stopped before the end
        bool stopping = false, complete = false;
        unsigned shortFrameSize = 0;             // of a frame of fewer than minimumBlockSize samples
        FLAC__uint64 lastFrameEnd = 0, largestFrame = 0;   // in bytes
    };
} // namespace

LoopFile::Result readFlac (juce::InputStream& file, double playbackRate, const LoopFile::StopCheck& shouldStop)
{
    return FlacDecoding (file, playbackRate, shouldStop).run();
}
} // namespace quorvane::loop_decoding
