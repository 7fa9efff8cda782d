#pragma once

#include "vesk/gui/DisplayTimer.h"
#include "vesk/gui/LogGraphBase.h"

class SpectrumAccumulator;

namespace vesk
{

/** Draws the smoothed magnitude spectrum of a SpectrumAccumulator over the log-frequency grid as
    a filled area, with a peak-hold trace that only a click clears. Every 33 ms (on its window's
    display timer, see DisplayTimer) it repaints when the magnitudes changed; each paint copies
    them under the accumulator's lock.
*/
class SpectrumAnalyser  : public LogGraphBase,
                          public juce::Timer
{
public:
    /** Bits of paintFlags. Value 2 draws nothing. */
    enum PaintFlags
    {
        background      = 1,
        frequencyGrid   = 4,
        frequencyLabels = 8,
        decibelLabels   = 16,
        spectrumFill    = 32,
        peakHoldLine    = 64
    };

    static constexpr int numBins = 2048;

    /** The source is not owned; it may be null, which draws the grid only. */
    explicit SpectrumAnalyser (SpectrumAccumulator* source);
    ~SpectrumAnalyser() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void enablementChanged() override;

    /** Called last in every paint(), whether or not the spectrum was drawn. */
    virtual void paintOverGraph (juce::Graphics&) {}

    void drawSpectrum (juce::Graphics&);

    /** A bin's point: x of the frequency clamped to the graph, y of the magnitude's level (not
        clamped; the clip hides what falls outside). */
    juce::Point<float> binToPoint (float frequency, float magnitude) const;

    /** The bins that become path points at a sample rate: every bin below 2 kHz, every second to
        5 kHz, every fifth to 10 kHz, every tenth above, up to the first used bin above the
        maximum frequency. */
    static juce::Array<int> getDrawnBins (double sampleRate, int maximumFrequency);

    float fillAlpha = 0.5f;
    SpectrumAccumulator* source = nullptr;
    juce::Array<float> peakHold;
    int paintFlags = 0x7FFFFFFF;

    /** Repaints when pictureChanged() says so. */
    void timerCallback() override;

protected:
    /** Whether the picture differs from the last one the timer saw: here, the magnitudes or the
        sample rate while the spectrum is drawn. Called once per tick while the graph shows. */
    virtual bool pictureChanged();

private:
    juce::Array<float> magnitudes, latestMagnitudes, tickMagnitudes;
    double tickSampleRate = 0.0;

    DisplayTimerLink timerLink { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};

} // namespace vesk
