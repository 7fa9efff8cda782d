/*
 * Holds and edits a pattern's notes, per-row loops and controller lanes. Every mutator changes the
 * lists or fields and then calls update(). update() stably re-sorts the notes by start, recomputes
 * the content end and turns any loop spanning exactly 0 to the length into no loop. Code that
 * edits notes, loops or lanes directly must call update() itself. Copying duplicates each owned
 * note, assignment copies into a temporary and swaps, and moving leaves the source reset to the
 * defaults; row edits renumber notes while keeping the loop table at 128 entries.
 */
#include "vesk/sequencing/MidiSequence.h"

#include <set>

namespace vesk
{

namespace
{
    // Comparator for OwnedArray::sort: it orders notes by timestamp and reports equal starts as
    // equal, so the stable sort in update() keeps their relative order.
    struct StartOrder
    {
        static int compareElements (const SequenceNote* a, const SequenceNote* b) noexcept
        {
            return a->timestamp < b->timestamp ? -1 : (b->timestamp < a->timestamp ? 1 : 0);
        }
    };

    // Multiplies a tick value and clamps it before rounding: 2147483520 is the largest float below
    // 2^31, so the rounded result stays inside int. For example 1000 scaled by 1.5 gives 1500, and
    // 2e9 scaled by 2 gives 2147483520.
    int scaled (int value, float factor) noexcept
    {
        const auto v = (float) value * factor;
        return juce::roundToInt (juce::jlimit ((float) std::numeric_limits<int>::min(), 2147483520.0f, v));
    }
}

MidiSequence::MidiSequence()
{
    // Starts with one default loop per row, each of them {-1, -1}.
    loops.insertMultiple (0, {}, numRows);
}

MidiSequence::~MidiSequence() = default;

MidiSequence::MidiSequence (const MidiSequence& other)
    : loops (other.loops), lanes (other.lanes),
      wrapTransposedNotesInSysEx (other.wrapTransposedNotesInSysEx),
      length (other.length), contentEnd (other.contentEnd), timeSignature (other.timeSignature),
      name (other.name), loopCount (other.loopCount)
{
    // The array owns its notes, so each one is duplicated rather than sharing the other sequence's
    // pointer.
    notes.ensureStorageAllocated (other.notes.size());

    for (const auto* note : other.notes)
        notes.add (new SequenceNote (*note));
}

MidiSequence& MidiSequence::operator= (const MidiSequence& other)
{
    if (this != &other)
    {
        // Copy-and-swap: if copying throws, this sequence is left unchanged.
        MidiSequence copy (other);
        swapWith (copy);
    }

    return *this;
}

MidiSequence::MidiSequence (MidiSequence&& other)
    : notes (std::move (other.notes)), loops (std::move (other.loops)), lanes (std::move (other.lanes)),
      wrapTransposedNotesInSysEx (other.wrapTransposedNotesInSysEx),
      length (other.length), contentEnd (other.contentEnd), timeSignature (other.timeSignature),
      name (std::move (other.name)), loopCount (other.loopCount)
{
    // The source's arrays were moved out; resetting gives it the 128 empty loops and default
    // fields again, so it stays usable.
    other.resetToDefaults();
}

MidiSequence& MidiSequence::operator= (MidiSequence&& other)
{
    if (this != &other)
    {
        MidiSequence taken (std::move (other));
        swapWith (taken);
    }

    return *this;
}

void MidiSequence::resetToDefaults()
{
    notes.clear();
    lanes.clear();
    loops.clearQuick();
    loops.insertMultiple (0, {}, numRows);
    wrapTransposedNotesInSysEx = false;
    length = 3840;
    contentEnd = 0;
    timeSignature = {};
    name = {};
    loopCount = -1;
}

void MidiSequence::swapWith (MidiSequence& other)
{
    // Only the three lists are exchanged; other keeps its own scalar fields while receiving this
    // sequence's old lists. contentEnd is not copied but recomputed by update().
    notes.swapWith (other.notes);
    lanes.swapWith (other.lanes);
    loops.swapWith (other.loops);

    length = other.length;
    timeSignature = other.timeSignature;
    name = other.name;
    loopCount = other.loopCount;
    wrapTransposedNotesInSysEx = other.wrapTransposedNotesInSysEx;

    update();
}

void MidiSequence::update()
{
    // Sorting is skipped for zero or one note; the second argument makes the sort stable.
    if (notes.size() > 1)
    {
        StartOrder order;
        notes.sort (order, true);
    }

    // Worked in 64 bits because a timestamp plus a length can pass int's range: a note at
    // 2147483000 lasting 1000 ends past int max and is clamped below.
    juce::int64 end = 0;

    for (const auto* note : notes)
        end = juce::jmax (end, (juce::int64) note->timestamp + note->length);

    for (const auto& lane : lanes)
        for (const auto& p : lane.points)
            end = juce::jmax (end, (juce::int64) p.timestamp);

    contentEnd = (int) juce::jmin (end, (juce::int64) std::numeric_limits<int>::max());

    // Uses the current length: with length 3840 the loop {0, 3840} becomes {-1, -1}, while {0,
    // 1920} stays as it is.
    for (auto& loop : loops)
        if (loop.start == 0 && loop.end == length)
            loop = {};
}

//==============================================================================
void MidiSequence::setLength (int newLength)
{
    // Only the upper bound is limited. update() then checks the loops against the new length, so a
    // loop equal to the new full span is cleared.
    length = juce::jmin (newLength, maxLength);
    update();
}

void MidiSequence::setTimeSignature (TimeSignature newSignature)
{
    if (! newSignature.isValid())
        return;

    timeSignature = newSignature;
    update();
}

MidiSequence::Loop MidiSequence::getLoop (int row) const
{
    if (! juce::isPositiveAndBelow (row, loops.size()))
        return { 0, 0 };

    return loops.getReference (row);
}

void MidiSequence::setLoop (int row, Loop loop)
{
    if (! juce::isPositiveAndBelow (row, loops.size()))
        return;

    loops.set (row, loop);
    update();
}

void MidiSequence::setLoops (const juce::Array<Loop>& newLoops)
{
    loops = newLoops;
    loops.resize (numRows);
    update();
}

void MidiSequence::fillLoops (Loop value)
{
    loops.fill (value);
    update();
}

//==============================================================================
void MidiSequence::quantiseNotes (const GridDivision& division)
{
    // Rounds each start to the nearest multiple of the division's ticks. With 240 ticks a start of
    // 130 gives 130 / 240 ≈ 0.54, which rounds to 1, so the note moves to 240. Note lengths are
    // left alone.
    const auto ticks = (float) division.getTicks();

    for (auto* note : notes)
        note->timestamp = juce::roundToInt ((float) juce::roundToInt ((float) note->timestamp / ticks) * ticks);

    update();
}

void MidiSequence::makeMonophonic()
{
    if (notes.isEmpty())
        return;

    // Relies on the notes being sorted by start. Each note is compared with the one just before it
    // in the unedited list, so a run of three notes on one tick keeps only the first, whatever
    // their rows.
    juce::Array<int> duplicates;

    for (int i = 1; i < notes.size(); ++i)
        if (notes[i]->timestamp == notes[i - 1]->timestamp)
            duplicates.add (i);

    // Removed from the back so that the indexes collected earlier stay valid.
    for (int i = duplicates.size(); --i >= 0;)
        notes.remove (duplicates[i]);

    // Each remaining note now lasts until the next start; the last note keeps its own length.
    for (int i = 0; i + 1 < notes.size(); ++i)
        notes[i]->length = notes[i + 1]->timestamp - notes[i]->timestamp;

    update();
}

void MidiSequence::scaleTime (float factor)
{
    for (auto* note : notes)
    {
        note->timestamp = scaled (note->timestamp, factor);
        note->length = scaled (note->length, factor);
    }

    // Loop values of 0 or below, including the -1 of no loop, are left unscaled, and an end pushed
    // below its start is raised to it.
    for (auto& loop : loops)
    {
        if (loop.start > 0)
            loop.start = scaled (loop.start, factor);

        if (loop.end > 0)
            loop.end = scaled (loop.end, factor);

        if (loop.end < loop.start)
            loop.end = loop.start;
    }

    for (auto& lane : lanes)
        for (auto& p : lane.points)
            p.timestamp = scaled (p.timestamp, factor);

    length = juce::jmin (scaled (length, factor), maxLength);
    update();
}

void MidiSequence::removeRow (int row, bool shiftRows)
{
    if (! juce::isPositiveAndBelow (row, numRows))
        return;

    // Walks backwards so that removing a note does not skip the one after it.
    for (int i = notes.size(); --i >= 0;)
        if (notes[i]->number == row)
            notes.remove (i);

    if (shiftRows)
    {
        for (auto* note : notes)
            if (note->number > row)
                --note->number;

        // Dropping the row's loop and appending an empty one keeps the table at 128 rows, with the
        // rows above moving down one just as their notes do.
        loops.remove (row);
        loops.add ({});
    }

    update();
}

void MidiSequence::moveRow (int from, int to)
{
    if (from == to || ! juce::isPositiveAndBelow (from, numRows) || ! juce::isPositiveAndBelow (to, numRows))
        return;

    // Moving 2 to 5 sends row 2's notes to 5 and moves rows 3 to 5 down to 2 to 4; moving 5 to 2
    // moves rows 2 to 4 up to 3 to 5. Array::move shifts the loop table the same way.
    for (auto* note : notes)
    {
        auto& n = note->number;

        if (n == from)
            n = to;
        else if (from < to && n > from && n <= to)
            --n;
        else if (to < from && n >= to && n < from)
            ++n;
    }

    loops.move (from, to);
    update();
}

int MidiSequence::compactRows()
{
    // std::set yields the distinct numbers in ascending order, so each note's new number is its
    // position among them. Numbers 60, 64 and 67 become 0, 1 and 2 and the result is 3; with no
    // notes the result is 0.
    std::set<int> distinct;

    for (const auto* note : notes)
        distinct.insert (note->number);

    const std::vector<int> sorted (distinct.begin(), distinct.end());

    for (auto* note : notes)
        note->number = (int) (std::lower_bound (sorted.begin(), sorted.end(), note->number) - sorted.begin());

    update();
    return (int) sorted.size();
}

juce::Range<int> MidiSequence::getNoteRange() const
{
    if (notes.isEmpty())
        return { -1, -1 };

    // Seeded from the first note, so the scan needs no sentinel value.
    auto lowest = notes.getFirst()->number, highest = lowest;

    for (const auto* note : notes)
    {
        lowest = juce::jmin (lowest, note->number);
        highest = juce::jmax (highest, note->number);
    }

    return { lowest, highest };
}

//==============================================================================
ControllerLane MidiSequence::getLane (const ControllerType& type) const
{
    // Non-controller types match on kind alone, and the channel is never compared, so the returned
    // lane may carry a different channel than type.
    for (const auto& lane : lanes)
        if (lane.type.type == type.type && (type.type != ControllerType::controller || lane.type.number == type.number))
            return lane;

    return ControllerLane (type);
}

void MidiSequence::saveLane (const ControllerLane& lane)
{
    const auto& t = lane.type;

    for (auto& existing : lanes)
    {
        const auto& e = existing.type;

        // Here the channel is part of the match; the incoming lane replaces both the points and
        // the type of the first match.
        if (e.type == t.type && e.channel == t.channel && (t.type != ControllerType::controller || e.number == t.number))
        {
            existing.points = lane.points;
            existing.type = lane.type;

            if (t.type == ControllerType::controller)
                DBG ("Lane exists so overwriting (controller)");
            else
                DBG ("Lane exists so overwriting (non-controller i.e. pitch)");

            update();
            return;
        }
    }

    DBG ("Lane not exists so saving as new lane");
    lanes.add (lane);
    update();
}

void MidiSequence::setLaneType (int laneIndex, const ControllerType& newType)
{
    if (! juce::isPositiveAndBelow (laneIndex, lanes.size()))
        return;

    auto& lane = lanes.getReference (laneIndex);
    // Values are converted only when the kind changes; a change of channel or number alone keeps
    // them.
    const auto kindChanged = lane.type.type != newType.type;
    lane.type = newType;

    if (kindChanged)
    {
        // Converting to pitch bend turns 0 into -8192 and 127 into 8191. Converting back turns
        // 8191 into 127, -8192 into 0, and 0 into 8192 * 127 / 16383 = 63.
        for (auto& p : lane.points)
        {
            // Integer arithmetic on purpose: the conversion truncates toward zero.
            if (newType.type == ControllerType::pitchBend)
                p.value = p.value * 129 - 8192;
            else
                p.value = (p.value + 8192) * 127 / 16383;
        }
    }

    update();
}

void MidiSequence::copyLanePoints (int fromIndex, int toIndex)
{
    // Both indexes must name existing lanes; only the points are copied, so the destination keeps
    // its type.
    if (! juce::isPositiveAndBelow (fromIndex, lanes.size()) || ! juce::isPositiveAndBelow (toIndex, lanes.size()))
        return;

    lanes.getReference (toIndex).points = lanes.getReference (fromIndex).points;
    update();
}

} // namespace vesk
