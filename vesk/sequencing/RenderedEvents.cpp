/*
 * Collects MIDI messages as fixed-size events stamped with their tick, then appends them to a
 * juce::MidiMessageSequence in tick order. add copies each message's raw bytes, logging and
 * leaving out any message larger than MadeEvent::maxBytes; addInTimeOrderTo sorts before appending
 * every stored event.
 */
#include "vesk/sequencing/RenderedEvents.h"

#include <algorithm>
#include <cstring>

namespace vesk::rendering
{

void Events::add (const juce::MidiMessage& m)
{
    const auto size = (size_t) m.getRawDataSize();
    // The timestamp is truncated to a whole tick.
    const auto tick = (juce::int64) m.getTimeStamp();

    if (size > MadeEvent::maxBytes)
    {
        juce::Logger::writeToLog ("Sequence rendering left out a message of " + juce::String (size) + " bytes at tick "
                                  + juce::String (tick) + ", more than the " + juce::String (MadeEvent::maxBytes)
                                  + " an event holds");
        return;
    }

    MadeEvent e { tick, (juce::uint8) size, {} };
    // The size check above ensures the copy fits the event's byte array.
    std::memcpy (e.bytes.data(), m.getRawData(), size);
    made.push_back (e);
}

void Events::sortByTime()
{
    const auto byTick = [] (const MadeEvent& a, const MadeEvent& b) { return a.tick < b.tick; };

    // A single row of notes that do not overlap is made in order already.
    if (! std::is_sorted (made.begin(), made.end(), byTick))
        std::stable_sort (made.begin(), made.end(), byTick);
}

void Events::addInTimeOrderTo (juce::MidiMessageSequence& out)
{
    sortByTime();

    for (const auto& e : made)
        out.addEvent (e.toMessage());
}

} // namespace vesk::rendering
