/*
 * Draws vertical grid lines across a clip-high strip in three passes, each over the last: faint
 * lines at every division, stronger ones where a beat falls on a division, and bar lines in the
 * full colour. Ticks map to x in proportion to width over lengthInTicks.
 */
#include "vesk/gui/MusicGridLines.h"

namespace vesk
{

void drawMusicGridLines (juce::Graphics& g, juce::Colour c, int width, int lengthInTicks,
                         int divisionTicks, TimeSignature timeSignature)
{
    if (divisionTicks < 1 || lengthInTicks < 1 || ! timeSignature.isValid())
        return;

    const auto beats = timeSignature.getBeatPositions (lengthInTicks);

    if (beats.isEmpty())
        return;

    const auto d = c.darker (0.4f);
    const auto height = g.getClipBounds().getHeight();

    const auto line = [&] (int tick)
    {
        // Width 800 with 3840 ticks puts tick 960 at x = 200. The result is clamped to 0..width.
        const auto x = juce::jlimit (0, width, juce::roundToInt ((double) width * tick / lengthInTicks));
        g.fillRect (x, 0, 1, height);
    };

    g.setColour (d.withAlpha (0.1f));

    for (int tick = 0; tick < lengthInTicks; tick += divisionTicks)
    {
        line (tick);

        // Breaking here stops before tick + divisionTicks can overflow when lengthInTicks is near
        // the int limit.
        if (tick > lengthInTicks - divisionTicks)
            break;
    }

    g.setColour (d.withAlpha (0.5f));

    for (auto tick : beats)
        if (tick < lengthInTicks && tick % divisionTicks == 0)
            line (tick);

    g.setColour (c);

    for (auto tick : timeSignature.getBarPositions (lengthInTicks))
        if (tick < lengthInTicks)
            line (tick);
}

} // namespace vesk
