/*
 * Draws a correlation scale and repaints it every 33 ms so the marker follows the source's latest
 * value. paint() fills a gradient bar running from the out-of-phase colour through the middle
 * colour to the in-phase colour, with a centre tick. It then places the marker through markerX()
 * and labels both ends. A disabled meter skips the bar and greys its labels.
 */
#include "vesk/gui/CorrelationMeter.h"

#include "vesk/gui/CorrelationSource.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

#include <cmath>

namespace vesk
{

CorrelationMeter::CorrelationMeter (CorrelationSource* sourceToUse)
    : source (sourceToUse)
{
    setOpaque (true);
    startTimer (33);
}

CorrelationMeter::~CorrelationMeter()
{
    stopTimer();
}

void CorrelationMeter::timerCallback()
{
    repaint();
}

int CorrelationMeter::markerX (float value) const
{
    // NaN or infinity draws at +1. For example, with width 102 a correlation of 0.0 maps to (0 +
    // 1) * 0.5 * 100 = 50.
    value = std::isfinite (value) ? juce::jlimit (-1.0f, 1.0f, value) : 1.0f;
    return (int) ((value + 1.0f) * 0.5f * (float) (getWidth() - 2));
}

void CorrelationMeter::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (backgroundColourId));

    // A zero-width meter skips the bar and marker but still draws its labels.
    if (isEnabled() && w > 0)
    {
        juce::ColourGradient gradient (findColour (outOfPhaseColourId), 0.0f, 0.0f,
                                       findColour (inPhaseColourId), (float) w, 0.0f, false);
        gradient.addColour (0.5, findColour (middleColourId));
        g.setGradientFill (gradient);
        g.fillRect (0, 2, w, 10);

        g.setColour (findColour (textColourId));
        g.drawLine ((float) w / 2.0f, 2.0f, (float) w / 2.0f, 12.0f);

        if (source != nullptr)
            g.drawRect (markerX (source->getCorrelation()), 0, 2, 14, 1);
    }
    else if (! isEnabled())
    {
        g.setColour (VeskLibLookAndFeel::getDisabledColour (findColour (textColourId)));
    }

    g.drawText ("-1", 0, 0, w, h, juce::Justification::bottomLeft);
    g.drawText ("Correlation", 0, 0, w, h, juce::Justification::centredBottom);
    g.drawText ("+1", 0, 0, w, h, juce::Justification::bottomRight);
}

} // namespace vesk
