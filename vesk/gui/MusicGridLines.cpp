#include "vesk/gui/MusicGridLines.h"

namespace vesk
{

namespace
{
    constexpr float ticksPerQuarterNote = 960.0f;

    /** round (k x step) for k = 0, 1, ... while the running sum of step stays below the length. */
    juce::Array<int> positionsEvery (float step, int lengthInTicks)
    {
        juce::Array<int> positions;

        if (! (step >= 1.0f) || lengthInTicks < 1)
            return positions;

        float sum = 0.0f;

        for (int k = 0; sum < (float) lengthInTicks; ++k, sum += step)
            positions.add (juce::roundToInt ((float) k * step));

        return positions;
    }
}

juce::Array<int> getMusicGridBeatTicks (int lengthInTicks, int denominator)
{
    if (denominator < 1)
        return {};

    return positionsEvery (4.0f / (float) denominator * ticksPerQuarterNote, lengthInTicks);
}

juce::Array<int> getMusicGridBarTicks (int lengthInTicks, int numerator, int denominator)
{
    if (numerator < 1 || denominator < 1 || ! (4.0f / (float) denominator * ticksPerQuarterNote >= 1.0f))
        return {};

    return positionsEvery ((float) numerator * (4.0f / (float) denominator * ticksPerQuarterNote), lengthInTicks);
}

void drawMusicGridLines (juce::Graphics& g, juce::Colour c, int width, int lengthInTicks,
                         int divisionTicks, int numerator, int denominator)
{
    if (divisionTicks < 1 || lengthInTicks < 1 || numerator < 1 || denominator < 1)
        return;

    const auto beats = getMusicGridBeatTicks (lengthInTicks, denominator);

    if (beats.isEmpty())
        return;

    const auto d = c.darker (0.4f);
    const auto height = g.getClipBounds().getHeight();

    const auto line = [&] (int tick)
    {
        const auto x = juce::jlimit (0, width, juce::roundToInt ((double) width * tick / lengthInTicks));
        g.fillRect (x, 0, 1, height);
    };

    g.setColour (d.withAlpha (0.1f));

    for (int tick = 0; tick < lengthInTicks; tick += divisionTicks)
    {
        line (tick);

        if (tick > lengthInTicks - divisionTicks)
            break;
    }

    g.setColour (d.withAlpha (0.5f));

    for (auto tick : beats)
        if (tick < lengthInTicks && tick % divisionTicks == 0)
            line (tick);

    g.setColour (c);

    for (auto tick : getMusicGridBarTicks (lengthInTicks, numerator, denominator))
        if (tick < lengthInTicks)
            line (tick);
}

} // namespace vesk
