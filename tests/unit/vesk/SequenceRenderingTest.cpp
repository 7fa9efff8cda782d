#include <gtest/gtest.h>

#include "support/CapturingLogger.h"
#include "support/SequenceTestSupport.h"
#include "vesk/sequencing/MidiSequence.h"
#include "vesk/sequencing/RenderedEvents.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using vesk::ControllerLane;
using vesk::ControllerType;
using vesk::MidiSequence;
using vesk::SequenceNote;
using namespace vorn_sequence_test;

namespace
{

    struct Event
    {
        int time;
        std::string bytes;
        bool operator== (const Event& o) const { return time == o.time && bytes == o.bytes; }
    };

    std::ostream& operator<< (std::ostream& os, const Event& e) { return os << e.time << ": " << e.bytes; }

    std::vector<Event> events (const juce::MidiMessageSequence& s)
    {
        std::vector<Event> result;
        for (const auto* e : s)
            result.push_back ({ juce::roundToInt (e->message.getTimeStamp()), bytes (e->message) });
        return result;
    }

    std::vector<Event> noteOns (const juce::MidiMessageSequence& s)
    {
        std::vector<Event> result;
        for (const auto& e : events (s))
            if (e.bytes.rfind ("9", 0) == 0)
                result.push_back (e);
        return result;
    }

    juce::MidiMessageSequence renderRow (const MidiSequence& s, int row, int seed = 1)
    {
        juce::MidiMessageSequence out;
        juce::Random random (seed);
        s.renderRow (out, row, random);
        return out;
    }

    juce::MidiMessageSequence renderLane (const MidiSequence& s, const ControllerLane& lane)
    {
        juce::MidiMessageSequence out;
        s.renderLane (out, lane);
        return out;
    }

}

TEST (SequenceRendering, GoldenRenderingOfASmallSequence)
{
    MidiSequence s;
    s.setLength (1920);

    auto* split = addNote (s, 60, 0, 240);
    split->repeat = SequenceNote::Repeat (2, 2);
    addNote (s, 62, 480, 240, 2, 90);
    s.setLoop (62, { 480, 960 });

    ControllerLane cc ({ 0, 74, 1 });
    cc.points.add ({ 0, 0, 0, 0.5f });
    cc.points.add ({ 4, 8, 0, 0.5f });
    s.lanes.add (cc);
    s.update();

    const std::vector<Event> expected {
        { 0, "F0 2A 01 F7" },   // loop-count marker (not set)
        { 0, "90 3C 64" },      // row 60
        { 0, "B0 4A 00" },      // the lane, tick by tick while it changes
        { 1, "B0 4A 02" }, { 2, "B0 4A 04" }, { 3, "B0 4A 06" }, { 4, "B0 4A 08" },
        { 120, "80 3C 00" }, { 120, "90 3C 64" }, // split in two: retrigger halfway
        { 240, "80 3C 00" },
        { 480, "91 3E 5A" }, { 720, "81 3E 00" }, // row 62 and its loop {480, 960} repeated to the length
        { 960, "91 3E 5A" }, { 1200, "81 3E 00" },
        { 1440, "91 3E 5A" }, { 1680, "81 3E 00" },
        { 1920, "FF 2F 00" }    // end of track at the length
    };

    EXPECT_EQ (events (s.toMidiMessageSequence()), expected);
}

TEST (SequenceRendering, WithoutNotes)
{
    MidiSequence s;
    s.setLength (100);
    s.setLoopCount (4);
    ControllerLane pitch (ControllerType (1, -1, 1));
    pitch.points.add ({ 10, 0, 0, 0.5f });
    s.lanes.add (pitch);

    EXPECT_EQ (events (s.toMidiMessageSequence()),
               (std::vector<Event> { { 0, "F0 2A 06 F7" }, { 0, "E0 00 40" }, { 100, "FF 2F 00" } }));
}

TEST (SequenceRendering, LoopLimitsAndRepeats)
{
    MidiSequence s;
    s.setLoop (40, { 960, 1920 });
    addNote (s, 40, 960, 480);
    addNote (s, 40, 2000, 10);
    EXPECT_EQ (noteOns (renderRow (s, 40)),
               (std::vector<Event> { { 960, "90 28 64" }, { 1920, "90 28 64" }, { 2880, "90 28 64" } }));

    MidiSequence cut;
    cut.setLoop (40, { 960, 1920 });
    addNote (cut, 40, 1800, 480);
    const auto cutEvents = events (renderRow (cut, 40));
    ASSERT_GE (cutEvents.size(), 2u);
    EXPECT_EQ (cutEvents[0], (Event { 1800, "90 28 64" }));
    EXPECT_EQ (cutEvents[1], (Event { 1920, "80 28 00" }));

    MidiSequence atEnd;
    atEnd.setLoop (40, { 0, 960 });
    addNote (atEnd, 40, 960, 100);
    const auto atEndEvents = events (renderRow (atEnd, 40));
    ASSERT_EQ (atEndEvents.size(), 6u); // at 960, then its loop copies at 1920 and 2880
    for (size_t i = 0; i < atEndEvents.size(); i += 2)
    {
        EXPECT_EQ (atEndEvents[i], (Event { 960 * (int) (i / 2 + 1), "90 28 64" }));
        EXPECT_EQ (atEndEvents[i + 1], (Event { 960 * (int) (i / 2 + 1), "80 28 00" }));
    }

    MidiSequence top;
    addNote (top, 127, 0, 10);
    EXPECT_EQ (noteOns (top.toMidiMessageSequence()).size(), 1u);
}

TEST (SequenceRendering, RepeatStyles)
{
    const auto retriggers = [] (const MidiSequence& s)
    {
        std::vector<int> times;
        for (const auto& e : noteOns (renderRow (s, 50)))
            times.push_back (e.time);
        return times;
    };

    MidiSequence split;
    addNote (split, 50, 0, 960)->repeat = SequenceNote::Repeat (2, 4);
    EXPECT_EQ (retriggers (split), (std::vector<int> { 0, 240, 480, 720 }));

    MidiSequence grid;
    addNote (grid, 50, 0, 960)->repeat = SequenceNote::Repeat (1, 104);
    EXPECT_EQ (retriggers (grid), (std::vector<int> { 0, 240, 480, 720 }));

    // Cut by the loop limit at 500: both stop at the event's end.
    for (auto repeat : { SequenceNote::Repeat (2, 4), SequenceNote::Repeat (1, 104) })
    {
        MidiSequence limited;
        limited.setLoop (50, { -1, 500 });
        addNote (limited, 50, 0, 960)->repeat = repeat;
        EXPECT_EQ (retriggers (limited), (std::vector<int> { 0, 240, 480 })) << repeat.style;
    }

    // The split spacing is length / count in floating point: 1000 / 3 gives 333 and 667.
    MidiSequence thirds;
    addNote (thirds, 50, 0, 1000)->repeat = SequenceNote::Repeat (2, 3);
    EXPECT_EQ (retriggers (thirds), (std::vector<int> { 0, 333, 667 }));

    // A retrigger is a note-off followed by the note-on, both at its tick.
    const auto all = events (renderRow (split, 50));
    ASSERT_EQ (all.size(), 8u);
    EXPECT_EQ (all[1], (Event { 240, "80 32 00" }));
    EXPECT_EQ (all[2], (Event { 240, "90 32 64" }));
    EXPECT_EQ (all[7], (Event { 960, "80 32 00" }));
}

TEST (SequenceRendering, TranspositionWrappedAndPlain)
{
    MidiSequence s;
    auto* note = addNote (s, 60, 0, 100);
    note->octaveMin = note->octaveMax = -1;
    s.wrapTransposedNotesInSysEx = true;
    EXPECT_EQ (events (renderRow (s, 60)),
               (std::vector<Event> { { 0, "F0 44 01 3C 64 58 F7" }, { 100, "F0 45 01 3C 00 58 F7" } }));

    note->repeat = SequenceNote::Repeat (2, 2);
    const auto wrappedRetrigger = events (renderRow (s, 60));
    ASSERT_EQ (wrappedRetrigger.size(), 4u);
    EXPECT_EQ (wrappedRetrigger[1], (Event { 50, "F0 45 01 3C 00 58 F7" }));
    EXPECT_EQ (wrappedRetrigger[2], (Event { 50, "F0 44 01 3C 64 58 F7" }));

    note->repeat = {};
    note->octaveMin = note->octaveMax = 0;
    EXPECT_EQ (events (renderRow (s, 60)), (std::vector<Event> { { 0, "90 3C 64" }, { 100, "80 3C 00" } }));

    MidiSequence plain;
    auto* high = addNote (plain, 120, 0, 10);
    high->octaveMin = high->octaveMax = 1;
    EXPECT_EQ (events (renderRow (plain, 120)), (std::vector<Event> { { 0, "90 04 64" }, { 10, "80 04 00" } }));

    // Mended: a transposition below 0 now wraps with a true modulo (5 - 12 sounds as 121).
    MidiSequence low;
    auto* bottom = addNote (low, 5, 0, 10);
    bottom->octaveMin = bottom->octaveMax = -1;
    EXPECT_EQ (events (renderRow (low, 5)), (std::vector<Event> { { 0, "90 79 64" }, { 10, "80 79 00" } }));
}

TEST (SequenceRendering, OutOfRangeStoredValuesAreLimited)
{
    // Mended: channels outside 1..16, controller values outside 0..127 and pitch positions outside
    // 0..16383 went straight into the messages.
    MidiSequence s;
    addNote (s, 60, 0, 10, 0);
    addNote (s, 61, 0, 10, 20);
    EXPECT_EQ (noteOns (renderRow (s, 60))[0].bytes, "90 3C 64");
    EXPECT_EQ (noteOns (renderRow (s, 61))[0].bytes, "9F 3D 64");

    ControllerLane cc ({ 0, 7, 1 });
    cc.points.add ({ 0, 300, 0, 0.5f });
    cc.points.add ({ 1, -50, 0, 0.5f });
    EXPECT_EQ (events (renderLane (s, cc)), (std::vector<Event> { { 0, "B0 07 7F" }, { 1, "B0 07 00" } }));

    ControllerLane pitch ({ 1, -1, 30 });
    pitch.points.add ({ 0, 9000, 0, 0.5f });
    pitch.points.add ({ 1, -9000, 0, 0.5f });
    EXPECT_EQ (events (renderLane (s, pitch)), (std::vector<Event> { { 0, "EF 7F 7F" }, { 1, "EF 00 00" } }));
}

TEST (SequenceRendering, ChanceAndVelocityExtremes)
{
    MidiSequence s;
    s.setLoop (10, { 0, 10 });
    addNote (s, 10, 0, 5)->chance = 0;
    EXPECT_TRUE (noteOns (renderRow (s, 10)).empty());

    s.notes[0]->chance = 100;
    EXPECT_EQ (noteOns (renderRow (s, 10)).size(), 384u);

    // A stored maximum below the minimum draws the minimum.
    s.notes[0]->velocityMin = 80;
    s.notes[0]->velocityMax = 20;
    for (const auto& e : noteOns (renderRow (s, 10)))
        ASSERT_EQ (e.bytes, "90 0A 50");
}

TEST (SequenceRendering, SeededStatisticsOfChanceVelocityAndTransposition)
{
    MidiSequence s;
    s.setLength (20000);
    s.setLoop (64, { 0, 10 });
    auto* note = addNote (s, 64, 0, 5);
    note->chance = 30;
    note->velocityMin = 20;
    note->velocityMax = 40;
    note->transposeMin = -2;
    note->transposeMax = 2;
    note->octaveMin = 0;
    note->octaveMax = 1;

    const auto ons = noteOns (renderRow (s, 64, 1234));
    const auto played = (double) ons.size() / 2000.0;
    EXPECT_NEAR (played, 0.30, 0.035);

    std::map<int, int> velocities, pitches;
    double velocitySum = 0;
    for (const auto& e : ons)
    {
        const auto number = std::stoi (e.bytes.substr (3, 2), nullptr, 16);
        const auto velocity = std::stoi (e.bytes.substr (6, 2), nullptr, 16);
        ++velocities[velocity];
        ++pitches[number - 64];
        velocitySum += velocity;
    }

    EXPECT_EQ (velocities.begin()->first, 20);
    EXPECT_EQ (velocities.rbegin()->first, 40);
    EXPECT_EQ (velocities.size(), 21u);
    EXPECT_NEAR (velocitySum / (double) ons.size(), 30.0, 0.8);

    // Transpose -2..2 plus 0 or 12: ten offsets, each about a tenth of the notes.
    EXPECT_EQ (pitches.size(), 10u);
    for (const auto& [offset, count] : pitches)
    {
        EXPECT_TRUE ((offset >= -2 && offset <= 2) || (offset >= 10 && offset <= 14)) << offset;
        EXPECT_NEAR ((double) count / (double) ons.size(), 0.1, 0.04) << offset;
    }

    // The same seed draws the same rendering.
    EXPECT_EQ (events (renderRow (s, 64, 1234)), events (renderRow (s, 64, 1234)));
}

TEST (SequenceRendering, Lanes)
{
    MidiSequence s;
    ControllerLane ramp;
    ramp.points.add ({ 0, 0, 0, 0.5f });
    ramp.points.add ({ 100, 100, 0, 0.5f });
    const auto rampEvents = events (renderLane (s, ramp));
    ASSERT_EQ (rampEvents.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ (rampEvents[(size_t) i].time, i);
    EXPECT_EQ (rampEvents.back().bytes, "B0 01 64");

    ControllerLane pitch (ControllerType (1, -1, 1));
    pitch.points.add ({ 0, -1, 0, 0.5f });
    pitch.points.add ({ 10, -1, 0, 0.5f });
    pitch.points.add ({ 12, 1, 0, 0.5f });
    EXPECT_EQ (events (renderLane (s, pitch)),
               (std::vector<Event> { { 11, "E0 00 40" }, { 12, "E0 01 40" } }));

    ControllerLane late;
    late.points.add ({ 50, 7, 0, 0.5f });
    EXPECT_EQ (events (renderLane (s, late)), (std::vector<Event> { { 0, "B0 01 07" } }));

    ControllerLane other ({ 4, 1, 1 });
    other.points.add ({ 0, 7, 0, 0.5f });
    EXPECT_TRUE (events (renderLane (s, other)).empty());

    // Several points on one tick each send their value, in order.
    ControllerLane jump;
    jump.points.add ({ 5, 10, 0, 0.5f });
    jump.points.add ({ 5, 20, 0, 0.5f });
    EXPECT_EQ (events (renderLane (s, jump)),
               (std::vector<Event> { { 0, "B0 01 0A" }, { 5, "B0 01 14" } }));

    // A quadratic rise stays between its end values and reaches the last one at its tick.
    ControllerLane bent;
    bent.points.add ({ 0, 0, 0, 0.5f });
    bent.points.add ({ 200, 127, 1, 0.9f });
    const auto bentEvents = events (renderLane (s, bent));
    EXPECT_EQ (bentEvents.back(), (Event { 200, "B0 01 7F" }));
}

TEST (SequenceRendering, LoopOfNoLengthPlaysOnce)
{
    // Mended: a loop whose end is at or before its start repeated forever.
    for (auto loop : { MidiSequence::Loop (1000, 1000), MidiSequence::Loop (1000, 500), MidiSequence::Loop (0, 0) })
    {
        MidiSequence s;
        s.loops.set (20, loop);
        addNote (s, 20, 0, 100);
        expectReturnsPromptly ([s]
        {
            juce::MidiMessageSequence out;
            juce::Random random (1);
            s.renderRow (out, 20, random);
            EXPECT_LE (out.getNumEvents(), 2);
        });
    }
}

TEST (SequenceRendering, LaneWithAnUndrawableShapeEnds)
{
    // Mended: a stored shape outside 0..2 adds no piece to the path, which then ends before the
    // last point; the ticks without a piece hold the value and rendering ends.
    MidiSequence s;
    s.setLength (400);
    ControllerLane lane;
    lane.points.add ({ 0, 0, 0, 0.5f });
    lane.points.add ({ 50, 20, 0, 0.5f });
    lane.points.add ({ 100, 100, 7, 0.5f });

    expectReturnsPromptly ([s, lane]
    {
        juce::MidiMessageSequence out;
        s.renderLane (out, lane);
        const auto all = events (out);
        ASSERT_EQ (all.size(), 22u);
        EXPECT_EQ (all.front(), (Event { 0, "B0 01 00" }));
        EXPECT_EQ (all[20].bytes, "B0 01 14"); // the ramp to 20 by tick 50, then held until 100
        EXPECT_LE (all[20].time, 50);
        EXPECT_EQ (all.back(), (Event { 100, "B0 01 64" }));
    });
}

TEST (SequenceRendering, AsyncRendersACopyWithEveryField)
{
    // Mended: the task's copy was moved without its length and loop count.
    MidiSequence s;
    s.setLength (1920);
    s.setLoopCount (3);
    addNote (s, 60, 0, 10);

    std::mutex lock;
    std::condition_variable signal;
    std::optional<juce::MidiMessageSequence> result;

    MidiSequence::toMidiMessageSequenceAsync (s, [&] (juce::MidiMessageSequence rendered)
    {
        const std::lock_guard<std::mutex> guard (lock);
        result = std::move (rendered);
        signal.notify_all();
    });

    std::unique_lock<std::mutex> wait (lock);
    ASSERT_TRUE (signal.wait_for (wait, std::chrono::seconds (10), [&] { return result.has_value(); }));
    EXPECT_EQ (MidiSequence::getEndTime (*result), 1920);
    EXPECT_EQ (MidiSequence::findMarkerSysEx (*result, false), 3);
    EXPECT_EQ (noteOns (*result).size(), 1u);
}

namespace
{
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();

    /** A stored "note" element on row 60, channel 1, velocity 100, with optional "mods" text. */
    juce::String storedNote (juce::int64 start, juce::int64 length, const juce::String& mods = {})
    {
        return "<note number=\"60\" velocity_min=\"100\" velocity_max=\"100\" timestamp=\"" + juce::String (start)
             + "\" length=\"" + juce::String (length) + "\" channel=\"1\">"
             + (mods.isEmpty() ? juce::String() : "<mods " + mods + "/>") + "</note>";
    }

    /** A sequence read from stored text, as a file would hand it to the tree reader. */
    MidiSequence stored (juce::int64 length, const juce::String& notes, const juce::String& rest = {},
                         const juce::String& attributes = {})
    {
        const auto xml = "<sequence length=\"" + juce::String (length) + "\" " + attributes + "><notes>" + notes
                       + "</notes>" + rest + "</sequence>";
        const auto tree = juce::ValueTree::fromXml (xml);
        EXPECT_TRUE (tree.isValid()) << xml;
        return MidiSequence::fromValueTree (tree);
    }

    /** Every tick from `from` to `to` (both included) in steps of `step`. */
    std::vector<int> everyTick (int from, int to, int step = 1)
    {
        std::vector<int> result;
        for (juce::int64 t = from; t <= to; t += step)
            result.push_back ((int) t);
        return result;
    }

    std::vector<int> operator+ (std::vector<int> a, const std::vector<int>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    /** The ticks of the note-on messages (any velocity), as noteOns gives them; without their
        texts, for renderings of millions of events. */
    std::vector<int> noteOnTicks (const juce::MidiMessageSequence& s)
    {
        std::vector<int> result;
        for (const auto* e : s)
            if ((e->message.getRawData()[0] & 0xf0) == 0x90)
                result.push_back (juce::roundToInt (e->message.getTimeStamp()));
        return result;
    }
}

TEST (SequenceRendering, HugeStoredCountsRenderPromptlyWithTheCappedResult)
{
    // Mended: a split count far above the note's length retriggered count - 1 times, most of them
    // on ticks already retriggered, and a loop or note stored far before the pattern's start
    // repeated for every tick up to it; 2^31 - 1 ran out of memory. Now a note splits into at
    // most one part per tick and nothing repeats before tick 0, whatever the stored count.
    // Mended too: a stored length drove the loop repetitions and split parts (10^7 made 20
    // million events in 13 s and 2.2 GB); it is now read as the longest pattern at most.
    constexpr auto longest = MidiSequence::maxLength;
    const auto lane = [] (juce::int64 firstTick, int firstValue, juce::int64 lastTick, int lastValue)
    {
        return "<controllers><controller><controller_type type=\"0\" channel=\"1\" number=\"1\"/><points>"
               "<point timestamp=\"" + juce::String (firstTick) + "\" value=\"" + juce::String (firstValue) + "\" curve=\"0.5\" shape=\"0\"/>"
               "<point timestamp=\"" + juce::String (lastTick) + "\" value=\"" + juce::String (lastValue) + "\" curve=\"0.5\" shape=\"0\"/>"
               "</points></controller></controllers>";
    };
    const auto loop = [] (juce::int64 start, juce::int64 end)
    {
        return "<loops><loop row=\"60\" start=\"" + juce::String (start) + "\" end=\"" + juce::String (end) + "\"/></loops>";
    };

    struct Case
    {
        const char* name;
        MidiSequence sequence;
        std::vector<int> noteOns;
        int events; // all of them: marker, notes, lane values and end of track
    };

    const Case cases[] = {
        // A split count at or above the length retriggers on every tick of the note.
        { "split 10^6", stored (3840, storedNote (0, 960, "repeat_style=\"2\" repeat_count=\"1000000\"")), everyTick (0, 959), 1922 },
        { "split 4*10^6", stored (3840, storedNote (0, 960, "repeat_style=\"2\" repeat_count=\"4000000\"")), everyTick (0, 959), 1922 },
        { "split 2^31-1", stored (3840, storedNote (0, 960, "repeat_style=\"2\" repeat_count=\"2147483647\"")), everyTick (0, 959), 1922 },
        { "split = length", stored (3840, storedNote (0, 960, "repeat_style=\"2\" repeat_count=\"960\"")), everyTick (0, 959), 1922 },
        { "split 2^31-1 of 1 tick", stored (3840, storedNote (0, 1, "repeat_style=\"2\" repeat_count=\"2147483647\"")), { 0 }, 4 },
        { "split 2^31-1 cut by the length", stored (3840, storedNote (0, intMax, "repeat_style=\"2\" repeat_count=\"2147483647\"")), everyTick (0, 3839), 7682 },
        { "split 2^31-1 in a 2^31-1 pattern", stored (intMax, storedNote (0, 960, "repeat_style=\"2\" repeat_count=\"2147483647\"")), everyTick (0, 959), 1922 },
        { "split 10^7 in a 10^7 pattern", stored (10000000, storedNote (0, 10000000, "repeat_style=\"2\" repeat_count=\"10000000\"")),
          everyTick (0, longest - 1), 2 * longest + 2 },
        { "split 2^31-1 before the start", stored (3840, storedNote (intMin, intMax, "repeat_style=\"2\" repeat_count=\"2147483647\"")), { intMin }, 4 },
        { "split 2^31-1 across the start", stored (3840, storedNote (-100, 400, "repeat_style=\"2\" repeat_count=\"2147483647\"")), std::vector<int> { -100 } + everyTick (0, 299), 604 },
        { "split -2^31", stored (3840, storedNote (0, 960, "repeat_style=\"2\" repeat_count=\"-2147483648\"")), { 0 }, 4 },
        // A grid count is a division ID: an unknown one is 1/16, the finest (1/128 triplet) 20 ticks.
        { "grid ID 2^31-1", stored (3840, storedNote (0, 960, "repeat_style=\"1\" repeat_count=\"2147483647\"")), everyTick (0, 720, 240), 10 },
        { "grid 1/128t across the start", stored (3840, storedNote (-50, 100, "repeat_style=\"1\" repeat_count=\"127\"")), { -50, 10, 30 }, 8 },
        { "grid 1/128t before the start", stored (3840, storedNote (intMin, intMax, "repeat_style=\"1\" repeat_count=\"127\"")), { intMin }, 4 },
        { "style 2^31-1", stored (3840, storedNote (0, 960, "repeat_style=\"2147483647\" repeat_count=\"2147483647\"")), { 0 }, 4 },
        // Loops repeat once per loop length, from the loop's end to the pattern's length.
        { "1-tick loop", stored (3840, storedNote (0, 1), loop (0, 1)), everyTick (0, 3839), 7682 },
        { "1-tick loop in a 10^7 pattern", stored (10000000, storedNote (0, 1), loop (0, 1)), everyTick (0, longest - 1), 2 * longest + 2 },
        { "1-tick loop from -2^31", stored (3840, storedNote (intMin, 1), loop (intMin, intMin + 1)), std::vector<int> { intMin } + everyTick (0, 3839), 7684 },
        { "loop before the start, heard from 0", stored (3840, storedNote (-1000, 900), loop (-1000, -100)), { -1000, -100, 800, 1700, 2600, 3500 }, 14 },
        { "loop of 2^31-1 ticks", stored (3840, storedNote (0, 10), loop (0, intMax)), { 0 }, 4 },
        { "loop from -2^31 over a later note", stored (3840, storedNote (5, 1), loop (intMin, 10)), { 5 }, 4 },
        // Counts that only reach a byte or a draw.
        { "loop count 2^31-1", stored (3840, storedNote (0, 960), {}, "loop_count=\"2147483647\""), { 0 }, 4 },
        { "modifiers at the int limits",
          stored (3840, storedNote (0, 960, "chance=\"2147483647\" transpose_min=\"-2147483648\" transpose_max=\"2147483647\" "
                                            "octave_min=\"-2147483648\" octave_max=\"2147483647\"")), { 0 }, 4 },
        // Lanes cost their changes, not the pattern's ticks.
        { "lane over the longest pattern", stored (longest, storedNote (0, 960), lane (0, 0, longest, 127)), { 0 }, 132 },
        // Read as the longest pattern, over which it only rises to 0.06: one value.
        { "lane over 2^31-1 ticks", stored (intMax, storedNote (0, 960), lane (0, 0, intMax, 127)), { 0 }, 5 },
        { "one point in 2^31-1 ticks", stored (intMax, storedNote (0, 960), lane (intMax - 1, 64, intMax - 1, 64)), { 0 }, 5 },
        { "lane from -2^31 to 2^31-1", stored (3840, {}, lane (intMin, 0, intMax, 127)), {}, 3 }, // 63.5 all along: 64
    };

    for (const auto& c : cases)
    {
        const auto* tested = &c;
        expectReturnsPromptly ([tested]
        {
            const auto rendered = tested->sequence.toMidiMessageSequence();
            EXPECT_EQ (noteOnTicks (rendered), tested->noteOns) << tested->name;
            EXPECT_EQ (rendered.getNumEvents(), tested->events) << tested->name;
            EXPECT_EQ (MidiSequence::getEndTime (rendered), tested->sequence.getLength()) << tested->name;
        });
    }
}

TEST (SequenceRendering, SplitCountsAboveTheLengthKeepEveryRetriggerTick)
{
    // The split rule, uncapped: a count up to the note's length renders exactly as it says, and a
    // count above it renders the same ticks without the repeated ones (nor a retrigger on the
    // note's own start, which only repeats its note-on).
    const auto uncapped = [] (int start, int length, int count, juce::int64 end)
    {
        std::vector<int> ticks;
        for (juce::int64 k = 1; k < count; ++k)
        {
            const auto at = start + juce::roundToInt ((float) length / (float) count * (float) k);
            if (at >= end)
                break;
            if (at != start && (ticks.empty() || ticks.back() != at))
                ticks.push_back (at);
        }
        return ticks;
    };

    for (const auto length : { 1, 2, 3, 7, 100, 960, 1000 })
    {
        for (const auto count : { 2, 3, length - 1, length, length + 1, 2 * length - 1, 2 * length, 3 * length + 1, 1000 * length + 7 })
        {
            if (count < 2)
                continue;

            MidiSequence s;
            addNote (s, 50, 120, length)->repeat = SequenceNote::Repeat (2, count);
            auto rendered = noteOnTicks (renderRow (s, 50));
            ASSERT_FALSE (rendered.empty());
            EXPECT_EQ (rendered.front(), 120);
            rendered.erase (rendered.begin());

            EXPECT_EQ (rendered, uncapped (120, length, count, 120 + length)) << length << " / " << count;

            if (count <= length)
                EXPECT_EQ (rendered.size(), (size_t) (count - 1)) << length << " / " << count;
        }
    }
}

namespace
{
    /** The lane rendering walked tick by tick, as the rule reads: the values of every tick from 0
        to the length, each sent when it differs from the last one handled. */
    std::vector<Event> laneTickByTick (const MidiSequence& s, const ControllerLane& lane)
    {
        juce::MidiMessageSequence out;
        const auto& points = lane.points;

        if (points.isEmpty())
            return {};

        const auto path = lane.createPath();
        juce::PathFlatteningIterator piece (path);
        bool havePiece = false, exhausted = false;
        int lastHandled = -1, current = points.getFirst().value, nextPoint = 0;
        const auto channel = juce::jlimit (1, 16, lane.type.channel);

        const auto handle = [&] (int value, int tick)
        {
            current = value;
            if (value == lastHandled)
                return;
            lastHandled = value;
            if (lane.type.type == ControllerType::controller)
                out.addEvent (juce::MidiMessage::controllerEvent (channel, lane.type.number & 0x7f, juce::jlimit (0, 127, value)), tick);
            else if (lane.type.type == ControllerType::pitchBend)
                out.addEvent (juce::MidiMessage::pitchWheel (channel, juce::jlimit (0, 16383, value + 8192)), tick);
        };

        for (int i = 0; i < s.getLength(); ++i)
        {
            while (nextPoint < points.size() && points[nextPoint].timestamp < i)
                ++nextPoint;

            if (i < points.getFirst().timestamp)
                handle (points.getFirst().value, i);
            else if (i > points.getLast().timestamp)
                handle (points.getLast().value, i);
            else if (nextPoint < points.size() && points[nextPoint].timestamp == i)
                while (nextPoint < points.size() && points[nextPoint].timestamp == i)
                    handle (points[nextPoint++].value, i);
            else
            {
                while (! exhausted && (! havePiece || piece.x2 < (float) i))
                    (piece.next() ? havePiece : exhausted) = true;

                if (exhausted)
                    handle (current, i);
                else if (piece.x2 == piece.x1)
                    handle (juce::roundToInt (piece.y2), i);
                else
                    handle (juce::roundToInt (juce::jlimit (-1.0e9f, 1.0e9f, piece.y1 + (piece.y2 - piece.y1) * ((float) i - piece.x1) / (piece.x2 - piece.x1))), i);
            }
        }

        return events (out);
    }
}

TEST (SequenceRendering, LanesVisitOnlyTheirChangesAndSendWhatEveryTickWould)
{
    // A lane used to be walked over every tick of the pattern, 2^31 - 1 of them for the longest
    // one (12 s for a two-point lane; the huge-count table above times it). Now only the ticks
    // where its value can change are visited: what it sends must stay what the walk over every
    // tick sends, for random lanes of every shape, in and out of order and range.
    juce::Random random (20240611);
    int compared = 0, sent = 0;

    for (int round = 0; round < 600; ++round)
    {
        MidiSequence s;
        s.setLength (1 + random.nextInt (3000));
        const auto pitch = random.nextInt (3) == 0;
        ControllerLane lane (pitch ? ControllerType (1, -1, 1) : ControllerType (0, 7, 1));
        const auto wild = random.nextInt (5) == 0;  // values and curves outside their ranges
        const auto points = 1 + random.nextInt (10);
        int tick = random.nextInt (200);

        for (int p = 0; p < points; ++p)
        {
            const auto value = wild ? random.nextInt ({ -20000, 20000 })
                                    : (pitch ? random.nextInt ({ -8192, 8192 }) : random.nextInt (128));
            const auto shape = random.nextInt (20) == 0 ? 3 : random.nextInt (3);
            const auto curve = wild ? random.nextFloat() * 3.0f - 1.0f : random.nextFloat();
            lane.points.add ({ tick, value, shape, curve });

            if (random.nextInt (10) == 0)
                tick -= random.nextInt (300);             // out of order, as a stored lane may be
            else if (random.nextInt (6) != 0)
                tick += random.nextInt (s.getLength() / 2 + 1);
        }

        juce::MidiMessageSequence out;
        s.renderLane (out, lane);
        const auto expected = laneTickByTick (s, lane);
        ASSERT_EQ (events (out), expected) << "round " << round;
        ++compared;
        sent += (int) expected.size();
    }

    EXPECT_EQ (compared, 600);
    EXPECT_GT (sent, 600 * 20); // the lanes did change along their curves
}

namespace
{
    /** A sequence of the longest length whose rows each hold a note of one tick in a one-tick
        loop: every row asks for a play on every tick, as many events as a rendering may make. */
    MidiSequence everyRowEveryTick (int rows, int chance)
    {
        MidiSequence s;
        s.setLength (MidiSequence::maxLength);

        for (int row = 0; row < rows; ++row)
        {
            addNote (s, row, 0, 1)->chance = chance;
            s.setLoop (row, { 0, 1 });
        }

        return s;
    }
}

TEST (SequenceRendering, RenderingStopsAtTheMostEventsItMayMakeAndSaysSo)
{
    // Mended: rendering made whatever the rows and lanes asked for, 128 rows of a one-tick loop
    // over the longest pattern 134 million events. Now the rows (from row 0 up) and then the
    // lanes make at most maxRenderedEvents between them, and the log tells what was left out.
    constexpr auto most = MidiSequence::maxRenderedEvents;
    const juce::String cutLine = "Sequence rendering stopped at " + juce::String (most) + " events, the most one rendering makes: ";

    {
        // Row 0 takes the whole budget: the other rows and the lane are left out.
        auto s = everyRowEveryTick (128, 100);
        ControllerLane ramp ({ 0, 7, 1 });
        ramp.points.add ({ 0, 0, 0, 0.5f });
        ramp.points.add ({ 100, 100, 0, 0.5f });
        s.lanes.add (ramp);

        vorn_test::CapturingLogger log;
        juce::MidiMessageSequence rendered;
        expectReturnsPromptly ([&s, &rendered] { rendered = s.toMidiMessageSequence(); });

        ASSERT_EQ (rendered.getNumEvents(), most + 2);
        int noteOnsOfRow0 = 0;
        for (const auto* e : rendered)
        {
            ASSERT_FALSE (e->message.isController());
            if (e->message.isNoteOn())
            {
                ASSERT_EQ (e->message.getNoteNumber(), 0);
                ASSERT_EQ (juce::roundToInt (e->message.getTimeStamp()), noteOnsOfRow0++);
            }
        }
        EXPECT_EQ (noteOnsOfRow0, MidiSequence::maxLength);
        EXPECT_EQ (MidiSequence::getEndTime (rendered), MidiSequence::maxLength);
        EXPECT_EQ (log.lines.joinIntoString ("\n"), cutLine + "the rest of the pattern is left out");
    }

    {
        // A play counts whether its chance lets it sound or not: its draws are made either way.
        const auto silent = everyRowEveryTick (128, 0);
        vorn_test::CapturingLogger log;
        juce::MidiMessageSequence rendered;
        expectReturnsPromptly ([&silent, &rendered] { rendered = silent.toMidiMessageSequence(); });
        EXPECT_EQ (events (rendered), (std::vector<Event> { { 0, "F0 2A 01 F7" }, { MidiSequence::maxLength, "FF 2F 00" } }));
        EXPECT_EQ (log.lines.joinIntoString ("\n"), cutLine + "the rest of the pattern is left out");

        // One row alone has the same bound.
        auto crowded = everyRowEveryTick (0, 0);
        for (int i = 0; i < 3; ++i)
            addNote (crowded, 5, 0, 1)->chance = 0;
        crowded.setLoop (5, { 0, 1 });

        log.lines.clear();
        juce::MidiMessageSequence row;
        juce::Random random (1);
        crowded.renderRow (row, 5, random);
        EXPECT_EQ (row.getNumEvents(), 0);
        EXPECT_EQ (log.lines.joinIntoString ("\n"), cutLine + "the rest of row 5 is left out");
    }

    {
        // Within the bound nothing is logged.
        const auto whole = everyRowEveryTick (1, 100);
        vorn_test::CapturingLogger log;
        EXPECT_EQ (whole.toMidiMessageSequence().getNumEvents(), most + 2);
        EXPECT_TRUE (log.lines.isEmpty());
    }
}

TEST (SequenceRendering, AnEventHoldsAMessageWholeOrLeavesItOutAndSaysSo)
{
    // Mended: a message longer than the seven bytes an event holds was cut to seven, silently in a
    // release build. Now it is left out whole, with a log line; the messages a rendering makes
    // (a wrapped note the longest of them) are kept as they are.
    const auto sysEx = [] (int payloadBytes, double tick)
    {
        const std::vector<juce::uint8> payload ((size_t) payloadBytes, 0x11);
        return juce::MidiMessage::createSysExMessage (payload.data(), payloadBytes).withTimeStamp (tick);
    };

    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool kept;
    };

    const Case cases[] = {
        { "note-on", juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100).withTimeStamp (10), true },
        { "wrapped note, 7 bytes", MidiSequence::wrapNoteInSysEx (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100).withTimeStamp (10), 3), true },
        { "end of track", juce::MidiMessage::endOfTrack().withTimeStamp (3840), true },
        { "SysEx of 8 bytes", sysEx (6, 20), false },
        { "SysEx of 300 bytes", sysEx (298, 30), false },
        { "text meta event of 11 bytes", juce::MidiMessage::textMetaEvent (1, "too long").withTimeStamp (40), false },
    };

    for (const auto& c : cases)
    {
        vorn_test::CapturingLogger log;
        vesk::rendering::Events made;
        made.add (c.message);
        juce::MidiMessageSequence out;
        made.addInTimeOrderTo (out);

        const auto tick = juce::roundToInt (c.message.getTimeStamp());

        if (c.kept)
        {
            EXPECT_EQ (events (out), (std::vector<Event> { { tick, bytes (c.message) } })) << c.name;
            EXPECT_TRUE (log.lines.isEmpty()) << c.name;
        }
        else
        {
            EXPECT_EQ (out.getNumEvents(), 0) << c.name;
            EXPECT_EQ (log.lines.joinIntoString ("\n"), "Sequence rendering left out a message of " + juce::String (c.message.getRawDataSize())
                                                         + " bytes at tick " + juce::String (tick) + ", more than the 7 an event holds") << c.name;
        }
    }
}

namespace
{
    /** The rendering as it was assembled with JUCE's own calls: each row into a sequence of its
        own, added to the result (which sorts it again), then JUCE's pairing of note-ons and
        note-offs, then the lanes and end-of-track added one event at a time. */
    juce::MidiMessageSequence assembledByJuce (const MidiSequence& s)
    {
        juce::MidiMessageSequence result;
        MidiSequence::addMarkerSysEx (result, s.getLoopCount());
        juce::Random random (1);

        for (int row = 0; row < MidiSequence::numRows; ++row)
        {
            juce::MidiMessageSequence rowEvents;
            s.renderRow (rowEvents, row, random);
            result.addSequence (rowEvents, 0.0);
        }

        result.updateMatchedPairs();

        for (const auto& lane : s.lanes)
            s.renderLane (result, lane);

        result.addEvent (juce::MidiMessage::endOfTrack(), (double) s.getLength());
        return result;
    }

    /** For each event, the index of the note-off it is paired with (-1: none). */
    std::vector<int> pairing (const juce::MidiMessageSequence& s)
    {
        std::vector<int> result;
        for (int i = 0; i < s.getNumEvents(); ++i)
            result.push_back (s.getIndexOfMatchingKeyUp (i));
        return result;
    }
}

TEST (SequenceRendering, EventsAndPairsAreThoseOfJucesOwnAssembly)
{
    // The rendering is gathered and put in time order once, and pairs note-ons with note-offs in
    // one pass: what it gives must stay what JUCE's own sorting and pairing give, for random
    // patterns with overlapping notes on one key, notes of velocity 0 (note-offs to JUCE), wrapped
    // notes, loops, repeats and lanes. Nothing is drawn at random: every range is one value.
    juce::Random random (20250101);
    int overlapsMade = 0;

    for (int round = 0; round < 300; ++round)
    {
        MidiSequence s;
        s.setLength (200 + random.nextInt (2000));
        s.setLoopCount (random.nextInt (5) - 1);
        s.wrapTransposedNotesInSysEx = random.nextBool();
        const auto rows = 1 + random.nextInt (4);

        for (int n = 0, count = random.nextInt (40); n < count; ++n)
        {
            const auto row = 60 + random.nextInt (rows);
            auto* note = addNote (s, row, random.nextInt (s.getLength() + 200) - 100, random.nextInt (600),
                                  1 + random.nextInt (3), random.nextInt (8) == 0 ? 0 : 1 + random.nextInt (127));

            if (random.nextInt (4) == 0)
                note->transposeMin = note->transposeMax = random.nextInt (25) - 12;

            if (random.nextInt (5) == 0)
                note->repeat = SequenceNote::Repeat (1 + random.nextInt (2), random.nextInt (2) == 0 ? 104 : 1 + random.nextInt (12));
        }

        for (int row = 60; row < 60 + rows; ++row)
            if (random.nextInt (3) == 0)
            {
                const auto start = random.nextInt (s.getLength());
                s.setLoop (row, { start, start + 1 + random.nextInt (500) });
            }

        for (int l = 0, count = random.nextInt (3); l < count; ++l)
        {
            ControllerLane lane (random.nextBool() ? ControllerType (1, -1, 1) : ControllerType (0, 60 + random.nextInt (4), 1));
            for (int p = 0, points = 1 + random.nextInt (5), tick = 0; p < points; ++p, tick += random.nextInt (400))
                lane.points.add ({ tick, random.nextInt (128), random.nextInt (3), random.nextFloat() });
            s.lanes.add (lane);
        }

        const auto rendered = s.toMidiMessageSequence();
        const auto expected = assembledByJuce (s);
        ASSERT_EQ (events (rendered), events (expected)) << "round " << round;
        ASSERT_EQ (pairing (rendered), pairing (expected)) << "round " << round;

        // Beside the marker and end-of-track, JUCE's pairing adds its own note-offs.
        int made = 2;
        for (int row = 0; row < MidiSequence::numRows; ++row)
            made += renderRow (s, row).getNumEvents();
        for (const auto& lane : s.lanes)
            made += renderLane (s, lane).getNumEvents();
        overlapsMade += expected.getNumEvents() > made ? 1 : 0;
    }

    // Some patterns did overlap notes on a key, which JUCE's pairing answers with a note-off of its
    // own.
    EXPECT_GT (overlapsMade, 30);
}
