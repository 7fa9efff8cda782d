#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

/** The lines of a musical grid (960 ticks per quarter note) across a component of the given width,
    each 1 px wide and as tall as the current clip region: division lines in the darkened colour
    at alpha 0.1, beat lines that fall on a division in the darkened colour at alpha 0.5, bar lines
    in the colour itself.

    The look-and-feel's musical-grid drawing uses this. A division, a length, a numerator or a
    denominator below 1 (or a beat shorter than one tick) has no lines: nothing is drawn then,
    rather than looping without end or dividing by zero.
*/
void drawMusicGridLines (juce::Graphics&, juce::Colour lineColour, int width, int lengthInTicks,
                         int divisionTicks, int numerator, int denominator);

/** Tick positions of bars and beats below a length, as the grid draws them; empty for the same
    invalid values. */
juce::Array<int> getMusicGridBarTicks (int lengthInTicks, int numerator, int denominator);
juce::Array<int> getMusicGridBeatTicks (int lengthInTicks, int denominator);

} // namespace vesk
