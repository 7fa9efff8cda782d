#include "quorvane/standalone/LoopFile.h"

#include "quorvane/StateReader.h"
#include "quorvane/standalone/LoopDecoding.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace quorvane
{
namespace
{
    using Outcome = LoopFile::Result::Outcome;
    using namespace loop_decoding;

    /** A format chunk longer than this is damaged: the longest in use (WAVE_FORMAT_EXTENSIBLE, an
        AIFC compression name) has a few dozen bytes. */
    constexpr juce::uint32 maximumFormatChunkBytes = 1024;

    /** Chunks walked to find the format and the samples; files in use have a handful. */
    constexpr int maximumChunks = 1000;

    bool isTag (const void* bytes, const char* tag)
    {
        return std::memcmp (bytes, tag, 4) == 0;
    }

    /** A four-character code from a file as a log line shows it: as text when it is printable. */
    juce::String codeOf (const unsigned char* bytes)
    {
        for (int i = 0; i < 4; ++i)
            if (bytes[i] < 0x20 || bytes[i] > 0x7e)
                return "0x" + juce::String::toHexString (bytes, 4, 0);
        return juce::String::fromUTF8 ((const char*) bytes, 4);
    }

    bool readAt (juce::InputStream& in, juce::int64 position, void* destination, int bytes)
    {
        return in.setPosition (position) && in.getPosition() == position && in.read (destination, bytes) == bytes;
    }

    /** Walks the chunks that follow a RIFF or IFF file's 12-byte header: the step is shown each
        chunk's tag, where its body starts and its length (which it may change, as RF64 does),
        and says whether to go on. The walk ends at the end of the file, after a chunk that claims
        more than the file holds, or after maximumChunks. */
    template <typename Step>
    void walkChunks (juce::InputStream& in, juce::int64 fileSize, bool bigEndian, Step&& step)
    {
        juce::int64 position = 12;
        for (int chunk = 0; chunk < maximumChunks && position + 8 <= fileSize; ++chunk)
        {
            unsigned char chunkHeader[8];
            if (! readAt (in, position, chunkHeader, 8))
                break;

            const auto body = position + 8;
            auto length = (juce::uint64) (bigEndian ? juce::ByteOrder::bigEndianInt (chunkHeader + 4)
                                                    : juce::ByteOrder::littleEndianInt (chunkHeader + 4));

            if (! step (chunkHeader, body, length) || length > (juce::uint64) fileSize)
                break;

            position = body + (juce::int64) (length + (length & 1));
        }
    }

    //==============================================================================
    /** Where a WAV or AIFF file's samples are and what its header says about them, found from the
        chunk headers alone. */
    struct PcmLayout
    {
        juce::String problem;             // why the file is not read, if it is not
        juce::MemoryBlock header;         // the format in a header of its own, for the held samples
        juce::int64 dataStart = 0;        // where the samples start in the file
        juce::int64 channels = 0;
        double sampleRate = 0.0;
        juce::int64 claimedFrames = 0, heldFrames = 0;
        int bytesPerFrame = 0;
    };

    PcmLayout failed (const juce::String& problem)
    {
        PcmLayout layout;
        layout.problem = problem;
        return layout;
    }

    /** Checks the format's numbers, and finds how many of the claimed frames the file holds. */
    void measure (PcmLayout& layout, juce::int64 bitsPerSample, bool isFloat, juce::uint64 claimedBytes, juce::int64 fileSize)
    {
        layout.problem = checkFormat (layout.channels, layout.sampleRate);

        if (layout.problem.isEmpty() && bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
            layout.problem = "samples of " + juce::String (bitsPerSample) + " bits; a loop has 8, 16, 24 or 32";

        // JUCE's readers take any float samples for 32-bit ones.
        if (layout.problem.isEmpty() && isFloat && bitsPerSample != 32)
            layout.problem = "float samples of " + juce::String (bitsPerSample) + " bits; a loop's float samples have 32";

        if (layout.problem.isNotEmpty())
            return;

        layout.bytesPerFrame = (int) (layout.channels * bitsPerSample / 8);
        const auto held = (juce::uint64) juce::jmax ((juce::int64) 0, fileSize - layout.dataStart);
        layout.claimedFrames = (juce::int64) juce::jmin (claimedBytes / (juce::uint64) layout.bytesPerFrame, (juce::uint64) 1 << 62);
        layout.heldFrames = (juce::int64) juce::jmin ((juce::uint64) layout.claimedFrames, held / (juce::uint64) layout.bytesPerFrame);
    }

    /** The last 12 bytes of the GUIDs of WAVE_FORMAT_EXTENSIBLE's sub-formats that stand for a
        plain format code, which is in their first 4. */
    constexpr unsigned char formatCodeGuidTail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    PcmLayout scanWav (juce::InputStream& in, juce::int64 fileSize)
    {
        unsigned char riff[12];
        if (! readAt (in, 0, riff, 12) || ! (isTag (riff, "RIFF") || isTag (riff, "RF64")) || ! isTag (riff + 8, "WAVE"))
            return failed ("not a readable audio file");

        const bool isRF64 = isTag (riff, "RF64");
        juce::MemoryBlock format;
        juce::uint64 ds64DataBytes = 0, dataBytes = 0;
        bool haveData = false, isFirstChunk = true;
        juce::String problem;
        PcmLayout layout;

        walkChunks (in, fileSize, false, [&] (const unsigned char* tag, juce::int64 body, juce::uint64& length)
        {
            const bool first = std::exchange (isFirstChunk, false);

            // An RF64 file keeps the sizes its other chunks have no room for in a "ds64" chunk,
            // which comes first.
            if (isRF64 && first)
            {
                unsigned char sizes[16] {};
                if (! isTag (tag, "ds64") || length < 28 || ! readAt (in, body, sizes, 16))
                    problem = "a damaged RF64 header (no ds64 chunk first)";
                ds64DataBytes = juce::ByteOrder::littleEndianInt64 (sizes + 8);
            }
            else if (isTag (tag, "fmt ") && format.isEmpty())
            {
                format.setSize ((size_t) juce::jmin (length, (juce::uint64) maximumFormatChunkBytes));
                if (length < 16 || length > maximumFormatChunkBytes || ! readAt (in, body, format.getData(), (int) length))
                    problem = "a damaged format chunk";
            }
            else if (isTag (tag, "data") && ! haveData)
            {
                if (isRF64)
                    length = ds64DataBytes;

                haveData = true;
                dataBytes = length;
                layout.dataStart = body;
            }

            return problem.isEmpty() && (format.isEmpty() || ! haveData);
        });

        if (problem.isNotEmpty())
            return failed (problem);
        if (format.isEmpty())
            return failed ("no format chunk");
        if (! haveData)
            return failed ("holds no samples");

        const auto* fmt = static_cast<const unsigned char*> (format.getData());
        auto encoding = (juce::uint32) juce::ByteOrder::littleEndianShort (fmt);

        // The extensible layout names its encoding in a sub-format.
        if (encoding == 0xfffe)
        {
            if (format.getSize() < 40)
                return failed ("a damaged format chunk");
            if (std::memcmp (fmt + 28, formatCodeGuidTail, sizeof (formatCodeGuidTail)) != 0)
                return failed ("an encoding the loop player does not read (an extensible sub-format of its own)");
            encoding = juce::ByteOrder::littleEndianInt (fmt + 24);
        }

        // Integer and float samples; not the encodings that need a decoder of their own.
        if (encoding != 1 && encoding != 3)
            return failed ("an encoding the loop player does not read (format " + juce::String (encoding) + ")");

        layout.channels = juce::ByteOrder::littleEndianShort (fmt + 2);
        layout.sampleRate = (double) juce::ByteOrder::littleEndianInt (fmt + 4);
        measure (layout, juce::ByteOrder::littleEndianShort (fmt + 14), encoding == 3, dataBytes, fileSize);

        if (layout.problem.isNotEmpty())
            return layout;

        const auto heldBytes = (juce::uint32) (layout.heldFrames * layout.bytesPerFrame);
        const auto formatBytes = (juce::uint32) format.getSize();
        // The block takes the size written when the stream is flushed.
        juce::MemoryOutputStream header (layout.header, false);
        header.write ("RIFF", 4);
        header.writeInt ((int) (4 + 8 + formatBytes + (formatBytes & 1) + 8 + heldBytes));
        header.write ("WAVEfmt ", 8);
        header.writeInt ((int) formatBytes);
        header.write (format.getData(), format.getSize());
        if ((formatBytes & 1) != 0)
            header.writeByte (0);
        header.write ("data", 4);
        header.writeInt ((int) heldBytes);
        header.flush();
        return layout;
    }

    /** An AIFF sample rate: an 80-bit extended float. */
    double extendedToDouble (const unsigned char* bytes)
    {
        if ((bytes[0] & 0x80) != 0)
            return -1.0;

        const auto exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
        const auto mantissa = juce::ByteOrder::bigEndianInt64 (bytes + 2);
        return std::ldexp ((double) mantissa, exponent - 16383 - 63);
    }

    PcmLayout scanAiff (juce::InputStream& in, juce::int64 fileSize)
    {
        unsigned char form[12];
        if (! readAt (in, 0, form, 12) || ! isTag (form, "FORM") || ! (isTag (form + 8, "AIFF") || isTag (form + 8, "AIFC")))
            return failed ("not a readable audio file");

        // AIFF-C's COMM adds the compression type to the 18 bytes of plain AIFF's; what follows
        // (the compression's name) means nothing to the reader.
        const bool isAifc = isTag (form + 8, "AIFC");
        const auto commonBytes = (juce::uint32) (isAifc ? 22 : 18);
        juce::MemoryBlock common;
        juce::uint64 soundBytes = 0;
        bool haveSound = false;
        juce::String problem;
        PcmLayout layout;

        walkChunks (in, fileSize, true, [&] (const unsigned char* tag, juce::int64 body, juce::uint64& length)
        {
            if (isTag (tag, "COMM") && common.isEmpty())
            {
                common.setSize (commonBytes);
                if (length < commonBytes || length > maximumFormatChunkBytes || ! readAt (in, body, common.getData(), (int) commonBytes))
                    problem = "a damaged format chunk";
            }
            else if (isTag (tag, "SSND") && ! haveSound)
            {
                unsigned char offsets[8] {};
                if (length < 8 || ! readAt (in, body, offsets, 8))
                    problem = "holds no samples";

                const auto offset = (juce::uint64) juce::ByteOrder::bigEndianInt (offsets);
                haveSound = true;
                soundBytes = length >= 8 + offset ? length - 8 - offset : 0;
                layout.dataStart = body + 8 + (juce::int64) juce::jmin (offset, (juce::uint64) fileSize);
            }

            return problem.isEmpty() && (common.isEmpty() || ! haveSound);
        });

        if (problem.isNotEmpty())
            return failed (problem);
        if (common.isEmpty())
            return failed ("no format chunk");
        if (! haveSound)
            return failed ("holds no samples");

        auto* comm = static_cast<unsigned char*> (common.getData());
        bool isFloat = false;

        if (isAifc)
        {
            const auto* compression = comm + 18;
            isFloat = isTag (compression, "fl32") || isTag (compression, "FL32");
            if (! (isFloat || isTag (compression, "NONE") || isTag (compression, "twos") || isTag (compression, "sowt")))
                return failed ("an encoding the loop player does not read (" + codeOf (compression) + ")");
        }

        layout.channels = juce::ByteOrder::bigEndianShort (comm);
        layout.sampleRate = extendedToDouble (comm + 8);
        const auto claimedFrames = (juce::uint64) juce::ByteOrder::bigEndianInt (comm + 2);
        const auto bitsPerSample = (juce::int64) juce::ByteOrder::bigEndianShort (comm + 6);
        const auto bytesPerFrame = (juce::uint64) juce::jmax ((juce::int64) 1, layout.channels * bitsPerSample / 8);
        measure (layout, bitsPerSample, isFloat, juce::jmin (soundBytes, claimedFrames * bytesPerFrame), fileSize);

        if (layout.problem.isNotEmpty())
            return layout;

        // The header claims only the frames the file holds.
        const auto heldBytes = (juce::uint32) (layout.heldFrames * layout.bytesPerFrame);
        const auto heldFrames = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) layout.heldFrames);
        std::memcpy (comm + 2, &heldFrames, 4);

        juce::MemoryOutputStream header (layout.header, false);
        header.write ("FORM", 4);
        header.writeIntBigEndian ((int) (4 + 8 + commonBytes + 16 + heldBytes));
        header.write (form + 8, 4);
        header.write ("COMM", 4);
        header.writeIntBigEndian ((int) commonBytes);
        header.write (common.getData(), common.getSize());
        header.write ("SSND", 4);
        header.writeIntBigEndian ((int) (8 + heldBytes));
        header.writeIntBigEndian (0);
        header.writeIntBigEndian (0);
        header.flush();
        return layout;
    }

    /** A header of its own followed by the samples of the file: all a reader sees of the file. */
    class HeaderAndSamplesStream final : public juce::InputStream
    {
    public:
        HeaderAndSamplesStream (const juce::MemoryBlock& headerToUse, std::unique_ptr<juce::InputStream> fileToRead,
                                juce::int64 samplesStart, juce::int64 samplesBytes)
            : header (headerToUse), file (std::move (fileToRead)), start (samplesStart),
              total ((juce::int64) header.getSize() + samplesBytes)
        {
        }

        juce::int64 getTotalLength() override  { return total; }
        bool isExhausted() override            { return position >= total; }
        juce::int64 getPosition() override     { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, total, newPosition);
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            auto* out = static_cast<char*> (destination);
            const auto headerBytes = (juce::int64) header.getSize();
            int done = 0;

            while (done < maxBytes && position < total)
            {
                const auto wanted = (int) juce::jmin ((juce::int64) (maxBytes - done), total - position);
                int got = 0;

                if (position < headerBytes)
                {
                    got = (int) juce::jmin ((juce::int64) wanted, headerBytes - position);
                    std::memcpy (out + done, static_cast<const char*> (header.getData()) + position, (size_t) got);
                }
                else if (file->setPosition (start + position - headerBytes))
                {
                    got = file->read (out + done, wanted);

                    // The file has shrunk since it was measured (it is being written anew, as
                    // while it is copied into the folder): what it held ends here.
                    if (got < wanted)
                        samplesEnd = juce::jmin (samplesEnd, position + juce::jmax (0, got));
                }

                if (got <= 0)
                    break;

                done += got;
                position += got;
            }

            return done;
        }

        /** The bytes of samples read whole: all of them, unless the file shrank while it was read. */
        juce::int64 samplesRead() const        { return samplesEnd - (juce::int64) header.getSize(); }

    private:
        juce::MemoryBlock header;
        std::unique_ptr<juce::InputStream> file;
        juce::int64 start, total, position = 0, samplesEnd = total;
    };

    /** Frames read at a time, with a word with the caller between them. */
    constexpr int framesPerBlock = 1 << 18;

    /** The samples of a WAV or AIFF file, read through the reader of its own header; cut short
        where the file shrank while it was read. */
    LoopFile::Result readSamples (juce::AudioFormatReader& reader, const HeaderAndSamplesStream& stream, const PcmLayout& layout,
                                  const LoopFile::StopCheck& shouldStop)
    {
        LoopFile::Result result;
        juce::AudioBuffer<float> samples ((int) reader.numChannels, (int) layout.heldFrames);

        for (juce::int64 done = 0; done < layout.heldFrames; done += framesPerBlock)
        {
            if (stopped (shouldStop))
                return refusal (LoopFile::stoppedReason());

            const auto count = (int) juce::jmin ((juce::int64) framesPerBlock, layout.heldFrames - done);
            if (! reader.read (&samples, (int) done, count, done, true, true))
                return refusal ("could not be read");
        }

        const auto framesRead = juce::jmin (layout.heldFrames, stream.samplesRead() / layout.bytesPerFrame);

        if (framesRead == 0)
            return refusal (heldNothing (layout.claimedFrames));

        if (framesRead < layout.claimedFrames)
        {
            result.outcome = Outcome::truncated;
            result.reason = heldPart (framesRead, layout.claimedFrames);
        }
        else
        {
            result.outcome = Outcome::read;
        }

        samples.setSize (samples.getNumChannels(), (int) framesRead, true, false, true);
        result.samples = std::move (samples);
        result.sampleRate = reader.sampleRate;
        return result;
    }

    /** The file's samples, as far as they go; nothing checked of their values. */
    LoopFile::Result readAnyFormat (const juce::File& file, double playbackRate, const LoopFile::StopCheck& shouldStop)
    {
        auto opened = StateReader::openFile (file, LoopFile::maximumFileBytes);

        if (opened.stream == nullptr)
        {
            if (opened.status == StateReader::FileContents::Status::refused)
                return refusal (opened.reason);
            if (opened.error == ENOENT || opened.error == ENOTDIR || (opened.error == 0 && ! file.exists()))
                return refusal ("does not exist");
            return refusal ("could not be opened" + (opened.error != 0 ? " (" + juce::String (std::strerror (opened.error)) + ")" : juce::String()));
        }

        // The format goes by the file's extension, as JUCE's format manager chooses it.
        if (file.hasFileExtension ("flac"))
            return readFlac (*opened.stream, playbackRate, shouldStop);

        if (file.hasFileExtension ("ogg"))
            return readOggVorbis (*opened.stream, playbackRate, shouldStop);

        const bool isWav = file.hasFileExtension ("wav;bwf");

        if (! isWav && ! file.hasFileExtension ("aiff;aif"))
            return refusal ("not a readable audio file");

        const auto fileSize = (juce::int64) opened.size;
        const auto layout = isWav ? scanWav (*opened.stream, fileSize) : scanAiff (*opened.stream, fileSize);

        if (layout.problem.isNotEmpty())
            return refusal (layout.problem);

        if (layout.heldFrames == 0)
            return refusal (heldNothing (layout.claimedFrames));

        if (const auto problem = checkLength (layout.channels, layout.sampleRate, layout.heldFrames, playbackRate); problem.isNotEmpty())
            return refusal (problem);

        auto* stream = new HeaderAndSamplesStream (layout.header, std::move (opened.stream), layout.dataStart,
                                                   layout.heldFrames * layout.bytesPerFrame);
        std::unique_ptr<juce::AudioFormat> format;
        if (isWav)
            format = std::make_unique<juce::WavAudioFormat>();
        else
            format = std::make_unique<juce::AiffAudioFormat>();
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream, true));

        // The reader sees the header made above, so it must agree with it.
        if (reader == nullptr || (juce::int64) reader->numChannels != layout.channels
            || reader->lengthInSamples != layout.heldFrames || checkFormat (layout.channels, reader->sampleRate).isNotEmpty())
            return refusal ("not a readable audio file");

        return readSamples (*reader, *stream, layout, shouldStop);
    }
} // namespace

bool LoopFile::fitsAtRate (juce::int64 frames, juce::int64 channels, double loopRate, double playbackRate)
{
    if (! (loopRate > 0.0) || ! (playbackRate > 0.0) || loopRate == playbackRate)
        return frames <= maximumSamples / juce::jmax ((juce::int64) 1, channels);

    const auto converted = std::llround ((double) frames * playbackRate / loopRate);
    return converted <= maximumSamples / juce::jmax ((juce::int64) 1, channels);
}

LoopFile::Result LoopFile::read (const juce::File& file, double playbackRate, const StopCheck& shouldStop)
{
    auto result = readAnyFormat (file, playbackRate, shouldStop);

    if (result.outcome == Result::Outcome::refused)
        return result;

    if (const auto problem = checkSamples (result.samples); problem.isNotEmpty())
        return refusal (problem);

    return result;
}

juce::String LoopFile::stoppedReason()
{
    return "its reading was stopped";
}
} // namespace quorvane
