#include "vesk/sequencing/MidiSequence.h"

namespace vesk
{

namespace
{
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

    struct NoteEvent
    {
        const SequenceNote* note;
        int start;
        int duration;
    };
}

juce::MidiMessageSequence MidiSequence::toMidiMessageSequence() const
{
    juce::MidiMessageSequence result;
    addMarkerSysEx (result, loopCount);

    juce::Random random (juce::Time::currentTimeMillis());

    if (! notes.isEmpty())
    {
        for (int row = 0; row < numRows; ++row)
        {
            juce::MidiMessageSequence rowEvents;
            renderRow (rowEvents, row, random);

            // Adding sorts the whole result again: rows without events are left out.
            if (rowEvents.getNumEvents() > 0)
                result.addSequence (rowEvents, 0.0);
        }
    }

    result.updateMatchedPairs();

    for (const auto& lane : lanes)
        renderLane (result, lane);

    result.addEvent (juce::MidiMessage::endOfTrack(), (double) length);
    return result;
}

void MidiSequence::renderRow (juce::MidiMessageSequence& out, int row, juce::Random& random) const
{
    const auto loop = getLoop (row);
    auto limit = juce::jmin (loop.end, length);

    if (limit == -1)
        limit = length;

    std::vector<NoteEvent> events;

    for (const auto* note : notes)
    {
        if (note->timestamp > limit)
            break;

        if (note->number == row)
        {
            const auto end = juce::jmin ((juce::int64) note->timestamp + note->length, (juce::int64) limit);
            events.push_back ({ note, note->timestamp, (int) (end - note->timestamp) });
        }
    }

    const auto loopLength = (juce::int64) loop.end - loop.start;

    // A loop of no length would never advance: it is played once, without repetition.
    if (! events.empty() && loop.start != -1 && loop.end != -1 && loopLength > 0)
    {
        std::vector<NoteEvent> loopPart;

        for (const auto& e : events)
            if (e.start >= loop.start)
                loopPart.push_back ({ e.note, e.start - loop.start, e.duration });

        // A repetition lasts one loop length from g. Those over by tick 0 (a loop stored before
        // the pattern's start) are never heard and are not made, so that the repetitions are
        // bounded by the pattern's length.
        const auto unheard = loop.end < 0 ? -(juce::int64) loop.end / loopLength : 0;

        for (auto g = loop.end + unheard * loopLength; g < length; g += loopLength)
        {
            for (const auto& e : loopPart)
            {
                const auto u = g + e.start;

                if (u < length)
                    events.push_back ({ e.note, (int) u, (int) juce::jmin ((juce::int64) e.duration, (juce::int64) length - u) });
            }
        }
    }

    for (const auto& e : events)
    {
        const auto& note = *e.note;

        if (note.chance < draw (random, 1, 101))
            continue;

        const auto velocity = drawIncluding (random, note.velocityMin, note.velocityMax);
        const auto transpose = drawIncluding (random, note.transposeMin, note.transposeMax);
        const auto octave = drawIncluding (random, note.octaveMin, note.octaveMax);
        const auto t = (juce::int64) transpose + 12 * (juce::int64) octave;
        const auto index = (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                               (juce::int64) std::numeric_limits<int>::max(), t);

        const auto channel = juce::jlimit (1, 16, note.channel);
        const auto wrap = t != 0 && wrapTransposedNotesInSysEx;
        const auto ownNumber = wrapNoteNumber (note.number);
        const auto soundingNumber = wrap ? ownNumber : wrapNoteNumber ((juce::int64) note.number + t);

        const auto add = [&] (bool on, juce::int64 at)
        {
            auto m = on ? juce::MidiMessage::noteOn (channel, soundingNumber, (juce::uint8) velocity)
                        : juce::MidiMessage::noteOff (channel, soundingNumber, (juce::uint8) 0);
            m.setTimeStamp ((double) at);
            out.addEvent (wrap ? wrapNoteInSysEx (m, index) : m);
        };

        const auto retrigger = [&] (juce::int64 at)
        {
            add (false, at);
            add (true, at);
        };

        add (true, e.start);

        const auto eventEnd = (juce::int64) e.start + e.duration;

        if (note.repeat.repeatsBySplit())
        {
            // At most one part per tick of the note: with more parts than ticks the boundaries
            // only fall again on ticks already retriggered (or on the note's own start), so a
            // count above the length renders as the length does.
            const auto parts = juce::jmin (note.repeat.count, juce::jmax (1, note.length));
            const auto partStart = [&] (juce::int64 k)
            {
                return (juce::int64) e.start + juce::roundToInt ((float) note.length / (float) parts * (float) k);
            };

            // Retriggers are made from tick 0 on, as they are up to the length: one before the
            // pattern's start is never heard (the note still sounds at 0 from its own note-on).
            for (auto k = firstWhere (1, (juce::int64) parts - 1, [&] (juce::int64 k) { return partStart (k) >= 0; }); k < parts; ++k)
            {
                const auto at = partStart (k);

                if (at >= length || at >= eventEnd)
                    break;

                retrigger (at);
            }
        }
        else if (note.repeat.repeatsOnGrid())
        {
            const auto step = (juce::int64) note.repeat.division.getTicks();
            const auto firstStep = e.start < 0 ? juce::jmax ((juce::int64) 1, (step - 1 - e.start) / step) : 1;

            for (auto at = (juce::int64) e.start + firstStep * step; at < eventEnd && at < length; at += step)
                retrigger (at);
        }

        add (false, eventEnd);
    }
}

void MidiSequence::renderLane (juce::MidiMessageSequence& out, const ControllerLane& lane) const
{
    const auto& points = lane.points;

    if (points.isEmpty())
        return;

    const auto path = lane.createPath();
    juce::PathFlatteningIterator piece (path);
    bool havePiece = false, exhausted = false;

    const auto type = lane.type.type;
    const auto channel = juce::jlimit (1, 16, lane.type.channel);
    int lastHandled = -1;
    int current = points.getFirst().value;
    int nextPoint = 0;

    const auto handle = [&] (int value, int tick)
    {
        current = value;

        if (value == lastHandled)
            return;

        lastHandled = value;

        if (type == ControllerType::controller)
            out.addEvent (juce::MidiMessage::controllerEvent (channel, lane.type.number & 0x7f, juce::jlimit (0, 127, value)), tick);
        else if (type == ControllerType::pitchBend)
            out.addEvent (juce::MidiMessage::pitchWheel (channel, (int) juce::jlimit ((juce::int64) 0, (juce::int64) 16383, (juce::int64) value + 8192)), tick);
    };

    const auto& first = points.getReference (0);
    const auto& last = points.getReference (points.size() - 1);

    const auto valueOnPiece = [&piece] (juce::int64 tick)
    {
        const auto v = piece.y1 + (piece.y2 - piece.y1) * ((float) tick - piece.x1) / (piece.x2 - piece.x1);
        return juce::roundToInt (juce::jlimit (-1.0e9f, 1.0e9f, v));
    };

    // Every tick gets its value as before, but only the ticks where it can change are visited: it
    // holds before the first point and after the last, and along one straight piece it only rises
    // or only falls (each step of its formula keeps the order of the ticks), so the next change
    // is found by halving. A long pattern costs its changes, not its ticks.
    for (juce::int64 i = 0; i < length;)
    {
        while (nextPoint < points.size() && points.getReference (nextPoint).timestamp < i)
            ++nextPoint;

        if (i < first.timestamp)
        {
            handle (first.value, (int) i);
            i = first.timestamp;
            continue;
        }

        if (i > last.timestamp)
        {
            handle (last.value, (int) i);
            break;
        }

        if (nextPoint < points.size() && points.getReference (nextPoint).timestamp == i)
        {
            while (nextPoint < points.size() && points.getReference (nextPoint).timestamp == i)
                handle (points.getReference (nextPoint++).value, (int) i);

            ++i;
            continue;
        }

        while (! exhausted && (! havePiece || piece.x2 < (float) i))
        {
            if (piece.next())
                havePiece = true;
            else
                exhausted = true;
        }

        // The ticks from i to runEnd reach no point and stay on this piece.
        auto runEnd = juce::jmin ((juce::int64) length - 1, (juce::int64) last.timestamp);

        if (nextPoint < points.size())
            runEnd = juce::jmin (runEnd, (juce::int64) points.getReference (nextPoint).timestamp - 1);

        if (exhausted)
        {
            // The path ended before the last point (a stored shape it cannot draw): hold.
            handle (current, (int) i);
            i = runEnd + 1;
            continue;
        }

        runEnd = firstWhere (i + 1, runEnd, [&piece] (juce::int64 t) { return piece.x2 < (float) t; }) - 1;

        if (piece.x2 == piece.x1)
        {
            handle (juce::roundToInt (piece.y2), (int) i);
            i = runEnd + 1;
            continue;
        }

        const auto value = valueOnPiece (i);
        handle (value, (int) i);
        i = firstWhere (i + 1, runEnd, [&] (juce::int64 t) { return valueOnPiece (t) != value; });
    }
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
