#include "quorvane/standalone/LoopDecoding.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>

// vorbisfile itself, not JUCE's reader: JUCE's opens the file as seekable, so vorbisfile scans
// every link of a chained file at open, and it then takes the first link's channels for every
// link. Opened without a seek function vorbisfile reads the first link's headers only, and a
// link that follows is refused when decoding reaches it.
namespace quorvane::loop_decoding
{
namespace
{
    /** Streams a file may begin with (a loop uses one; a multiplexed file has a few): vorbisfile
        looks each stream up among those before it, so a file that begins millions would cost it
        hours. */
    constexpr int maximumStreamsAtTheStart = 16;

    /** The streams the file begins, counted from its pages up to the first that begins none,
        or until there are more than maximumStreamsAtTheStart. */
    int streamsAtTheStart (juce::InputStream& in)
    {
        // They are the first pages (of at most 65307 bytes each), after at most the 64 KB of
        // other bytes vorbisfile looks through for a page.
        constexpr juce::int64 bytesToLookAt = (maximumStreamsAtTheStart + 2) * 65307 + 65536;

        ogg_sync_state sync;
        ogg_sync_init (&sync);
        int streams = 0;
        juce::int64 bytesRead = 0;

        while (streams <= maximumStreamsAtTheStart)
        {
            ogg_page page;
            const auto found = ogg_sync_pageseek (&sync, &page);

            if (found > 0)
            {
                if (! ogg_page_bos (&page))
                    break;
                ++streams;
            }
            else if (found == 0)
            {
                auto* buffer = ogg_sync_buffer (&sync, 4096);
                const auto got = buffer != nullptr && bytesRead < bytesToLookAt ? in.read (buffer, 4096) : 0;
                if (got <= 0)
                    break;
                ogg_sync_wrote (&sync, got);
                bytesRead += got;
            }
        }

        ogg_sync_clear (&sync);
        return streams;
    }

    /** The granule position of the stream's last page in the file's last 128 KB (a page has at
        most 65307 bytes): the frames the stream claims, counted from 0. Nothing is decoded for
        it, so it is only a hint of the room to take; 0 when there is none. */
    juce::int64 lastGranule (juce::InputStream& in, long serialNumber)
    {
        const auto resumeAt = in.getPosition();
        const auto tailStart = juce::jmax ((juce::int64) 0, in.getTotalLength() - (128 << 10));
        juce::int64 granule = 0;

        ogg_sync_state sync;
        ogg_sync_init (&sync);
        auto* buffer = ogg_sync_buffer (&sync, 128 << 10);
        const auto got = buffer != nullptr && in.setPosition (tailStart) ? in.read (buffer, 128 << 10) : 0;

        if (got > 0)
        {
            ogg_sync_wrote (&sync, got);
            ogg_page page;
            for (long found; (found = ogg_sync_pageseek (&sync, &page)) != 0;)
                if (found > 0 && ogg_page_serialno (&page) == serialNumber)
                    granule = juce::jmax (granule, (juce::int64) ogg_page_granulepos (&page));
        }

        ogg_sync_clear (&sync);
        in.setPosition (resumeAt);
        return granule;
    }

    /** Bytes of pages that yield no audio after which the stream ends: vorbisfile reads past
        packets that are not audio without a word, so a file of tiny ones costs it seconds. A
        Vorbis page holds at most 64 KB, and audio comes with every few. */
    constexpr juce::int64 maximumBytesWithoutAudio = 4 << 20;

    /** The file as vorbisfile reads it, counting the bytes read since the last audio. */
    struct CountedFile
    {
        juce::InputStream& in;
        juce::int64 bytesWithoutAudio = 0;
        bool endedWithoutAudio = false;
    };

    size_t readBytes (void* destination, size_t size, size_t count, void* file)
    {
        auto& counted = *static_cast<CountedFile*> (file);
        auto got = 0;

        if (counted.bytesWithoutAudio < maximumBytesWithoutAudio)
            got = counted.in.read (destination, (int) juce::jmin (size * count, (size_t) 1 << 20));
        else
            counted.endedWithoutAudio = true;

        counted.bytesWithoutAudio += juce::jmax (0, got);

        // vorbisfile takes an end with errno set for a failed read.
        if (got <= 0)
            errno = 0;

        return size == 0 ? 0 : (size_t) juce::jmax (0, got) / size;
    }

    /** An open vorbisfile decoder, cleared when it goes. */
    struct OpenedVorbis
    {
        ~OpenedVorbis()
        {
            if (open)
                ov_clear (&file);
        }

        OggVorbis_File file {};
        bool open = false;
    };

    juce::String describe (long error)
    {
        return error == OV_HOLE ? "a gap in its pages" : "data it cannot decode";
    }
} // namespace

LoopFile::Result readOggVorbis (juce::InputStream& in, double playbackRate, const LoopFile::StopCheck& shouldStop)
{
    const auto streams = streamsAtTheStart (in);

    if (streams > maximumStreamsAtTheStart)
        return refusal ("an Ogg file of more than " + juce::String (maximumStreamsAtTheStart) + " streams; a loop is one stream");

    if (streams == 0 || ! in.setPosition (0))
        return refusal ("not a readable audio file");

    OpenedVorbis vorbis;
    CountedFile counted { in };
    const ov_callbacks callbacks { readBytes, nullptr, nullptr, nullptr };

    // On failure vorbisfile clears the decoder itself.
    vorbis.open = ov_open_callbacks (&counted, &vorbis.file, nullptr, 0, callbacks) == 0;
    if (! vorbis.open)
        return refusal ("not a readable audio file");

    const auto* info = ov_info (&vorbis.file, -1);
    if (info == nullptr)
        return refusal ("not a readable audio file");

    const auto channels = info->channels;
    const auto sampleRate = (double) info->rate;

    if (auto problem = checkFormat (channels, sampleRate); problem.isNotEmpty())
        return refusal (problem);

    const auto serialNumber = ov_serialnumber (&vorbis.file, -1);
    DecodedFrames decoded (channels, sampleRate, playbackRate, lastGranule (in, serialNumber));
    juce::String endsWith;

    // The headers, tags and pictures among them, are not counted.
    counted.bytesWithoutAudio = 0;

    for (;;)
    {
        if (stopped (shouldStop))
            return refusal (LoopFile::stoppedReason());

        float** samples = nullptr;
        const auto got = ov_read_float (&vorbis.file, &samples, 4096, nullptr);

        // At a link's start vorbisfile has read the new link's headers, and reports a spurious
        // gap first; its samples, of another format perhaps, are not taken. The link number
        // comes only with samples, so the serial number, which is the new link's at once, tells.
        if (ov_serialnumber (&vorbis.file, -1) != serialNumber)
            return refusal ("a chained Ogg file (a second stream starts after " + juce::String (decoded.size()) + " frames); a loop is one stream");

        if (counted.endedWithoutAudio)
        {
            endsWith = juce::String (maximumBytesWithoutAudio >> 20) + " MB of pages that hold no audio";
            break;
        }

        if (got == 0)
        {
            // The stream's last page marks its end; a file cut short has none. vorbisfile has no
            // call that says so: this reads its stream state, and so depends on its internals.
            if (vorbis.file.os.e_o_s == 0)
                endsWith = "the file ends before its last page";
            break;
        }

        if (got < 0)
        {
            endsWith = describe (got);
            break;
        }

        if (! decoded.makeRoom ((int) got))
            return refusal (decoded.beyondTheBounds());

        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::copy (decoded.next (channel), samples[channel], (int) got);
        decoded.added ((int) got);
        counted.bytesWithoutAudio = 0;
    }

    return decoded.finish (0, endsWith);
}
} // namespace quorvane::loop_decoding
