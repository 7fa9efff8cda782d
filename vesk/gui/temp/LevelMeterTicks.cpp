/*
 * Draws a decibel scale beside a DecibelMeterBase. Each tick sits at the height the meter gives
 * that level, with a 5-px mark on the left, the right or both sides. placeNextToMeter puts the
 * scale 5 px right of the meter, reaching 10 px above and below it, so the labels for the end
 * ticks are not cut off.
 */
#include "vesk/gui/temp/LevelMeterTicks.h"

#include "vesk/gui/VeskColourIds.h"

namespace vesk::temp
{

LevelMeterTicks::LevelMeterTicks (DecibelMeterBase* meterToFollow)
    : meter (meterToFollow)
{
}

void LevelMeterTicks::paint (juce::Graphics& g)
{
    if (meter == nullptr)
        return;

    g.setColour (findColour (isEnabled() ? ColourIds::text : ColourIds::disabledText));

    const auto hm = (float) meter->getHeight();
    const auto w = getWidth();
    const auto justification = tickSide == marksRight ? juce::Justification::centredLeft
                             : tickSide == marksLeft  ? juce::Justification::centredRight
                                                      : juce::Justification::centred;

    for (auto t : ticks)
    {
        // y is in meter coordinates. Because the scale starts 10 px higher, the mark is drawn at y
        // + 10 and the 20-px text box from y is centred on it. Example: height 100, -6 dB, minimum
        // -60 and skew 2 give 0.81, so y = 19.
        const auto y = juce::roundToInt (hm - (float) (hm * meter->decibelsToProportion (t)));

        if (tickSide != marksRight)
            g.fillRect (0, y + 10, 5, 1);

        if (tickSide != marksLeft)
            g.fillRect (w - 5, y + 10, 5, 1);

        g.drawText (juce::String (t), 0, y, w, 20, justification, true);
    }
}

void LevelMeterTicks::placeNextToMeter()
{
    if (meter == nullptr)
        return;

    auto* parent = getParentComponent();
    // The meter's area in this component's parent coordinates, so it need not be a direct sibling.
    const auto r = parent != nullptr ? parent->getLocalArea (meter, meter->getLocalBounds()) : meter->getBounds();
    // Marks on both sides leave 45 px; marks on one side leave 50.
    const auto width = tickSide == marksBoth ? 45 : 50;
    setBounds (r.getX() + meter->getWidth() + 5, r.getY() - 10, width, juce::jmax (0, r.getHeight() + 20));
}

} // namespace vesk::temp
