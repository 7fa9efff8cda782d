#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

/** The frame of a graph with a logarithmic frequency axis and a linear decibel axis: the graph
    area, the axis ranges, the grid frequencies and the cached colours, the mappings between
    frequencies, decibels and pixels, and the grid and label drawing.

    Owners and subclasses set the public range fields directly. Colours are read from the colour
    IDs in lookAndFeelChanged() and stay transparent until the first look-and-feel change.
*/
class LogGraphBase  : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2000000,
        outlineColourId    = 0x2000001,
        lineColourId       = 0x2000002,
        labelColourId      = 0x2000003
    };

    LogGraphBase();
    ~LogGraphBase() override;

    void lookAndFeelChanged() override;
    void resized() override;

    /** Called at the end of every resized(), once graphBounds is up to date. */
    virtual void graphBoundsChanged() {}

    //==============================================================================
    /** Absolute x of a frequency. Frequencies at or below 0 Hz, an empty graph and a degenerate
        frequency range all land on the graph's left edge. */
    double frequencyToX (double frequency) const;

    /** Frequency at an x measured from the graph's left edge. */
    double xToFrequency (double x) const;

    /** Absolute y of a level; an empty decibel range puts every level on the bottom edge. */
    double decibelsToY (double decibels) const;

    /** Level at an absolute y; an empty graph gives the range's minimum. */
    double yToDecibels (double y) const;

    /** Background, grid lines, frequency labels and decibel labels, in that order. */
    void drawGrid (juce::Graphics&);

    /** The decibel labels drawn: decibelLabelValues, or every 6 dB over the range when it is empty. */
    juce::Array<int> getDecibelLabels() const;

    /** The labelled frequencies for the current width: the narrow list below 400 px. */
    const juce::Array<int>& getFrequencyLabelList() const noexcept;

    /** "2kHz", "50Hz". */
    static juce::String frequencyLabel (int frequency);

    //==============================================================================
    juce::Array<int> decibelLabelValues;
    int minimumDecibels = -18, maximumDecibels = 18;
    int minimumFrequency = 17, maximumFrequency = 22050;
    juce::Rectangle<int> graphBounds;
    juce::Colour backgroundColour, lineColour, outlineColour, labelColour, gridLineColour;

    juce::Array<int> gridFrequencies { 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900,
                                       1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000 };
    juce::Array<int> labelledFrequencies { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    juce::Array<int> narrowLabelledFrequencies { 20, 100, 1000, 5000, 20000 };

protected:
    void drawBackground (juce::Graphics&);
    void drawFrequencyGrid (juce::Graphics&);
    void drawFrequencyLabels (juce::Graphics&);
    void drawDecibelLabels (juce::Graphics&);

    /** A cached colour as drawn now: dimmed while the component is disabled. */
    juce::Colour forEnablement (juce::Colour) const;

private:
    /** log10 of the integer quotient of the frequency range, or 0 when the range is unusable. */
    double decades() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogGraphBase)
};

} // namespace vesk
