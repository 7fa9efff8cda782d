#pragma once

// Damaged and hostile loop files for the standalone application, made on the spot (the large ones
// sparse, so nothing large is written): the headers a broken tool, a damaged disk or anyone who
// can write to the audio folder may leave there. Each case says what the loop player must make of
// it. Used by the holder's unit tests, the application tests and bench/bench_hostile_input.

#include "support/HostileInputs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn_test::hostile_loops
{
/** The fields of a canonical 44-byte WAV header; the file holds whatever follows it. */
struct WavHeader
{
    int encoding = 1;               // 1 integer, 3 float
    juce::uint32 channels = 2;      // written as 16 bits, as the format has them
    juce::uint32 sampleRate = 44100;
    int bitsPerSample = 16;
    juce::uint64 dataBytes = 0;     // what the "data" chunk claims (at most 2^32 - 1)
};

inline juce::MemoryBlock wavHeader (const WavHeader& h)
{
    const auto blockAlign = (juce::uint32) ((h.channels * (juce::uint32) h.bitsPerSample / 8) & 0xffff);
    const auto dataBytes = (juce::uint32) juce::jmin (h.dataBytes, (juce::uint64) 0xffffffff);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (juce::uint32) juce::jmin ((juce::uint64) dataBytes + 36, (juce::uint64) 0xffffffff));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) h.encoding);
    out.writeShort ((short) (juce::uint16) h.channels);
    out.writeInt ((int) h.sampleRate);
    out.writeInt ((int) (h.sampleRate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) h.bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

/** 16-bit frames of a 441 Hz tone at 44.1 kHz, the same on every channel. */
inline juce::MemoryBlock toneFrames (int frames, int channels)
{
    juce::MemoryOutputStream out;
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            out.writeShort ((short) std::lround (12000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * n / 100.0)));
    return out.getMemoryBlock();
}

/** The header, then the frames, then the file made this long with a hole (0 keeps it as is). */
inline bool writeFile (const juce::File& file, const juce::MemoryBlock& header, const juce::MemoryBlock& frames = {},
                       juce::int64 sparseLength = 0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::MemoryBlock whole (header);
    whole.append (frames.getData(), frames.getSize());
    // JUCE's replacement deletes the file when there is nothing to write.
    if (! (whole.isEmpty() ? file.create().wasOk() : file.replaceWithData (whole.getData(), whole.getSize())))
        return false;
    return sparseLength == 0 || ::truncate (file.getFullPathName().toRawUTF8(), (off_t) sparseLength) == 0;
}

/** An AIFF file of 16-bit mono frames at 44.1 kHz whose header claims this many frames: plain
    AIFF, or AIFF-C with its compression type; its COMM chunk is this long (18 bytes are plain
    AIFF's, 22 AIFF-C's), the bytes beyond the type's those of a compression name. */
inline juce::MemoryBlock aiffHeader (juce::uint32 claimedFrames, int commBytes = 18, const char* formType = "AIFF",
                                     const char* compression = "NONE", int bitsPerSample = 16)
{
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian (1);
    comm.writeIntBigEndian ((int) claimedFrames);
    comm.writeShortBigEndian ((short) bitsPerSample);
    const unsigned char rate44100[10] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    comm.write (rate44100, 10);
    comm.write (compression, 4);
    comm.write ("\x0fNot compressed", 16);
    const auto commonBytes = (size_t) commBytes + (size_t) (commBytes & 1);

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 8 + commonBytes + 16 + claimedFrames * 2));
    out.write (formType, 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (commBytes);
    out.write (comm.getData(), (size_t) commBytes);
    if ((commBytes & 1) != 0)
        out.writeByte (0);
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) (8 + claimedFrames * 2));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    return out.getMemoryBlock();
}

/** A WAVE_FORMAT_EXTENSIBLE header of mono frames at 44.1 kHz, its sub-format a plain format
    code (1 integer, 3 float) in the GUID that stands for one, or a GUID of its own. */
inline juce::MemoryBlock extensibleWavHeader (int subFormat, int bitsPerSample, juce::uint32 dataBytes, bool plainGuid = true)
{
    const auto blockAlign = bitsPerSample / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 8 + 40 + 8 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (40);
    out.writeShort ((short) (juce::uint16) 0xfffe);
    out.writeShort (1);
    out.writeInt (44100);
    out.writeInt (44100 * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bitsPerSample);
    out.writeShort (22);
    out.writeShort ((short) bitsPerSample);
    out.writeInt (4);                       // the channel mask: front centre
    out.writeInt (subFormat);
    const unsigned char plainTail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const unsigned char otherTail[12] { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    out.write (plainGuid ? plainTail : otherTail, 12);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

/** An RF64 header of 16-bit mono frames at 44.1 kHz: the sizes in its "ds64" chunk, which comes
    first, or after the samples (where a reader that walks to the samples never sees it). */
inline juce::MemoryBlock rf64 (const juce::MemoryBlock& frames, bool ds64First = true)
{
    juce::MemoryOutputStream ds64;
    ds64.write ("ds64", 4);
    ds64.writeInt (28);
    ds64.writeInt64 ((juce::int64) (4 + 36 + 24 + 8 + frames.getSize()));
    ds64.writeInt64 ((juce::int64) frames.getSize());
    ds64.writeInt64 ((juce::int64) frames.getSize() / 2);
    ds64.writeInt (0);

    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    if (ds64First)
        out << ds64.getMemoryBlock();
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (44100);
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (-1);
    out << frames;
    if (! ds64First)
        out << ds64.getMemoryBlock();
    return out.getMemoryBlock();
}

inline juce::MemoryBlock bigEndian (const juce::MemoryBlock& littleEndianShorts)
{
    juce::MemoryBlock swapped (littleEndianShorts);
    auto* bytes = static_cast<char*> (swapped.getData());
    for (size_t i = 0; i + 1 < swapped.getSize(); i += 2)
        std::swap (bytes[i], bytes[i + 1]);
    return swapped;
}

/** The tone of toneFrames as floats. */
inline juce::AudioBuffer<float> toneBuffer (int frames, int channels)
{
    juce::AudioBuffer<float> tone (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < frames; ++n)
            tone.setSample (c, n, (float) std::lround (12000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * n / 100.0)) / 32768.0f);
    return tone;
}

/** A maker of a WAV file of 1000 frames of the tone in 32-bit floats, with these samples put in. */
inline std::function<bool (const juce::File&)> floatTone (std::vector<std::pair<int, float>> putIn)
{
    return [=] (const juce::File& f)
    {
        auto tone = toneBuffer (1000, 1);
        for (const auto& [index, value] : putIn)
            tone.setSample (0, index, value);
        juce::MemoryOutputStream frames;
        for (int n = 0; n < tone.getNumSamples(); ++n)
            frames.writeFloat (tone.getSample (0, n));
        return writeFile (f, wavHeader ({ 3, 1, 44100, 32, 4000 }), frames.getMemoryBlock());
    };
}

/** The samples as JUCE's own writer for the format makes a file of them (at its default quality). */
inline juce::MemoryBlock encoded (juce::AudioFormat&& format, const juce::AudioBuffer<float>& samples, double rate = 44100.0, int bits = 16)
{
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                                 (unsigned int) samples.getNumChannels(), bits, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
            return {};
    }
    return bytes;
}

/** A FLAC file of the tone, 16-bit at 44.1 kHz, in frames of 4096 (libFLAC's default): a file of
    n x 4096 frames is, byte for byte, the start of every longer one but for its STREAMINFO. */
inline juce::MemoryBlock flacTone (int frames, int channels = 1)
{
    return encoded (juce::FlacAudioFormat(), toneBuffer (frames, channels));
}

inline juce::MemoryBlock oggTone (int frames, int channels = 1)
{
    return encoded (juce::OggVorbisAudioFormat(), toneBuffer (frames, channels));
}

/** Bytes 18-25 of a FLAC file that starts with its STREAMINFO hold the rate (20 bits), the
    channels less one (3), the bits per sample less one (5) and the total of frames (36). */
inline juce::MemoryBlock withFlacTotal (juce::MemoryBlock flac, juce::uint64 total)
{
    auto* info = static_cast<unsigned char*> (flac.getData());
    info[21] = (unsigned char) ((info[21] & 0xf0) | ((total >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        info[22 + i] = (unsigned char) (total >> (24 - 8 * i));
    return flac;
}

inline juce::MemoryBlock withFlacBitsPerSample (juce::MemoryBlock flac, int bits)
{
    auto* info = static_cast<unsigned char*> (flac.getData());
    info[20] = (unsigned char) ((info[20] & 0xfe) | (((bits - 1) >> 4) & 1));
    info[21] = (unsigned char) ((info[21] & 0x0f) | (((bits - 1) & 0x0f) << 4));
    return flac;
}

inline juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t count)
{
    return { bytes.getData(), juce::jmin (count, bytes.getSize()) };
}

/** A FLAC file of mono 16-bit silence that states no total, made by hand: frames of blockSize
    samples (STREAMINFO says so) that each hold one constant, 13 to 17 bytes a frame. Of 65535
    samples at 48 kHz a small file holds hours, as a file some tools make of silence does; of one
    sample each a file at the file bound holds millions of frames. */
inline juce::MemoryBlock constantFlac (int frames, int blockSize = 65535, juce::uint32 sampleRate = 48000)
{
    const auto crc = [] (const std::vector<unsigned char>& bytes, int bits, unsigned polynomial)
    {
        unsigned value = 0;
        for (auto byte : bytes)
        {
            value ^= (unsigned) byte << (bits - 8);
            for (int i = 0; i < 8; ++i)
                value = (value & (1u << (bits - 1))) != 0 ? ((value << 1) ^ polynomial) : (value << 1);
            value &= (1u << bits) - 1;
        }
        return value;
    };

    const auto block = (unsigned) blockSize;
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    const unsigned char streamInfo[38] { 0x80, 0, 0, 34,                                   // the last metadata block, STREAMINFO, 34 bytes
                                         (unsigned char) (block >> 8), (unsigned char) block,  // the smallest and largest block
                                         (unsigned char) (block >> 8), (unsigned char) block,
                                         0, 0, 0, 0, 0, 0,                                 // frame sizes not known
                                         (unsigned char) (sampleRate >> 12), (unsigned char) (sampleRate >> 4),
                                         (unsigned char) ((sampleRate & 0x0f) << 4), 0xf0,  // 1 channel, 16 bits
                                         0, 0, 0, 0 };                                     // no total
    out.write (streamInfo, sizeof (streamInfo));

    // Sync, fixed blocks; the block size less one in 8 or 16 bits after the header, the rate
    // STREAMINFO's; mono, 16 bits.
    const bool shortBlock = block <= 256;
    const auto blockSizeCode = (unsigned char) (shortBlock ? 0x60 : 0x70);
    std::vector<unsigned char> frame;

    for (juce::uint32 number = 0; number < (juce::uint32) frames; ++number)
    {
        frame.assign ({ 0xff, 0xf8, blockSizeCode, 0x08 });

        // The frame number, coded as UTF-8 codes a character.
        if (number < 0x80)
        {
            frame.push_back ((unsigned char) number);
        }
        else
        {
            int continuation = number < 0x800 ? 1 : number < 0x10000 ? 2 : number < 0x200000 ? 3 : number < 0x4000000 ? 4 : 5;
            frame.push_back ((unsigned char) ((0xff00 >> (continuation + 1)) | (number >> (6 * continuation))));
            while (--continuation >= 0)
                frame.push_back ((unsigned char) (0x80 | ((number >> (6 * continuation)) & 0x3f)));
        }

        if (! shortBlock)
            frame.push_back ((unsigned char) ((block - 1) >> 8));
        frame.push_back ((unsigned char) (block - 1));
        frame.push_back ((unsigned char) crc (frame, 8, 0x07));
        frame.insert (frame.end(), { 0x00, 0x00, 0x00 });            // a constant subframe of 0
        const auto footer = crc (frame, 16, 0x8005);
        frame.insert (frame.end(), { (unsigned char) (footer >> 8), (unsigned char) footer });
        out.write (frame.data(), frame.size());
    }

    return out.getMemoryBlock();
}

inline juce::MemoryBlock silentFlac (int frames)
{
    return constantFlac (frames);
}

/** A FLAC file at 384 kHz of frames of one sample each, as many as fit in these bytes. */
inline juce::MemoryBlock oneSampleFrameFlac (juce::int64 bytes)
{
    // 42 bytes before the frames; a frame has 11 bytes and its number, of 1 to 5.
    int frames = 0;
    for (juce::int64 used = 42;; ++frames)
    {
        const auto number = (juce::uint32) frames;
        used += 11 + (number < 0x80 ? 1 : number < 0x800 ? 2 : number < 0x10000 ? 3 : number < 0x200000 ? 4 : 5);
        if (used > bytes)
            break;
    }
    return constantFlac (frames, 1, 384000);
}

/** Calls the function with each page of an Ogg file, which it may change. */
inline void forEachOggPage (const juce::MemoryBlock& ogg, const std::function<void (ogg_page&)>& use)
{
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    auto* buffer = ogg_sync_buffer (&sync, (long) ogg.getSize());
    std::memcpy (buffer, ogg.getData(), ogg.getSize());
    ogg_sync_wrote (&sync, (long) ogg.getSize());
    for (ogg_page page; ogg_sync_pageout (&sync, &page) == 1;)
        use (page);
    ogg_sync_clear (&sync);
}

inline void writePage (juce::MemoryOutputStream& out, const ogg_page& page)
{
    out.write (page.header, (size_t) page.header_len);
    out.write (page.body, (size_t) page.body_len);
}

/** The Ogg pages of these files one after another, each file's with a serial number of its own
    (and the page checksums made anew): a chained Ogg file, one link per file. */
inline juce::MemoryBlock chainedOgg (const std::vector<juce::MemoryBlock>& links)
{
    juce::MemoryOutputStream out;
    for (size_t link = 0; link < links.size(); ++link)
    {
        forEachOggPage (links[link], [&] (ogg_page& page)
        {
            const auto serial = (juce::uint32) (0x5000 + link);
            for (int i = 0; i < 4; ++i)
                page.header[14 + i] = (unsigned char) (serial >> (8 * i));
            ogg_page_checksum_set (&page);
            writePage (out, page);
        });
    }
    return out.getMemoryBlock();
}

/** The Ogg file with this many pages after its first that each begin a stream of their own (of
    one byte): the start of a file that multiplexes that many streams more. */
inline juce::MemoryBlock withStreamsAtTheStart (const juce::MemoryBlock& ogg, int streams)
{
    juce::MemoryOutputStream out;
    bool first = true;
    forEachOggPage (ogg, [&] (ogg_page& page)
    {
        writePage (out, page);
        for (int stream = 0; first && stream < streams; ++stream)
        {
            ogg_stream_state state;
            ogg_stream_init (&state, 0x7000 + stream);
            unsigned char byte = 'x';
            ogg_packet packet { &byte, 1, 1, 0, 0, 0 };
            ogg_stream_packetin (&state, &packet);
            ogg_page added;
            ogg_stream_flush (&state, &added);
            writePage (out, added);
            ogg_stream_clear (&state);
        }
        first = false;
    });
    return out.getMemoryBlock();
}

/** The Ogg Vorbis file with every audio packet made random bytes (an audio packet's still: its
    first bit clear), the page checksums made anew: its headers are valid, its audio is noise. */
inline juce::MemoryBlock withRandomAudioPackets (const juce::MemoryBlock& ogg, int seed = 1)
{
    juce::Random random (seed);
    juce::MemoryOutputStream out;
    forEachOggPage (ogg, [&] (ogg_page& page)
    {
        // The header packets' pages are at granule position 0.
        if (ogg_page_granulepos (&page) > 0)
        {
            bool packetStarts = ! ogg_page_continued (&page);
            long offset = 0;
            for (int segment = 0; segment < page.header[26]; ++segment)
            {
                const int lacing = page.header[27 + segment];
                for (int i = 0; i < lacing; ++i)
                    page.body[offset + i] = (unsigned char) random.nextInt (256);
                if (packetStarts && lacing > 0)
                    page.body[offset] &= 0xfe;
                offset += lacing;
                packetStarts = lacing < 255;
            }
            ogg_page_checksum_set (&page);
        }
        writePage (out, page);
    });
    return out.getMemoryBlock();
}

/** An Ogg Vorbis file of this many bytes: the header pages of a tone's file, then pages of
    one-byte packets that are not audio (their first bit, a header packet's, set). */
inline juce::MemoryBlock oggOfPacketsThatAreNotAudio (juce::int64 bytes)
{
    juce::MemoryOutputStream out;
    juce::uint32 serial = 0;
    long pages = 0;
    forEachOggPage (oggTone (4410), [&] (ogg_page& page)
    {
        if (ogg_page_granulepos (&page) == 0)
        {
            writePage (out, page);
            serial = (juce::uint32) ogg_page_serialno (&page);
            ++pages;
        }
    });

    // One page of 255 such packets, numbered on after the headers' pages.
    ogg_stream_state state;
    ogg_stream_init (&state, (int) serial);
    state.pageno = pages;
    unsigned char byte = 0x01;
    for (int packet = 0; packet < 255; ++packet)
    {
        ogg_packet one { &byte, 1, 0, 0, 0, pages * 255 + packet };
        ogg_stream_packetin (&state, &one);
    }
    ogg_page page;
    ogg_stream_flush (&state, &page);
    const juce::MemoryBlock header (page.header, (size_t) page.header_len), body (page.body, (size_t) page.body_len);
    ogg_stream_clear (&state);

    for (auto sequence = (juce::uint32) pages; out.getDataSize() + header.getSize() + body.getSize() <= (size_t) bytes; ++sequence)
    {
        juce::MemoryBlock copy (header);
        auto* bytesOfHeader = static_cast<unsigned char*> (copy.getData());
        for (int i = 0; i < 4; ++i)
            bytesOfHeader[18 + i] = (unsigned char) (sequence >> (8 * i));
        ogg_page numbered { bytesOfHeader, (long) copy.getSize(), static_cast<unsigned char*> (const_cast<void*> (body.getData())),
                            (long) body.getSize() };
        ogg_page_checksum_set (&numbered);
        writePage (out, numbered);
    }
    return out.getMemoryBlock();
}

/** A maker of an AIFF file of 1000 frames of the tone (little-endian for "sowt") whose COMM
    chunk is this long. */
inline std::function<bool (const juce::File&)> aiffTone (int commBytes, const char* formType = "AIFF", const char* compression = "NONE",
                                                         int bitsPerSample = 16)
{
    return [=] (const juce::File& f)
    {
        const auto frames = toneFrames (1000, 1);
        return writeFile (f, aiffHeader (1000, commBytes, formType, compression, bitsPerSample),
                          std::strcmp (compression, "sowt") == 0 ? frames : bigEndian (frames));
    };
}

/** A maker of a FLAC file of this many frames of the tone whose STREAMINFO states this total. */
inline std::function<bool (const juce::File&)> flacStating (int frames, juce::uint64 total)
{
    return [=] (const juce::File& f) { return writeFile (f, withFlacTotal (flacTone (frames), total)); };
}

/** The largest resident size a process has had (VmHWM), in kilobytes: "self" or a process id. */
inline long long residentPeakKilobytes (const juce::String& process = "self")
{
    const auto status = juce::File ("/proc/" + process + "/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();
}

//==============================================================================
enum class Outcome
{
    refused,    // no loop taken: the current one goes on
    truncated,  // the frames the file holds are the loop, and the log says so
    read        // the whole file is the loop
};

struct Case
{
    const char* name;
    const char* fileName;                                 // its name in the folder
    std::function<bool (const juce::File&)> make;
    Outcome outcome;
    int frames;                                           // of the loop taken
    const char* logged;                                   // what its log line says
    bool inLockedFolder = false;                          // in a folder the user may not enter
};

/** The folder of a file in a locked folder, which only its owner can open again (chmod 0700). */
inline bool lockFolderOf (const juce::File& file)
{
    return ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0600) == 0;
}

inline bool unlockFolderOf (const juce::File& file)
{
    return ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0700) == 0;
}

inline const std::vector<Case>& cases()
{
    using hostile::makeFifo;
    using hostile::makeLink;

    static const std::vector<Case> table {
        { "Fifo", "Drum Loop.wav", [] (const juce::File& f) { return makeFifo (f); }, Outcome::refused, 0, "not a regular file" },
        { "LinkToDevZero", "Drum Loop.wav", [] (const juce::File& f) { return makeLink (f, "/dev/zero"); }, Outcome::refused, 0, "not a regular file" },
        // JUCE's reader turns 65535 channels into 0xffffffff, and 32768 into 0xffff8000.
        { "Channels65535", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 3, 65535, 44100, 32, 0xffffffff })); },
          Outcome::refused, 0, "65535 channels; a loop has 1 or 2" },
        { "Channels32768", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 3, 32768, 44100, 32, 0xffffffff })); },
          Outcome::refused, 0, "32768 channels; a loop has 1 or 2" },
        { "StereoFloat536870911FramesAt1MHz", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 3, 2, 1000000, 32, 536870911ull * 8 })); },
          Outcome::refused, 0, "a sample rate of 1000000 Hz; a loop has 8000 Hz to 384000 Hz" },
        { "Claims599SecondsAt48kHz", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 1, 2, 48000, 16, 599ull * 48000 * 4 })); },
          Outcome::refused, 0, "holds none of the 28752000 frames its header claims" },
        { "SampleRate1Hz", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 1, 1, 1, 16, 200 }), toneFrames (100, 1)); },
          Outcome::refused, 0, "a sample rate of 1 Hz; a loop has 8000 Hz to 384000 Hz" },
        // A quarter of the two seconds its header claims.
        { "Truncated", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 1, 2, 44100, 16, 88200 * 4 }), toneFrames (22050, 2)); },
          Outcome::truncated, 22050, "it holds 22050 of the 88200 frames its header claims" },
        { "TruncatedAiff", "Drum Loop.aiff", [] (const juce::File& f)
          { return writeFile (f, aiffHeader (44100), bigEndian (toneFrames (1000, 1))); },
          Outcome::truncated, 1000, "it holds 1000 of the 44100 frames its header claims" },
        // 2^24 + 1 stereo frames (349.5 s) are within the seconds, but their samples are beyond
        // the bound on channels x frames.
        { "StereoBeyondTheSampleBound", "Drum Loop.wav", [] (const juce::File& f)
          {
              const juce::uint64 frames = (1u << 24) + 1;
              return writeFile (f, wavHeader ({ 1, 2, 48000, 8, frames * 2 }), {}, 44 + (juce::int64) frames * 2);
          },
          Outcome::refused, 0, "more than 33554432 samples (channels x frames)" },
        { "OneFrameOverTenMinutes", "Drum Loop.wav", [] (const juce::File& f)
          {
              const juce::uint64 frames = 600 * 8000 + 1;
              return writeFile (f, wavHeader ({ 1, 1, 8000, 8, frames }), {}, 44 + (juce::int64) frames);
          },
          Outcome::refused, 0, "longer than 600 seconds" },
        // A cue chunk after the samples that claims 4 GB, which JUCE's reader would allocate
        // before reading it: the reader never sees it.
        { "HugeChunkAfterTheSamples", "Drum Loop.wav", [] (const juce::File& f)
          {
              auto header = wavHeader ({ 1, 1, 44100, 16, 6000 });
              const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0xffffffff);
              std::memcpy (static_cast<char*> (header.getData()) + 4, &riffSize, 4);
              auto frames = toneFrames (3000, 1);
              juce::MemoryOutputStream cue;
              cue.write ("cue ", 4);
              cue.writeInt ((int) 0xfffffff0);
              cue.writeInt (1);
              frames.append (cue.getData(), cue.getDataSize());
              return writeFile (f, header, frames);
          },
          Outcome::read, 3000, nullptr },
        { "ZeroLength", "Drum Loop.wav", [] (const juce::File& f) { return writeFile (f, {}); }, Outcome::refused, 0, "not a readable audio file" },
        { "TextNamedWav", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, juce::MemoryBlock ("not audio at all\n", 17)); },
          Outcome::refused, 0, "not a readable audio file" },
        { "Frames2To31", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 1, 1, 44100, 8, 1ull << 31 })); },
          Outcome::refused, 0, "holds none of the 2147483648 frames its header claims" },
        { "Sparse2GB", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 1, 2, 44100, 16, (1ull << 31) - 44 }), {}, (juce::int64) 1 << 31); },
          Outcome::refused, 0, "larger than 144 MB" },

        // Float samples are 32-bit; JUCE's reader takes any for such, and makes 8- or 16-bit ones
        // noise at 10^38.
        { "Float16BitWav", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 3, 1, 44100, 16, 2000 }), toneFrames (1000, 1)); },
          Outcome::refused, 0, "float samples of 16 bits; a loop's float samples have 32" },
        { "Float8BitWav", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 3, 1, 44100, 8, 1000 }), toneFrames (500, 1)); },
          Outcome::refused, 0, "float samples of 8 bits; a loop's float samples have 32" },
        { "ExtensibleFloat16BitWav", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, extensibleWavHeader (3, 16, 2000), toneFrames (1000, 1)); },
          Outcome::refused, 0, "float samples of 16 bits; a loop's float samples have 32" },
        { "ExtensibleWithASubFormatOfItsOwn", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, extensibleWavHeader (1, 16, 2000, false), toneFrames (1000, 1)); },
          Outcome::refused, 0, "an encoding the loop player does not read (an extensible sub-format of its own)" },
        { "ExtensibleAdpcm", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, extensibleWavHeader (2, 16, 2000), toneFrames (1000, 1)); },
          Outcome::refused, 0, "an encoding the loop player does not read (format 2)" },
        { "Extensible16BitWav", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, extensibleWavHeader (1, 16, 2000), toneFrames (1000, 1)); },
          Outcome::read, 1000, nullptr },
        { "RF64", "Drum Loop.wav", [] (const juce::File& f) { return writeFile (f, rf64 (toneFrames (1000, 1))); },
          Outcome::read, 1000, nullptr },
        // Its data chunk's size (-1) is in a ds64 chunk that comes after it.
        { "RF64WithItsSizesAfterTheSamples", "Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, rf64 (toneFrames (1000, 1), false)); },
          Outcome::refused, 0, "a damaged RF64 header (no ds64 chunk first)" },
        // A loop's samples are numbers within +6 dBFS: a float file may go a little beyond full
        // scale, not to NaN, infinity or 3e38.
        { "FloatWavHoldingNaN", "Drum Loop.wav", floatTone ({ { 500, std::numeric_limits<float>::quiet_NaN() } }),
          Outcome::refused, 0, "samples that are not numbers (NaN or infinity)" },
        { "FloatWavHoldingInfinities", "Drum Loop.wav",
          floatTone ({ { 500, std::numeric_limits<float>::infinity() }, { 501, -std::numeric_limits<float>::infinity() } }),
          Outcome::refused, 0, "samples that are not numbers (NaN or infinity)" },
        { "FloatWavAt3e38", "Drum Loop.wav", floatTone ({ { 500, 3.0e38f }, { 700, -3.0e38f } }),
          Outcome::refused, 0, "a peak of +769.5 dBFS; a loop peaks at +6.0 dBFS at most" },
        { "FloatWavPeakingAt6Point1dB", "Drum Loop.wav", floatTone ({ { 500, -2.03f } }),
          Outcome::refused, 0, "a peak of +6.1 dBFS; a loop peaks at +6.0 dBFS at most" },
        { "FloatWavPeakingAt5Point9dB", "Drum Loop.wav", floatTone ({ { 500, -1.97f } }), Outcome::read, 1000, nullptr },
        { "InAFolderThatCannotBeEntered", "Locked/Drum Loop.wav", [] (const juce::File& f)
          { return writeFile (f, wavHeader ({ 1, 1, 44100, 16, 2000 }), toneFrames (1000, 1)) && lockFolderOf (f); },
          Outcome::refused, 0, "could not be opened (Permission denied)", true },

        // Plain AIFF's COMM has 18 bytes; longer ones (a compression type and name written by a
        // careless tool) do not change what it means. AIFF-C's has at least 22.
        { "AiffComm19", "Drum Loop.aiff", aiffTone (19), Outcome::read, 1000, nullptr },
        { "AiffComm20", "Drum Loop.aiff", aiffTone (20, "AIFF", "ABCD"), Outcome::read, 1000, nullptr },
        { "AiffComm21", "Drum Loop.aiff", aiffTone (21), Outcome::read, 1000, nullptr },
        { "AiffComm22OfAnotherEncoding", "Drum Loop.aiff", aiffTone (22, "AIFF", "ima4"), Outcome::read, 1000, nullptr },
        { "AifcComm19", "Drum Loop.aiff", aiffTone (19, "AIFC"), Outcome::refused, 0, "a damaged format chunk" },
        { "AifcComm20", "Drum Loop.aiff", aiffTone (20, "AIFC"), Outcome::refused, 0, "a damaged format chunk" },
        { "AifcComm21", "Drum Loop.aiff", aiffTone (21, "AIFC"), Outcome::refused, 0, "a damaged format chunk" },
        { "Aifc", "Drum Loop.aiff", aiffTone (22, "AIFC"), Outcome::read, 1000, nullptr },
        { "AifcLittleEndian", "Drum Loop.aiff", aiffTone (38, "AIFC", "sowt"), Outcome::read, 1000, nullptr },
        { "AifcOfAnotherEncoding", "Drum Loop.aiff", aiffTone (22, "AIFC", "ima4"),
          Outcome::refused, 0, "an encoding the loop player does not read (ima4)" },
        { "AifcOfAnUnprintableEncoding", "Drum Loop.aiff", aiffTone (22, "AIFC", "\x01\x02\n\x7f"),
          Outcome::refused, 0, "an encoding the loop player does not read (0x01020a7f)" },
        { "AifcFloat16Bit", "Drum Loop.aiff", aiffTone (22, "AIFC", "fl32"),
          Outcome::refused, 0, "float samples of 16 bits; a loop's float samples have 32" },

        // FLAC files are written by JUCE's writer in frames of 4096; one of 16384 frames is the
        // start of one of 32768. JUCE's reader decodes a stream that states no total to count it,
        // cuts a total to 32 bits, and fills what it cannot decode with silence.
        { "Flac", "Drum Loop.flac", [] (const juce::File& f) { return writeFile (f, flacTone (32768)); },
          Outcome::read, 32768, nullptr },
        { "FlacStereo", "Drum Loop.flac", [] (const juce::File& f) { return writeFile (f, flacTone (32768, 2)); },
          Outcome::read, 32768, nullptr },
        { "FlacWithoutATotal", "Drum Loop.flac", flacStating (32768, 0), Outcome::read, 32768, nullptr },
        { "FlacWithoutATotalCutShort", "Drum Loop.flac", [] (const juce::File& f)
          { return writeFile (f, firstBytes (withFlacTotal (flacTone (32768), 0), flacTone (16384).getSize() + 1000)); },
          Outcome::truncated, 16384, "it holds 16384 frames, then the file ends inside a frame" },
        { "FlacCutInHalf", "Drum Loop.flac", [] (const juce::File& f)
          { return writeFile (f, firstBytes (flacTone (32768), flacTone (16384).getSize() + 1000)); },
          Outcome::truncated, 16384, "it holds 16384 of the 32768 frames its header claims" },
        { "FlacCutAtAFrame", "Drum Loop.flac", [] (const juce::File& f)
          { return writeFile (f, firstBytes (flacTone (32768), flacTone (16384).getSize())); },
          Outcome::truncated, 16384, "it holds 16384 of the 32768 frames its header claims" },
        { "FlacClaimingTenMinutes", "Drum Loop.flac", flacStating (16384, 600 * 44100),
          Outcome::truncated, 16384, "it holds 16384 of the 26460000 frames its header claims" },
        { "FlacClaimingFewerFramesThanItHolds", "Drum Loop.flac", flacStating (32768, 20000), Outcome::read, 20000, nullptr },
        // The checksum at the end of its fourth frame (the last byte of the file of 16384).
        { "FlacWithADamagedFrame", "Drum Loop.flac", [] (const juce::File& f)
          {
              auto flac = flacTone (32768);
              static_cast<char*> (flac.getData())[flacTone (16384).getSize() - 1] ^= 0x5a;
              return writeFile (f, flac);
          },
          Outcome::truncated, 12288, "it holds 12288 of the 32768 frames its header claims, then a damaged frame (its checksum does not match)" },
        { "FlacStating2To32PlusFrames", "Drum Loop.flac", flacStating (16384, (1ull << 32) + 48000),
          Outcome::refused, 0, "more than 33554432 samples (channels x frames)" },
        { "FlacStating2To32Frames", "Drum Loop.flac", flacStating (16384, 1ull << 32),
          Outcome::refused, 0, "more than 33554432 samples (channels x frames)" },
        { "FlacStatingElevenMinutes", "Drum Loop.flac", flacStating (16384, 660 * 44100), Outcome::refused, 0, "longer than 600 seconds" },
        { "Flac8BitHeaderOver16BitFrames", "Drum Loop.flac", [] (const juce::File& f)
          { return writeFile (f, withFlacBitsPerSample (flacTone (16384), 8)); },
          Outcome::refused, 0, "frames of 16 bits where its header says 8" },
        { "FlacHeaderOnly", "Drum Loop.flac", [] (const juce::File& f) { return writeFile (f, firstBytes (flacTone (16384), 42)); },
          Outcome::refused, 0, "holds none of the 16384 frames its header claims" },
        // 819 s of silence in 9 KB, stating no total: decoding stops at the bound.
        { "FlacOfSilenceStatingNoTotal", "Drum Loop.flac", [] (const juce::File& f) { return writeFile (f, silentFlac (600)); },
          Outcome::refused, 0, "longer than 600 seconds" },
        // FLAC's frames but the last have at least 16 samples; libFLAC decodes frames of one, of
        // which a file at the file bound holds millions.
        { "FlacOfOneSampleFrames", "Drum Loop.flac", [] (const juce::File& f) { return writeFile (f, constantFlac (1000, 1, 384000)); },
          Outcome::refused, 0, "a frame of 1 sample before its last; a FLAC frame has at least 16 but the last" },
        { "FlacOf15SampleFrames", "Drum Loop.flac", [] (const juce::File& f) { return writeFile (f, constantFlac (1000, 15)); },
          Outcome::refused, 0, "a frame of 15 samples before its last; a FLAC frame has at least 16 but the last" },
        { "FlacEndingInAFrameOfOneSample", "Drum Loop.flac", [] (const juce::File& f) { return writeFile (f, flacTone (4097)); },
          Outcome::read, 4097, nullptr },
        { "TextNamedFlac", "Drum Loop.flac", [] (const juce::File& f)
          { return writeFile (f, juce::MemoryBlock ("not audio at all\n", 17)); },
          Outcome::refused, 0, "not a readable audio file" },

        // JUCE's reader takes the first link's channels for every link, and vorbisfile opened
        // as seekable reads every link at open.
        { "ChainedOggStereoThenMono", "Drum Loop.ogg", [] (const juce::File& f)
          { return writeFile (f, chainedOgg ({ oggTone (4410, 2), oggTone (4410, 1) })); },
          Outcome::refused, 0, "a chained Ogg file (a second stream starts after 4410 frames); a loop is one stream" },
        { "ChainedOggOf500Links", "Drum Loop.ogg", [] (const juce::File& f)
          { return writeFile (f, chainedOgg (std::vector<juce::MemoryBlock> (500, oggTone (64)))); },
          Outcome::refused, 0, "a chained Ogg file (a second stream starts after 64 frames); a loop is one stream" },
        { "OggOf17Streams", "Drum Loop.ogg", [] (const juce::File& f) { return writeFile (f, withStreamsAtTheStart (oggTone (4410), 16)); },
          Outcome::refused, 0, "an Ogg file of more than 16 streams; a loop is one stream" },
        // vorbisfile reads past packets that are not audio without a word, and decodes random
        // audio packets into noise far beyond full scale.
        { "OggOfPacketsThatAreNotAudio", "Drum Loop.ogg", [] (const juce::File& f) { return writeFile (f, oggOfPacketsThatAreNotAudio (8 << 20)); },
          Outcome::refused, 0, "holds no samples (4 MB of pages that hold no audio)" },
        { "OggOfRandomAudioPackets", "Drum Loop.ogg", [] (const juce::File& f) { return writeFile (f, withRandomAudioPackets (oggTone (44100))); },
          Outcome::refused, 0, "a peak of +30.8 dBFS; a loop peaks at +6.0 dBFS at most" },
        { "TextNamedOgg", "Drum Loop.ogg", [] (const juce::File& f)
          { return writeFile (f, juce::MemoryBlock ("not audio at all\n", 17)); },
          Outcome::refused, 0, "not a readable audio file" },
    };
    return table;
}
} // namespace vorn_test::hostile_loops
