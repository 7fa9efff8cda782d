#pragma once

#include <cstddef>

/** The true peak and the DC that the factory content is measured with: the bank tool checks every
    preset's figures with it, and the loop tool masters the standalone application's loops with it.
    Plain C++, so the loop tool needs nothing else. */
namespace MasteringMeter
{
/** What the waveform does past a signal's ends: silence (a recording), or it goes round to its
    start again (a loop as it plays). */
enum class Ends
{
    silent,
    wrapped
};

/** The BS.1770 true peak as a gain: the largest magnitude of the waveform at every sample and at
    the three points between each two (4x), each point read with a Hann-windowed sinc 2048 samples
    long, whose reading is within a few hundredths of a decibel of the exact band-limited one. The
    channels hold `length` samples each. */
double truePeak (const float* const* channels, int numChannels, size_t length, Ends ends);

/** The mean of one channel. */
double mean (const float* samples, size_t length);

/** The DC of the channel with the most, as a gain: its mean's magnitude. */
double dc (const float* const* channels, int numChannels, size_t length);

/** A gain in decibels; -200 for none. */
double toDecibels (double gain);
} // namespace MasteringMeter
