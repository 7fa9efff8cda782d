#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

class WaveformCollector;

namespace vesk
{

/** The level history of a WaveformCollector: one row per signal, one decibel value per pixel
    column, drawn as filled columns or as a line over a decibel grid. The rings are drawn as they
    lie in memory, so the picture sweeps from left to right: a line marks the write position and a
    200-column fade ahead of it hides the oldest values.

    Row styles and the two colours are read again whenever the size, the look-and-feel or the
    graph's own colours change, so a theme or scale change takes effect at once.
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

    void timerCallback() override;

private:

    /** Reads the rows' styles and the two colours, and redraws. */
    void refreshStyles();

    /** Width of the rows: the graph's width less the label margin, never negative. */
    int getRowWidth() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformGraph)
};

} // namespace vesk
