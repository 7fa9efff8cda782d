#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "vesk/sequencing/ControllerLane.h"
#include "vesk/sequencing/GridDivision.h"
#include "vesk/sequencing/SequenceNote.h"
#include "vesk/sequencing/TimeSignature.h"

#include <functional>

namespace vesk
{

/** A short MIDI pattern: notes with their own random modifiers and repeats, one loop range per
    note row (128 rows, {-1, -1} meaning no loop), controller lanes, a length, a time signature,
    a name and a loop count (-1: not set).

    Time is in ticks, 960 per quarter note; a row is a note number 0 to 127; channels are 1 to 16.
    Every editing operation ends with update(), which keeps the notes sorted by start (equal
    starts keep their order) and the derived content end current. Plain data: one thread at a
    time.
*/
class MidiSequence
{
public:
    /** One row's loop range; {-1, -1} is no loop. */
    struct Loop
    {
        Loop() = default;
        Loop (int startToUse, int endToUse) noexcept : start (startToUse), end (endToUse) {}

        bool operator== (const Loop& other) const noexcept { return start == other.start && end == other.end; }
        bool operator!= (const Loop& other) const noexcept { return ! operator== (other); }

        int start = -1;
        int end = -1;
    };

    static constexpr int numRows = 128;
    static constexpr int ticksPerQuarterNote = 960;

    /** The most events one rendering makes from the notes and lanes (the loop-count marker and
        end-of-track come on top, and the pairing of overlapping note-ons on one key may add a
        note-off per note-on). Each play of a note counts as its note-on and note-off whether its
        chance lets it sound or not, each retrigger as two more, each lane value as one. What a
        pattern asks for beyond it is left out, with a log line. */
    static constexpr int maxRenderedEvents = 1 << 20;

    /** The longest a pattern may be, in ticks: 546 quarter notes, 136 bars of 4/4. It is the
        length at which a note on every tick (a one-tick loop, or a note split into as many parts
        as it has ticks) still renders whole within maxRenderedEvents. A longer length is set as
        this one, and a stored one is read as this one, with a log line. */
    static constexpr int maxLength = maxRenderedEvents / 2;

    MidiSequence();
    ~MidiSequence();

    /** Deep copy: every note is duplicated. */
    MidiSequence (const MidiSequence&);
    MidiSequence& operator= (const MidiSequence&);

    /** Take every field; the source is left a valid empty sequence (the defaults). */
    MidiSequence (MidiSequence&&);
    MidiSequence& operator= (MidiSequence&&);

    /** Exchanges notes, lanes and loops with other, then takes other's length, time signature,
        name, loop count and SysEx wrapping flag, then updates. */
    void swapWith (MidiSequence& other);

    /** Restores the invariants: notes sorted stably by start, content end, and a loop over the
        whole pattern stored as no loop. Call it after editing the lists directly. */
    void update();

    //==============================================================================
    int getLength() const noexcept                { return length; }
    /** A length above maxLength is set as maxLength. */
    void setLength (int newLength);
    TimeSignature getTimeSignature() const noexcept { return timeSignature; }
    /** An invalid signature (numerator or denominator 0 or below) is refused. */
    void setTimeSignature (TimeSignature newSignature);
    /** The latest note end or lane point. */
    int getContentEnd() const noexcept            { return contentEnd; }

    const juce::String& getName() const noexcept  { return name; }
    void setName (const juce::String& newName)    { name = newName; }
    int getLoopCount() const noexcept             { return loopCount; }
    void setLoopCount (int newCount) noexcept     { loopCount = newCount; }

    /** {0, 0} for a row outside 0 to 127. */
    Loop getLoop (int row) const;
    /** Ignored for a row outside 0 to 127. */
    void setLoop (int row, Loop loop);
    juce::Array<Loop> getLoops() const            { return loops; }
    /** Replaces the table, padded with empty rows or cut to 128 rows. */
    void setLoops (const juce::Array<Loop>& newLoops);
    void fillLoops (Loop value);

    juce::Array<int> getBarPositions() const      { return timeSignature.getBarPositions (length); }
    juce::Array<int> getBeatPositions() const     { return timeSignature.getBeatPositions (length); }

    //==============================================================================
    /** Each start goes to the nearest line of the division (halves to the even multiple). */
    void quantiseNotes (const GridDivision& division);
    /** Drops every note that starts with the note before it, then makes every note but the last
        last until the next one starts. */
    void makeMonophonic();
    /** Multiplies starts, lengths, loop ranges (values above 0), point ticks and the length (up
        to maxLength). */
    void scaleTime (float factor);
    /** Deletes the row's notes; with shiftRows the rows above (notes and loops) move down one.
        Ignored for a row outside 0 to 127. */
    void removeRow (int row, bool shiftRows);
    /** Moves a row's notes and loop to another row, shifting the rows between by one. Ignored when
        either row is outside 0 to 127. */
    void moveRow (int from, int to);
    /** Renumbers the notes 0, 1, ... by their distinct numbers in ascending order and returns how
        many there are; the loop table stays. */
    int compactRows();
    /** The lowest note number as start and the highest as end, or {-1, -1} without notes. */
    juce::Range<int> getNoteRange() const;

    //==============================================================================
    /** A copy of the first lane of the type (and, for a controller, the number; the channel is
        not compared), or a new empty lane of that type. */
    ControllerLane getLane (const ControllerType& type) const;
    /** Overwrites the lane of the same type, channel and (controller) number, or appends it. */
    void saveLane (const ControllerLane& lane);
    /** Changes a lane's type; a change of kind converts every value between 0..127 and
        -8192..8191. Ignored for an index outside the lane list. */
    void setLaneType (int laneIndex, const ControllerType& newType);
    void copyLanePoints (int fromIndex, int toIndex);

    //==============================================================================
    /** The "sequence" tree (properties "length", "time_signature_numerator",
        "time_signature_denominator", "name", "loop_count"; children "notes", "loops",
        "controllers"). */
    juce::ValueTree toValueTree() const;
    /** Reads a "sequence" tree; any other tree gives the default sequence. Never fails: a stored
        length above maxLength is read as maxLength, and logged. */
    static MidiSequence fromValueTree (const juce::ValueTree&);

    /** Same notes, loops, length, signature, name, loop count and tree text; the SysEx wrapping
        flag is not compared. */
    bool isEquivalent (const MidiSequence& other) const;
    /** Whether every lane of each sequence has an identical lane (type and points) in the other. */
    bool hasEquivalentLanes (const MidiSequence& other) const;

    //==============================================================================
    /** A note-on or note-off as the 7-byte System Exclusive message F0, 'D' (0x44, note-on with a
        velocity above 0) or 'E' (0x45, note-off or velocity 0), channel, note, velocity,
        index + 100 (low 8 bits), F7, with the message's timestamp. Any other message is returned
        unchanged.

        A System Exclusive data byte must stay below 0x80, so the encoding holds only indexes from
        -100 to 27; other indexes still give a message (the byte wraps, no crash), but MIDI
        transports and parsers will not carry it intact.
    */
    static juce::MidiMessage wrapNoteInSysEx (const juce::MidiMessage& message, int index);

    /** The note-on or note-off of a 7-byte 'D'/'E' message, writing its index (byte - 100);
        anything else is returned unchanged and index is left alone. */
    static juce::MidiMessage unwrapNoteFromSysEx (const juce::MidiMessage& message, int& index);

    /** Adds the loop-count marker F0 2A (loopCount + 2) F7 at time 0. Valid loop counts are -2 to
        125 (the byte must stay below 0x80); others wrap to a byte, without a crash. */
    static void addMarkerSysEx (juce::MidiMessageSequence&, int loopCount);

    /** The loop count of the first marker (third byte - 2), deleting the marker when remove is
        set; -1 when there is none. */
    static int findMarkerSysEx (juce::MidiMessageSequence&, bool remove);

    /** The rounded time of the first end-of-track event, else of the last event; 0 when empty. */
    static int getEndTime (const juce::MidiMessageSequence&);

    //==============================================================================
    /** The pattern as timed MIDI events (ticks): the loop-count marker at 0, every row with its
        loop and the notes' random modifiers and repeats, the lanes, and end-of-track at the
        length. Fresh random numbers each time. The rows (from row 0 up) and then the lanes make
        at most maxRenderedEvents events between them; what comes after is left out and logged.
        The time it takes follows the events made, not how they interleave. */
    juce::MidiMessageSequence toMidiMessageSequence() const;

    /** The events of one row: its notes up to the loop end, the loop repeated to the length.
        Repeats stay within the pattern: retriggers and loop repetitions are made from tick 0 up
        to the length, and a split note retriggers at most once per tick of its length. At most
        maxRenderedEvents events, as for the whole pattern. */
    void renderRow (juce::MidiMessageSequence& out, int row, juce::Random& random) const;

    /** The controller or pitch-bend events of a lane, one per tick whose value changes; the time
        it takes follows the changes, not the length. At most maxRenderedEvents events. */
    void renderLane (juce::MidiMessageSequence& out, const ControllerLane& lane) const;

    /** Renders a copy of the sequence on a thread of its own and calls the callback there with the
        result; a callback that touches components must pass the result to the message thread. */
    static void toMidiMessageSequenceAsync (MidiSequence sequence,
                                            std::function<void (juce::MidiMessageSequence)> callback);

    //==============================================================================
    juce::OwnedArray<SequenceNote> notes;
    juce::Array<Loop> loops;
    juce::Array<ControllerLane> lanes;
    /** Rendering option: transposed notes travel as SysEx with their transposition. Not saved,
        not compared. */
    bool wrapTransposedNotesInSysEx = false;

private:
    void resetToDefaults();

    int length = 3840;
    int contentEnd = 0;
    TimeSignature timeSignature;
    juce::String name;
    int loopCount = -1;

    JUCE_LEAK_DETECTOR (MidiSequence)
};

} // namespace vesk
