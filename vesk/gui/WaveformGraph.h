#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "analysis/WaveformCollector.h"
#include "vesk/gui/DisplayTimer.h"

#include <utility>
#include <vector>

namespace vesk
{

/** The level history of a WaveformCollector: one row per signal, one decibel value per pixel
    column, drawn as filled columns or as a line over a decibel grid. The rings are drawn as they
    lie in memory, so the picture sweeps from left to right: a line marks the write position and a
    200-column fade ahead of it hides the oldest values.

    Row styles and the two colours are read again whenever the size, the look-and-feel or the
    graph's own colours change, so a theme or scale change takes effect at once.

    Every 33 ms (on its window's display timer, see DisplayTimer) the graph copies the rows and
    repaints only the columns whose picture changed: the new values, the write-position line and
    the fade ahead of it. Paints draw that copy, so a part painted later matches the rest; a paint
    of the whole graph takes a fresh copy first.
*/
class WaveformGraph  : public juce::Component,
                       public juce::Timer,
                       public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2000110,
        gridColourId       = 0x2000111
    };

    /** The source is not owned; it may be null, which draws the grid only. */
    explicit WaveformGraph (WaveformCollector* source);
    ~WaveformGraph() override;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    void setTooltip (const juce::String&) override;

    /** 0 at the top for levels above the range, the height for levels below it (silence, NaN). */
    int decibelsToY (float decibels, int height) const;

    void drawBackground (juce::Graphics&);
    void drawFilledRow (juce::Graphics&, const juce::Array<float>& values, juce::Colour);
    void drawLineRow (juce::Graphics&, const juce::Array<float>& values, juce::Colour);

    /** The same, for the columns first .. last (inclusive) only. */
    void drawFilledRow (juce::Graphics&, const juce::Array<float>& values, juce::Colour, int first, int last);
    void drawLineRow (juce::Graphics&, const juce::Array<float>& values, juce::Colour, int first, int last);

    /** The fade as an image of its 200 columns at the graph's height, column i in the background
        colour at (1 - i / 200) of its alpha; made again when the height or the colour changes. */
    const juce::Image& getFadeStrip();

    /** The copy of the collector's rows that the graph shows. */
    const juce::Array<WaveformCollector::RowCopy>& getShownRows() const noexcept    { return shownRows; }

    /** The grid and labels, drawn into a cached image. */
    class GraphBackground  : public juce::Component,
                             public juce::SettableTooltipClient
    {
    public:
        explicit GraphBackground (WaveformGraph& ownerToUse) : owner (&ownerToUse) {}
        void paint (juce::Graphics& g) override    { owner->drawBackground (g); }

        WaveformGraph* owner;
    };

    WaveformCollector* source = nullptr;
    GraphBackground background { *this };
    juce::Array<int> gridDecibels { -36, -30, -24, -18, -12, -6, 0, 6 };
    juce::NormalisableRange<float> range { -39.0f, 8.0f, 0.0f, 1.0f };
    int labelMargin = 30;
    juce::Array<std::pair<int, juce::Colour>> rowStyles;
    juce::Colour backgroundColour, gridColour;

    static constexpr int fadeColumns = 200;

    /** Copies the rows and repaints the columns whose picture changed since the last copy. */
    void timerCallback() override;
    void enablementChanged() override;

private:
    /** Copies of every row of the source, under its lock one row at a time. */
    juce::Array<WaveformCollector::RowCopy> copyRows() const;

    /** Marks the columns where two copies draw differently. False when the whole graph changes. */
    bool findChangedColumns (const juce::Array<WaveformCollector::RowCopy>& before,
                             const juce::Array<WaveformCollector::RowCopy>& after);
    void markColumns (int first, int count);

    /** Reads the rows' styles and the two colours, and redraws. */
    void refreshStyles();

    /** Width of the rows: the graph's width less the label margin, never negative. */
    int getRowWidth() const noexcept;

    juce::Image fadeStrip;
    juce::Colour fadeStripColour;
    juce::Array<WaveformCollector::RowCopy> shownRows;
    std::vector<bool> changedColumns;

    /** Set while a repaint of some columns only waits to be painted: a paint then may not take
        fresh rows, even when its clip bounds span the whole graph. */
    bool columnRepaintPending = false;

    DisplayTimerLink timerLink { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformGraph)
};

} // namespace vesk
