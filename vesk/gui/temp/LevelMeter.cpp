#include "vesk/gui/temp/LevelMeter.h"

#include "vesk/gui/LevelBarGeometry.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

#include <cmath>

namespace vesk::temp
{

double DecibelMeterBase::decibelsToProportion (double decibels) const
{
    const auto m = (double) minimumDecibels;

    if (! (m < 0.0))
        return decibels >= 0.0 ? 1.0 : 0.0;

    const auto x = juce::jlimit (0.0, 1.0, (juce::jmax (m, decibels) - m) / -m);
    return std::pow (x, (double) skew);
}

float DecibelMeterBase::decibelsToY (float decibels) const
{
    const auto h = (float) getHeight();
    return h - (float) (decibelsToProportion (decibels) * h);
}

float DecibelMeterBase::yToDecibels (float y) const
{
    const auto m = minimumDecibels;

    if (getHeight() <= 0 || ! (m < 0.0f))
        return juce::jmin (0.0f, m);

    const auto x = juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) getHeight());
    return juce::jlimit (m, 0.0f, m - std::pow (x, 1.0f / skew) * m);
}

//==============================================================================
LevelMeter::LevelMeter (LevelData* sourceToUse)
    : source (sourceToUse)
{
    setOpaque (true);
    startTimer (33);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::timerCallback()
{
    if (source == nullptr)
        return;

    setReadout (source->getReadout());
}

void LevelMeter::setReadout (const LevelReadout& newReadout)
{
    readout = newReadout;
    repaint();
}

void LevelMeter::resetMaxima()
{
    if (source != nullptr)
        source->resetMaxima();
}

void LevelMeter::setInverted (bool shouldBeInverted)
{
    inverted = shouldBeInverted;
    showRmsBar = ! shouldBeInverted;
    showHoldLine = ! shouldBeInverted;
}

double LevelMeter::gainToProportion (double gain, bool addThreeDecibels) const
{
    return decibelsToProportion (juce::Decibels::gainToDecibels (gain) + (addThreeDecibels ? 3.0 : 0.0));
}

juce::Rectangle<int> LevelMeter::getBarBounds (float gain, bool isRms) const
{
    return levelBarBounds (getWidth(), getHeight(), gainToProportion (gain, isRms && ! inverted), inverted);
}

void LevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    if (isEnabled())
        drawLevels (g);
}

void LevelMeter::drawLevels (juce::Graphics& g)
{
    if (inverted && ! (readout.level > 0.0) && ! (readout.maxPeak > 0.0))
        return;

    const auto over = readout.peak > 1.0;
    const auto levelBounds = getBarBounds ((float) readout.level, false);

    if (showLevelBar)
    {
        auto colour = findColour (over && ! inverted ? overColourId : barColourId);

        if (! (over && ! inverted) && showRmsBar)
            colour = VeskLibLookAndFeel::getDisabledColour (colour);

        g.setColour (colour);
        g.fillRect (levelBounds);
    }

    if (showRmsBar)
    {
        auto rmsBounds = getBarBounds ((float) readout.rms, true);

        if (showLevelBar && rmsBounds.getY() < levelBounds.getY())
            rmsBounds = levelBounds;

        g.setColour (findColour (over ? overColourId : barColourId));
        g.fillRect (rmsBounds);
    }

    if (readout.peak > 0.01 && showHoldLine)
    {
        const auto p = over ? 1.0 : gainToProportion (readout.peak, false);
        const auto w = getWidth(), h = getHeight();

        if (w <= h)
        {
            g.setColour (findColour (over ? overColourId : holdLineColourId));
            g.fillRect (0, (int) (h - h * p), w, 1);
        }
    }
}

} // namespace vesk::temp
