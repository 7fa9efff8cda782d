#pragma once

#include <juce_core/juce_core.h>

/** What a ceiling holds and what it does not: the manual's table of the sample peak and the true
    peak at Vorn's output, with the build's dense mix driven into a hard ceiling. The material,
    the playing and the meters are those the factory bank is checked with (PresetFigures). The
    manual's build writes the table and its test measures it again, the same way. */
namespace CeilingPeaks
{
/** The setting measured: Initial Patch with the Post section a hard clipper at the ceiling, and
    In Gain driving the dense mix (which peaks at mixDecibels) over it. */
constexpr float ceilingDecibels = -1.0f;
constexpr float inGainDecibels = 3.0f;
constexpr float mixDecibels = -1.0f;
constexpr double seconds = 8.0;

struct Peaks
{
    double samplePeak = 0.0, truePeak = 0.0; // in dBFS and dBTP
};

/** Plays the mix through a fresh processor at one oversampling choice (0 = Off, 4 = 16x). */
Peaks measure (int oversamplingIndex);

/** A level as the manual prints it: signed, with two decimals ("-1.00", "+0.45", "0.00"). */
juce::String format (double decibels);
} // namespace CeilingPeaks
