#include "vesk/gui/WaveformGraph.h"

#include "analysis/WaveformCollector.h"

#include <cmath>

namespace vesk
{

WaveformGraph::WaveformGraph (WaveformCollector* sourceToUse)
    : source (sourceToUse)
{
    background.setOpaque (true);
    background.setBufferedToImage (true);
    startTimer (33);
    setOpaque (true);
    addAndMakeVisible (background);
}

WaveformGraph::~WaveformGraph()
{
    stopTimer();
}

void WaveformGraph::timerCallback()
{
    repaint();
}

void WaveformGraph::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    background.setTooltip (newTooltip);
}

int WaveformGraph::getRowWidth() const noexcept
{
    return juce::jmax (0, getWidth() - labelMargin);
}

int WaveformGraph::decibelsToY (float decibels, int height) const
{
    if (decibels > range.end)
        return 0;

    if (! (decibels >= range.start))
        return height;

    return juce::roundToInt ((float) height - (float) height * range.convertTo0to1 (decibels));
}

void WaveformGraph::resized()
{
    if (source != nullptr)
        source->setWidth (getRowWidth());

    background.setBounds (getLocalBounds());
    refreshStyles();
}

// JUCE calls this after every look-and-feel change (a theme change) as well as for colours set
// on the graph.
void WaveformGraph::colourChanged()
{
    refreshStyles();
}

void WaveformGraph::refreshStyles()
{
    rowStyles.clearQuick();

    if (source != nullptr)
    {
        for (int i = 0; i < source->getNumRows(); ++i)
        {
            const auto style = source->getRowStyle (i, *this);
            rowStyles.add ({ style.drawStyle, style.colour });
        }
    }

    backgroundColour = findColour (backgroundColourId);
    gridColour = findColour (gridColourId);

    // The grid is cached as an image and must be drawn again in the new colours.
    background.repaint();
    repaint();
}

void WaveformGraph::drawBackground (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.setColour (backgroundColour);
    g.fillAll();

    for (auto d : gridDecibels)
    {
        const auto y = decibelsToY ((float) d, h);
        g.setColour (gridColour);
        g.drawText (juce::String (d), 0, y - 10, w - 5, 20, juce::Justification::centredRight, true);
        g.setColour (gridColour.withAlpha ((juce::uint8) 26));
        g.fillRect (0, y, getRowWidth(), 1);
    }
}

void WaveformGraph::paintOverChildren (juce::Graphics& g)
{
    if (! isEnabled() || source == nullptr)
        return;

    const auto h = getHeight();
    int writeIndex = 0;

    for (int i = 0; i < source->getNumRows(); ++i)
    {
        const auto style = juce::isPositiveAndBelow (i, rowStyles.size()) ? rowStyles.getReference (i)
                                                                            : std::pair<int, juce::Colour> {};
        const auto copy = source->getRowCopy (i);
        writeIndex = copy.writeIndex;

        if (style.first == 0)
            drawFilledRow (g, copy.history, style.second);
        else if (style.first == 1)
            drawLineRow (g, copy.history, style.second);
    }

    g.setColour (gridColour);
    g.fillRect (writeIndex, 0, 1, h);

    // The fade wraps around the rows' width; a graph no wider than its label margin has no rows.
    if (const auto rowWidth = getRowWidth(); rowWidth > 0)
    {
        const auto ownAlpha = (float) backgroundColour.getAlpha();

        for (int i = 0; i < fadeColumns; ++i)
        {
            const auto fade = 1.0f - (float) i / (float) fadeColumns;
            const auto alpha = juce::jmin (255, juce::roundToInt (fade * ownAlpha));
            g.setColour (backgroundColour.withAlpha ((juce::uint8) alpha));
            g.fillRect ((writeIndex + i + 1) % rowWidth, 0, 1, h);
        }
    }

    g.setColour (backgroundColour);
    g.drawRect (getLocalBounds(), 1);
}

void WaveformGraph::drawFilledRow (juce::Graphics& g, const juce::Array<float>& values, juce::Colour colour)
{
    const auto h = getHeight();
    const auto bottom = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 0.5f));
    g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));

    for (int x = 0; x < values.size(); ++x)
    {
        const auto top = decibelsToY (values.getUnchecked (x), h);
        g.fillRect (x, top, 1, h - top);
    }
}

void WaveformGraph::drawLineRow (juce::Graphics& g, const juce::Array<float>& values, juce::Colour colour)
{
    if (values.isEmpty())
        return;

    const auto h = getHeight();
    juce::Path path;
    path.startNewSubPath (0.0f, (float) decibelsToY (values.getUnchecked (0), h));

    for (int x = 1; x < values.size(); ++x)
        path.lineTo ((float) x, (float) decibelsToY (values.getUnchecked (x), h));

    if (! path.isEmpty())
    {
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

} // namespace vesk
