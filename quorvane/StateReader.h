#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace quorvane
{
/** Reads the plug-in state that comes from outside: the host's state chunk and preset files.

    Everything is checked before it is parsed (the size, the nesting, no document type) and parsed
    from memory with BoundedXmlReader. A state read this way holds only what the state format
    holds: the root's own properties ("version", "preset_path", "author", "description",
    "categories"), one "PARAM" child for each of the processor's parameters with a finite number
    as its value, and the "graph_modes" child with its 0/1 entries. A parameter whose value is
    not such a number keeps its current value; one without a value, or without a "PARAM", takes
    its default, as JUCE's own reading does. Anything else is dropped, so restoring is quick and
    the state written next is the usual size and says what the plug-in does.

    Preset files and descriptions are read only when they are regular files (or links to regular
    files) within their bound, and never in a way that could block on a device, FIFO or socket. */
class StateReader
{
public:
    /** A state chunk's text or a preset file. */
    static constexpr size_t maxStateBytes = 1 << 20;

    /** A folder's "_description.txt". */
    static constexpr size_t maxDescriptionBytes = 64 << 10;

    /** Levels of elements, the root counted; the state format needs two. */
    static constexpr int maxNesting = 32;

    /** Characters of a root property that a restored state keeps; longer values are dropped, so
        that every state the plug-in writes stays well within what it reads back. */
    static constexpr int maxPropertyLength = 16384;

    /** Entries of "graph_modes" kept (the format has one per clipper section). */
    static constexpr int maxGraphModes = 64;

    enum class Outcome
    {
        read,       // the state, or the preset's header, is in the result
        malformed,  // not a state chunk, or not XML
        refused,    // beyond a bound, a document type, or not a regular file
        foreign     // well-formed, but its root is not this product's state
    };

    struct Result
    {
        Outcome outcome = Outcome::malformed;
        juce::String reason;       // why it was malformed or refused
        juce::ValueTree state;     // when read
    };

    /** A host chunk in JUCE's binary XML ("VC2!", a little-endian length, the text); the root tag
        is compared lower-cased. */
    static Result readChunk (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters);

    /** A preset file's bytes; the root tag is compared lower-cased. */
    static Result readPreset (const juce::MemoryBlock& bytes, const juce::AudioProcessorValueTreeState& parameters);

    /** What the preset index takes from a file: its root tag (exactly as written) and the root's
        "author", "categories" and "description" (void when absent). */
    struct PresetHeader
    {
        Outcome outcome = Outcome::malformed;
        juce::String reason;
        juce::String rootTag;
        juce::var author, categories, description;
    };

    static PresetHeader readPresetHeader (const juce::MemoryBlock& bytes);

    //==============================================================================
    struct FileContents
    {
        enum class Status { read, unreadable, refused };

        Status status = Status::unreadable;
        juce::String reason;          // when refused
        juce::MemoryBlock bytes;      // when read
    };

    /** The whole file when it is a regular file (a link to one is followed) of at most maxBytes;
        refused when it is something else or larger; unreadable when missing or not permitted. */
    static FileContents readFile (const juce::File& file, size_t maxBytes);

    /** The same file checked the same way, opened for reading in place instead of read whole:
        for files that are read in parts. */
    struct OpenedFile
    {
        FileContents::Status status = FileContents::Status::unreadable;  // read: the stream is open
        juce::String reason;                                              // when refused
        std::unique_ptr<juce::InputStream> stream;                        // reads the checked file
        juce::uint64 size = 0;                                            // its size when checked
        int error = 0;                                                    // when unreadable: errno, if known
    };

    static OpenedFile openFile (const juce::File& file, juce::uint64 maxBytes);

    /** How a refusal names a size bound: "larger than 1 MB", "larger than 64 KB". */
    static juce::String largerThan (size_t bytes);

    /** A parameter value from a state: a finite number written out in full, else nothing
        (empty, "loud", "12dB", "nan", "inf", 1e999). */
    static std::optional<double> parseParameterValue (const juce::var& value);
};
} // namespace quorvane
