#pragma once

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "support/TimeScale.h"
#include "vesk/sequencing/MidiSequence.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace vorn_sequence_test
{

/** A MIDI message's bytes as "F0 44 ..." text. */
inline std::string bytes (const juce::MidiMessage& m)
{
    return juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toUpperCase().toStdString();
}

/** Adds a note with fixed velocity and no modifiers, and restores the sequence's order. */
inline vesk::SequenceNote* addNote (vesk::MidiSequence& s, int number, int start, int length, int channel = 1, int velocity = 100)
{
    auto* note = s.notes.add (new vesk::SequenceNote (number, { velocity, velocity }, start, length, channel));
    s.update();
    return note;
}

/** Runs a call on a thread of its own and fails (ending the run) when it has not returned within
    the time: a regression that loops forever must not hang the suite. */
template <typename Fn>
void expectReturnsPromptly (Fn&& fn, std::chrono::seconds limit = std::chrono::seconds (10 * vorn_test::timeScale))
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread ([fn, done]() mutable { fn(); done->set_value(); }).detach();

    if (future.wait_for (limit) != std::future_status::ready)
    {
        ADD_FAILURE() << "did not return within " << limit.count() << " s";
        std::_Exit (1);
    }
}

} // namespace vorn_sequence_test
