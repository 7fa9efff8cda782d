#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace vesk::rendering
{

/** One event as a rendering made it: a message's bytes and its tick. Plain data, so that
    gathering and ordering millions of them moves small records rather than juce::MidiMessage
    objects. */
struct MadeEvent
{
    /** The longest message a rendering makes: a note wrapped in SysEx. */
    static constexpr size_t maxBytes = 7;

    juce::int64 tick;
    juce::uint8 size;
    std::array<juce::uint8, maxBytes> bytes;

    juce::MidiMessage toMessage() const   { return juce::MidiMessage (bytes.data(), size, (double) tick); }

    /** Whether JUCE takes it for a note-on or a note-off (a note-on of velocity 0 is one). */
    bool isNoteOn() const noexcept        { return (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0; }
    bool isNoteOff() const noexcept       { return (bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0); }
    /** The key, note number and channel, of a note-on or note-off. */
    size_t key() const noexcept           { return (size_t) (bytes[0] & 0x0f) * 128 + (bytes[1] & 0x7f); }
};

/** A rendering's events in the order they are made. */
class Events
{
public:
    /** Adds the message with its time stamp as its tick (a whole number of ticks). A message
        longer than an event holds is refused whole, with a log line, rather than cut. */
    void add (const juce::MidiMessage& m);

    /** Orders them by tick, keeping the order in which equal ticks were made: the order in
        which adding them one by one to a juce::MidiMessageSequence puts them. */
    void sortByTime();

    /** Adds them to the sequence as adding them one by one in the order made would, but in
        tick order. juce::MidiMessageSequence::addEvent searches back from the end for an
        event's place: in the order made, each note-on would pass the note-offs of the plays
        before it that end later, in tick order each event lands at the end. */
    void addInTimeOrderTo (juce::MidiMessageSequence& out);

    std::vector<MadeEvent>::const_iterator begin() const noexcept { return made.begin(); }
    std::vector<MadeEvent>::const_iterator end() const noexcept   { return made.end(); }

private:
    std::vector<MadeEvent> made;
};

} // namespace vesk::rendering
