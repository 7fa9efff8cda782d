#include "vesk/sequencing/MidiSequence.h"
#include "vesk/sequencing/RenderedEvents.h"

#include <array>
#include <optional>
#include <vector>

namespace vesk
{

namespace
{
    using rendering::Events;

    /** A draw from [start, end); an empty range gives its start (still consuming one number, as
        an empty draw does in a release build) rather than tripping the generator's assertion. */
    int draw (juce::Random& random, int start, int end)
    {
        if (end <= start)
        {
            random.nextInt();
            return start;
        }

        return random.nextInt (juce::Range<int> (start, end));
    }

    /** A draw from minimum to maximum, both included (the minimum when the maximum is below it).
        The end is worked out in 64 bits: a stored maximum of 2^31 - 1 must not overflow, and a
        range wider than one draw can span is narrowed to what it can. */
    int drawIncluding (juce::Random& random, int minimum, int maximum)
    {
        const auto end = juce::jmin (juce::jmax ((juce::int64) minimum, (juce::int64) maximum + 1),
                                     (juce::int64) minimum + std::numeric_limits<int>::max(),
                                     (juce::int64) std::numeric_limits<int>::max());
        return draw (random, minimum, (int) end);
    }

    /** Note numbers wrap into 0..127, also for negative sums. */
    int wrapNoteNumber (juce::int64 n) noexcept
    {
        return (int) (((n % 128) + 128) % 128);
    }

    /** The first value from `from` to `to` for which the condition holds, or to + 1 when none
        does; the condition must hold for every value after one that it holds for. */
    template <typename Condition>
    juce::int64 firstWhere (juce::int64 from, juce::int64 to, Condition&& holds)
    {
        auto low = from, high = to + 1;

        while (low < high)
        {
            const auto middle = low + (high - low) / 2;

            if (holds (middle))
                high = middle;
            else
                low = middle + 1;
        }

        return low;
    }

    //==============================================================================
    /** How many more events a rendering may make. Once a request is refused every later one is
        too, so that what a rendering leaves out is everything after one point of it. */
    class EventBudget
    {
    public:
        EventBudget() = default;

        bool take (juce::int64 events) noexcept
        {
            if (cut || left < events)
            {
                cut = true;
                return false;
            }

            left -= events;
            return true;
        }

        /** The plays of notes it still has room for: two events each, a note-on and a note-off.
            A row gathers one play more than that when it has more: taking that one's events is
            what cuts the rendering. */
        size_t playsLeft() const noexcept  { return cut ? 0 : (size_t) (left / 2); }

        bool wasCut() const noexcept       { return cut; }

    private:
        juce::int64 left = MidiSequence::maxRenderedEvents;
        bool cut = false;
    };

    void logCut (const juce::String& whatWasLeftOut)
    {
        juce::Logger::writeToLog ("Sequence rendering stopped at " + juce::String (MidiSequence::maxRenderedEvents)
                                  + " events, the most one rendering makes: " + whatWasLeftOut + " left out");
    }

    //==============================================================================
    /** One play of a row's note: the note, the tick it starts on and how long it lasts there. */
    struct NoteEvent
    {
        const SequenceNote* note;
        int start;
        int duration;

        juce::int64 end() const noexcept { return (juce::int64) start + duration; }
    };

    /** The tick by which a row's notes start and end: its loop end, or the pattern's length when
        that comes first or the row has no loop end. */
    int rowLimit (MidiSequence::Loop loop, int length) noexcept
    {
        const auto limit = juce::jmin (loop.end, length);
        return limit == -1 ? length : limit;
    }

    /** The row's notes that start by the limit, in order of their starts, each cut to end by it;
        as many as the budget has plays left for, and one more. */
    std::vector<NoteEvent> notesOfRow (const juce::OwnedArray<SequenceNote>& notes, int row, int limit, EventBudget& budget)
    {
        std::vector<NoteEvent> events;
        const auto room = budget.playsLeft();

        for (const auto* note : notes)
        {
            if (note->timestamp > limit)
                break; // the notes are sorted by start: none later starts by the limit either

            if (note->number == row)
            {
                if (events.size() > room)
                    break;

                const auto end = juce::jmin ((juce::int64) note->timestamp + note->length, (juce::int64) limit);
                events.push_back ({ note, note->timestamp, (int) (end - note->timestamp) });
            }
        }

        return events;
    }

    /** An event that starts in the loop, its start counted from the loop's start: as far as from
        the lowest tick to the highest, which an int does not hold. */
    struct LoopedEvent
    {
        const SequenceNote* note;
        juce::int64 offset;
        int duration;
    };

    std::vector<LoopedEvent> loopPart (const std::vector<NoteEvent>& events, MidiSequence::Loop loop)
    {
        std::vector<LoopedEvent> part;

        for (const auto& e : events)
            if (e.start >= loop.start)
                part.push_back ({ e.note, (juce::int64) e.start - loop.start, e.duration });

        return part;
    }

    /** Appends the loop's repetitions to a row's events: one copy of the loop part per loop length,
        from the loop's end on, each event heard before the pattern's length and cut to end by it;
        up to as many events as the budget has plays left for, and one more. */
    void appendLoopRepetitions (std::vector<NoteEvent>& events, MidiSequence::Loop loop, int length, EventBudget& budget)
    {
        const auto loopLength = (juce::int64) loop.end - loop.start;

        // A loop of no length would never advance: it is played once, without repetition.
        if (events.empty() || loop.start == -1 || loop.end == -1 || loopLength <= 0)
            return;

        const auto part = loopPart (events, loop);

        if (part.empty())
            return;

        const auto room = budget.playsLeft();

        // A repetition lasts one loop length from its start. Those over by tick 0 (a loop stored
        // before the pattern's start) are never heard and are not made, so that the repetitions
        // are bounded by the pattern's length.
        const auto unheard = loop.end < 0 ? -(juce::int64) loop.end / loopLength : 0;

        for (auto repetition = loop.end + unheard * loopLength; repetition < length; repetition += loopLength)
        {
            for (const auto& e : part)
            {
                const auto start = repetition + e.offset;

                if (start >= length)
                    continue;

                if (events.size() > room)
                    return;

                events.push_back ({ e.note, (int) start, (int) juce::jmin ((juce::int64) e.duration, (juce::int64) length - start) });
            }
        }
    }

    //==============================================================================
    /** What one play of a note sends, from the velocity and transposition drawn for it: its
        note-on and note-off, plain on the transposed number or wrapped in SysEx with the
        transposition. */
    class NoteMessages
    {
    public:
        NoteMessages (const SequenceNote& note, int velocityToUse, juce::int64 transposition, bool wrapTransposed)
            : channel (juce::jlimit (1, 16, note.channel)),
              velocity (velocityToUse),
              index ((int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                         (juce::int64) std::numeric_limits<int>::max(), transposition)),
              wrapped (transposition != 0 && wrapTransposed),
              number (wrapped ? wrapNoteNumber (note.number) : wrapNoteNumber ((juce::int64) note.number + transposition))
        {
        }

        void add (Events& out, bool on, juce::int64 at) const
        {
            auto m = on ? juce::MidiMessage::noteOn (channel, number, (juce::uint8) velocity)
                        : juce::MidiMessage::noteOff (channel, number, (juce::uint8) 0);
            m.setTimeStamp ((double) at);
            out.add (wrapped ? MidiSequence::wrapNoteInSysEx (m, index) : m);
        }

        /** A note-off and the note-on again, both at the tick. */
        void retrigger (Events& out, juce::int64 at) const
        {
            add (out, false, at);
            add (out, true, at);
        }

    private:
        const int channel;
        const int velocity;
        const int index;
        const bool wrapped;
        const int number;
    };

    /** The draws for one play of a note: its chance first, and nothing more when that skips it;
        then its velocity, its transposition and its octave shift, in that order. */
    std::optional<NoteMessages> drawPlay (const SequenceNote& note, juce::Random& random, bool wrapTransposed)
    {
        if (note.chance < draw (random, 1, 101))
            return std::nullopt;

        const auto velocity = drawIncluding (random, note.velocityMin, note.velocityMax);
        const auto transpose = drawIncluding (random, note.transposeMin, note.transposeMax);
        const auto octave = drawIncluding (random, note.octaveMin, note.octaveMax);
        return NoteMessages (note, velocity, (juce::int64) transpose + 12 * (juce::int64) octave, wrapTransposed);
    }

    /** The retriggers of a split note, at the inner boundaries of its parts from tick 0 on and
        before `until`, as many as the budget allows. */
    void retriggerSplit (Events& out, const NoteEvent& e, const NoteMessages& messages, juce::int64 until, EventBudget& budget)
    {
        const auto& note = *e.note;

        // At most one part per tick of the note: with more parts than ticks the boundaries only
        // fall again on ticks already retriggered (or on the note's own start), so a count above
        // the length renders as the length does.
        const auto parts = juce::jmin (note.repeat.count, juce::jmax (1, note.length));
        const auto partStart = [&] (juce::int64 k)
        {
            return (juce::int64) e.start + juce::roundToInt ((float) note.length / (float) parts * (float) k);
        };

        // One before the pattern's start is never heard (the note still sounds at 0 from its own
        // note-on), and the part starts only grow with k: the first heard one is found by halving.
        const auto firstHeard = firstWhere (1, (juce::int64) parts - 1, [&] (juce::int64 k) { return partStart (k) >= 0; });

        for (auto k = firstHeard; k < parts && partStart (k) < until && budget.take (2); ++k)
            messages.retrigger (out, partStart (k));
    }

    /** The retriggers of a note repeated on the grid, one per step from tick 0 on and before
        `until`, as many as the budget allows. */
    void retriggerOnGrid (Events& out, const NoteEvent& e, const NoteMessages& messages, juce::int64 until, EventBudget& budget)
    {
        const auto step = (juce::int64) e.note->repeat.division.getTicks();
        const auto firstHeardStep = e.start < 0 ? juce::jmax ((juce::int64) 1, (step - 1 - e.start) / step) : 1;

        for (auto at = (juce::int64) e.start + firstHeardStep * step; at < until && budget.take (2); at += step)
            messages.retrigger (out, at);
    }

    /** One event as it plays: its note-on, its retriggers before its end and the pattern's, its
        note-off. The budget has already counted the note-on and note-off. */
    void renderEvent (Events& out, const NoteEvent& e, const NoteMessages& messages, int length, EventBudget& budget)
    {
        messages.add (out, true, e.start);

        const auto until = juce::jmin (e.end(), (juce::int64) length);

        if (e.note->repeat.repeatsBySplit())
            retriggerSplit (out, e, messages, until, budget);
        else if (e.note->repeat.repeatsOnGrid())
            retriggerOnGrid (out, e, messages, until, budget);

        messages.add (out, false, e.end());
    }

    /** A row's events: its notes and its loop's repetitions, each played from its draws. Every
        play counts as two events, sounding or not: the draws are made for each. */
    void renderRowEvents (const MidiSequence& sequence, Events& out, int row, juce::Random& random, EventBudget& budget)
    {
        const auto length = sequence.getLength();
        const auto loop = sequence.getLoop (row);
        auto events = notesOfRow (sequence.notes, row, rowLimit (loop, length), budget);
        appendLoopRepetitions (events, loop, length, budget);

        for (const auto& e : events)
        {
            if (! budget.take (2))
                return;

            if (const auto messages = drawPlay (*e.note, random, sequence.wrapTransposedNotesInSysEx))
                renderEvent (out, e, *messages, length, budget);
        }
    }

    //==============================================================================
    /** Sends a lane's values as controller or pitch-bend events, each one that differs from the
        last value handled. */
    class LaneSender
    {
    public:
        LaneSender (Events& outToUse, const ControllerType& typeToUse, int firstValue, EventBudget& budgetToUse)
            : out (outToUse), type (typeToUse), channel (juce::jlimit (1, 16, typeToUse.channel)), held (firstValue),
              budget (budgetToUse)
        {
        }

        void handle (int value, juce::int64 tick)
        {
            held = value;

            if (value == lastHandled)
                return;

            lastHandled = value;

            if (type.type == ControllerType::controller)
                send (juce::MidiMessage::controllerEvent (channel, type.number & 0x7f, juce::jlimit (0, 127, value)), tick);
            else if (type.type == ControllerType::pitchBend)
                send (juce::MidiMessage::pitchWheel (channel, (int) juce::jlimit ((juce::int64) 0, (juce::int64) 16383, (juce::int64) value + 8192)), tick);
        }

        /** Handles again the value the lane holds: the last one handled (the first point's before
            any). */
        void hold (juce::int64 tick)    { handle (held, tick); }

        /** Whether the budget refused a value: the lane sends nothing more. */
        bool isStopped() const noexcept { return budget.wasCut(); }

    private:
        void send (juce::MidiMessage m, juce::int64 tick)
        {
            if (! budget.take (1))
                return;

            m.setTimeStamp ((double) tick);
            out.add (m);
        }

        Events& out;
        const ControllerType& type;
        const int channel;
        int lastHandled = -1;
        int held;
        EventBudget& budget;
    };

    /** A lane's values from its first point to its last, read off its points and the straight
        pieces of its path as the ticks go forward. */
    class LaneCurve
    {
    public:
        LaneCurve (const ControllerLane& lane, LaneSender& senderToUse)
            : points (lane.points), path (lane.createPath()), piece (path), sender (senderToUse)
        {
        }

        /** Handles the run of ticks from this one on that hold its value (up to lastTick at most),
            and returns the tick after the run: the next tick at which the value can change. */
        juce::int64 handleRunFrom (juce::int64 tick, juce::int64 lastTick)
        {
            passPointsBefore (tick);

            if (nextPointIsAt (tick))
                return handlePointsAt (tick);

            const auto lastBeforeNextPoint = nextPoint < points.size()
                                           ? juce::jmin (lastTick, (juce::int64) points.getReference (nextPoint).timestamp - 1)
                                           : lastTick;

            if (! reachPieceAt (tick))
            {
                // The path ended before the last point (a stored shape it cannot draw): the value
                // holds until a point changes it.
                sender.hold (tick);
                return lastBeforeNextPoint + 1;
            }

            return followPiece (tick, lastTickOnPiece (tick, lastBeforeNextPoint));
        }

    private:
        void passPointsBefore (juce::int64 tick)
        {
            while (nextPoint < points.size() && points.getReference (nextPoint).timestamp < tick)
                ++nextPoint;
        }

        bool nextPointIsAt (juce::int64 tick) const
        {
            return nextPoint < points.size() && points.getReference (nextPoint).timestamp == tick;
        }

        /** Each point at the tick sends its value, in order; the path takes over at the next tick. */
        juce::int64 handlePointsAt (juce::int64 tick)
        {
            while (nextPointIsAt (tick))
                sender.handle (points.getReference (nextPoint++).value, tick);

            return tick + 1;
        }

        /** Moves on to the piece that reaches the tick; false when the path has none left. */
        bool reachPieceAt (juce::int64 tick)
        {
            while (! exhausted && (! havePiece || piece.x2 < (float) tick))
            {
                if (piece.next())
                    havePiece = true;
                else
                    exhausted = true;
            }

            return ! exhausted;
        }

        juce::int64 lastTickOnPiece (juce::int64 tick, juce::int64 lastTick) const
        {
            return firstWhere (tick + 1, lastTick, [this] (juce::int64 t) { return piece.x2 < (float) t; }) - 1;
        }

        int valueOnPiece (juce::int64 tick) const
        {
            if (piece.x2 == piece.x1)
                return juce::roundToInt (piece.y2);

            const auto v = piece.y1 + (piece.y2 - piece.y1) * ((float) tick - piece.x1) / (piece.x2 - piece.x1);
            return juce::roundToInt (juce::jlimit (-1.0e9f, 1.0e9f, v));
        }

        /** Sends the piece's value at the tick and returns the first tick up to lastTick where it
            differs. Along one straight piece the value only rises or only falls (each step of its
            formula keeps the order of the ticks), so that tick is found by halving. */
        juce::int64 followPiece (juce::int64 tick, juce::int64 lastTick)
        {
            const auto value = valueOnPiece (tick);
            sender.handle (value, tick);
            return firstWhere (tick + 1, lastTick, [&] (juce::int64 t) { return valueOnPiece (t) != value; });
        }

        const juce::Array<ControllerLane::Point>& points;
        const juce::Path path;
        juce::PathFlatteningIterator piece;
        LaneSender& sender;
        int nextPoint = 0;
        bool havePiece = false, exhausted = false;

        JUCE_DECLARE_NON_COPYABLE (LaneCurve)
    };

    /** A lane's events: each value that differs from the last one handled, at its tick. */
    void renderLaneEvents (int length, Events& out, const ControllerLane& lane, EventBudget& budget)
    {
        const auto& points = lane.points;

        if (points.isEmpty())
            return;

        const auto& first = points.getReference (0);
        const auto& last = points.getReference (points.size() - 1);
        LaneSender sender (out, lane.type, first.value, budget);

        // Every tick from 0 to the length gets its value, but only the ticks where it can change are
        // visited, so a long pattern costs its changes, not its ticks. Before the first point the lane
        // holds the first point's value.
        if (length > 0 && first.timestamp > 0)
            sender.handle (first.value, 0);

        // From the first point to the last (or the length) the points and the path give the values.
        const auto curveStart = juce::jmax ((juce::int64) 0, (juce::int64) first.timestamp);
        const auto curveEnd = juce::jmin ((juce::int64) length, (juce::int64) last.timestamp + 1);
        LaneCurve curve (lane, sender);

        for (auto tick = curveStart; tick < curveEnd && ! sender.isStopped();)
            tick = curve.handleRunFrom (tick, curveEnd - 1);

        // After the last point the lane holds the last point's value (a stored lane may have its
        // points out of order, so its curve may end before it starts).
        const auto afterCurve = juce::jmax (curveStart, (juce::int64) last.timestamp + 1);

        if (afterCurve < length)
            sender.handle (last.value, afterCurve);
    }

    /** The sequence of the events, in time order, with each note-on paired with its note-off as
        juce::MidiMessageSequence::updateMatchedPairs pairs them: with the next note-on or note-off
        of its key (note number and channel), and when that is a note-on, with a note-off made for
        it just before that one. JUCE's pairing searches on from each note-on, which costs the held
        notes times the events they are held over; here one pass keeps the open note-on of each
        key. The events are added in time order, so each lands at the end. */
    juce::MidiMessageSequence pairedInTimeOrder (Events& events)
    {
        events.sortByTime();

        juce::MidiMessageSequence result;
        std::array<juce::MidiMessageSequence::MidiEventHolder*, 16 * 128> open {};

        for (const auto& e : events)
        {
            const auto on = e.isNoteOn(), off = e.isNoteOff();

            if (! on && ! off)
            {
                result.addEvent (e.toMessage());
                continue;
            }

            auto& opened = open[e.key()];

            if (opened != nullptr && off)
            {
                opened->noteOffObject = result.addEvent (e.toMessage());
                opened = nullptr;
                continue;
            }

            if (opened != nullptr)
                opened->noteOffObject = result.addEvent (juce::MidiMessage::noteOff ((e.bytes[0] & 0x0f) + 1, e.bytes[1] & 0x7f), (double) e.tick);

            auto* added = result.addEvent (e.toMessage());

            if (on)
                opened = added;
        }

        return result;
    }
}

juce::MidiMessageSequence MidiSequence::toMidiMessageSequence() const
{
    EventBudget budget;
    Events events;

    // Everything is gathered first and put in time order once: the marker, then every row, every
    // lane and end-of-track, equal times keeping that order, as adding them in turn to the result
    // would.
    {
        juce::MidiMessageSequence marker;
        addMarkerSysEx (marker, loopCount);
        events.add (marker.getEventPointer (0)->message);
    }

    juce::Random random (juce::Time::currentTimeMillis());

    if (! notes.isEmpty())
        for (int row = 0; row < numRows && ! budget.wasCut(); ++row)
            renderRowEvents (*this, events, row, random, budget);

    for (const auto& lane : lanes)
        renderLaneEvents (length, events, lane, budget);

    auto end = juce::MidiMessage::endOfTrack();
    end.setTimeStamp ((double) length);
    events.add (end);

    if (budget.wasCut())
        logCut ("the rest of the pattern is");

    return pairedInTimeOrder (events);
}

void MidiSequence::renderRow (juce::MidiMessageSequence& out, int row, juce::Random& random) const
{
    EventBudget budget;
    Events events;
    renderRowEvents (*this, events, row, random, budget);
    events.addInTimeOrderTo (out);

    if (budget.wasCut())
        logCut ("the rest of row " + juce::String (row) + " is");
}

void MidiSequence::renderLane (juce::MidiMessageSequence& out, const ControllerLane& lane) const
{
    EventBudget budget;
    Events events;
    renderLaneEvents (length, events, lane, budget);
    events.addInTimeOrderTo (out);

    if (budget.wasCut())
        logCut ("the rest of the lane is");
}

void MidiSequence::toMidiMessageSequenceAsync (MidiSequence sequence,
                                               std::function<void (juce::MidiMessageSequence)> callback)
{
    auto task = std::make_shared<std::pair<MidiSequence, std::function<void (juce::MidiMessageSequence)>>> (
        std::move (sequence), std::move (callback));

    juce::Thread::launch ([task]
    {
        auto result = task->first.toMidiMessageSequence();

        if (task->second != nullptr)
            task->second (std::move (result));
    });
}

} // namespace vesk
