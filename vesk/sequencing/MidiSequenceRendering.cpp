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

    /** Note numbers wrap into 0..127, also for negative sums. */
    int wrapNoteNumber (juce::int64 n) noexcept
    {
        return (int) (((n % 128) + 128) % 128);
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

        for (juce::int64 g = loop.end; g < length; g += loopLength)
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

        const auto velocity = draw (random, note.velocityMin, juce::jmax (note.velocityMin, note.velocityMax + 1));
        const auto transpose = draw (random, note.transposeMin, juce::jmax (note.transposeMin, note.transposeMax + 1));
        const auto octave = draw (random, note.octaveMin, juce::jmax (note.octaveMin, note.octaveMax + 1));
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
            for (int k = 1; k < note.repeat.count; ++k)
            {
                const auto at = (juce::int64) e.start
                              + juce::roundToInt ((float) note.length / (float) note.repeat.count * (float) k);

                if (at >= length || at >= eventEnd)
                    break;

                retrigger (at);
            }
        }
        else if (note.repeat.repeatsOnGrid())
        {
            const auto step = (juce::int64) note.repeat.division.getTicks();

            for (auto at = (juce::int64) e.start + step; at < eventEnd && at < length; at += step)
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

    for (int i = 0; i < length; ++i)
    {
        while (nextPoint < points.size() && points.getReference (nextPoint).timestamp < i)
            ++nextPoint;

        if (i < points.getFirst().timestamp)
        {
            handle (points.getFirst().value, i);
        }
        else if (i > points.getLast().timestamp)
        {
            handle (points.getLast().value, i);
        }
        else if (nextPoint < points.size() && points.getReference (nextPoint).timestamp == i)
        {
            while (nextPoint < points.size() && points.getReference (nextPoint).timestamp == i)
                handle (points.getReference (nextPoint++).value, i);
        }
        else
        {
            while (! exhausted && (! havePiece || piece.x2 < (float) i))
            {
                if (piece.next())
                    havePiece = true;
                else
                    exhausted = true;
            }

            if (exhausted)
            {
                // The path ended before the last point (a stored shape it cannot draw): hold.
                handle (current, i);
                continue;
            }

            if (piece.x2 == piece.x1)
            {
                handle (juce::roundToInt (piece.y2), i);
                continue;
            }

            const auto v = piece.y1 + (piece.y2 - piece.y1) * ((float) i - piece.x1) / (piece.x2 - piece.x1);
            handle (juce::roundToInt (juce::jlimit (-1.0e9f, 1.0e9f, v)), i);
        }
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
