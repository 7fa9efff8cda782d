/*
 * Maps frequencies on a log scale and decibels on a linear scale to pixels inside graphBounds, a
 * 20 px inset of the component, and draws the grid and labels. resized recomputes graphBounds and
 * then calls the graphBoundsChanged hook. lookAndFeelChanged caches the colours that every draw
 * method reads.
 */
#include "vesk/gui/LogGraphBase.h"

#include "vesk/gui/VeskLibLookAndFeel.h"

#include <cmath>

namespace vesk
{

LogGraphBase::LogGraphBase() = default;
LogGraphBase::~LogGraphBase() = default;

void LogGraphBase::lookAndFeelChanged()
{
    backgroundColour = findColour (backgroundColourId);
    outlineColour = findColour (outlineColourId);
    lineColour = findColour (lineColourId);
    labelColour = findColour (labelColourId);
    // The grid colour is cached with the enablement at the time of this call, while forEnablement
    // checks isEnabled at each draw.
    gridLineColour = isEnabled() ? lineColour : VeskLibLookAndFeel::getDisabledColour (lineColour);
}

void LogGraphBase::resized()
{
    // The 20 px margins hold the frequency labels below the graph and the decibel labels to its
    // left. A 200x100 component gives (20, 20, 160, 60), and one narrower or shorter than 40 px
    // gives zero size on that axis.
    graphBounds = { 20, 20, juce::jmax (0, getWidth() - 40), juce::jmax (0, getHeight() - 40) };
    graphBoundsChanged();
}

//==============================================================================
double LogGraphBase::decades() const
{
    // The quotient is an integer division: 22050 / 17 = 1297, so decades() ≈ 3.113. A maximum at
    // or below the minimum gives 0.
    if (minimumFrequency <= 0 || maximumFrequency / minimumFrequency <= 1)
        return 0.0;

    return std::log10 ((double) (maximumFrequency / minimumFrequency));
}

double LogGraphBase::frequencyToX (double frequency) const
{
    const auto q = decades();
    const auto gx = (double) graphBounds.getX();

    if (q <= 0.0 || graphBounds.getWidth() <= 0 || ! (frequency > 0.0))
        return gx;

    // For a width of 600 with x at 20, 1000 Hz gives 20 + 600 / 3.113 * log10(1000 / 17) ≈ 20 +
    // 192.7 * 1.770 ≈ 361.
    return gx + graphBounds.getWidth() / q * std::log10 (frequency / minimumFrequency);
}

double LogGraphBase::xToFrequency (double x) const
{
    const auto q = decades();

    if (q <= 0.0 || graphBounds.getWidth() <= 0)
        return (double) minimumFrequency;

    // The x here is measured from the graph's left edge, while frequencyToX returns an absolute x.
    // For example, 341 gives 17 * 10^(341 / 192.7) ≈ 1000 Hz.
    return minimumFrequency * std::pow (10.0, x / (graphBounds.getWidth() / q));
}

double LogGraphBase::decibelsToY (double decibels) const
{
    const auto gy = (double) graphBounds.getY();
    const auto gh = (double) graphBounds.getHeight();

    // Returning here avoids dividing by zero when the decibel range is empty.
    if (maximumDecibels == minimumDecibels)
        return gy + gh;

    // Higher levels lie higher up. With -18..18 dB, y = 20 and height 60, 18 dB maps to 20, 0 dB
    // to 50 and -18 dB to 80.
    return gy + ((decibels - minimumDecibels) * (0.0 - gh) / (maximumDecibels - minimumDecibels) + gh);
}

double LogGraphBase::yToDecibels (double y) const
{
    const auto gh = (double) graphBounds.getHeight();

    // Returning here avoids dividing by a zero height.
    if (graphBounds.getHeight() <= 0)
        return (double) minimumDecibels;

    // This inverts decibelsToY: y = 50 gives (50 - 20 - 60) * 36 / -60 - 18 = 0 dB.
    return (y - graphBounds.getY() - gh) * (maximumDecibels - minimumDecibels) / (0.0 - gh) + minimumDecibels;
}

//==============================================================================
juce::Colour LogGraphBase::forEnablement (juce::Colour c) const
{
    return isEnabled() ? c : VeskLibLookAndFeel::getDisabledColour (c);
}

juce::String LogGraphBase::frequencyLabel (int frequency)
{
    // The division truncates, so 1500 is labelled "1kHz".
    return frequency >= 1000 ? juce::String (frequency / 1000) + "kHz"
                             : juce::String (frequency) + "Hz";
}

const juce::Array<int>& LogGraphBase::getFrequencyLabelList() const noexcept
{
    return getWidth() >= 400 ? labelledFrequencies : narrowLabelledFrequencies;
}

juce::Array<int> LogGraphBase::getDecibelLabels() const
{
    auto values = decibelLabelValues;

    // Steps up from the minimum: -18..18 gives -18, -12, …, 18, while a minimum of -20 gives -20,
    // -14, …, 16.
    if (values.isEmpty())
        for (int d = minimumDecibels; d <= maximumDecibels; d += 6)
            values.add (d);

    return values;
}

void LogGraphBase::drawGrid (juce::Graphics& g)
{
    drawBackground (g);
    drawFrequencyGrid (g);
    drawFrequencyLabels (g);
    drawDecibelLabels (g);
}

void LogGraphBase::drawBackground (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillAll();
}

void LogGraphBase::drawFrequencyGrid (juce::Graphics& g)
{
    const auto gx = graphBounds.getX(), gy = graphBounds.getY();
    const auto gw = graphBounds.getWidth(), gh = graphBounds.getHeight();

    g.setColour (forEnablement (outlineColour));
    g.drawRect (graphBounds, 1);

    for (auto f : gridFrequencies)
    {
        if (f > maximumFrequency)
            continue;

        // Labelled frequencies get alpha 128 of 255 and the rest 51, so they show brighter.
        g.setColour (gridLineColour.withAlpha ((juce::uint8) (labelledFrequencies.contains (f) ? 128 : 51)));
        g.fillRect ((int) frequencyToX (f), gy, 1, gh);
    }

    for (int d = minimumDecibels; d <= maximumDecibels; ++d)
    {
        // Only multiples of 3 dB get a line, so -18..18 gives 13 lines, with 0 dB the brighter
        // one.
        if (d % 3 != 0)
            continue;

        g.setColour (gridLineColour.withAlpha ((juce::uint8) (d == 0 ? 128 : 51)));
        // The minimum maps to graphBounds.getBottom(), one row below the outline drawRect draws,
        // so that line moves up a pixel.
        const auto y = (int) decibelsToY (d) - (d == minimumDecibels ? 1 : 0);
        g.fillRect (gx, y, gw, 1);
    }
}

void LogGraphBase::drawFrequencyLabels (juce::Graphics& g)
{
    g.setColour (forEnablement (labelColour));
    const auto& labelled = getFrequencyLabelList();

    for (auto f : gridFrequencies)
    {
        if (! labelled.contains (f))
            continue;

        // Each label is 40 px wide, centred on its grid line, in the 20 px strip under the graph.
        g.drawText (frequencyLabel (f), (int) frequencyToX (f) - 20, graphBounds.getBottom(), 40, 20,
                    juce::Justification::centred, true);
    }
}

void LogGraphBase::drawDecibelLabels (juce::Graphics& g)
{
    g.setColour (forEnablement (labelColour));

    for (auto d : getDecibelLabels())
    {
        const auto y = juce::roundToInt (decibelsToY (d));
        // Each label is right-justified in the left margin, ending 2 px before the graph, in a box
        // 20 px tall centred on its level.
        g.drawText (juce::String (d), 0, y - 10, graphBounds.getX() - 2, 20, juce::Justification::right, true);
    }
}

} // namespace vesk
