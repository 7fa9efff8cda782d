#include "vesk/sequencing/RenderedEvents.h"

#include "vesk/sequencing/MidiSequence.h"

#include <algorithm>
#include <cstring>

namespace vesk::rendering
{

void Events::add (const juce::MidiMessage& m)
{
    const auto size = (size_t) m.getRawDataSize();

    const auto tick = (juce::int64) m.getTimeStamp();

    if (size > MadeEvent::maxBytes)
    {
        juce::Logger::writeToLog ("Sequence rendering left out a message of " + juce::String (size) + " bytes at tick "
                                  + juce::String (tick) + ", more than the " + juce::String (MadeEvent::maxBytes)
                                  + " an event holds");
        return;
    }

    MadeEvent e { tick, (juce::uint8) size, {} };
    std::memcpy (e.bytes.data(), m.getRawData(), size);
    made.push_back (e);
}

void Events::sortByTime()
{
    // The ticks are whole numbers, most of them within the pattern: counted into place when their
    // span allows (a pass over them and one over the span), else merge-sorted.
    const auto byTick = [] (const MadeEvent& a, const MadeEvent& b) { return a.tick < b.tick; };

    if (std::is_sorted (made.begin(), made.end(), byTick))
        return;

    const auto [lowest, highest] = std::minmax_element (made.begin(), made.end(), byTick);
    const auto first = lowest->tick;
    const auto span = (juce::uint64) highest->tick - (juce::uint64) first;

    if (span >= (juce::uint64) made.size() + (juce::uint64) MidiSequence::maxLength)
    {
        std::stable_sort (made.begin(), made.end(), byTick);
        return;
    }

    std::vector<juce::uint32> starts ((size_t) span + 2, 0);

    for (const auto& e : made)
        ++starts[(size_t) (e.tick - first) + 1];

    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];

    std::vector<MadeEvent> ordered (made.size());

    for (const auto& e : made)
        ordered[starts[(size_t) (e.tick - first)]++] = e;

    made.swap (ordered);
}

void Events::addInTimeOrderTo (juce::MidiMessageSequence& out)
{
    sortByTime();

    for (const auto& e : made)
        out.addEvent (e.toMessage());
}

} // namespace vesk::rendering
