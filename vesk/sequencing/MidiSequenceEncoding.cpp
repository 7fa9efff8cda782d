/*
 * Turns a sequence to and from a ValueTree, compares sequences, and packs notes and a loop-count
 * marker into small System Exclusive messages. toValueTree always writes the length, signature and
 * controllers child, and writes everything else only when it differs from the defaults.
 * fromValueTree starts from a default sequence, fills it from whichever children it finds and
 * finishes with update(). The SysEx helpers put a one-byte tag first in each payload so that their
 * messages can be told apart from other SysEx.
 */
#include "vesk/sequencing/MidiSequence.h"

namespace vesk
{

namespace
{
    constexpr juce::uint8 noteOnTag = 'D', noteOffTag = 'E', markerTag = '*';

    // Only {-1, -1} counts as no loop; any other pair, even {0, 0}, is saved.
    bool holdsLoop (const MidiSequence::Loop& loop) noexcept
    {
        return ! (loop.start == -1 && loop.end == -1);
    }
}

//==============================================================================
juce::ValueTree MidiSequence::toValueTree() const
{
    juce::ValueTree tree ("sequence");
    tree.setProperty ("length", length, nullptr);
    tree.setProperty ("time_signature_numerator", timeSignature.numerator, nullptr);
    tree.setProperty ("time_signature_denominator", timeSignature.denominator, nullptr);

    // An empty name and a loop count of -1 are left out, and fromValueTree reads their absence
    // back as those same defaults.
    if (name.isNotEmpty())
        tree.setProperty ("name", name, nullptr);

    if (loopCount != -1)
        tree.setProperty ("loop_count", loopCount, nullptr);

    juce::ValueTree noteTrees ("notes");

    for (const auto* note : notes)
        noteTrees.appendChild (note->toValueTree(), nullptr);

    // An empty notes or loops child is omitted, but the controllers child is always appended, even
    // with no lanes.
    if (noteTrees.getNumChildren() > 0)
        tree.appendChild (noteTrees, nullptr);

    juce::ValueTree loopTrees ("loops");

    // The row property records the table index, so only rows that hold a loop need to be stored.
    for (int row = 0; row < loops.size(); ++row)
    {
        const auto& loop = loops.getReference (row);

        if (! holdsLoop (loop))
            continue;

        juce::ValueTree loopTree ("loop");
        loopTree.setProperty ("row", row, nullptr);
        loopTree.setProperty ("start", loop.start, nullptr);
        loopTree.setProperty ("end", loop.end, nullptr);
        loopTrees.appendChild (loopTree, nullptr);
    }

    if (loopTrees.getNumChildren() > 0)
        tree.appendChild (loopTrees, nullptr);

    juce::ValueTree laneTrees ("controllers");

    for (const auto& lane : lanes)
        laneTrees.appendChild (lane.toValueTree(), nullptr);

    tree.appendChild (laneTrees, nullptr);
    return tree;
}

MidiSequence MidiSequence::fromValueTree (const juce::ValueTree& tree)
{
    MidiSequence sequence;

    // A tree of another type yields the default sequence rather than an error.
    if (! tree.hasType ("sequence"))
        return sequence;

    const int numerator = tree.getProperty ("time_signature_numerator", 0);
    const int denominator = tree.getProperty ("time_signature_denominator", 0);

    // A missing or non-positive numerator or denominator keeps the default signature.
    if (numerator > 0 && denominator > 0)
        sequence.timeSignature = { numerator, denominator };

    sequence.name = tree.getProperty ("name", juce::String()).toString();
    sequence.loopCount = tree.getProperty ("loop_count", -1);

    // The length sets how far loops repeat and notes split, and so what rendering costs. A
    // stored one beyond the longest pattern keeps the pattern, cut to that length, as a stored
    // split count beyond a note's ticks keeps the note, split on every tick; read in 64 bits, so
    // that the log shows what was stored.
    const auto storedLength = (juce::int64) tree.getProperty ("length", 0);
    // Clamped in 64 bits before narrowing, so a stored 5000000 becomes maxLength (524288) rather
    // than wrapping.
    sequence.setLength ((int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) maxLength, storedLength));

    if (storedLength > maxLength)
        juce::Logger::writeToLog ("Read a stored sequence's length of " + juce::String (storedLength) + " ticks as "
                                  + juce::String (maxLength) + ", the longest a pattern may be");

    sequence.loops.fill ({});

    // getChildWithName finds the first notes child; its notes are added unsorted and are sorted by
    // the final update().
    for (const auto& child : tree.getChildWithName ("notes"))
        sequence.notes.add (new SequenceNote (SequenceNote::fromValueTree (child)));

    juce::Array<ControllerLane> lanes;

    // Every loops and controllers child is read, not only the first, so their contents add up.
    for (const auto& child : tree)
    {
        if (child.hasType ("loops"))
        {
            for (const auto& loopTree : child)
            {
                // A missing property reads as 0, an end below its start is raised to the start,
                // and setLoop drops rows outside 0 to 127. A later entry for the same row
                // overwrites an earlier one. The length is already set, so setLoop's update turns
                // a stored {0, length} into no loop.
                const int end = loopTree.getProperty ("end", 0);
                const int start = loopTree.getProperty ("start", 0);
                const int row = loopTree.getProperty ("row", 0);
                sequence.setLoop (row, { start, juce::jmax (start, end) });
            }
        }
        else if (child.hasType ("controllers"))
        {
            for (const auto& laneTree : child)
                lanes.add (ControllerLane::fromValueTree (laneTree));
        }
    }

    // The lanes are assigned in one step; the last update() sorts the notes and sets the content
    // end.
    sequence.lanes = lanes;
    sequence.update();
    return sequence;
}

bool MidiSequence::isEquivalent (const MidiSequence& other) const
{
    // Cheap field checks come first; the tree text comparison at the end also covers the lanes and
    // anything each note writes to its tree.
    if (notes.size() != other.notes.size())
        return false;

    if (loops != other.loops)
        return false;

    if (length != other.length || timeSignature != other.timeSignature)
        return false;

    if (name != other.name || loopCount != other.loopCount)
        return false;

    for (int i = 0; i < notes.size(); ++i)
        if (*notes[i] != *other.notes[i])
            return false;

    return toValueTree().toXmlString() == other.toValueTree().toXmlString();
}

bool MidiSequence::hasEquivalentLanes (const MidiSequence& other) const
{
    // Each lane's XML text is the identity compared. The check runs both ways but ignores how
    // often a lane appears, so lanes [A, A] and [A] count as equivalent.
    const auto eachHasMatch = [] (const MidiSequence& a, const MidiSequence& b)
    {
        juce::StringArray candidates;

        for (const auto& lane : b.lanes)
            candidates.add (lane.toValueTree().toXmlString());

        for (const auto& lane : a.lanes)
            if (! candidates.contains (lane.toValueTree().toXmlString()))
                return false;

        return true;
    };

    return eachHasMatch (*this, other) && eachHasMatch (other, *this);
}

//==============================================================================
juce::MidiMessage MidiSequence::wrapNoteInSysEx (const juce::MidiMessage& message, int index)
{
    // The true arguments accept a note-on with velocity 0 as well; isNoteOn (false) below then
    // tags such a message as a note-off.
    if (! (message.isNoteOn (true) || message.isNoteOff (true)))
        return message;

    const auto* raw = message.getRawData();
    // raw[1] and raw[2] are the note number and the velocity. createSysExMessage adds F0 and F7
    // around the five payload bytes. Index 5 becomes byte 105 and index -1 becomes 99.
    const juce::uint8 payload[] = {
        message.isNoteOn (false) ? noteOnTag : noteOffTag,
        (juce::uint8) message.getChannel(),
        raw[1],
        raw[2],
        (juce::uint8) ((unsigned int) index + 100u) // unsigned: no overflow for any index
    };

    auto wrapped = juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload));
    wrapped.setTimeStamp (message.getTimeStamp());
    return wrapped;
}

juce::MidiMessage MidiSequence::unwrapNoteFromSysEx (const juce::MidiMessage& message, int& index)
{
    if (! message.isSysEx())
        return message;

    const auto* payload = message.getSysExData();
    const auto size = message.getSysExDataSize();

    // getSysExData starts after F0 and the size excludes F0 and F7, so a wrapped note has exactly
    // 5 data bytes.
    if (size != 5 || (payload[0] != noteOnTag && payload[0] != noteOffTag))
        return message;

    // Reverses the wrapping offset: byte 105 gives index 5.
    index = (int) payload[4] - 100;

    // Channel bytes map as MIDI channels do (0 and 1 give 1, above 16 gives 16); the note is a
    // 7-bit value and the velocity is limited to 127.
    const auto channel = juce::jlimit (1, 16, (int) payload[1]);
    const auto note = payload[2] & 0x7f;
    const auto velocity = (juce::uint8) juce::jmin (127, (int) payload[3]);

    auto unwrapped = payload[0] == noteOnTag ? juce::MidiMessage::noteOn (channel, note, velocity)
                                             : juce::MidiMessage::noteOff (channel, note, velocity);
    unwrapped.setTimeStamp (message.getTimeStamp());
    return unwrapped;
}

void MidiSequence::addMarkerSysEx (juce::MidiMessageSequence& sequence, int count)
{
    // Unsigned arithmetic wraps instead of overflowing: the default count -1 gives byte 1, and
    // findMarkerSysEx subtracts the 2 back.
    const juce::uint8 payload[] = { markerTag, (juce::uint8) ((unsigned int) count + 2u) };
    sequence.addEvent (juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload)), 0.0);
}

int MidiSequence::findMarkerSysEx (juce::MidiMessageSequence& sequence, bool remove)
{
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        const auto* raw = m.getRawData();

        // A marker is exactly four raw bytes: F0, the tag, the count byte and F7.
        if (m.getRawDataSize() == 4 && raw[0] == 0xf0 && raw[1] == markerTag)
        {
            const auto count = (int) raw[2] - 2;

            // The false argument leaves matching note-offs alone; only the first marker is found
            // or removed.
            if (remove)
                sequence.deleteEvent (i, false);

            return count;
        }
    }

    return -1;
}

int MidiSequence::getEndTime (const juce::MidiMessageSequence& sequence)
{
    // An end-of-track event wins wherever it sits. Otherwise the result is the time of the last
    // event held, which in a time-ordered sequence is the latest.
    for (const auto* event : sequence)
        if (event->message.isEndOfTrackMetaEvent())
            return juce::roundToInt (event->message.getTimeStamp());

    if (sequence.getNumEvents() == 0)
        return 0;

    return juce::roundToInt (sequence.getEventPointer (sequence.getNumEvents() - 1)->message.getTimeStamp());
}

} // namespace vesk
