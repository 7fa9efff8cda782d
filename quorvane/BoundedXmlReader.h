#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace quorvane
{
/** Reads XML text that comes from outside (host state chunks, preset files) without trusting it.

    It works on the bytes in memory only: there is no input source, so no external document type
    or entity is ever fetched, and a document type declaration is refused outright. Nesting is
    bounded, the work is linear in the size of the text and nothing recurses, so no input can
    exhaust the stack or take long. Elements are handed to a Handler as they are met, with the
    attribute values still escaped; the handler decodes only the ones it keeps.

    Well-formed means here: one root element, tags closed in order, attribute values quoted and
    every "&" starting one of the five predefined entities or a character reference. Comments,
    processing instructions, CDATA sections and text are read past; text after the root element
    is ignored, and the text ends at its first zero byte. */
class BoundedXmlReader
{
public:
    struct Attribute
    {
        std::string_view name;
        std::string_view escapedValue;
    };

    struct Handler
    {
        virtual ~Handler() = default;

        /** An element starts; depth 0 is the root. */
        virtual void startElement (int depth, std::string_view tag, const std::vector<Attribute>& attributes) = 0;
    };

    enum class Outcome
    {
        read,       // well-formed within the bounds
        malformed,  // not well-formed XML
        refused     // beyond a bound, or a construct that is never read (a document type)
    };

    struct Result
    {
        Outcome outcome = Outcome::read;
        juce::String reason;     // empty when read
    };

    /** Reads the text, calling the handler for every element; maxDepth counts the root. */
    static Result read (std::string_view text, int maxDepth, Handler& handler);

    /** The value of an attribute that read accepted, entities replaced; bytes that are not UTF-8
        become U+FFFD. */
    static juce::String decode (std::string_view escapedValue);

    /** Whether two names are equal with ASCII letters compared ignoring case, as JUCE compares
        tag names. */
    static bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept;

    /** The first attribute of that name; later ones of the same name are ignored, as JUCE's
        reader does. */
    static const Attribute* findAttribute (const std::vector<Attribute>& attributes, std::string_view name) noexcept;
};
} // namespace quorvane
