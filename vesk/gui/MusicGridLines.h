#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/sequencing/TimeSignature.h"

namespace vesk
{

/** The lines of a musical grid (960 ticks per quarter note) across a component of the given width,
    each 1 px wide and as tall as the current clip region: division lines in the colour darkened by
    0.4 at alpha 0.1, beat lines that fall on a division in the darkened colour at alpha 0.5, bar
    lines in the colour itself. Bars and beats are the time signature's positions.

    This is the body of VeskLibLookAndFeel::drawMusicGrid, which passes a grid's width, length,
    step and signature. A division, a length, a numerator or a denominator below 1 (or a beat
    shorter than one tick) has no lines: nothing is drawn then, rather than looping without end or
    dividing by zero.
*/
void drawMusicGridLines (juce::Graphics&, juce::Colour lineColour, int width, int lengthInTicks,
                         int divisionTicks, TimeSignature timeSignature);

} // namespace vesk
