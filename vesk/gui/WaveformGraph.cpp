#include "vesk/gui/WaveformGraph.h"

#include <cmath>
#include <cstring>

namespace vesk
{
namespace
{
    // A value at one column moves the line row's segments and joints on both sides of it: a
    // mitred joint reaches at most three line widths beyond its point, the antialiasing one more
    // pixel. Changed columns are widened by this much, and the line is drawn from this much
    // further out than the clip, so that its cut ends stay outside.
    constexpr int lineReach = 6;
    constexpr int lineDrawMargin = lineReach + 2;

    // Columns closer than this are repainted as one run.
    constexpr int repaintGap = 8;

    bool sameValue (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

WaveformGraph::WaveformGraph (WaveformCollector* sourceToUse)
    : source (sourceToUse)
{
    background.setOpaque (true);
    background.setBufferedToImage (true);
    setOpaque (true);
    addAndMakeVisible (background);
}

WaveformGraph::~WaveformGraph()
{
    stopTimer();
}

juce::Array<WaveformCollector::RowCopy> WaveformGraph::copyRows() const
{
    juce::Array<WaveformCollector::RowCopy> rows;

    if (source != nullptr)
        for (int i = 0; i < source->getNumRows(); ++i)
            rows.add (source->getRowCopy (i));

    return rows;
}

void WaveformGraph::timerCallback()
{
    // A hidden or disabled graph draws no rows: it takes them afresh when it is painted whole
    // again, which showing or enabling it does.
    if (source == nullptr || ! DisplayTimer::isInVisibleWindow (*this) || ! isEnabled())
        return;

    auto rows = copyRows();

    if (! findChangedColumns (shownRows, rows))
    {
        shownRows = std::move (rows);
        columnRepaintPending = false;
        repaint();
        return;
    }

    shownRows = std::move (rows);

    const auto h = getHeight();
    const auto numColumns = (int) changedColumns.size();

    for (int x = 0; x < numColumns;)
    {
        if (! changedColumns[(size_t) x])
        {
            ++x;
            continue;
        }

        auto end = x + 1;

        for (int gap = 0; end < numColumns && gap < repaintGap; ++end)
            gap = changedColumns[(size_t) end] ? 0 : gap + 1;

        while (! changedColumns[(size_t) (end - 1)])
            --end;

        repaint (x, 0, end - x, h);
        columnRepaintPending = true;
        x = end;
    }
}

void WaveformGraph::markColumns (int first, int count)
{
    const auto numColumns = (int) changedColumns.size();

    // Wraps around the rows' width, as the write position and the fade do.
    for (int i = 0; i < juce::jmin (count, numColumns); ++i)
        changedColumns[(size_t) ((((first + i) % numColumns) + numColumns) % numColumns)] = true;
}

bool WaveformGraph::findChangedColumns (const juce::Array<WaveformCollector::RowCopy>& before,
                                        const juce::Array<WaveformCollector::RowCopy>& after)
{
    const auto rowWidth = getRowWidth();

    if (before.size() != after.size() || rowWidth == 0)
        return false;

    for (int i = 0; i < after.size(); ++i)
        if (before.getReference (i).history.size() != rowWidth || after.getReference (i).history.size() != rowWidth)
            return false;

    changedColumns.assign ((size_t) rowWidth, false);

    for (int i = 0; i < after.size(); ++i)
    {
        const auto& old = before.getReference (i).history;
        const auto& now = after.getReference (i).history;
        const auto lineRow = juce::isPositiveAndBelow (i, rowStyles.size()) && rowStyles.getReference (i).first == 1;
        const auto reach = lineRow ? lineReach : 0;

        for (int x = 0; x < rowWidth; ++x)
            if (! sameValue (old.getUnchecked (x), now.getUnchecked (x)))
                for (int c = juce::jmax (0, x - reach); c <= juce::jmin (rowWidth - 1, x + reach); ++c)
                    changedColumns[(size_t) c] = true;
    }

    // The write-position line and the fade ahead of it follow the row drawn last.
    const auto oldWrite = before.isEmpty() ? 0 : before.getLast().writeIndex;
    const auto newWrite = after.isEmpty() ? 0 : after.getLast().writeIndex;

    if (oldWrite != newWrite)
    {
        markColumns (oldWrite, fadeColumns + 1);
        markColumns (newWrite, fadeColumns + 1);
    }

    return true;
}

void WaveformGraph::enablementChanged()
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
    columnRepaintPending = false;   // the graph is repainted whole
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

    const auto clip = g.getClipBounds();

    // A paint of the whole graph may show the rows as they are now; a paint of some columns must
    // show the copy that the rest of the picture was drawn from.
    if (! columnRepaintPending && clip.contains (getLocalBounds()))
        shownRows = copyRows();

    columnRepaintPending = false;

    const auto h = getHeight();
    const auto first = juce::jmax (0, clip.getX() - lineDrawMargin);
    const auto last = clip.getRight() + lineDrawMargin;
    int writeIndex = 0;

    for (int i = 0; i < shownRows.size(); ++i)
    {
        const auto style = juce::isPositiveAndBelow (i, rowStyles.size()) ? rowStyles.getReference (i)
                                                                            : std::pair<int, juce::Colour> {};
        const auto& copy = shownRows.getReference (i);
        writeIndex = copy.writeIndex;

        if (style.first == 0)
            drawFilledRow (g, copy.history, style.second, first, last);
        else if (style.first == 1)
            drawLineRow (g, copy.history, style.second, first, last);
    }

    g.setColour (gridColour);
    g.fillRect (writeIndex, 0, 1, h);

    // The fade wraps around the rows' width; a graph no wider than its label margin has no rows.
    if (const auto rowWidth = getRowWidth(); rowWidth > 0)
    {
        const auto& strip = getFadeStrip();
        g.setOpacity (1.0f);

        for (int i = 0; i < fadeColumns;)
        {
            // The strip in at most two pieces: up to the rows' end, then on from column 0.
            const auto x = (writeIndex + i + 1) % rowWidth;
            const auto width = juce::jmin (fadeColumns - i, rowWidth - x);
            g.drawImage (strip, x, 0, width, h, i, 0, width, h);
            i += width;
        }
    }

    g.setColour (backgroundColour);
    g.drawRect (getLocalBounds(), 1);
}

const juce::Image& WaveformGraph::getFadeStrip()
{
    const auto h = getHeight();

    if (fadeStrip.getHeight() == h && fadeStripColour == backgroundColour && fadeStrip.isValid())
        return fadeStrip;

    // Column i holds the background colour at (1 - i / 200) of its own alpha: drawn over the rows
    // it blends each pixel exactly as filling that column with the colour does, in one pass.
    fadeStrip = juce::Image (juce::Image::ARGB, fadeColumns, juce::jmax (1, h), true, juce::SoftwareImageType());
    fadeStripColour = backgroundColour;
    const auto ownAlpha = (float) backgroundColour.getAlpha();
    juce::Image::BitmapData pixels (fadeStrip, juce::Image::BitmapData::writeOnly);

    for (int i = 0; i < fadeColumns; ++i)
    {
        const auto fade = 1.0f - (float) i / (float) fadeColumns;
        const auto alpha = juce::jmin (255, juce::roundToInt (fade * ownAlpha));
        const auto colour = backgroundColour.withAlpha ((juce::uint8) alpha);

        for (int y = 0; y < fadeStrip.getHeight(); ++y)
            pixels.setPixelColour (i, y, colour);
    }

    return fadeStrip;
}

void WaveformGraph::drawFilledRow (juce::Graphics& g, const juce::Array<float>& values, juce::Colour colour)
{
    drawFilledRow (g, values, colour, 0, values.size() - 1);
}

void WaveformGraph::drawFilledRow (juce::Graphics& g, const juce::Array<float>& values, juce::Colour colour,
                                   int first, int last)
{
    first = juce::jmax (0, first);
    last = juce::jmin (values.size() - 1, last);

    if (first > last)
        return;

    // One outline around all the columns, filled once: the gradient is set up once per paint
    // instead of once per column, and the pixels are those of one rectangle per column.
    const auto h = getHeight();
    juce::Path columns;
    columns.startNewSubPath ((float) first, (float) h);

    for (int x = first; x <= last; ++x)
    {
        const auto top = (float) decibelsToY (values.getUnchecked (x), h);
        columns.lineTo ((float) x, top);
        columns.lineTo ((float) (x + 1), top);
    }

    columns.lineTo ((float) (last + 1), (float) h);
    columns.closeSubPath();

    const auto bottom = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 0.5f));
    g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.fillPath (columns);
}

void WaveformGraph::drawLineRow (juce::Graphics& g, const juce::Array<float>& values, juce::Colour colour)
{
    drawLineRow (g, values, colour, 0, values.size() - 1);
}

void WaveformGraph::drawLineRow (juce::Graphics& g, const juce::Array<float>& values, juce::Colour colour,
                                 int first, int last)
{
    first = juce::jmax (0, first);
    last = juce::jmin (values.size() - 1, last);

    if (first > last)
        return;

    const auto h = getHeight();
    juce::Path path;
    path.startNewSubPath ((float) first, (float) decibelsToY (values.getUnchecked (first), h));

    for (int x = first + 1; x <= last; ++x)
        path.lineTo ((float) x, (float) decibelsToY (values.getUnchecked (x), h));

    if (! path.isEmpty())
    {
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

} // namespace vesk
