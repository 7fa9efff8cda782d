/*
 * Checks MidiSequence's editing model: its defaults, the 128-row loop table, stable ordering,
 * quantising, making notes monophonic, time scaling, row removal and moves, copies and moves. It
 * also covers controller lanes (type changes, lookup, display names, drawn paths) and the grid
 * helpers GridDivision, TimeSignature and MusicGridBase. starts and numbers flatten a sequence's
 * notes into arrays for whole-list comparison, and TestGrid gives MusicGridBase a settable length.
 * Many cases state exact tick, pixel and value numbers, so each test doubles as a worked example
 * of a mapping rule.
 */
#include <gtest/gtest.h>

#include "support/SequenceTestSupport.h"
#include "vesk/sequencing/MidiSequence.h"
#include "vesk/sequencing/MusicGridBase.h"

#include <chrono>
#include <future>
#include <thread>

using vesk::ControllerLane;
using vesk::ControllerType;
using vesk::GridDivision;
using vesk::MidiSequence;
using vesk::SequenceNote;
using vesk::TimeSignature;
using namespace vorn_sequence_test;

namespace
{
    // Lists each note's start in the sequence's current order, which after update is sorted order.
    juce::Array<int> starts (const MidiSequence& s)
    {
        juce::Array<int> result;
        for (auto* n : s.notes) result.add (n->timestamp);
        return result;
    }

    // Lists note numbers in current order, so row edits can be checked as one comparison.
    juce::Array<int> numbers (const MidiSequence& s)
    {
        juce::Array<int> result;
        for (auto* n : s.notes) result.add (n->number);
        return result;
    }

}

//==============================================================================
TEST (SequenceModel, NewSequenceDefaults)
{
    MidiSequence s;
    // Each of the 128 rows starts with the loop (-1, -1), meaning no loop, and a sequence without
    // notes reports a note range of (-1, -1).
    EXPECT_EQ (s.loops.size(), 128);
    for (const auto& loop : s.loops)
        EXPECT_EQ (loop, MidiSequence::Loop (-1, -1));
    EXPECT_EQ (s.getLength(), 3840);
    EXPECT_EQ (s.getTimeSignature(), TimeSignature (4, 4));
    EXPECT_TRUE (s.getName().isEmpty());
    EXPECT_EQ (s.getLoopCount(), -1);
    EXPECT_EQ (s.getContentEnd(), 0);
    EXPECT_FALSE (s.wrapTransposedNotesInSysEx);
    EXPECT_EQ (s.getNoteRange(), juce::Range<int> (-1, -1));
}

TEST (SequenceModel, WholePatternLoopIsStoredAsNoLoop)
{
    MidiSequence s;
    // A loop from 0 to the full 3840-tick length is stored as no loop. Half the pattern is stored
    // as given.
    s.setLoop (10, { 0, 3840 });
    EXPECT_EQ (s.getLoop (10), MidiSequence::Loop (-1, -1));
    s.setLoop (10, { 0, 1920 });
    EXPECT_EQ (s.getLoop (10), MidiSequence::Loop (0, 1920));

    // Rows outside 0 to 127 are ignored by setLoop, and getLoop answers (0, 0) for them, not (-1,
    // -1). The table stays at 128 rows.
    s.setLoop (128, { 5, 6 });
    s.setLoop (-1, { 5, 6 });
    EXPECT_EQ (s.getLoop (128), MidiSequence::Loop (0, 0));
    EXPECT_EQ (s.getLoop (-1), MidiSequence::Loop (0, 0));
    EXPECT_EQ (s.loops.size(), 128);
}

TEST (SequenceModel, ContentEndFollowsNotesAndLanePoints)
{
    MidiSequence s;
    addNote (s, 60, 100, 500);
    // The content end is the note's start plus its length, 100 + 500 = 600. A lane point at 900
    // then moves it to 900.
    EXPECT_EQ (s.getContentEnd(), 600);
    ControllerLane lane;
    lane.points.add ({ 900, 10, 0, 0.5f });
    s.saveLane (lane);
    EXPECT_EQ (s.getContentEnd(), 900);
}

TEST (SequenceModel, EqualStartsKeepTheirOrder)
{
    // Mended: the sort was unstable, so notes with equal starts could swap on every update.
    MidiSequence s;
    // Starts cycle through 0, 10 and 20 while note numbers rise with i. After update, equal starts
    // must therefore show rising numbers, which holds only if insertion order is kept.
    for (int i = 0; i < 40; ++i)
        s.notes.add (new SequenceNote (i, { 100, 100 }, (i % 3) * 10, 10, 1));
    s.update();

    for (int i = 1; i < s.notes.size(); ++i)
    {
        const auto* a = s.notes[i - 1];
        const auto* b = s.notes[i];
        ASSERT_LE (a->timestamp, b->timestamp);
        if (a->timestamp == b->timestamp)
            EXPECT_LT (a->number, b->number);
    }
}

struct QuantiseCase { int start; int expected; };
class SequenceQuantise : public ::testing::TestWithParam<QuantiseCase> {};

TEST_P (SequenceQuantise, SixteenthGrid)
{
    MidiSequence s;
    addNote (s, 60, GetParam().start, 100);
    // A 1/16 grid is 240 ticks. 130 is 0.54 of a step and goes to 240. Exact halves go to the even
    // multiple: 120 (0.5) gives 0, 360 (1.5) gives 480 and 600 (2.5) gives 480.
    s.quantiseNotes (GridDivision (16, 1));
    EXPECT_EQ (s.notes[0]->timestamp, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, SequenceQuantise, ::testing::Values (
    QuantiseCase { 130, 240 }, QuantiseCase { 110, 0 }, QuantiseCase { 120, 0 }, QuantiseCase { 360, 480 },
    QuantiseCase { 600, 480 }, QuantiseCase { 0, 0 }, QuantiseCase { 3839, 3840 }));

TEST (SequenceModel, QuantiseToTriplets)
{
    MidiSequence s;
    addNote (s, 60, 250, 10);
    s.quantiseNotes (GridDivision (16, 4)); // 160 ticks: 250 / 160 = 1.5625 -> 2
    EXPECT_EQ (s.notes[0]->timestamp, 320);
}

TEST (SequenceModel, MakeMonophonic)
{
    // Two notes start at 0 and the first, number 60, is kept. Its length of 100 becomes 480, the
    // distance to the next start, and the last note keeps its own length of 960.
    MidiSequence s;
    addNote (s, 60, 0, 100);
    addNote (s, 64, 0, 50);
    addNote (s, 67, 480, 960);
    s.makeMonophonic();

    ASSERT_EQ (s.notes.size(), 2);
    EXPECT_EQ (s.notes[0]->timestamp, 0);
    EXPECT_EQ (s.notes[0]->length, 480);
    EXPECT_EQ (s.notes[0]->number, 60); // the first of the equal starts stays
    EXPECT_EQ (s.notes[1]->timestamp, 480);
    EXPECT_EQ (s.notes[1]->length, 960);

    MidiSequence empty;
    // Making an empty sequence monophonic does nothing.
    empty.makeMonophonic();
    EXPECT_TRUE (empty.notes.isEmpty());

    MidiSequence three;
    addNote (three, 1, 0, 10);
    addNote (three, 2, 0, 10);
    addNote (three, 3, 0, 10);
    addNote (three, 4, 100, 10);
    three.makeMonophonic();
    EXPECT_EQ (starts (three), juce::Array<int> ({ 0, 100 }));
    EXPECT_EQ (three.notes[0]->length, 100); // lengthened up to the next start
}

TEST (SequenceModel, ScaleTime)
{
    // Scaling by 2 doubles loop bounds (100 to 150 becomes 200 to 300), note start and length,
    // lane point times (333 to 666) and the length (3840 to 7680). An unset loop stays at (-1,
    // -1).
    MidiSequence s;
    addNote (s, 60, 100, 50);
    s.setLoop (1, { 100, 150 });
    s.setLoop (2, { 0, 960 });
    ControllerLane lane;
    lane.points.add ({ 333, 5, 0, 0.5f });
    s.saveLane (lane);
    s.scaleTime (2.0f);

    EXPECT_EQ (s.getLoop (1), MidiSequence::Loop (200, 300));
    EXPECT_EQ (s.getLoop (2), MidiSequence::Loop (0, 1920));
    EXPECT_EQ (s.getLoop (3), MidiSequence::Loop (-1, -1));
    EXPECT_EQ (s.notes[0]->timestamp, 200);
    EXPECT_EQ (s.notes[0]->length, 100);
    EXPECT_EQ (s.lanes[0].points[0].timestamp, 666);
    EXPECT_EQ (s.getLength(), 7680);

    // A loop that comes to cover the whole pattern (7679 x 0.5 rounds to 3840) is stored as no loop.
    s.setLoop (4, { 0, 7679 });
    s.scaleTime (0.5f);
    EXPECT_EQ (s.getLoop (4), MidiSequence::Loop (-1, -1));
    EXPECT_EQ (s.getLoop (2), MidiSequence::Loop (0, 960));
}

TEST (SequenceModel, TheLengthStopsAtTheLongestPattern)
{
    // Mended: the length took any value, and rendering costs what the length asks for.
    constexpr auto longest = MidiSequence::maxLength;
    // Each case sets a length, scales it, and gives the length expected. Both setLength and
    // scaleTime stop at maxLength, even for a scale of 1e9, while a negative length is kept as is.
    struct Case { int set; float scale; int length; };
    const Case cases[] {
        { longest, 1.0f, longest },
        { longest + 1, 1.0f, longest },
        { std::numeric_limits<int>::max(), 1.0f, longest },
        { longest / 2 + 1, 2.0f, longest },
        { 3840, 1.0e9f, longest },
        { 3840, 2.0f, 7680 },
        { -10, 1.0f, -10 },
    };

    for (const auto& c : cases)
    {
        MidiSequence s;
        s.setLength (c.set);
        s.scaleTime (c.scale);
        EXPECT_EQ (s.getLength(), c.length) << c.set << " x " << c.scale;
    }
}

TEST (SequenceModel, ScaleTimeKeepsEndAtOrAfterStart)
{
    MidiSequence s;
    // Writing the table directly with loops.set skips setLoop's checks. When scaling moves the
    // start to 300, the end of -1 is raised to meet it.
    s.loops.set (5, { 100, -1 }); // an end that stays -1 while the start grows
    s.scaleTime (3.0f);
    EXPECT_EQ (s.getLoop (5), MidiSequence::Loop (300, 300));
}

TEST (SequenceModel, RemoveRowShiftsNotesAndLoops)
{
    MidiSequence s;
    addNote (s, 60, 0, 10);
    addNote (s, 61, 10, 10);
    addNote (s, 59, 20, 10);
    s.setLoop (61, { 100, 200 });
    s.setLoop (127, { 1, 2 });
    // Removing row 60 with true deletes note 60 and shifts everything above down by one: note 61
    // becomes 60, loop 61 moves to 60 and loop 127 to 126. Rows below are untouched, and the freed
    // top row gets no loop.
    s.removeRow (60, true);

    EXPECT_EQ (numbers (s), juce::Array<int> ({ 60, 59 }));
    EXPECT_EQ (s.getLoop (60), MidiSequence::Loop (100, 200));
    EXPECT_EQ (s.getLoop (126), MidiSequence::Loop (1, 2));
    EXPECT_EQ (s.getLoop (127), MidiSequence::Loop (-1, -1));
    EXPECT_EQ (s.loops.size(), 128);

    // With false, nothing shifts: note 59 is deleted, its loop is cleared, and row 60 keeps its
    // note and loop.
    s.removeRow (59, false);
    EXPECT_EQ (numbers (s), juce::Array<int> ({ 60 }));
    EXPECT_EQ (s.getLoop (59), MidiSequence::Loop (-1, -1));
    EXPECT_EQ (s.getLoop (60), MidiSequence::Loop (100, 200));
}

TEST (SequenceModel, RowsOutsideTheTableAreIgnored)
{
    // Mended: these appended a 129th loop row or pushed notes below 0.
    for (auto row : { -1, 128, 1000, std::numeric_limits<int>::min() })
    {
        MidiSequence s;
        addNote (s, 0, 0, 10);
        addNote (s, 127, 10, 10);
        s.setLoop (0, { 5, 50 });
        s.removeRow (row, true);
        s.moveRow (row, 0);
        s.moveRow (0, row);
        EXPECT_EQ (s.loops.size(), 128) << row;
        EXPECT_EQ (numbers (s), juce::Array<int> ({ 0, 127 })) << row;
        EXPECT_EQ (s.getLoop (0), MidiSequence::Loop (5, 50)) << row;
    }
}

TEST (SequenceModel, MoveRow)
{
    MidiSequence s;
    for (int n : { 10, 11, 12, 13 })
        addNote (s, n, n, 1);
    s.setLoop (10, { 1, 2 });
    s.setLoop (12, { 3, 4 });

    // Moving row 10 to 12 rotates rows 10 to 12: row 10's notes and loop go to 12, and rows 11 and
    // 12 each move down one. Row 10 ends up with row 11's empty loop.
    s.moveRow (10, 12);
    EXPECT_EQ (numbers (s), juce::Array<int> ({ 12, 10, 11, 13 }));
    EXPECT_EQ (s.getLoop (12), MidiSequence::Loop (1, 2));
    EXPECT_EQ (s.getLoop (11), MidiSequence::Loop (3, 4));
    EXPECT_EQ (s.getLoop (10), MidiSequence::Loop (-1, -1));

    s.moveRow (12, 10);
    EXPECT_EQ (numbers (s), juce::Array<int> ({ 10, 11, 12, 13 }));
    EXPECT_EQ (s.getLoop (10), MidiSequence::Loop (1, 2));
    EXPECT_EQ (s.getLoop (12), MidiSequence::Loop (3, 4));

    // Moving a row onto itself changes nothing.
    s.moveRow (11, 11);
    EXPECT_EQ (numbers (s), juce::Array<int> ({ 10, 11, 12, 13 }));
}

TEST (SequenceModel, CompactRowsAndNoteRange)
{
    MidiSequence s;
    // Notes on rows 70, 30, 70 and 50 start at 0, 10, 20 and 30, since each start is the current
    // note count times 10.
    for (int n : { 70, 30, 70, 50 })
        addNote (s, n, s.notes.size() * 10, 5);
    s.setLoop (70, { 1, 2 });

    EXPECT_EQ (s.getNoteRange(), juce::Range<int> (30, 70));
    // compactRows returns the three rows in use and renumbers them in pitch order: 30 to 0, 50 to
    // 1, 70 to 2. The loop stays on row 70 instead of following its notes.
    EXPECT_EQ (s.compactRows(), 3);
    EXPECT_EQ (numbers (s), juce::Array<int> ({ 2, 0, 2, 1 }));
    EXPECT_EQ (s.getLoop (70), MidiSequence::Loop (1, 2));
    EXPECT_EQ (s.getNoteRange(), juce::Range<int> (0, 2));
}

TEST (SequenceModel, CopiesAreDeepAndMovesTakeEveryField)
{
    MidiSequence s;
    addNote (s, 60, 0, 100);
    s.setLoop (60, { 10, 20 });
    s.setLength (7680);
    s.setTimeSignature ({ 6, 8 });
    s.setName ("riff");
    s.setLoopCount (3);
    s.wrapTransposedNotesInSysEx = true;
    s.saveLane (ControllerLane());

    // The copy owns its own note objects, so editing it leaves the source's note untouched.
    MidiSequence copy (s);
    copy.notes[0]->number = 1;
    EXPECT_EQ (s.notes[0]->number, 60);
    EXPECT_NE (copy.notes[0], s.notes[0]);

    MidiSequence assigned;
    // Copy assignment carries every field, wrapTransposedNotesInSysEx included.
    assigned = s;
    EXPECT_TRUE (assigned.isEquivalent (s));
    EXPECT_TRUE (assigned.wrapTransposedNotesInSysEx);

    // Mended: a move took only notes, lanes and loops, and left the source without its 128 rows.
    MidiSequence moved (std::move (copy));
    EXPECT_EQ (moved.getLength(), 7680);
    EXPECT_EQ (moved.getTimeSignature(), TimeSignature (6, 8));
    EXPECT_EQ (moved.getName(), "riff");
    EXPECT_EQ (moved.getLoopCount(), 3);
    EXPECT_TRUE (moved.wrapTransposedNotesInSysEx);
    EXPECT_EQ (moved.getLoop (60), MidiSequence::Loop (10, 20));
    EXPECT_EQ (moved.notes.size(), 1);
    EXPECT_EQ (moved.lanes.size(), 1);

    // After the move the source equals a new sequence, with a full 128-row loop table, no lanes
    // and the flag cleared.
    EXPECT_TRUE (copy.isEquivalent (MidiSequence())); // NOLINT: a moved-from sequence is an empty one
    EXPECT_EQ (copy.loops.size(), 128);
    EXPECT_TRUE (copy.lanes.isEmpty());
    EXPECT_FALSE (copy.wrapTransposedNotesInSysEx);

    MidiSequence target;
    // Move assignment carries the same fields and leaves the source in the same default state as
    // the move constructor.
    target = std::move (moved);
    EXPECT_EQ (target.getLength(), 7680);
    EXPECT_EQ (target.getName(), "riff");
    EXPECT_EQ (target.getLoopCount(), 3);
    EXPECT_TRUE (target.wrapTransposedNotesInSysEx);
    EXPECT_EQ (target.getTimeSignature(), TimeSignature (6, 8));
    EXPECT_TRUE (moved.isEquivalent (MidiSequence())); // NOLINT: as above
    EXPECT_EQ (moved.loops.size(), 128);
}

TEST (SequenceModel, SetLoopsKeepsTheTable128RowsLong)
{
    MidiSequence s;
    // A one-row list fills row 0, and the other 127 rows get the no-loop value. fillLoops sets
    // every row.
    s.setLoops ({ MidiSequence::Loop (1, 2) });
    EXPECT_EQ (s.loops.size(), 128);
    EXPECT_EQ (s.getLoop (0), MidiSequence::Loop (1, 2));
    EXPECT_EQ (s.getLoop (1), MidiSequence::Loop (-1, -1));
    s.fillLoops ({ 7, 8 });
    EXPECT_EQ (s.getLoop (127), MidiSequence::Loop (7, 8));
}

TEST (SequenceModel, InvalidTimeSignaturesAreRefused)
{
    MidiSequence s;
    // A numerator of 0 or below, or a denominator of 0, is refused and the signature stays 4/4.
    s.setTimeSignature ({ 0, 4 });
    s.setTimeSignature ({ 3, 0 });
    s.setTimeSignature ({ -3, 4 });
    EXPECT_EQ (s.getTimeSignature(), TimeSignature (4, 4));
    s.setTimeSignature ({ 3, 4 });
    EXPECT_EQ (s.getTimeSignature(), TimeSignature (3, 4));
    // In 3/4 a bar is 2880 ticks, so a 3840-tick pattern has bars at 0 and 2880. Beats every 960
    // ticks give 0, 960, 1920 and 2880.
    EXPECT_EQ (s.getBarPositions(), juce::Array<int> ({ 0, 2880 }));
    EXPECT_EQ (s.getBeatPositions().size(), 4);
}

//==============================================================================
TEST (SequenceLanes, LaneTypeRoundTrips)
{
    MidiSequence s;
    ControllerLane lane;
    for (int v : { 0, 64, 127 })
        lane.points.add ({ v, v, 0, 0.5f });
    s.lanes.add (lane);

    // Changing a CC lane to pitch bend maps 0 to -8192 and 127 to 8191, while 64 stays 64.
    // Changing back restores 0, 64 and 127 and adopts the new number, 7.
    s.setLaneType (0, { 1, -1, 1 });
    EXPECT_EQ (s.lanes[0].points[0].value, -8192);
    EXPECT_EQ (s.lanes[0].points[1].value, 64);
    EXPECT_EQ (s.lanes[0].points[2].value, 8191);

    s.setLaneType (0, { 0, 7, 1 });
    EXPECT_EQ (s.lanes[0].points[0].value, 0);
    EXPECT_EQ (s.lanes[0].points[1].value, 64);
    EXPECT_EQ (s.lanes[0].points[2].value, 127);
    EXPECT_EQ (s.lanes[0].type.number, 7);

    // Pitch bend -8192, 0 and 8191 become 0, 63 and 127 (integer division truncates).
    ControllerLane pitch (ControllerType (1, -1, 1));
    for (int v : { -8192, 0, 8191 })
        pitch.points.add ({ 0, v, 0, 0.5f });
    s.lanes.add (pitch);
    s.setLaneType (1, { 0, 1, 1 });
    EXPECT_EQ (s.lanes[1].points[0].value, 0);
    EXPECT_EQ (s.lanes[1].points[1].value, 63);
    EXPECT_EQ (s.lanes[1].points[2].value, 127);

    // Same kind: values stay; bad index: nothing.
    s.setLaneType (1, { 0, 5, 2 });
    EXPECT_EQ (s.lanes[1].points[1].value, 63);
    s.setLaneType (2, { 1, -1, 1 });
    s.setLaneType (-1, { 1, -1, 1 });
    EXPECT_EQ (s.lanes.size(), 2);
}

TEST (SequenceLanes, GetLaneIgnoresTheChannelSaveLaneDoesNot)
{
    MidiSequence s;
    ControllerLane first ({ 0, 1, 1 });
    first.points.add ({ 1, 1, 0, 0.5f });
    s.saveLane (first);

    // getLane matches on type and number but not channel, so asking for channel 2 returns the
    // channel-1 lane with its point.
    const auto found = s.getLane ({ 0, 1, 2 });
    EXPECT_EQ (found.type.channel, 1);
    EXPECT_EQ (found.points.size(), 1);

    ControllerLane second ({ 0, 1, 2 });
    second.points.add ({ 2, 2, 0, 0.5f });
    // saveLane does match the channel: a channel-2 lane is added beside the channel-1 lane. Saving
    // again on channel 2 replaces that lane's points and name.
    s.saveLane (second);
    EXPECT_EQ (s.lanes.size(), 2);

    ControllerLane replacement ({ 0, 1, 2, "Mod" });
    s.saveLane (replacement);
    EXPECT_EQ (s.lanes.size(), 2);
    EXPECT_TRUE (s.lanes[1].points.isEmpty());
    EXPECT_EQ (s.lanes[1].type.name, "Mod");

    // With no matching lane, getLane returns an empty lane of the requested type.
    const auto missing = s.getLane ({ 1, -1, 1 });
    EXPECT_EQ (missing.type.type, 1);
    EXPECT_TRUE (missing.points.isEmpty());

    // copyLanePoints copies the points but keeps the target lane's own type and channel. A target
    // index outside the list is ignored.
    s.copyLanePoints (0, 1);
    EXPECT_EQ (s.lanes[1].points, s.lanes[0].points);
    EXPECT_EQ (s.lanes[1].type.channel, 2);
    s.copyLanePoints (0, 5);
}

struct DisplayNameCase { ControllerType type; const char* expected; };
class SequenceLaneNames : public ::testing::TestWithParam<DisplayNameCase> {};

TEST_P (SequenceLaneNames, DisplayName)
{
    // The names shown follow these rules. A CC gets "CC n", plus a known controller name for 1 and
    // 7 but none for 3. Pitch bend reads "Pitch Bend", and type 5 also reads that way. A channel
    // suffix appears only when the channel is not 1, and a given name replaces the generated text
    // but still gets the suffix.
    EXPECT_EQ (ControllerLane (GetParam().type).getDisplayName(), juce::String (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (Cases, SequenceLaneNames, ::testing::Values (
    DisplayNameCase { { 0, 1, 2 }, "CC 1 - Modulation Wheel (Ch: 2)" },
    DisplayNameCase { { 0, 3, 1 }, "CC 3" },
    DisplayNameCase { { 0, 7, 1 }, "CC 7 - Volume" },
    DisplayNameCase { { 1, -1, 1 }, "Pitch Bend" },
    DisplayNameCase { { 1, -1, 3 }, "Pitch Bend (Ch: 3)" },
    DisplayNameCase { { 5, -1, 3 }, "Pitch Bend" },
    DisplayNameCase { { 0, 1, 1, "Filter" }, "Filter" },
    DisplayNameCase { { 1, -1, 2, "Bend" }, "Bend (Ch: 2)" }));

TEST (SequenceLanes, DefaultsAndPointArgumentOrder)
{
    // A default ControllerType is pitch bend on channel 1, but a default ControllerLane is CC 1 on
    // channel 1.
    EXPECT_EQ (ControllerType(), ControllerType (1, -1, 1));
    EXPECT_EQ (ControllerLane().type, ControllerType (0, 1, 1));
    const ControllerLane::Point p (10, 20, 2, 0.25f);
    EXPECT_EQ (p.shape, 2);
    EXPECT_EQ (p.curve, 0.25f);
}

TEST (SequenceLanes, CreatePath)
{
    ControllerLane lane;
    // A lane without points draws an empty path.
    EXPECT_TRUE (lane.createPath().isEmpty());

    lane.points.add ({ 100, 0, 0, 0.5f });
    lane.points.add ({ 200, 100, 1, 0.25f });
    lane.points.add ({ 400, 0, 2, 0.25f });

    juce::Array<int> kinds;
    juce::Array<juce::Point<float>> ends, controls;
    // The path starts at tick 0 at the first point's value, then reaches each point with a segment
    // picked by that point's shape: 0 a line, 1 a quadratic, 2 a cubic. Values are plotted
    // unflipped as y.
    const auto path = lane.createPath();
    for (juce::Path::Iterator it (path); it.next();)
    {
        kinds.add ((int) it.elementType);
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            ends.add ({ it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::quadraticTo)
        {
            controls.add ({ it.x1, it.y1 });
            ends.add ({ it.x2, it.y2 });
        }
        else if (it.elementType == juce::Path::Iterator::cubicTo)
        {
            controls.add ({ it.x1, it.y1 });
            controls.add ({ it.x2, it.y2 });
            ends.add ({ it.x3, it.y3 });
        }
    }

    using E = juce::Path::Iterator;
    EXPECT_EQ (kinds, juce::Array<int> ({ E::startNewSubPath, E::lineTo, E::quadraticTo, E::cubicTo }));
    EXPECT_EQ (ends, (juce::Array<juce::Point<float>> { juce::Point<float> (0, 0), { 100, 0 }, { 200, 100 }, { 400, 0 } }));
    // Quadratic: (100 + 100 x 0.25, 0 + 100 x 0.75) = (125, 75). Cubic: (250, -100 x 0.75 + 100 = 25)
    // and (200 + 200 x 0.75, 100 - 100 x 0.25 = 75).
    EXPECT_EQ (controls, (juce::Array<juce::Point<float>> { juce::Point<float> (125, 75), { 250, 25 }, { 350, 75 } }));
    // getControlPoint on the third point with the previous point and true gives the cubic's second
    // control point, (350, 75).
    EXPECT_EQ (lane.points[2].getControlPoint (lane.points[1], true), juce::Point<int> (350, 75));

    // Two values at one tick: a vertical piece, whatever its shape.
    for (int shape : { 0, 1, 2 })
    {
        ControllerLane vertical;
        vertical.points.add ({ 50, 0, 0, 0.5f });
        vertical.points.add ({ 50, 127, shape, 0.3f });
        // Two points at the same tick still give a path that ends at x 50 and spans up to the
        // value 127 on y.
        const auto bounds = vertical.createPath().getBounds();
        EXPECT_FLOAT_EQ (bounds.getRight(), 50.0f) << shape;
        EXPECT_FLOAT_EQ (bounds.getBottom(), 127.0f) << shape;
    }
}

//==============================================================================
struct DivisionCase { int division, kind, id, ticks; const char* label; };
class SequenceGridDivisions : public ::testing::TestWithParam<DivisionCase> {};

TEST_P (SequenceGridDivisions, Table)
{
    // Checks every division and kind against its id, ticks and label, and that fromId inverts
    // getId. Straight ids run from 100, dotted from 110 and triplets from 120. Dotted ticks are
    // 1.5 times straight (3840 to 5760), and triplet ticks two thirds (3840 to 2560).
    const auto& c = GetParam();
    const GridDivision d (c.division, c.kind);
    EXPECT_EQ (d.getId(), c.id);
    EXPECT_EQ (d.getTicks(), c.ticks);
    EXPECT_EQ (d.getLabel(), juce::String (c.label));
    EXPECT_EQ (GridDivision::fromId (c.id), d);
}

INSTANTIATE_TEST_SUITE_P (Cases, SequenceGridDivisions, ::testing::Values (
    DivisionCase { 1, 1, 100, 3840, "1/1" }, DivisionCase { 1, 2, 110, 5760, "1/1d" }, DivisionCase { 1, 4, 120, 2560, "1/1t" },
    DivisionCase { 2, 1, 101, 1920, "1/2" }, DivisionCase { 2, 2, 111, 2880, "1/2d" }, DivisionCase { 2, 4, 121, 1280, "1/2t" },
    DivisionCase { 4, 1, 102, 960, "1/4" }, DivisionCase { 4, 2, 112, 1440, "1/4d" }, DivisionCase { 4, 4, 122, 640, "1/4t" },
    DivisionCase { 8, 1, 103, 480, "1/8" }, DivisionCase { 8, 2, 113, 720, "1/8d" }, DivisionCase { 8, 4, 123, 320, "1/8t" },
    DivisionCase { 16, 1, 104, 240, "1/16" }, DivisionCase { 16, 2, 114, 360, "1/16d" }, DivisionCase { 16, 4, 124, 160, "1/16t" },
    DivisionCase { 32, 1, 105, 120, "1/32" }, DivisionCase { 32, 2, 115, 180, "1/32d" }, DivisionCase { 32, 4, 125, 80, "1/32t" },
    DivisionCase { 64, 1, 106, 60, "1/64" }, DivisionCase { 64, 2, 116, 90, "1/64d" }, DivisionCase { 64, 4, 126, 40, "1/64t" },
    DivisionCase { 128, 1, 107, 30, "1/128" }, DivisionCase { 128, 2, 117, 45, "1/128d" }, DivisionCase { 128, 4, 127, 20, "1/128t" }));

TEST (SequenceGrid, DivisionListAndFallbacks)
{
    // The list holds 24 divisions, ordered straight 100 to 107, then dotted 110 to 117, then
    // triplets 120 to 127.
    const auto all = GridDivision::getAll();
    ASSERT_EQ (all.size(), 24);
    EXPECT_EQ (all[0].getId(), 100);
    EXPECT_EQ (all[7].getId(), 107);
    EXPECT_EQ (all[8].getId(), 110);
    EXPECT_EQ (all[16].getId(), 120);
    EXPECT_EQ (all[23].getId(), 127);

    // A default division is 1/16, and an unknown id falls back to it.
    const GridDivision sixteenth;
    EXPECT_EQ (sixteenth, GridDivision (16, 1));
    EXPECT_EQ (GridDivision::fromId (999), sixteenth);

    // Mended: a division of 0 or below, or finer than one tick, divided by zero or gave a 0-tick step.
    for (auto bad : { 0, -4, 3841, 100000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
        for (auto kind : { 1, 2, 4 })
            EXPECT_EQ (GridDivision (bad, kind), sixteenth) << bad << " " << kind;

    // 3840 is still accepted as a one-tick step, and a division of 3 gives id 101.
    EXPECT_EQ (GridDivision (3840, 1).getTicks(), 1);
    EXPECT_EQ (GridDivision (3, 1).getId(), 101);
}

namespace
{
    // Records what each top-level menu item shows: its text, id, tick state and whether it opens a
    // submenu.
    struct MenuEntry { juce::String text; int id; bool ticked; bool subMenu; };

    juce::Array<MenuEntry> entries (const juce::PopupMenu& menu)
    {
        juce::Array<MenuEntry> result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            result.add ({ item.text, item.itemID, item.isTicked, item.subMenu != nullptr });
        }
        return result;
    }
}

TEST (SequenceGrid, DivisionMenu)
{
    // With 104 selected and 6 as the second argument, the menu has eight straight items with ids
    // 100 to 107, with 104 ticked, then a Triplets submenu and a Dotted entry.
    const auto menu = GridDivision::createMenu (104, 6);
    const auto items = entries (menu);
    ASSERT_EQ (items.size(), 10);
    const char* labels[] = { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (items[i].text, labels[i]);
        EXPECT_EQ (items[i].id, 100 + i);
        EXPECT_EQ (items[i].ticked, i == 4);
    }
    EXPECT_EQ (items[8].text, "Triplets");
    EXPECT_TRUE (items[8].subMenu);
    EXPECT_EQ (items[9].text, "Dotted");

    juce::PopupMenu::MenuItemIterator it (menu);
    // Steps the iterator onto the ninth item, the Triplets submenu.
    for (int i = 0; i < 9; ++i) it.next();
    const auto triplets = entries (*it.getItem().subMenu);
    ASSERT_EQ (triplets.size(), 8);
    EXPECT_EQ (triplets[0].text, "1/1t");
    EXPECT_EQ (triplets[7].id, 127);

    // With 1 only the eight straight items appear, and with 2 the last item is Dotted. With a
    // triplet selected and 4, no top-level item is ticked, because the tick sits inside the
    // submenu.
    EXPECT_EQ (entries (GridDivision::createMenu (104, 1)).size(), 8);
    EXPECT_EQ (entries (GridDivision::createMenu (104, 2)).getLast().text, "Dotted");
    const auto tickedTriplet = entries (GridDivision::createMenu (124, 4));
    for (const auto& e : tickedTriplet)
        EXPECT_FALSE (e.ticked);
}

TEST (SequenceGrid, TimeSignaturePositions)
{
    // A beat is 3840 divided by the denominator, so 960 for quarters and 480 for eighths.
    // Positions are listed only below the given length: 6/8 bars of 2880 ticks give 0, 2880 and
    // 5760 under 6000, and 7680 itself is left out.
    EXPECT_EQ (TimeSignature (4, 4).getTicksPerBeat(), 960.0f);
    EXPECT_EQ (TimeSignature (6, 8).getTicksPerBeat(), 480.0f);
    EXPECT_EQ (TimeSignature (6, 8).getBeatPositions (1000), juce::Array<int> ({ 0, 480, 960 }));
    EXPECT_EQ (TimeSignature (6, 8).getBarPositions (6000), juce::Array<int> ({ 0, 2880, 5760 }));
    EXPECT_EQ (TimeSignature (4, 4).getBarPositions (8000), juce::Array<int> ({ 0, 3840, 7680 }));
    EXPECT_EQ (TimeSignature (4, 4).getBarPositions (7680), juce::Array<int> ({ 0, 3840 }));
    // 4 / 3 x 960 = 1280 exactly; 4 / 7 x 960 is not whole: rounded per position.
    EXPECT_EQ (TimeSignature (4, 7).getBeatPositions (1700), juce::Array<int> ({ 0, 549, 1097, 1646 }));

    // Invalid signatures have no positions (and never loop or divide by zero).
    for (auto ts : { TimeSignature (0, 4), TimeSignature (4, 0), TimeSignature (-1, 4), TimeSignature (4, -8),
                     TimeSignature (4, 8000) })
    {
        EXPECT_TRUE (ts.getBarPositions (3840).isEmpty());
        EXPECT_TRUE (ts.getBeatPositions (3840).isEmpty() || ts.isValid());
    }

    // expectReturnsPromptly bounds the work at 60 seconds. With one tick per beat up to int max,
    // the positions must still go well past a million and the loop must end.
    expectReturnsPromptly ([]
    {
        // A beat of one tick over a length where the float sum stops growing.
        const auto positions = TimeSignature (1, 3840).getBeatPositions (std::numeric_limits<int>::max());
        EXPECT_GT (positions.size(), 1000000);
    }, std::chrono::seconds (60));
}

//==============================================================================
namespace
{
    // Gives MusicGridBase a length the tests can change directly, 3840 by default.
    struct TestGrid : public vesk::MusicGridBase
    {
        int length = 3840;
        int getLengthInTicks() const override { return length; }
    };
}

TEST (SequenceGrid, TickAndXMappings)
{
    TestGrid grid;
    // At 1000 px over 3840 ticks a pixel is 3.84 ticks. x 32 is 122.88 and truncates to 122.
    // Snapping adds half a step and floors to the 240-tick grid, so 122.88 + 120 gives 240, while
    // x 31 (119.04 + 120) gives 0.
    grid.setSize (1000, 127);

    EXPECT_EQ (grid.xToTick (32, false), 122);
    EXPECT_EQ (grid.xToTick (32, true), 240);
    EXPECT_EQ (grid.xToTick (31, false), 119);
    EXPECT_EQ (grid.xToTick (31, true), 0);
    // Without snapping the result can pass the length (x 2000 gives 7680). With snapping it is
    // kept within 0 and the length.
    EXPECT_EQ (grid.xToTick (2000, false), 7680); // unlimited without snap
    EXPECT_EQ (grid.xToTick (2000, true), 3840);
    EXPECT_EQ (grid.xToTick (-50, true), 0);

    // Ticks map back to x clamped to 0 and the width: 1920 gives 500, and 1 tick (0.26 px) gives
    // 0.
    EXPECT_EQ (grid.tickToX (1920), 500);
    EXPECT_EQ (grid.tickToX (-100), 0);
    EXPECT_EQ (grid.tickToX (100000), 1000);
    EXPECT_EQ (grid.tickToX (1), 0);

    // The cell is the 240-tick grid step that holds the point's tick: x 63 is 241.92 ticks, so 240
    // to 480.
    EXPECT_EQ (grid.getGridCellAt ({ 32, 5 }), juce::Range<int> (0, 240));
    EXPECT_EQ (grid.getGridCellAt ({ 63, 5 }), juce::Range<int> (240, 480));

    grid.setGridDivision (GridDivision (4, 1));
    EXPECT_EQ (grid.getGridTicks(), 960);
    EXPECT_EQ (grid.xToTick (130, true), 960); // 499.2 + 480 -> 979 -> 960

    // Ticks per beat and tick/x stay in floating point: 7 px of 1000 over 3840 ticks is 26.88 ticks.
    EXPECT_EQ (grid.xToTick (7, false), 26);
}

TEST (SequenceGrid, ValueAndYMappings)
{
    TestGrid grid;
    grid.setSize (1000, 127);
    grid.setValueRange ({ 0, 127 });

    // Values outside the range clamp to the edges. y 0 reads back as 126, not 127, so the two
    // mappings are not exact inverses at the top.
    EXPECT_EQ (grid.valueToY (127), 0);
    EXPECT_EQ (grid.valueToY (0), 127);
    EXPECT_EQ (grid.valueToY (1000), 0);
    EXPECT_EQ (grid.valueToY (-1000), 127);
    EXPECT_EQ (grid.yToValue (0), 126);
    EXPECT_EQ (grid.yToValue (127), 0);
    EXPECT_EQ (grid.yToValue (-20), 126);
    EXPECT_EQ (grid.yToValue (500), 0);
    EXPECT_EQ (grid.yToValue (1), 125);
    EXPECT_EQ (grid.yToValue (2), 124);

    // Over -8192 to 8191 at 200 px, value 0 sits at the middle, y 100.
    grid.setValueRange ({ -8192, 8191 });
    grid.setSize (1000, 200);
    EXPECT_EQ (grid.valueToY (8191), 0);
    EXPECT_EQ (grid.valueToY (0), 100);
    EXPECT_EQ (grid.yToValue (200), -8192);

    // isInValueRange returns true and leaves the out value alone when the value fits. Otherwise it
    // returns false and writes the nearest bound.
    int clamped = 12345;
    EXPECT_TRUE (grid.isInValueRange (8191, clamped));
    EXPECT_EQ (clamped, 12345);
    EXPECT_FALSE (grid.isInValueRange (9000, clamped));
    EXPECT_EQ (clamped, 8191);
    EXPECT_FALSE (grid.isInValueRange (-9000, clamped));
    EXPECT_EQ (clamped, -8192);
}

TEST (SequenceGrid, RowAndCellBounds)
{
    TestGrid grid;
    // Rows count up from the bottom: with 128 px, row 0 is the one-pixel band at y 127 and row 127
    // is at y 0.
    grid.setSize (1000, 128);
    EXPECT_EQ (grid.getRowBounds (0), juce::Rectangle<int> (0, 127, 1000, 1));
    EXPECT_EQ (grid.getRowBounds (127), juce::Rectangle<int> (0, 0, 1000, 1));

    grid.setSize (1000, 64); // half a pixel per row: the band is at least one row of pixels high, before rounding
    EXPECT_EQ (grid.getRowBounds (1), juce::Rectangle<int> (0, 63, 1000, 1));

    // At 2 px per row, row 10 starts at 256 - 22 = 234. Ticks 960 to 1920 map to x 250 with width
    // 250, and row -1 spans the full height.
    grid.setSize (1000, 256);
    EXPECT_EQ (grid.getRowBounds (10), juce::Rectangle<int> (0, 234, 1000, 2));
    EXPECT_EQ (grid.getCellBounds (960, 1920, 10), juce::Rectangle<int> (250, 234, 250, 2));
    EXPECT_EQ (grid.getCellBounds (960, 1920, -1), juce::Rectangle<int> (250, 0, 250, 256));
}

TEST (SequenceGrid, DegenerateMappingsReturnTheMinimum)
{
    // Mended: a zero-size grid, a zero length or an empty value range divided by zero.
    TestGrid grid;
    // A grid that has no size yet maps everything to 0, while the grid cell still uses the default
    // 240-tick step.
    EXPECT_EQ (grid.tickToX (500), 0);
    EXPECT_EQ (grid.xToTick (10, true), 0);
    EXPECT_EQ (grid.xToTick (10, false), 0);
    EXPECT_EQ (grid.valueToY (50), 0);
    EXPECT_EQ (grid.yToValue (5), 0);
    EXPECT_EQ (grid.getGridCellAt ({ 10, 10 }), juce::Range<int> (0, 240));

    grid.setSize (100, 100);
    // A length of zero or below maps ticks and x to 0 instead of dividing by it.
    grid.length = 0;
    EXPECT_EQ (grid.tickToX (500), 0);
    EXPECT_EQ (grid.xToTick (50, true), 0);
    grid.length = -100;
    EXPECT_EQ (grid.tickToX (500), 0);
    EXPECT_EQ (grid.xToTick (50, true), 0);

    grid.length = 3840;
    // An empty value range maps every value to y 0 and every y to the range's minimum of 40, and
    // gives empty row bounds.
    grid.setValueRange ({ 40, 40 });
    EXPECT_EQ (grid.valueToY (40), 0);
    EXPECT_EQ (grid.yToValue (30), 40);
    EXPECT_TRUE (grid.getRowBounds (3).isEmpty());

    // Invalid signatures are refused by the grid as well, which keeps 4/4.
    grid.setTimeSignature ({ 0, 4 });
    grid.setTimeSignature ({ 4, -4 });
    EXPECT_EQ (grid.getTimeSignature(), TimeSignature (4, 4));
}
