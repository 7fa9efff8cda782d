/*
 * Tests a bounded XML reader that walks text without recursion and reports each element start to a
 * handler. Recorder turns every call into a "depth:tag name=value" line with the values decoded,
 * so a test compares the whole element stream to a list of expected lines. outcomeOf keeps only
 * the outcome. The cases cover JUCE's own output read back, constructs the reader skips, the
 * nesting bound, document types and entities, malformed text, the zero-byte end, UTF-8 repair and
 * duplicate attributes.
 */
#include <gtest/gtest.h>

#include "support/HostileInputs.h"

#include "quorvane/BoundedXmlReader.h"

using quorvane::BoundedXmlReader;
using Outcome = BoundedXmlReader::Outcome;

namespace
{
/** Records each element as "depth:tag name=value ..." with the values decoded. */
struct Recorder : public BoundedXmlReader::Handler
{
    // Called once per element start, with 0 for the root; values arrive still escaped and are
    // decoded here, so the recorded lines show what a state reader would store.
    void startElement (int depth, std::string_view tag, const std::vector<BoundedXmlReader::Attribute>& attributes) override
    {
        juce::String line;
        line << depth << ":" << juce::String::fromUTF8 (tag.data(), (int) tag.size());
        for (const auto& a : attributes)
            line << " " << juce::String::fromUTF8 (a.name.data(), (int) a.name.size()) << "=" << BoundedXmlReader::decode (a.escapedValue);
        elements.add (line);
    }

    juce::StringArray elements;
};

// The default bound of 32 is the one the deep-nesting test expects in the refusal reason.
BoundedXmlReader::Result read (std::string_view text, Recorder& recorder, int maxDepth = 32)
{
    return BoundedXmlReader::read (text, maxDepth, recorder);
}

Outcome outcomeOf (std::string_view text, int maxDepth = 32)
{
    Recorder recorder;
    return read (text, recorder, maxDepth).outcome;
}

std::string textOf (const juce::String& s)
{
    return s.toStdString();
}
} // namespace

//==============================================================================
TEST (BoundedXmlReader, ReadsWhatJucesWriterWrites)
{
    // Every character a preset's texts can hold comes back as it was written, in the preset
    // file's format and in the single-line form of the host chunk.
    juce::String awkward;
    // Every code point from 1 to 0x2FF, then every 97th up to 0x3000, so control characters and
    // many scripts are covered without a huge string.
    for (juce::juce_wchar c = 1; c < 0x3000; c += (c < 0x300 ? 1 : 97))
        awkward << juce::String::charToString (c);
    awkward << juce::String::charToString ((juce::juce_wchar) 0x1f600) << "\r\n\t\"'<>&;";

    juce::XmlElement root ("vorn");
    root.setAttribute ("version", "1.0.1");
    root.setAttribute ("description", awkward);
    root.setAttribute ("author", juce::String::fromUTF8 ("Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac"));
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", "gain");
    param->setAttribute ("value", 0.30000001192092896);
    root.createNewChildElement ("graph_modes")->setAttribute ("clipper_post", 1);

    // Both JUCE's default multi-line format and its single-line form must read back the same three
    // elements.
    for (const auto& text : { root.toString(), root.toString (juce::XmlElement::TextFormat().singleLine()) })
    {
        Recorder recorder;
        const auto result = read (textOf (text), recorder);
        ASSERT_EQ (result.outcome, Outcome::read) << result.reason;
        ASSERT_EQ (recorder.elements.size(), 3);
        // The expected values come from JUCE's own getStringAttribute, so number formatting, such
        // as that of the double written for "value", is compared as JUCE stored it.
        EXPECT_EQ (recorder.elements[0], "0:vorn version=1.0.1 description=" + awkward + " author=" + root.getStringAttribute ("author"));
        EXPECT_EQ (recorder.elements[1], "1:PARAM id=gain value=" + param->getStringAttribute ("value"));
        EXPECT_EQ (recorder.elements[2], "1:graph_modes clipper_post=1");
    }
}

TEST (BoundedXmlReader, ReadsPastWhatTheStateDoesNotUse)
{
    Recorder recorder;
    // Leading bytes, a declaration, comments, text, entities, CDATA, a processing instruction and
    // everything after the root close produce no elements; only the four real elements are
    // recorded, and "</g >" with a space is accepted.
    const auto result = read ("\xef\xbb\xbf<?xml version=\"1.0\"?>\r\n<!-- saved by hand -->\r\n"
                              "<vorn a='single' b = \"spaced\">text &amp; &#65;&#x42;<![CDATA[<not> & an element]]>"
                              "<?pi inside?><!-- <x> --><PARAM id=\"x\"/><g><h/></g ></vorn>"
                              "<!-- after --> anything after the root <is> ignored",
                              recorder);
    ASSERT_EQ (result.outcome, Outcome::read) << result.reason;
    EXPECT_EQ (recorder.elements, juce::StringArray ({ "0:vorn a=single b=spaced", "1:PARAM id=x", "1:g", "2:h" }));
}

TEST (BoundedXmlReader, NestingIsBoundedAndTheBoundCountsTheRoot)
{
    // The bound counts the root: a, b, c are three levels, so a bound of 3 reads and 2 refuses,
    // while siblings at one level do not add depth.
    EXPECT_EQ (outcomeOf ("<a><b><c/></b></a>", 3), Outcome::read);
    EXPECT_EQ (outcomeOf ("<a><b><c/></b></a>", 2), Outcome::refused);
    EXPECT_EQ (outcomeOf ("<a><b/><b/><b/></a>", 2), Outcome::read);

    // Far deeper than any stack could take: refused after a few levels, without recursion.
    Recorder recorder;
    // After refusal the recorder holds exactly 32 elements, depths 0 to 31, so the reader stops at
    // the 33rd level rather than after reading everything.
    const auto deep = textOf (vorn_test::hostile::nested (100000));
    const auto result = read (deep, recorder);
    EXPECT_EQ (result.outcome, Outcome::refused);
    EXPECT_TRUE (result.reason.contains ("nested deeper than 32")) << result.reason;
    EXPECT_EQ (recorder.elements.size(), 32);
}

TEST (BoundedXmlReader, DocumentTypesAreRefusedAndEntitiesAreOnlyThePredefinedOnes)
{
    struct Case { const char* what; std::string text; Outcome outcome; };
    // A document type anywhere, in any case, is refused; an entity declaration inside the root is
    // merely malformed. Only the predefined entities are accepted, matched regardless of case, and
    // character references must lie in 1 to 0x10FFFF, avoid surrogates and have a bounded number
    // of digits.
    const std::vector<Case> cases {
        { "external document type", "<!DOCTYPE vorn SYSTEM \"/dev/zero\"><vorn/>", Outcome::refused },
        { "internal subset", "<!DOCTYPE vorn [<!ENTITY a \"b\">]><vorn a=\"&a;\"/>", Outcome::refused },
        { "lower case", "<!doctype vorn><vorn/>", Outcome::refused },
        { "inside the root", "<vorn><!DOCTYPE x></vorn>", Outcome::refused },
        { "entity declaration", "<vorn><!ENTITY a \"b\"></vorn>", Outcome::malformed },
        { "undefined entity", "<vorn author=\"&who;\"/>", Outcome::malformed },
        { "undefined entity in text", "<vorn>&who;</vorn>", Outcome::malformed },
        { "entity that runs on", "<vorn>&x</vorn><a>;</vorn>", Outcome::malformed },
        { "stray ampersand", "<vorn author=\"Bass & Lead\"/>", Outcome::malformed },
        { "character zero", "<vorn a=\"&#0;\"/>", Outcome::malformed },
        { "beyond Unicode", "<vorn a=\"&#x110000;\"/>", Outcome::malformed },
        { "surrogate", "<vorn a=\"&#xD800;\"/>", Outcome::malformed },
        { "too many digits", "<vorn a=\"&#00000000065;\"/>", Outcome::malformed },
        { "no digits", "<vorn a=\"&#;\"/>", Outcome::malformed },
        { "predefined in capitals", "<vorn a=\"&AMP;&Lt;\"/>", Outcome::read },
        { "character references", "<vorn a=\"&#65;&#x1F600;&#1114111;\"/>", Outcome::read },
    };

    for (const auto& c : cases)
        EXPECT_EQ (outcomeOf (c.text), c.outcome) << c.what;
}

TEST (BoundedXmlReader, MalformedDocuments)
{
    // The last case holds a zero byte inside the root; since text ends there, "<vorn>" is left
    // unclosed and so is malformed.
    const std::vector<std::string> cases {
        "", "   ", "no markup", "text<vorn/>", "<vorn>", "<vorn></other>", "<vorn><a></vorn>", "</vorn>",
        "<>", "<vorn a=1/>", "<vorn a=\"1/>", "<vorn a/>", "<vorn \"a\"=\"1\"/>", "<vorn a=\"1\"", "<vorn/ >",
        "<vorn><!-- open</vorn>", "<vorn><![CDATA[ open</vorn>", "<?xml open <vorn/>", "<vorn><!x></vorn>",
        "<![CDATA[x]]><vorn/>", std::string ("<vorn>\0</vorn>", 14),
    };

    for (const auto& text : cases)
        EXPECT_EQ (outcomeOf (text), Outcome::malformed) << "\"" << text << "\"";
}

TEST (BoundedXmlReader, TextEndsAtItsFirstZeroByte)
{
    // As JUCE's binary chunk ends with a zero byte, and as JUCE's reader stops at one.
    Recorder recorder;
    // The length 23 keeps the bytes after the zero in the view, proving the reader itself stops at
    // the zero.
    EXPECT_EQ (read (std::string ("<vorn a=\"1\"/>\0<garbage", 23), recorder).outcome, Outcome::read);
    EXPECT_EQ (recorder.elements, juce::StringArray ({ "0:vorn a=1" }));
}

TEST (BoundedXmlReader, DecodesEntitiesAndMendsBrokenUtf8)
{
    EXPECT_EQ (BoundedXmlReader::decode ("&amp;&lt;&gt;&quot;&apos;"), "&<>\"'");
    EXPECT_EQ (BoundedXmlReader::decode ("a&#233;b&#x1F600;"), juce::String::fromUTF8 ("a\xc3\xa9" "b\xf0\x9f\x98\x80"));
    EXPECT_EQ (BoundedXmlReader::decode ("\xe6\x97\xa5"), juce::String::fromUTF8 ("\xe6\x97\xa5"));

    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    // Each byte that cannot start or continue a valid sequence becomes one U+FFFD, so the two-byte
    // overlong form yields two and the three-byte surrogate form yields three.
    EXPECT_EQ (BoundedXmlReader::decode ("a\xff" "b"), "a" + replacement + "b");
    EXPECT_EQ (BoundedXmlReader::decode ("\xc3"), replacement);               // cut short
    EXPECT_EQ (BoundedXmlReader::decode ("\xc0\xaf"), replacement + replacement);  // overlong
    EXPECT_EQ (BoundedXmlReader::decode ("\xed\xa0\x80"), replacement + replacement + replacement);  // surrogate
    EXPECT_EQ (BoundedXmlReader::decode (""), "");
}

TEST (BoundedXmlReader, DuplicateAttributesAreAllHandedOver)
{
    // The handler decides; the state reader takes the first, as JUCE's lookups do.
    Recorder recorder;
    // Both values reach the handler in document order; choosing between them is left to the
    // handler.
    EXPECT_EQ (read ("<vorn a=\"1\" a=\"2\"/>", recorder).outcome, Outcome::read);
    EXPECT_EQ (recorder.elements, juce::StringArray ({ "0:vorn a=1 a=2" }));
}
