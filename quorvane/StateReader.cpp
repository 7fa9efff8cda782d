/*
 * Turns untrusted state bytes into a filtered state tree, and opens or reads the files they come
 * from within size bounds. Host chunks and preset bytes both go through readStateText, which
 * checks the size, parses with BoundedXmlReader, and hands each start tag to a StateBuilder. The
 * builder keeps only the root properties, known PARAM elements and the first graph_modes element,
 * then adds a PARAM for every parameter the text left out. HeaderReader takes only the root's tag
 * and three properties for the preset index. On POSIX systems, files are checked with stat before
 * they are opened and with fstat after, and read with explicit bounds.
 */
#include "quorvane/StateReader.h"

#include "quorvane/BoundedXmlReader.h"
#include "quorvane/PresetKeys.h"
#include "quorvane/ProductInfo.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace quorvane
{
namespace
{
    using Attributes = std::vector<BoundedXmlReader::Attribute>;

    const juce::Identifier parameterType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    /** The root properties a state carries: its own, and those a preset brought with it. */
    const juce::Identifier* const rootProperties[] {
        &presetkeys::versionProperty,
        &presetkeys::presetPathProperty,
        &presetkeys::authorProperty,
        &presetkeys::descriptionProperty,
        &presetkeys::categoriesProperty,
    };

    // The view points into the identifier's own string, reached by reference, so it stays valid as
    // long as the identifier does. This lets tags and names be compared as raw bytes.
    std::string_view viewOf (const juce::Identifier& id)
    {
        const auto& text = id.toString();
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** Builds the clean state while the text is read: elements below the root's children and
        every element or property the format does not hold are passed over. */
    class StateBuilder : public BoundedXmlReader::Handler
    {
    public:
        // The state starts empty with the product's type. Properties and children are added only
        // as matching elements are met.
        explicit StateBuilder (const juce::AudioProcessorValueTreeState& p)
            : parameters (p), state (ProductInfo::stateType())
        {
            // The identifiers as bytes, so that the many PARAM elements a hostile text can hold
            // are passed over without making a string of each.
            for (auto* parameter : parameters.processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                    parameterIds.insert (withId->paramID.toStdString());
        }

        // Only the root (depth 0) and its direct children (depth 1) are looked at. The root tag is
        // compared ignoring ASCII case, while the PARAM and graph_modes tags must match exactly.
        void startElement (int depth, std::string_view tag, const Attributes& attributes) override
        {
            if (depth == 0)
            {
                // Root properties are read even when the tag does not match. readStateText then
                // reports the text as foreign and discards the state.
                rootMatches = BoundedXmlReader::equalsIgnoringAsciiCase (tag, viewOf (state.getType()));
                readRootProperties (attributes);
            }
            else if (depth == 1 && tag == viewOf (parameterType))
            {
                readParameter (attributes);
            }
            else if (depth == 1 && tag == viewOf (presetkeys::graphModesType) && ! graphModesRead)
            {
                readGraphModes (attributes);
                graphModesRead = true;
            }
        }

        bool rootMatches = false;
        juce::ValueTree state;

    private:
        // Only the listed properties are kept, each at most maxPropertyLength (16384) characters
        // once decoded. An escaped value over 163840 bytes is skipped without decoding. A
        // 20000-character decoded value is decoded and then dropped.
        void readRootProperties (const Attributes& attributes)
        {
            for (const auto* property : rootProperties)
            {
                if (const auto* attribute = BoundedXmlReader::findAttribute (attributes, viewOf (*property)))
                {
                    // No character takes more than ten bytes escaped: a longer text need not
                    // be decoded to be dropped.
                    if (attribute->escapedValue.size() > (size_t) StateReader::maxPropertyLength * 10)
                        continue;

                    const auto value = BoundedXmlReader::decode (attribute->escapedValue);
                    if (value.length() <= StateReader::maxPropertyLength)
                        state.setProperty (*property, value, nullptr);
                }
            }
        }

        // The id is decoded only when it holds an entity, so a plain id is looked up straight from
        // the text's bytes. decodedId owns the decoded bytes and must outlive every use of id
        // below.
        void readParameter (const Attributes& attributes)
        {
            const auto* idAttribute = BoundedXmlReader::findAttribute (attributes, viewOf (idProperty));
            if (idAttribute == nullptr)
                return;

            std::string decodedId;
            auto id = idAttribute->escapedValue;
            if (id.find ('&') != std::string_view::npos)
            {
                decodedId = BoundedXmlReader::decode (id).toStdString();
                id = decodedId;
            }

            // Unknown parameters, and any but the first PARAM of a parameter, are passed over.
            if (parameterIds.find (id) == parameterIds.end() || seenParameters.find (id) != seenParameters.end())
                return;

            // Marking the id as seen here makes a later PARAM with the same id return early, and
            // keeps addMissingParameters from adding it again.
            seenParameters.emplace (id);

            const auto idText = juce::String::fromUTF8 (id.data(), (int) id.size());
            auto* parameter = parameters.getParameter (idText);
            if (parameter == nullptr)
                return;

            // A value that is not a finite number is ignored, and the parameter keeps the value
            // it has; without a value it takes its default, as JUCE's own reading does.
            double value = defaultOf (*parameter);
            // A value attribute that does not parse, such as "loud" or "inf", keeps the
            // parameter's current raw value. No value attribute at all leaves the default.
            if (const auto* valueAttribute = BoundedXmlReader::findAttribute (attributes, viewOf (valueProperty)))
                value = StateReader::parseParameterValue (BoundedXmlReader::decode (valueAttribute->escapedValue))
                            .value_or ((double) parameters.getRawParameterValue (idText)->load());

            addParameter (idText, value);
        }

    public:
        /** Every parameter without a PARAM in the text takes its default, as JUCE's own reading
            does; here its value is written down, so the state says what the plug-in does. */
        void addMissingParameters()
        {
            // Must run after the whole text is read. emplace().second is true only for ids not yet
            // seen, so each ranged parameter ends with exactly one PARAM, appended in the
            // processor's order.
            for (auto* p : parameters.processor.getParameters())
                if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
                    if (seenParameters.emplace (parameter->paramID.toStdString()).second)
                        addParameter (parameter->paramID, defaultOf (*parameter));
        }

    private:
        // The default is stored normalised to 0..1 and mapped back into the parameter's range. For
        // a linear range of -24..24 with a normalised default of 0.5, that gives 0.
        static double defaultOf (const juce::RangedAudioParameter& parameter)
        {
            return (double) parameter.convertFrom0to1 (parameter.getDefaultValue());
        }

        void addParameter (const juce::String& id, double value)
        {
            juce::ValueTree parameter (parameterType);
            parameter.setProperty (idProperty, id, nullptr);
            parameter.setProperty (valueProperty, value, nullptr);
            state.appendChild (parameter, nullptr);
        }

        // Only raw values of exactly "0" or "1" are kept, and names over 64 bytes are skipped. The
        // first occurrence of a name wins: a="1" b="yes" a="0" gives a=1 alone. The element is
        // appended even when nothing was kept.
        void readGraphModes (const Attributes& attributes)
        {
            juce::ValueTree modes (presetkeys::graphModesType);

            for (const auto& attribute : attributes)
            {
                // The cap counts kept entries only, so skipped attributes do not use up any of the
                // maxGraphModes slots.
                if (modes.getNumProperties() >= StateReader::maxGraphModes)
                    break;

                const auto& value = attribute.escapedValue;
                if (attribute.name.size() > 64 || (value != "0" && value != "1"))
                    continue;

                const juce::Identifier name (juce::String::fromUTF8 (attribute.name.data(), (int) attribute.name.size()));
                if (! modes.hasProperty (name))
                    modes.setProperty (name, value == "1" ? 1 : 0, nullptr);
            }

            state.appendChild (modes, nullptr);
        }

        const juce::AudioProcessorValueTreeState& parameters;
        // std::less<> lets both sets be searched with a string_view, without building a
        // std::string for each lookup.
        std::set<std::string, std::less<>> parameterIds, seenParameters;
        // Set after the first graph_modes child, so any later ones are passed over.
        bool graphModesRead = false;
    };

    // Reads only the root element. Each of the three properties becomes a decoded string, or a
    // void var when absent; every child is ignored.
    class HeaderReader : public BoundedXmlReader::Handler
    {
    public:
        void startElement (int depth, std::string_view tag, const Attributes& attributes) override
        {
            if (depth != 0)
                return;

            // Kept exactly as written. readPresetHeader compares it exactly, unlike
            // readStateText's case-insensitive compare.
            header.rootTag = juce::String::fromUTF8 (tag.data(), (int) tag.size());

            auto take = [&attributes] (const juce::Identifier& name) -> juce::var
            {
                if (const auto* attribute = BoundedXmlReader::findAttribute (attributes, viewOf (name)))
                    return BoundedXmlReader::decode (attribute->escapedValue);
                return {};
            };

            header.author = take (presetkeys::authorProperty);
            header.categories = take (presetkeys::categoriesProperty);
            header.description = take (presetkeys::descriptionProperty);
        }

        StateReader::PresetHeader header;
    };

    // Only called for an outcome other than read, so anything that was not refused counts as
    // malformed.
    StateReader::Outcome outcomeOf (BoundedXmlReader::Outcome outcome)
    {
        return outcome == BoundedXmlReader::Outcome::refused ? StateReader::Outcome::refused : StateReader::Outcome::malformed;
    }

    // The order of checks decides the outcome: size first (refused), then the parse (refused or
    // malformed), then the root tag (foreign). Missing parameters are filled in only for a state
    // that will be returned.
    StateReader::Result readStateText (std::string_view text, const juce::AudioProcessorValueTreeState& parameters)
    {
        // A text of 1048577 bytes is refused as "larger than 1 MB" without being parsed.
        if (text.size() > StateReader::maxStateBytes)
            return { StateReader::Outcome::refused, StateReader::largerThan (StateReader::maxStateBytes), {} };

        StateBuilder builder (parameters);
        const auto read = BoundedXmlReader::read (text, StateReader::maxNesting, builder);

        if (read.outcome != BoundedXmlReader::Outcome::read)
            return { outcomeOf (read.outcome), read.reason, {} };

        if (! builder.rootMatches)
            return { StateReader::Outcome::foreign, {}, {} };

        builder.addMissingParameters();
        return { StateReader::Outcome::read, {}, builder.state };
    }

    // The view is valid only while the block is neither changed nor destroyed.
    std::string_view viewOf (const juce::MemoryBlock& bytes)
    {
        return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
    }
} // namespace

//==============================================================================
StateReader::Result StateReader::readChunk (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters)
{
    // JUCE's binary XML: "VC2!", the text's length as a little-endian 32-bit number, the text.
    constexpr juce::uint32 magic = 0x21324356;

    // Eight header bytes plus at least one byte of text make nine.
    if (data == nullptr || sizeInBytes < 9)
        return { Outcome::malformed, "shorter than a chunk header", {} };

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return { Outcome::malformed, "not a state chunk", {} };

    const auto storedLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    // A zero length, or one with the top bit set (negative as a signed int), is rejected before
    // anything is parsed.
    if (storedLength == 0 || (storedLength & 0x80000000u) != 0)
        return { Outcome::malformed, "a bad length", {} };

    // The length is clamped to the bytes actually passed in. With sizeInBytes 100 and a stored
    // length of 500, the reader gets 92 bytes.
    const auto textLength = juce::jmin ((size_t) storedLength, (size_t) sizeInBytes - 8);
    return readStateText ({ bytes + 8, textLength }, parameters);
}

StateReader::Result StateReader::readPreset (const juce::MemoryBlock& bytes, const juce::AudioProcessorValueTreeState& parameters)
{
    return readStateText (viewOf (bytes), parameters);
}

StateReader::PresetHeader StateReader::readPresetHeader (const juce::MemoryBlock& bytes)
{
    // This uses the same bound as a state, so the preset index never parses what readPreset would
    // refuse.
    if (bytes.getSize() > maxStateBytes)
        return { Outcome::refused, largerThan (maxStateBytes), {}, {}, {}, {} };

    HeaderReader reader;
    const auto read = BoundedXmlReader::read (viewOf (bytes), maxNesting, reader);

    if (read.outcome != BoundedXmlReader::Outcome::read)
        return { outcomeOf (read.outcome), read.reason, {}, {}, {}, {} };

    reader.header.outcome = reader.header.rootTag == ProductInfo::stateType() ? Outcome::read : Outcome::foreign;
    return reader.header;
}

//==============================================================================
juce::String StateReader::largerThan (size_t bytes)
    {
        // Picks the largest unit that divides the bound evenly: 1 << 20 gives "larger than 1 MB",
        // 65536 gives "64 KB", and 1500 gives "1500 bytes".
        if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
            return "larger than " + juce::String ((juce::uint64) bytes >> 20) + " MB";
        if (bytes >= (1 << 10) && bytes % (1 << 10) == 0)
            return "larger than " + juce::String ((juce::uint64) bytes >> 10) + " KB";
        return "larger than " + juce::String ((juce::uint64) bytes) + " bytes";
    }

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
    /** A descriptor of the regular file at the path, of at most maxBytes, or why there is none. */
    struct CheckedDescriptor
    {
        int fd = -1;
        StateReader::FileContents::Status status = StateReader::FileContents::Status::unreadable;
        juce::String reason;
        juce::uint64 size = 0;
        int error = 0;      // when unreadable: the errno of the failed call
    };

    // Any failure of stat or open leaves the status unreadable, with errno saved. A non-regular or
    // oversized file is refused. On success the caller owns fd and must close it.
    CheckedDescriptor openRegularFile (const juce::File& file, juce::uint64 maxBytes)
    {
        CheckedDescriptor result;
        auto refuse = [&result] (const juce::String& reason)
        {
            result.status = StateReader::FileContents::Status::refused;
            result.reason = reason;
            return result;
        };
        const auto* path = file.getFullPathName().toRawUTF8();

        // Only a regular file is opened: opening a device can have effects of its own. The open does
        // not block even if the file was swapped for a FIFO meanwhile, and the descriptor is checked
        // again, so what is read is the regular file that was checked.
        struct stat info {};
        if (::stat (path, &info) != 0)
        {
            result.error = errno;
            return result;
        }
        if (! S_ISREG (info.st_mode))
            return refuse ("not a regular file");
        // Checking the size before opening avoids opening an oversized file at all. The check is
        // repeated after fstat, because the path may now name a different file.
        if ((juce::uint64) info.st_size > maxBytes)
            return refuse (StateReader::largerThan ((size_t) maxBytes));

        const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
        {
            result.error = errno;
            return result;
        }

        // fstat describes the descriptor itself, so this check holds even if the path was swapped
        // after stat.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return refuse ("not a regular file");
        }
        if ((juce::uint64) info.st_size > maxBytes)
        {
            ::close (fd);
            return refuse (StateReader::largerThan ((size_t) maxBytes));
        }

        result.fd = fd;
        result.size = (juce::uint64) info.st_size;
        return result;
    }

    /** Reads a checked descriptor, which it closes. Its length is the file's size when it was
        checked: what a file grows by later is not read. */
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        // Reads by offset with pread, so its position never depends on the descriptor's own file
        // offset.
        DescriptorInputStream (int descriptor, juce::int64 sizeWhenChecked) : fd (descriptor), size (sizeWhenChecked) {}
        ~DescriptorInputStream() override  { ::close (fd); }

        juce::int64 getTotalLength() override  { return size; }
        bool isExhausted() override            { return position >= size; }
        juce::int64 getPosition() override     { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            // Clamped to the checked size: with a size of 100, setPosition (150) moves to 100, and
            // isExhausted then holds.
            position = juce::jlimit ((juce::int64) 0, size, newPosition);
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            auto wanted = (juce::int64) juce::jmax (0, maxBytes);
            // Never reads past the checked size: at position 90 of 100, a request for 50 bytes
            // asks for 10. A negative request asks for none.
            wanted = juce::jmin (wanted, size - position);
            int done = 0;

            // A failed read ends the stream here: its readers see a short file, never an error
            // count they would take for a length.
            while (done < wanted)
            {
                const auto got = ::pread (fd, static_cast<char*> (destination) + done, (size_t) (wanted - done), (off_t) (position + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                {
                    // Shrinking the size to what was read means later reads return 0 and
                    // isExhausted turns true.
                    size = position + done;
                    break;
                }
                done += (int) got;
            }

            position += done;
            return done;
        }

    private:
        const int fd;
        juce::int64 size, position = 0;
    };
}
#endif

// On POSIX the stream reads the descriptor that was checked. Elsewhere, existence and size are
// checked on the path and a FileInputStream is opened. If that open fails, the result stays
// unreadable with an error of 0.
StateReader::OpenedFile StateReader::openFile (const juce::File& file, juce::uint64 maxBytes)
{
    OpenedFile opened;

   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    auto checked = openRegularFile (file, maxBytes);
    opened.status = checked.status;
    opened.reason = checked.reason;
    opened.error = checked.error;

    if (checked.fd >= 0)
    {
        opened.status = FileContents::Status::read;
        opened.size = checked.size;
        opened.stream = std::make_unique<DescriptorInputStream> (checked.fd, (juce::int64) checked.size);
    }
   #else
    if (! file.existsAsFile())
    {
        if (file.exists())
        {
            opened.status = FileContents::Status::refused;
            opened.reason = "not a regular file";
        }
        else
        {
            // ENOENT is set only when nothing at all exists at the path. Something there that is
            // not a file is refused instead.
            opened.error = ENOENT;
        }
        return opened;
    }
    if ((juce::uint64) file.getSize() > maxBytes)
    {
        opened.status = FileContents::Status::refused;
        opened.reason = largerThan ((size_t) maxBytes);
        return opened;
    }

    auto in = std::make_unique<juce::FileInputStream> (file);
    if (in->openedOk())
    {
        opened.status = FileContents::Status::read;
        opened.size = (juce::uint64) in->getTotalLength();
        opened.stream = std::move (in);
    }
   #endif

    return opened;
}

StateReader::FileContents StateReader::readFile (const juce::File& file, size_t maxBytes)
{
    FileContents contents;
    auto refuse = [&contents] (const juce::String& reason)
    {
        contents.status = FileContents::Status::refused;
        contents.reason = reason;
        return contents;
    };
    // Built once here because both platform branches refuse with it.
    const auto tooLarge = largerThan (maxBytes);

   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    const auto checked = openRegularFile (file, maxBytes);
    if (checked.fd < 0)
    {
        contents.status = checked.status;
        contents.reason = checked.reason;
        return contents;
    }
    const int fd = checked.fd;

    // Room for one byte more than the file had tells a file that grew since it was checked; it
    // may grow up to the bound, and one byte beyond that refuses it.
    auto& data = contents.bytes;
    // Take a checked size of 1000 and a 1 MB bound. The buffer starts at 1001, so reads of 1000
    // bytes and then 0 end with total 1000. A file that grew fills the buffer and makes it grow.
    size_t capacity = juce::jmin ((size_t) checked.size, maxBytes) + 1;
    size_t total = 0;
    data.setSize (capacity);

    for (;;)
    {
        if (total == capacity)
        {
            if (capacity > maxBytes)
                break;
            // The buffer doubles but never past maxBytes + 1. Once it is that large and full, the
            // loop stops and the file is refused.
            capacity = juce::jmin (capacity * 2, maxBytes + 1);
            data.setSize (capacity);
        }

        // Uses plain read from the start of a freshly opened descriptor, until it returns 0 at end
        // of file.
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, capacity - total);
        if (got == 0)
            break;
        // Any error other than an interrupt drops what was read and returns with the status still
        // unreadable.
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ::close (fd);
            data.reset();
            return contents;
        }
        total += (size_t) got;
    }

    ::close (fd);

    if (total > maxBytes)
    {
        data.reset();
        return refuse (tooLarge);
    }

    // Trims the buffer to the bytes actually read.
    data.setSize (total);
   #else
    if (! file.existsAsFile())
        return file.exists() ? refuse ("not a regular file") : contents;
    if ((juce::uint64) file.getSize() > maxBytes)
        return refuse (tooLarge);

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return contents;
    // Asking for one byte more than the bound shows a file that grew past it after the size check.
    if (in.readIntoMemoryBlock (contents.bytes, (juce::ssize_t) maxBytes + 1) > maxBytes)
        return refuse (tooLarge);
   #endif

    contents.status = FileContents::Status::read;
    return contents;
}

// Numbers stored as numbers are taken as they are; bools, objects and void give nothing. A string
// is trimmed, one leading '+' is dropped because from_chars does not accept it, and the rest must
// parse to its very end: " +0.5 " gives 0.5, "12dB" stops at 'd', "++1" fails, and "1e999" is out
// of range.
std::optional<double> StateReader::parseParameterValue (const juce::var& value)
{
    double number = 0.0;

    if (value.isDouble() || value.isInt() || value.isInt64())
    {
        number = (double) value;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        std::string_view digits (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (! digits.empty() && digits.front() == '+')
            digits.remove_prefix (1);

        const auto* end = digits.data() + digits.size();
        const auto parsed = std::from_chars (digits.data(), end, number);
        if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != end)
            return {};
    }
    else
    {
        return {};
    }

    // This also rejects "inf" and "nan", which from_chars parses, and infinite numbers stored as
    // numbers.
    if (! std::isfinite (number))
        return {};

    return number;
}
} // namespace quorvane
