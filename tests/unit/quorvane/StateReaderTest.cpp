/*
 * Tests StateReader's three entry points. readChunk parses a binary state chunk against a
 * TestProcessor's parameter tree, readPresetHeader reads a preset's root attributes from raw
 * bytes, and readFile loads a file from disk under a byte bound. Each call returns an outcome or
 * status, and the assertions stream the result's reason on failure. Chunks come either from the
 * processor's own getStateInformation or from hostile::chunkOf wrapping text, so one reader is
 * checked on states the plug-in writes and on crafted ones. The file tests use the
 * PresetFolderTest fixture for a scratch folder under testHome.
 */
#include <gtest/gtest.h>

#include "support/HostileInputs.h"
#include "support/PresetFixture.h"

#include "quorvane/StateReader.h"

using namespace vorn_test;
using quorvane::StateReader;
using Outcome = StateReader::Outcome;
using Status = StateReader::FileContents::Status;

namespace
{
// Fixture alias so the file-system test below gets PresetFolderTest's scratch home without adding
// members.
class StateReaderFiles : public PresetFolderTest {};

// Copies the text's UTF-8 bytes without a terminator, so the size seen by readPresetHeader is
// exactly the text's length.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Wraps text in a chunk with hostile::chunkOf and reads it against the processor's live parameter
// tree, which supplies the values used when a PARAM is missing or unusable.
StateReader::Result readText (const juce::String& text, const TestProcessor& processor)
{
    const auto chunk = hostile::chunkOf (text);
    return StateReader::readChunk (chunk.getData(), (int) chunk.getSize(), processor.apvts);
}

/** The state as text, children and properties in order, for exact comparisons. */
juce::String describe (const juce::ValueTree& tree)
{
    // Single line and without header, so two states with the same content give identical strings
    // and a failed EXPECT_EQ shows both in full.
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

//==============================================================================
TEST (StateReader, AStateWrittenByTheProcessorComesBackWhole)
{
    // Round trip: every kind of content the reader keeps is set first (parameters, a graph_modes
    // flag and a root property) and must all survive.
    TestProcessor processor;
    processor.setValue ("gain", 3.25f);
    processor.setValue ("mode", 2.0f);
    processor.apvts.state.getOrCreateChildWithName ("graph_modes", nullptr).setProperty ("clipper_post", 1, nullptr);
    processor.apvts.state.setProperty ("author", "Someone", nullptr);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    const auto restored = StateReader::readChunk (chunk.getData(), (int) chunk.getSize(), processor.apvts);
    ASSERT_EQ (restored.outcome, Outcome::read) << restored.reason;
    // The chunk is the live state with the current preset's path added.
    auto expected = processor.apvts.copyState();
    // The processor has no preset loaded here, so the reader is expected to add preset_path as an
    // empty string.
    expected.setProperty ("preset_path", "", nullptr);
    EXPECT_TRUE (restored.state.isEquivalentTo (expected)) << describe (restored.state) << "\n" << describe (expected);
}

TEST (StateReader, KeepsOnlyWhatTheStateFormatHolds)
{
    // The live values set here matter: the expected text shows gain and shape falling back to 2.5
    // and 0.25 where their PARAM values are unusable.
    TestProcessor processor;
    processor.setValue ("gain", 2.5f);
    processor.setValue ("shape", 0.25f);

    const auto restored = readText (
        "<VORN version=\"1.0.1\" junk=\"x\" author=\"A\" author=\"B\" preset_path=\"/p.qpre\" description=\"d\" categories=\"c\">"
        "  text between"
        "  <PARAM id=\"mode\" value=\"2\" extra=\"y\"><deeper/></PARAM>"
        "  <PARAM id=\"mode\" value=\"1\"/>"                    // a second one for the same parameter
        "  <PARAM id=\"nothing_like_it\" value=\"1\"/>"
        "  <PARAM value=\"1\"/>"
        "  <PARAM id=\"gain\" value=\"loud\"/>"
        "  <PARAM id=\"shape\" value=\"\"/>"
        "  <PARAM id=\"enable\"/>"
        "  <graph_modes clipper_post=\"1\" clipper_low_band=\"0\" clipper_mid_band=\"7\" clipper_x=\"yes\"><g/></graph_modes>"
        "  <graph_modes clipper_single=\"1\"/>"
        "  <other><PARAM id=\"gain\" value=\"9\"/></other>"
        "</VORN>",
        processor);

    // Expected result, traced: the root tag comes out as vorn, and junk and the second author are
    // gone. Of the two mode entries only the first, value 2, remains. Unknown and id-less PARAMs
    // are dropped. Gain "loud" and shape "" keep the live 2.5 and 0.25. Enable with no value gets
    // 1.0. In graph_modes only the 0/1 clipper flags stay, and the second graph_modes, the text
    // and the other element vanish.
    ASSERT_EQ (restored.outcome, Outcome::read) << restored.reason;
    EXPECT_EQ (describe (restored.state),
               "<vorn version=\"1.0.1\" preset_path=\"/p.qpre\" author=\"A\" description=\"d\" categories=\"c\">"
               "<PARAM id=\"mode\" value=\"2.0\"/>"
               "<PARAM id=\"gain\" value=\"2.5\"/>"
               "<PARAM id=\"shape\" value=\"0.25\"/>"
               "<PARAM id=\"enable\" value=\"1.0\"/>"
               "<graph_modes clipper_post=\"1\" clipper_low_band=\"0\"/>"
               "</vorn>");
}

TEST (StateReader, EveryParameterHasAValueInTheState)
{
    // As JUCE reads a state, a parameter without a PARAM or without a value takes its default;
    // the state read says so, so that the one written next says what the plug-in does.
    TestProcessor processor;
    processor.setValue ("gain", 2.5f);
    processor.setValue ("shape", 0.25f);
    processor.setValue ("mode", 2.0f);

    // Here shape has no value attribute and gain has no PARAM at all, so both take their defaults,
    // 0.5 and -6.0, rather than the live 0.25 and 2.5 set above. Mode's 1 is kept.
    const auto restored = readText ("<vorn><PARAM id=\"shape\"/><PARAM id=\"mode\" value=\"1\"/></vorn>", processor);
    ASSERT_EQ (restored.outcome, Outcome::read);
    // Parameters missing from the input are appended after the ones that were read, here enable
    // and then gain.
    EXPECT_EQ (describe (restored.state),
               "<vorn><PARAM id=\"shape\" value=\"0.5\"/><PARAM id=\"mode\" value=\"1.0\"/>"
               "<PARAM id=\"enable\" value=\"1.0\"/><PARAM id=\"gain\" value=\"-6.0\"/></vorn>");

    // Restored, the parameters take those values.
    juce::MemoryBlock chunk;
    // The read state is fed back through the ordinary JUCE restore path to show that the values it
    // names are the ones the processor ends up with.
    juce::AudioProcessor::copyXmlToBinary (*restored.state.createXml(), chunk);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ (processor.value ("gain"), -6.0f);
    EXPECT_FLOAT_EQ (processor.value ("shape"), 0.5f);
    EXPECT_FLOAT_EQ (processor.value ("mode"), 1.0f);
}

TEST (StateReader, ParameterValuesMustBeFiniteNumbersWrittenInFull)
{
    // An empty optional means the value must be rejected. The cases mix strings with numeric and
    // void vars.
    struct Case { juce::var value; std::optional<double> expected; };
    // Accepted: plain decimals, surrounding spaces, a leading plus, exponents and numeric vars.
    // Rejected: empty or blank, words, units, hex, nan, infinities, 1e999 which overflows a
    // double, a decimal comma, and a void var.
    const std::vector<Case> cases {
        { "0.5", 0.5 }, { " -6.25 ", -6.25 }, { "+3", 3.0 }, { "1e-3", 0.001 }, { "2", 2.0 }, { 4.5, 4.5 }, { 3, 3.0 },
        { "", {} }, { "  ", {} }, { "loud", {} }, { "12dB", {} }, { "0x10", {} }, { "nan", {} }, { "inf", {} },
        { "-infinity", {} }, { "1e999", {} }, { "1,5", {} }, { std::numeric_limits<double>::infinity(), {} },
        { juce::var(), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateReader::parseParameterValue (c.value), c.expected) << c.value.toString();
}

TEST (StateReader, OverLongRootPropertiesAreDropped)
{
    // Whatever a state held, the one written next stays far within what is read back: each
    // character can take up to ten bytes once escaped.
    TestProcessor processor;
    // Exactly maxPropertyLength newlines, so author sits at the bound while description, one
    // character longer, goes past it.
    const auto longest = juce::String::repeatedString ("\n", StateReader::maxPropertyLength);
    const auto restored = readText ("<vorn version=\"1.0.1\" author=\"" + longest + "\" description=\"" + longest + "x\"/>", processor);

    ASSERT_EQ (restored.outcome, Outcome::read);
    // A value at the bound is kept whole, not trimmed. One past it loses the whole property rather
    // than being cut.
    EXPECT_EQ (restored.state.getProperty ("author").toString(), longest);
    EXPECT_FALSE (restored.state.hasProperty ("description"));
}

TEST (StateReader, GraphModesAreBoundedInNumber)
{
    TestProcessor processor;
    juce::String entries;
    // 1000 distinct 0/1 clipper flags, far more than maxGraphModes, to show the surplus is dropped
    // rather than the child being refused.
    for (int i = 0; i < 1000; ++i)
        entries << " clipper_" << i << "=\"1\"";

    const auto restored = readText ("<vorn><graph_modes" + entries + "/></vorn>", processor);
    ASSERT_EQ (restored.outcome, Outcome::read);
    EXPECT_EQ (restored.state.getChildWithName ("graph_modes").getNumProperties(), StateReader::maxGraphModes);
}

TEST (StateReader, ChunkHeadersAndBounds)
{
    TestProcessor processor;
    // A chunk in JUCE's copyXmlToBinary layout: a 4-byte magic number, then a 4-byte little-endian
    // text length, then the text.
    const auto good = hostile::chunkOf ("<vorn version=\"1.0.1\"/>");

    auto withLength = [&good] (juce::uint32 length)
    {
        auto chunk = good;
        // Overwrites bytes 4 to 7, the length field, least significant byte first.
        for (int i = 0; i < 4; ++i)
            static_cast<juce::uint8*> (chunk.getData())[4 + i] = (juce::uint8) (length >> (8 * i));
        return chunk;
    };

    auto outcome = [&processor] (const juce::MemoryBlock& chunk)
    {
        return StateReader::readChunk (chunk.getData(), (int) chunk.getSize(), processor.apvts).outcome;
    };

    EXPECT_EQ (outcome (good), Outcome::read);
    // A zero length, one with the top bit set (negative as a 32-bit int), and a length of 5 that
    // cuts the text mid-tag are all malformed.
    EXPECT_EQ (outcome (withLength (0)), Outcome::malformed);
    EXPECT_EQ (outcome (withLength (0x80000000u)), Outcome::malformed);
    EXPECT_EQ (outcome (withLength (5)), Outcome::malformed);               // the text cut short
    // A length far beyond the data is not an error; the reader stops at the end of the chunk.
    EXPECT_EQ (outcome (withLength (0x7fffffffu)), Outcome::read);          // read to the chunk's end
    EXPECT_EQ (StateReader::readChunk (nullptr, 100, processor.apvts).outcome, Outcome::malformed);
    // Null data and a chunk of only the 8-byte header are both malformed.
    EXPECT_EQ (StateReader::readChunk (good.getData(), 8, processor.apvts).outcome, Outcome::malformed);

    // The bound is on the text that would be read, checked before a byte of it is.
    const auto atTheBound = hostile::manyParameters (StateReader::maxStateBytes - 64);
    // 64 bytes of headroom keep the text plus chunk framing within maxStateBytes.
    EXPECT_EQ (outcome (hostile::chunkOf (atTheBound)), Outcome::read);
    // The claimed size is past the bound, so the reader must refuse from the size alone, before
    // parsing any of the text.
    const auto beyond = StateReader::readChunk (hostile::chunkOf (atTheBound + juce::String::repeatedString (" ", 128)).getData(),
                                                (int) (StateReader::maxStateBytes + 128), processor.apvts);
    EXPECT_EQ (beyond.outcome, Outcome::refused);
    EXPECT_EQ (beyond.reason, "larger than 1 MB");

    // A chunk with a different root tag is foreign, deeply nested elements are refused, and so is
    // a document that names an external DTD.
    EXPECT_EQ (outcome (hostile::chunkOf ("<other version=\"1.0.1\"/>")), Outcome::foreign);
    EXPECT_EQ (outcome (hostile::chunkOf (hostile::nested (40))), Outcome::refused);
    EXPECT_EQ (outcome (hostile::chunkOf (hostile::withExternalDoctype ("x.dtd"))), Outcome::refused);
}

TEST (StateReader, PresetHeadersTakeTheRootTagAsWritten)
{
    // Author, categories and description come back as their attribute values, wrapped in vars.
    const auto header = StateReader::readPresetHeader (bytesOf (presetText ({ { "gain", "1" } }, "vorn", "Me", "Bass, Lead", "Words &amp; more")));
    EXPECT_EQ (header.outcome, Outcome::read);
    EXPECT_EQ (header.author.toString(), "Me");
    EXPECT_EQ (header.categories.toString(), "Bass, Lead");
    EXPECT_EQ (header.description.toString(), "Words &amp; more");   // written escaped, read back as typed

    // Unlike readChunk, which accepted a VORN root above, the header reader only takes the
    // lowercase vorn tag as its own.
    EXPECT_EQ (StateReader::readPresetHeader (bytesOf (presetText ({}, "VORN"))).outcome, Outcome::foreign);
    // An absent attribute gives a void var, not an empty string.
    EXPECT_TRUE (StateReader::readPresetHeader (bytesOf ("<vorn/>")).author.isVoid());
    EXPECT_EQ (StateReader::readPresetHeader (bytesOf (hostile::nested (100))).outcome, Outcome::refused);
}

//==============================================================================
TEST_F (StateReaderFiles, OnlyRegularFilesWithinTheBoundAreRead)
{
    // Every kind of entry readFile must tell apart is made in one folder and read with a 1000-byte
    // bound.
    const auto folder = testHome().getChildFile ("files");
    folder.createDirectory();

    const auto regular = writeFile (folder.getChildFile ("regular.qpre"), "<vorn/>");
    const auto atBound = folder.getChildFile ("at-bound");
    const auto beyond = folder.getChildFile ("beyond");
    // truncate extends the empty files to 1000 and 1001 bytes, one at the bound and one just past
    // it.
    ASSERT_TRUE (atBound.create() && ::truncate (atBound.getFullPathName().toRawUTF8(), 1000) == 0);
    ASSERT_TRUE (beyond.create() && ::truncate (beyond.getFullPathName().toRawUTF8(), 1001) == 0);
    ASSERT_TRUE (hostile::makeLink (folder.getChildFile ("link.qpre"), regular.getFullPathName()));
    // Links to /dev/zero and to a missing target, plus a FIFO and a socket, cover entries whose
    // size or content a plain read cannot trust.
    ASSERT_TRUE (hostile::makeLink (folder.getChildFile ("zero.qpre"), "/dev/zero"));
    ASSERT_TRUE (hostile::makeLink (folder.getChildFile ("dangling.qpre"), folder.getChildFile ("gone").getFullPathName()));
    ASSERT_TRUE (hostile::makeFifo (folder.getChildFile ("fifo.qpre")));
    const int socket = hostile::makeSocket (folder.getChildFile ("socket.qpre"));
    ASSERT_GE (socket, 0);

    struct Case { const char* name; Status status; size_t size; };
    // Expected results: regular files and a link to one are read, oversized files and special
    // files are refused, missing targets are unreadable, and an empty name resolves to the folder
    // and is refused.
    const std::vector<Case> cases {
        { "regular.qpre", Status::read, 7 },   { "at-bound", Status::read, 1000 },   { "beyond", Status::refused, 0 },
        { "link.qpre", Status::read, 7 },      { "zero.qpre", Status::refused, 0 },  { "fifo.qpre", Status::refused, 0 },
        { "socket.qpre", Status::refused, 0 }, { "dangling.qpre", Status::unreadable, 0 },
        { "missing.qpre", Status::unreadable, 0 }, { "", Status::refused, 0 },     // the folder itself
    };

    for (const auto& c : cases)
    {
        const auto contents = StateReader::readFile (folder.getChildFile (c.name), 1000);
        EXPECT_EQ (contents.status, c.status) << c.name;
        EXPECT_EQ (contents.bytes.getSize(), c.size) << c.name;
        // Only refused results carry a reason. Read and unreadable ones leave it empty.
        EXPECT_EQ (contents.reason.isNotEmpty(), c.status == Status::refused) << c.name;
    }

    EXPECT_EQ (StateReader::readFile (beyond, 1000).reason, "larger than 1000 bytes");
    // The same 1001-byte file is read once the bound is raised to 64 KiB, so the refusal above
    // depends only on the bound.
    EXPECT_EQ (StateReader::readFile (beyond, 64 << 10).status, Status::read);
    ::close (socket);
}
