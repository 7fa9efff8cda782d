/*
 * Checks how MidiSequence, SequenceNote, ControllerLane and ControllerType write themselves to a
 * juce::ValueTree and read themselves back. It compares XML text with golden strings and feeds the
 * readers hand-written documents with wrong tags and missing, reversed or out-of-range attributes.
 * The fixture built by smallSequence must match smallSequenceXml in both directions, so the two
 * have to be edited together. A second group exercises MidiSequence's static SysEx helpers:
 * wrapping a note with an index and unwrapping it, adding and finding a loop-count marker, and
 * finding a sequence's end time. No test shares state with another.
 */
#include <gtest/gtest.h>

#include "support/CapturingLogger.h"
#include "support/SequenceTestSupport.h"
#include "vesk/sequencing/MidiSequence.h"

using vesk::ControllerLane;
using vesk::ControllerType;
using vesk::MidiSequence;
using vesk::SequenceNote;
using namespace vorn_sequence_test;

namespace
{

    // Lets a test hand a reader any XML, including documents whose root tag or children are not
    // what the writer produces, which is how the reader fallbacks below are reached.
    juce::ValueTree parse (const juce::String& xml)
    {
        return juce::ValueTree::fromXml (xml);
    }

    /** A small sequence with a note that has every modifier, a plain note, a loop and one lane of
        each kind. */
    MidiSequence smallSequence()
    {
        // The name, loop count, 3/4 signature and 2880-tick length all differ from a new
        // sequence's defaults, so each shows up as its own attribute in the golden XML.
        MidiSequence s;
        s.setName ("Riff");
        s.setLoopCount (2);
        s.setTimeSignature ({ 3, 4 });
        s.setLength (2880);

        // This note sets every modifier so the golden XML needs a mods child, and its Repeat id
        // 104 is checked after reading. The second note changes none of them, so it writes no mods
        // element.
        auto* a = s.notes.add (new SequenceNote (60, { 90, 110 }, 0, 480, 1));
        a->chance = 75;
        a->transposeMin = -2;
        a->transposeMax = 3;
        a->octaveMin = 1;
        a->octaveMax = 1;
        a->repeat = SequenceNote::Repeat (1, 104);
        s.notes.add (new SequenceNote (64, { 100, 100 }, 960, 240, 5));
        // The loop is set after setLength: 0 to 960 is shorter than the 2880-tick pattern, so it
        // is kept as a loop and not stored as no loop.
        s.setLoop (60, { 0, 960 });

        // Point arguments run timestamp, value, shape, curve, so { 0, 10, 0, 0.5f } writes value
        // 10, shape 0 and curve 0.5, as in the golden XML.
        ControllerLane cc ({ 0, 74, 1, "Cutoff" });
        cc.points.add ({ 0, 10, 0, 0.5f });
        cc.points.add ({ 960, 100, 2, 0.25f });
        s.lanes.add (cc);
        // A type-1 lane with number -1 writes no number attribute and has no points, so its
        // controller element holds only controller_type.
        s.lanes.add (ControllerLane (ControllerType (1, -1, 2)));
        // update runs after the notes are added. The model tests show it orders notes by start and
        // keeps equal starts in insertion order.
        s.update();
        return s;
    }

    // CRLF line ends, two-space indents and the wrapping of long attribute lists come from juce's
    // XML writer. The attribute order is the order in which toValueTree sets properties, so
    // changing either breaks this test and the fixed-point test.
    const char* smallSequenceXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<sequence length=\"2880\" time_signature_numerator=\"3\" time_signature_denominator=\"4\"\r\n"
        "          name=\"Riff\" loop_count=\"2\">\r\n"
        "  <notes>\r\n"
        "    <note number=\"60\" velocity_min=\"90\" velocity_max=\"110\" timestamp=\"0\"\r\n"
        "          length=\"480\" channel=\"1\">\r\n"
        "      <mods chance=\"75\" transpose_min=\"-2\" transpose_max=\"3\" octave_min=\"1\"\r\n"
        "            octave_max=\"1\" repeat_style=\"1\" repeat_count=\"104\"/>\r\n"
        "    </note>\r\n"
        "    <note number=\"64\" velocity_min=\"100\" velocity_max=\"100\" timestamp=\"960\"\r\n"
        "          length=\"240\" channel=\"5\"/>\r\n"
        "  </notes>\r\n"
        "  <loops>\r\n"
        "    <loop row=\"60\" start=\"0\" end=\"960\"/>\r\n"
        "  </loops>\r\n"
        "  <controllers>\r\n"
        "    <controller>\r\n"
        "      <controller_type type=\"0\" channel=\"1\" number=\"74\" name=\"Cutoff\"/>\r\n"
        "      <points>\r\n"
        "        <point timestamp=\"0\" value=\"10\" curve=\"0.5\" shape=\"0\"/>\r\n"
        "        <point timestamp=\"960\" value=\"100\" curve=\"0.25\" shape=\"2\"/>\r\n"
        "      </points>\r\n"
        "    </controller>\r\n"
        "    <controller>\r\n"
        "      <controller_type type=\"1\" channel=\"2\"/>\r\n"
        "    </controller>\r\n"
        "  </controllers>\r\n"
        "</sequence>\r\n";
}

TEST (SequenceTree, GoldenXmlOfASmallSequence)
{
    // Built in code, written out: text equality pins both the attribute set and its order.
    EXPECT_EQ (smallSequence().toValueTree().toXmlString(), juce::String (smallSequenceXml));
}

TEST (SequenceTree, XmlToTreeToXmlIsAFixedPoint)
{
    // Reading the golden XML and writing it again must give the same text, so the reader may drop
    // nothing the writer produces. The equivalence checks also tie the parsed model to the one
    // built in code.
    const auto read = MidiSequence::fromValueTree (parse (smallSequenceXml));
    EXPECT_EQ (read.toValueTree().toXmlString(), juce::String (smallSequenceXml));
    EXPECT_TRUE (read.isEquivalent (smallSequence()));
    EXPECT_TRUE (read.hasEquivalentLanes (smallSequence()));
    // The repeat is stored as repeat_count="104" and comes back as the division with id 104.
    EXPECT_EQ (read.notes[0]->repeat.division.getId(), 104);
    EXPECT_EQ (read.getLoopCount(), 2);
    EXPECT_EQ (read.getName(), "Riff");
}

TEST (SequenceTree, EmptySequenceWritesOnlyItsDefaults)
{
    // A new sequence writes only its length and time signature. It writes no name, loop_count,
    // notes or loops, but it still writes an empty controllers element.
    EXPECT_EQ (MidiSequence().toValueTree().toXmlString(),
               juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                             "<sequence length=\"3840\" time_signature_numerator=\"4\" time_signature_denominator=\"4\">\r\n"
                             "  <controllers/>\r\n"
                             "</sequence>\r\n"));
}

TEST (SequenceTree, LoopRows)
{
    MidiSequence s;
    // A start of -1 with a real end survives the round trip unchanged, and row 127 is the last row
    // the table holds.
    s.setLoop (3, { -1, 500 });
    s.setLoop (127, { 10, 20 });
    const auto read = MidiSequence::fromValueTree (s.toValueTree());
    EXPECT_EQ (read.getLoop (3), MidiSequence::Loop (-1, 500));
    EXPECT_EQ (read.getLoop (127), MidiSequence::Loop (10, 20));

    // This single document tests several reader rules: a reversed loop, a child tag other than
    // loop, rows 200 and -1 outside the table, and a second loops element with a loop that has no
    // row.
    const auto reversed = MidiSequence::fromValueTree (parse ("<sequence length=\"3840\"><loops>"
                                                              "<loop row=\"5\" start=\"900\" end=\"400\"/>"
                                                              "<other row=\"6\" start=\"1\" end=\"2\"/>"
                                                              "<loop row=\"200\" start=\"1\" end=\"2\"/>"
                                                              "<loop row=\"-1\" start=\"1\" end=\"2\"/>"
                                                              "</loops><loops><loop start=\"7\" end=\"8\"/></loops></sequence>"));
    // An end before the start is raised to the start, so 900 to 400 reads as 900 to 900.
    EXPECT_EQ (reversed.getLoop (5), MidiSequence::Loop (900, 900));
    EXPECT_EQ (reversed.getLoop (6), MidiSequence::Loop (1, 2)); // any child type reads as a loop
    EXPECT_EQ (reversed.getLoop (0), MidiSequence::Loop (7, 8)); // a missing row is row 0
    // Rows 200 and -1 are dropped instead of growing the table, which stays at 128 rows.
    EXPECT_EQ (reversed.loops.size(), 128);
}

TEST (SequenceTree, SequenceReaderDefaults)
{
    // A missing length reads as 0 and a missing loop_count as -1. A numerator of 0 makes the pair
    // invalid, and the whole signature falls back to 4/4, so the stored denominator of 8 is not
    // kept.
    const auto bare = MidiSequence::fromValueTree (parse ("<sequence time_signature_numerator=\"0\" time_signature_denominator=\"8\"/>"));
    EXPECT_EQ (bare.getLength(), 0);
    EXPECT_EQ (bare.getTimeSignature(), vesk::TimeSignature (4, 4));
    EXPECT_EQ (bare.getLoopCount(), -1);
    EXPECT_TRUE (bare.getName().isEmpty());

    // With a root tag other than sequence the length attribute is not read, and the default 3840
    // stands.
    const auto other = MidiSequence::fromValueTree (parse ("<pattern length=\"5\"/>"));
    EXPECT_EQ (other.getLength(), 3840);

    const auto sixEight = MidiSequence::fromValueTree (parse ("<sequence length=\"100\" time_signature_numerator=\"6\" time_signature_denominator=\"8\"/>"));
    EXPECT_EQ (sixEight.getTimeSignature(), vesk::TimeSignature (6, 8));
}

TEST (SequenceTree, StoredLengthsBeyondTheLongestPatternAreReadAsItAndLogged)
{
    // Mended: the reader took any stored length, and rendering costs what the length asks for: a
    // 211-byte tree with a length of 10^7 over a one-tick loop rendered 20 million events in 13 s
    // and 2.2 GB. As a split count beyond a note's ticks keeps the note, a length beyond the
    // longest pattern keeps the pattern, cut to that length.
    constexpr auto longest = MidiSequence::maxLength;
    // Each case gives the stored text, the length expected after reading, and whether one log line
    // is expected. Values above the longest pattern read as maxLength, including one beyond int
    // range. A negative length is kept and not logged, because only the top is bounded.
    struct Case { juce::String stored; int read; bool logged; };
    const Case cases[] {
        { "3840", 3840, false },
        { juce::String (longest), longest, false },
        { juce::String (longest + 1), longest, true },
        { "10000000", longest, true },
        { "1761611520", longest, true },   // one flipped byte of a stored tree
        { "2147483647", longest, true },
        { "10000000000", longest, true },  // beyond what an int holds
        { "-5", -5, false },
    };

    for (const auto& c : cases)
    {
        vorn_test::CapturingLogger log;
        // The note, the loop on row 60 and the name must read the same in every case, so a clamped
        // length leaves the rest of the tree intact.
        const auto read = MidiSequence::fromValueTree (parse ("<sequence length=\"" + c.stored + "\" name=\"Long\"><notes>"
                                                              "<note number=\"60\" timestamp=\"0\" length=\"10\"/></notes>"
                                                              "<loops><loop row=\"60\" start=\"0\" end=\"1\"/></loops></sequence>"));
        EXPECT_EQ (read.getLength(), c.read) << c.stored;
        EXPECT_EQ (read.notes.size(), 1) << c.stored;
        EXPECT_EQ (read.getLoop (60), MidiSequence::Loop (0, 1)) << c.stored;
        EXPECT_EQ (read.getName(), "Long") << c.stored;

        const auto line = "Read a stored sequence's length of " + c.stored + " ticks as " + juce::String (longest)
                        + ", the longest a pattern may be";
        // The log must hold exactly this line when logged is true, and nothing at all otherwise.
        EXPECT_EQ (log.lines.joinIntoString ("\n"), c.logged ? line : juce::String()) << c.stored;
    }
}

TEST (SequenceTree, NoteModsAndChannels)
{
    SequenceNote plain (60, { 100, 100 }, 0, 10, 1);
    // A note whose modifiers are all at their defaults writes no mods child.
    EXPECT_FALSE (plain.toValueTree().getChildWithName ("mods").isValid());

    auto fixed = plain;
    fixed.transposeMin = fixed.transposeMax = 3;
    // Equal transpose bounds are still written, but octave_min, which was never changed, is left
    // out: mods hold only the fields that differ from the defaults.
    const auto mods = fixed.toValueTree().getChildWithName ("mods");
    EXPECT_EQ ((int) mods["transpose_min"], 3);
    EXPECT_EQ ((int) mods["transpose_max"], 3);
    EXPECT_FALSE (mods.hasProperty ("octave_min"));

    // A transpose max below its min is raised to the min. A missing channel reads as 1 and a
    // missing chance as 100.
    const auto raised = SequenceNote::fromValueTree (parse ("<note><mods transpose_min=\"5\" transpose_max=\"2\"/></note>"));
    EXPECT_EQ (raised.transposeMin, 5);
    EXPECT_EQ (raised.transposeMax, 5);
    EXPECT_EQ (raised.channel, 1);
    EXPECT_EQ (raised.chance, 100);

    // Velocity follows the same rule: a max of 20 under a min of 80 becomes 80.
    const auto velocities = SequenceNote::fromValueTree (parse ("<note velocity_min=\"80\" velocity_max=\"20\" channel=\"5\"/>"));
    EXPECT_EQ (velocities.velocityMin, 80);
    EXPECT_EQ (velocities.velocityMax, 80);
    EXPECT_EQ (velocities.channel, 5);

    // Under a wrong tag the note reader yields zeros, not its defaults, so the channel is 0 here
    // instead of the 1 a missing attribute gives.
    const auto wrong = SequenceNote::fromValueTree (parse ("<notes number=\"9\"/>"));
    EXPECT_EQ (wrong.number, 0);
    EXPECT_EQ (wrong.channel, 0);
    EXPECT_EQ (wrong.velocityMax, 0);

    // repeat_count is read both as the count and as a division id. 999 matches no id, so the
    // division falls back to 1/16 (id 104), as GridDivision::fromId does for unknown ids.
    const auto unknownGrid = SequenceNote::fromValueTree (parse ("<note><mods repeat_style=\"1\" repeat_count=\"999\"/></note>"));
    EXPECT_EQ (unknownGrid.repeat.division.getId(), 104);
    EXPECT_EQ (unknownGrid.repeat.count, 999);

    SequenceNote five (60, { 100, 100 }, 0, 10, 5);
    EXPECT_NE (five, plain); // the channel is part of a note's identity
    EXPECT_EQ (SequenceNote::fromValueTree (five.toValueTree()), five);
}

TEST (SequenceTree, LaneReader)
{
    // Without a controller_type child the lane keeps the default type (0, 1, 1), and its points
    // are not read either.
    const auto noType = ControllerLane::fromValueTree (parse ("<controller><points><point timestamp=\"3\"/></points></controller>"));
    EXPECT_EQ (noType.type, ControllerType (0, 1, 1));
    EXPECT_TRUE (noType.points.isEmpty());

    // A controller_type with only a channel reads as type 1 with number -1. Every child of a
    // points element reads as a point, and every points element counts, so three points result. A
    // missing value, shape or curve reads as 0.
    const auto pitch = ControllerLane::fromValueTree (parse ("<controller><controller_type channel=\"3\"/>"
                                                             "<points><point timestamp=\"3\" value=\"-5\"/><x shape=\"2\"/></points>"
                                                             "<points><point timestamp=\"9\" curve=\"0.75\"/></points></controller>"));
    EXPECT_EQ (pitch.type, ControllerType (1, -1, 3));
    ASSERT_EQ (pitch.points.size(), 3);
    EXPECT_EQ (pitch.points[0], ControllerLane::Point (3, -5, 0, 0.0f));
    EXPECT_EQ (pitch.points[1].shape, 2);
    EXPECT_EQ (pitch.points[2].curve, 0.75f);

    // A type-1 controller writes no number attribute, while a type-0 controller writes its number.
    EXPECT_FALSE (ControllerLane (ControllerType (1, 7, 1)).toValueTree().getChild (0).hasProperty ("number"));
    EXPECT_EQ ((int) ControllerLane (ControllerType (0, 7, 1)).toValueTree().getChild (0)["number"], 7);
    EXPECT_EQ (ControllerLane::fromValueTree (parse ("<lane/>")).type, ControllerType (0, 1, 1));

    ControllerType t (0, 5, 2);
    // ControllerType::fromValueTree ignores a tree with the wrong tag and leaves the existing type
    // untouched.
    t.fromValueTree (parse ("<other type=\"1\"/>"));
    EXPECT_EQ (t, ControllerType (0, 5, 2));
}

TEST (SequenceTree, Equivalence)
{
    auto a = smallSequence();
    auto b = smallSequence();
    // wrapTransposedNotesInSysEx is not part of equivalence, but a note's channel is.
    b.wrapTransposedNotesInSysEx = true;
    EXPECT_TRUE (a.isEquivalent (b));

    b.notes[1]->channel = 6;
    EXPECT_FALSE (a.isEquivalent (b));

    auto c = smallSequence();
    // A changed point value breaks both equivalence checks.
    c.lanes.getReference (0).points.getReference (1).value = 99;
    EXPECT_FALSE (a.isEquivalent (c));
    EXPECT_FALSE (a.hasEquivalentLanes (c));

    auto d = smallSequence();
    // Lane order does not matter to hasEquivalentLanes. The fixture's lanes differ from none at
    // all, but two empty sequences compare equal.
    d.lanes.swap (0, 1);
    EXPECT_TRUE (a.hasEquivalentLanes (d));
    EXPECT_FALSE (a.hasEquivalentLanes (MidiSequence()));
    EXPECT_TRUE (MidiSequence().hasEquivalentLanes (MidiSequence()));
}

TEST (SequenceTree, RoundTripKeepsTheOrderOfEqualStarts)
{
    // Mended: an unstable sort could reorder notes with equal starts on the way back.
    MidiSequence s;
    // Thirty notes in three groups of ten share starts of 0, 480 and 960. Identical XML after the
    // round trip means each group's order survives update and the reader.
    for (int i = 0; i < 30; ++i)
        s.notes.add (new SequenceNote (i + 30, { 100, 100 }, (i / 10) * 480, 100, 1));
    s.update();

    const auto xml = s.toValueTree().toXmlString();
    auto read = MidiSequence::fromValueTree (parse (xml));
    EXPECT_EQ (read.toValueTree().toXmlString(), xml);
    EXPECT_TRUE (read.isEquivalent (s));
}

//==============================================================================
TEST (SequenceSysEx, WrapAndUnwrap)
{
    const auto on = juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100).withTimeStamp (480.0);
    // Wrapping keeps the timestamp and encodes index 3 into the message. The exact bytes are
    // pinned here, so any change to the format shows up.
    const auto wrapped = MidiSequence::wrapNoteInSysEx (on, 3);
    EXPECT_EQ (bytes (wrapped), "F0 44 02 3C 64 67 F7");
    EXPECT_EQ (wrapped.getTimeStamp(), 480.0);

    int index = 0;
    // Unwrapping restores both the index and the original note bytes.
    const auto back = MidiSequence::unwrapNoteFromSysEx (wrapped, index);
    EXPECT_EQ (index, 3);
    EXPECT_EQ (bytes (back), bytes (on));
    EXPECT_EQ (back.getTimeStamp(), 480.0);

    // A velocity-0 note-on and a note-off wrap to the same leading bytes. Each index from -100 to
    // 27 gives its own last byte.
    EXPECT_EQ (bytes (MidiSequence::wrapNoteInSysEx (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 0), 3)), "F0 45 02 3C 00 67 F7");
    EXPECT_EQ (bytes (MidiSequence::wrapNoteInSysEx (juce::MidiMessage::noteOff (1, 60), -12)), "F0 45 01 3C 00 58 F7");
    EXPECT_EQ (bytes (MidiSequence::wrapNoteInSysEx (juce::MidiMessage::noteOn (16, 127, (juce::uint8) 127), -100)), "F0 44 10 7F 7F 00 F7");

    const auto cc = juce::MidiMessage::controllerEvent (1, 7, 100);
    // Messages that are not notes pass through wrapNoteInSysEx unchanged.
    EXPECT_EQ (bytes (MidiSequence::wrapNoteInSysEx (cc, 3)), bytes (cc));

    // The index is preset to 42 so the test can see that unwrapping a non-SysEx message, a foreign
    // SysEx, or a short one returns the message as it is and leaves the index alone.
    index = 42;
    EXPECT_EQ (bytes (MidiSequence::unwrapNoteFromSysEx (cc, index)), bytes (cc));
    const juce::uint8 other[] = { 'X', 1, 2, 3, 4 };
    const auto foreign = juce::MidiMessage::createSysExMessage (other, 5);
    EXPECT_EQ (bytes (MidiSequence::unwrapNoteFromSysEx (foreign, index)), bytes (foreign));
    const juce::uint8 shortOne[] = { 'D', 1, 2 };
    EXPECT_EQ (MidiSequence::unwrapNoteFromSysEx (juce::MidiMessage::createSysExMessage (shortOne, 3), index).isSysEx(), true);
    EXPECT_EQ (index, 42);

    // Off-table channel and note bytes map as MIDI does, without tripping over the note-on's checks.
    const juce::uint8 odd[] = { 'E', 0, 0x7f, 0x7f, 0x7f };
    // Here 27, the top of the valid index range, comes back out, and a channel byte of 0 still
    // yields channel 1.
    const auto off = MidiSequence::unwrapNoteFromSysEx (juce::MidiMessage::createSysExMessage (odd, 5), index);
    EXPECT_TRUE (off.isNoteOff());
    EXPECT_EQ (off.getChannel(), 1);
    EXPECT_EQ (index, 27);
}

TEST (SequenceSysEx, ValidIndexRangeKeepsDataBytesBelow0x80)
{
    // Across the valid index range from -100 to 27, every data byte stays under 0x80 and the index
    // round-trips exactly.
    for (int index = -100; index <= 27; ++index)
    {
        const auto m = MidiSequence::wrapNoteInSysEx (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), index);
        for (int i = 1; i < m.getRawDataSize() - 1; ++i)
            ASSERT_LT (m.getRawData()[i], 0x80) << index;
        int back = 0;
        MidiSequence::unwrapNoteFromSysEx (m, back);
        EXPECT_EQ (back, index);
    }

    // Outside the documented range: a message all the same, no overflow or crash.
    for (auto index : { 28, 200, -101, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
        EXPECT_EQ (MidiSequence::wrapNoteInSysEx (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), index).getRawDataSize(), 7);

    // Marker counts from -2 to 125 round-trip through find, and each one's data byte stays under
    // 0x80. Counts outside that range still produce a 4-byte message.
    for (int count = -2; count <= 125; ++count)
    {
        juce::MidiMessageSequence s;
        MidiSequence::addMarkerSysEx (s, count);
        ASSERT_LT (s.getEventPointer (0)->message.getRawData()[2], 0x80) << count;
        EXPECT_EQ (MidiSequence::findMarkerSysEx (s, false), count);
    }

    for (auto count : { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 126, -3 })
    {
        juce::MidiMessageSequence s;
        MidiSequence::addMarkerSysEx (s, count);
        EXPECT_EQ (s.getEventPointer (0)->message.getRawDataSize(), 4);
    }
}

TEST (SequenceSysEx, LoopCountMarker)
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    // A sequence with no marker reports -1.
    EXPECT_EQ (MidiSequence::findMarkerSysEx (s, false), -1);

    // The marker goes in as a second event. Finding with false leaves it in place, and finding
    // with true removes it, so a second search returns -1.
    MidiSequence::addMarkerSysEx (s, 3);
    EXPECT_EQ (bytes (s.getEventPointer (1)->message), "F0 2A 05 F7");
    EXPECT_EQ (MidiSequence::findMarkerSysEx (s, false), 3);
    EXPECT_EQ (s.getNumEvents(), 2);
    EXPECT_EQ (MidiSequence::findMarkerSysEx (s, true), 3);
    EXPECT_EQ (s.getNumEvents(), 1);
    EXPECT_EQ (MidiSequence::findMarkerSysEx (s, true), -1);

    juce::MidiMessageSequence notSet;
    // A count of -1 still adds a marker, with its own data byte.
    MidiSequence::addMarkerSysEx (notSet, -1);
    EXPECT_EQ (bytes (notSet.getEventPointer (0)->message), "F0 2A 01 F7");
}

TEST (SequenceSysEx, EndTime)
{
    juce::MidiMessageSequence s;
    // An empty sequence ends at 0, and a lone event at 10.4 gives 10.
    EXPECT_EQ (MidiSequence::getEndTime (s), 0);
    s.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10.4);
    EXPECT_EQ (MidiSequence::getEndTime (s), 10);
    s.addEvent (juce::MidiMessage::endOfTrack(), 3840.0);
    s.addEvent (juce::MidiMessage::noteOff (1, 60), 5000.0);
    // Once an end-of-track event is present, its time of 3840 is the end, even though a note-off
    // comes later at 5000.
    EXPECT_EQ (MidiSequence::getEndTime (s), 3840);
}
