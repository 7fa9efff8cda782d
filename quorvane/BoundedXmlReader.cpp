/*
 * Checks XML text for well-formedness in one forward pass and reports each start tag to a caller's
 * handler, without building a tree. read builds a Reading over the text. Its run loop alternates
 * between the text before the next "<" and the markup at it, handing tags to readStartTag and
 * readEndTag, which push and pop open tag names as views on a stack. Attribute values reach the
 * handler still escaped and are only checked by referencesAreValid. decode later turns one into a
 * juce::String through the same readReference, plus appendUtf8 and utf8SequenceLength.
 */
#include "quorvane/BoundedXmlReader.h"

#include <cstdint>
#include <string>

namespace quorvane
{
namespace
{
    constexpr auto npos = std::string_view::npos;

    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    /** Name characters as JUCE's writer and reader know them; any byte of a multi-byte UTF-8
        sequence counts, as letters of other scripts do. */
    bool isNameByte (char ch) noexcept
    {
        // The cast keeps bytes of 0x80 and above from turning negative where char is signed, so
        // every UTF-8 lead and continuation byte passes the last test.
        const auto c = (unsigned char) ch;
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.' || c >= 0x80;
    }

    struct Reference
    {
        // The code point the reference stands for, never above 0x10ffff when length is not 0.
        std::uint32_t character = 0;
        size_t length = 0;  // of the whole reference, "&" to ";"; 0 when it is not one
    };

    int digitValue (char c, bool hex) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /** The reference that starts with the "&" at pos. Entity names compare ignoring case, as
        JUCE's own reader does. */
    Reference readReference (std::string_view text, size_t pos) noexcept
    {
        // p starts just after the "&"; both callers pass the position of an "&", so pos + 1 is at
        // most the text's size.
        const auto* p = text.data() + pos + 1;
        const auto* end = text.data() + text.size();

        if (p < end && *p != '#')
        {
            static constexpr std::pair<std::string_view, char> predefined[] {
                { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
            };

            // Each entity name includes its ";", so "&amp" without one fails; "&amp;" matches
            // "amp;" of size 4 and gives a length of 5.
            for (const auto& [entity, character] : predefined)
                if ((size_t) (end - p) >= entity.size() && BoundedXmlReader::equalsIgnoringAsciiCase ({ p, entity.size() }, entity))
                    return { (std::uint32_t) character, entity.size() + 1 };

            // An "&" followed by neither a predefined name nor "#" starts no reference.
            return {};
        }

        // A lone "&#" at the very end of the text is rejected here.
        if (++p >= end)
            return {};

        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        const auto* digits = p;
        std::uint64_t value = 0;

        for (; p < end && *p != ';'; ++p)
        {
            const auto digit = digitValue (*p, hex);
            // The digit cap keeps value well inside 64 bits: ten decimal digits reach at most
            // 9999999999 and eight hex digits 0xffffffff. Leading zeros count too, so
            // "&#00000000065;" with its eleven digits is rejected.
            if (digit < 0 || p - digits >= (hex ? 8 : 10))
                return {};
            value = value * (hex ? 16u : 10u) + (std::uint64_t) digit;
        }

        // Rejects a missing ";", no digits ("&#;"), zero, values past U+10FFFF and the UTF-16
        // surrogate range, so every accepted value can be written as UTF-8.
        if (p == end || p == digits || value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return {};

        // Example: "&#x41;" gives 0x41 ('A'); p stops on the ";" five bytes after the "&", so the
        // length is 6.
        return { (std::uint32_t) value, (size_t) (p - (text.data() + pos)) + 1 };
    }

    bool referencesAreValid (std::string_view text) noexcept
    {
        // Each search resumes after the whole reference just read. One bad "&" fails the whole
        // text, while a text with no "&" at all is valid.
        for (auto pos = text.find ('&'); pos != npos; pos = text.find ('&', pos))
        {
            const auto reference = readReference (text, pos);
            if (reference.length == 0)
                return false;
            pos += reference.length;
        }

        return true;
    }

    // Encodes a code point as one to four UTF-8 bytes; callers pass values readReference accepted,
    // or 0xfffd. Example: 0xe9 is below 0x800, so it becomes 0xc3 (0xc0 | 0xe9 >> 6) and 0xa9
    // (0x80 | the low six bits 0x29).
    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    /** Length of the well-formed UTF-8 sequence at pos (a lead byte of 0x80 or more), else 0. */
    size_t utf8SequenceLength (std::string_view text, size_t pos) noexcept
    {
        const auto lead = (unsigned char) text[pos];
        size_t length = 0;
        // The tighter second-byte ranges after 0xe0, 0xed, 0xf0 and 0xf4 reject overlong forms,
        // UTF-16 surrogates and code points past U+10FFFF, as UTF-8 requires. 0xc0, 0xc1 and 0xf5
        // and above are never accepted as leads.
        unsigned char low = 0x80, high = 0xbf;   // the range of the second byte

        if (lead >= 0xc2 && lead <= 0xdf)        length = 2;
        else if (lead == 0xe0)                   { length = 3; low = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xec)   length = 3;
        else if (lead == 0xed)                   { length = 3; high = 0x9f; }
        else if (lead >= 0xee && lead <= 0xef)   length = 3;
        else if (lead == 0xf0)                   { length = 4; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)   length = 4;
        else if (lead == 0xf4)                   { length = 4; high = 0x8f; }
        else                                     return 0;

        // A sequence cut off by the end of the text counts as malformed.
        if (pos + length > text.size())
            return 0;

        for (size_t i = 1; i < length; ++i)
        {
            const auto c = (unsigned char) text[pos + i];
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xbf))
                return 0;
        }

        return length;
    }

    /** One pass over the text; elements are kept as views into it on a stack no deeper than the
        bound, so neither the stack nor the time can grow beyond the text's own size. */
    class Reading
    {
    public:
        // The text is cut at its first zero byte. The stack reserves maxDepth entries (none for a
        // negative bound), so pushing within the bound never reallocates.
        Reading (std::string_view t, int depth, BoundedXmlReader::Handler& h)
            : text (t.substr (0, t.find ('\0'))), maxDepth (depth), handler (h)
        {
            openTags.reserve ((size_t) juce::jmax (0, maxDepth));
        }

        BoundedXmlReader::Result run()
        {
            // A leading UTF-8 byte order mark is skipped before anything else is read.
            if (startsWith ("\xef\xbb\xbf"))
                pos = 3;

            bool rootSeen = false;

            for (;;)
            {
                // Once the root's end tag pops the last open element the document counts as read,
                // and whatever follows is never looked at.
                if (rootSeen && openTags.empty())
                    return {};

                const auto next = text.find ('<', pos);
                const auto between = text.substr (pos, (next == npos ? text.size() : next) - pos);

                // Before the root only whitespace may stand between markup. Inside it, text is
                // skipped, but every "&" must start a valid reference.
                if (openTags.empty())
                {
                    for (auto c : between)
                        if (! isSpace (c))
                            return malformed ("text outside the root element");
                }
                else if (! referencesAreValid (between))
                {
                    return malformed ("an unknown entity or a stray '&' in text");
                }

                // With no "<" left, everything so far has been checked, so the reason depends only
                // on whether a root was ever opened.
                if (next == npos)
                    return malformed (rootSeen ? "an element is not closed" : "no root element");

                pos = next;

                if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return malformed ("an unclosed processing instruction");
                }
                else if (startsWith ("<!--"))
                {
                    // Starting the search after "<!--" keeps "<!-->" from ending the comment at
                    // once.
                    pos += 4;
                    if (! skipPast ("-->"))
                        return malformed ("an unclosed comment");
                }
                else if (startsWith ("<![CDATA["))
                {
                    // CDATA is accepted only inside the root, and its content is not checked for
                    // references.
                    if (openTags.empty())
                        return malformed ("a CDATA section outside the root element");
                    pos += 9;
                    if (! skipPast ("]]>"))
                        return malformed ("an unclosed CDATA section");
                }
                else if (BoundedXmlReader::equalsIgnoringAsciiCase (text.substr (pos, 9), "<!DOCTYPE"))
                {
                    return refused ("a document type declaration");
                }
                else if (startsWith ("<!"))
                {
                    return malformed ("unknown markup");
                }
                else if (startsWith ("</"))
                {
                    if (auto result = readEndTag(); result.outcome != BoundedXmlReader::Outcome::read)
                        return result;
                }
                else
                {
                    if (auto result = readStartTag(); result.outcome != BoundedXmlReader::Outcome::read)
                        return result;
                    // Set only after a start tag succeeds. An empty root such as "<a/>" sets it
                    // with the stack still empty, so the next turn returns read.
                    rootSeen = true;
                }
            }
        }

    private:
        BoundedXmlReader::Result readStartTag()
        {
            ++pos;
            const auto tag = readName();
            if (tag.empty())
                return malformed ("a tag without a name");

            // The bound is checked before the attributes are read. With maxDepth 2, a root and one
            // child are accepted and a grandchild is refused, even an empty one; a maxDepth of 0
            // or less refuses the root itself.
            if ((int) openTags.size() >= maxDepth)
                return refused ("elements nested deeper than " + juce::String (maxDepth) + " levels");

            // The vector is reused for every tag, so the reference the handler gets is only good
            // during its call; the views in it point into text.
            attributes.clear();
            bool empty = false;

            for (;;)
            {
                skipSpace();
                if (pos >= text.size())
                    return malformed ("an unclosed tag");

                if (text[pos] == '>')
                {
                    ++pos;
                    break;
                }

                if (startsWith ("/>"))
                {
                    pos += 2;
                    empty = true;
                    break;
                }

                const auto name = readName();
                if (name.empty())
                    return malformed ("a bad attribute");

                skipSpace();
                if (pos >= text.size() || text[pos] != '=')
                    return malformed ("an attribute without a value");
                ++pos;
                skipSpace();

                if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                    return malformed ("an unquoted attribute value");

                const auto quote = text[pos++];
                // The value runs to the next matching quote, so it may hold the other quote, "<"
                // or ">". Duplicate attribute names are not rejected here.
                const auto close = text.find (quote, pos);
                if (close == npos)
                    return malformed ("an unclosed attribute value");

                const auto value = text.substr (pos, close - pos);
                if (! referencesAreValid (value))
                    return malformed ("an unknown entity or a stray '&' in an attribute");

                attributes.push_back ({ name, value });
                pos = close + 1;
            }

            // Called before the element's children are read, with depth equal to the number of
            // open ancestors, 0 for the root.
            handler.startElement ((int) openTags.size(), tag, attributes);

            // An empty element is reported but never pushed, so it needs no end tag.
            if (! empty)
                openTags.push_back (tag);

            return {};
        }

        BoundedXmlReader::Result readEndTag()
        {
            if (openTags.empty())
                return malformed ("an end tag outside the root element");

            pos += 2;
            const auto name = readName();
            skipSpace();

            if (pos >= text.size() || text[pos] != '>')
                return malformed ("a bad end tag");
            ++pos;

            // Names compare byte for byte, so "</A>" does not close "<a>". An end tag without a
            // name also fails here, since names on the stack are never empty.
            if (name != openTags.back())
                return malformed ("an end tag that does not match its start tag");

            openTags.pop_back();
            return {};
        }

        bool startsWith (std::string_view prefix) const noexcept
        {
            // substr shortens a length that runs past the end, so a prefix that does not fit
            // simply does not match.
            return text.substr (pos, prefix.size()) == prefix;
        }

        bool skipPast (std::string_view terminator) noexcept
        {
            // On success pos lands just after the terminator; on failure pos is left where it was.
            const auto found = text.find (terminator, pos);
            if (found == npos)
                return false;
            pos = found + terminator.size();
            return true;
        }

        void skipSpace() noexcept
        {
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;
        }

        // Returns an empty view when pos does not start a name. Callers treat that as an error,
        // readEndTag through its comparison with the open tag.
        std::string_view readName() noexcept
        {
            const auto start = pos;
            while (pos < text.size() && isNameByte (text[pos]))
                ++pos;
            return text.substr (start, pos - start);
        }

        static BoundedXmlReader::Result malformed (const juce::String& reason)
        {
            return { BoundedXmlReader::Outcome::malformed, reason };
        }

        static BoundedXmlReader::Result refused (const juce::String& reason)
        {
            return { BoundedXmlReader::Outcome::refused, reason };
        }

        // Every view in openTags and attributes points into this text, so the caller's buffer must
        // outlive the read.
        std::string_view text;
        // The next byte to read; it only ever moves forward.
        size_t pos = 0;
        const int maxDepth;
        BoundedXmlReader::Handler& handler;
        std::vector<std::string_view> openTags;
        std::vector<BoundedXmlReader::Attribute> attributes;
    };
} // namespace

BoundedXmlReader::Result BoundedXmlReader::read (std::string_view text, int maxDepth, Handler& handler)
{
    return Reading (text, maxDepth, handler).run();
}

const BoundedXmlReader::Attribute* BoundedXmlReader::findAttribute (const std::vector<Attribute>& attributes,
                                                                   std::string_view name) noexcept
{
    // Returns the first match by exact, case-sensitive name, or nullptr when there is none.
    for (const auto& attribute : attributes)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

bool BoundedXmlReader::equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        // Only ASCII A to Z are folded; bytes of other scripts must match exactly.
        auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; };
        if (lower (a[i]) != lower (b[i]))
            return false;
    }

    return true;
}

juce::String BoundedXmlReader::decode (std::string_view escapedValue)
{
    std::string out;
    out.reserve (escapedValue.size());

    for (size_t pos = 0; pos < escapedValue.size();)
    {
        const auto c = escapedValue[pos];

        if (c == '&')
        {
            // An "&" that starts no valid reference falls through and is copied as a literal "&".
            if (const auto reference = readReference (escapedValue, pos); reference.length > 0)
            {
                appendUtf8 (out, reference.character);
                pos += reference.length;
                continue;
            }
        }

        if ((unsigned char) c < 0x80)
        {
            out += c;
            ++pos;
        }
        else if (const auto length = utf8SequenceLength (escapedValue, pos); length > 0)
        {
            out.append (escapedValue.substr (pos, length));
            pos += length;
        }
        else
        {
            // Each byte that starts no well-formed sequence becomes one U+FFFD, so a lone 0xff
            // gives the three bytes 0xef 0xbf 0xbd.
            appendUtf8 (out, 0xfffd);
            ++pos;
        }
    }

    // out now holds well-formed UTF-8 only, since every piece came from appendUtf8, a checked
    // sequence or an ASCII byte.
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace quorvane
