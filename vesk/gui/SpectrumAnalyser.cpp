/*
 * Draws the accumulator's magnitude spectrum as a filled area with a peak-hold trace over the
 * log-frequency grid. On each tick the timer calls pictureChanged(), which copies the magnitudes
 * and compares them and the sample rate with the last tick's copy, and it repaints when they
 * differ. paint() draws the grid layers chosen by paintFlags, then the spectrum only while
 * enabled, then the paintOverGraph() hook. drawSpectrum() copies the magnitudes again, raises
 * peakHold to them and builds its paths from a thinned set of bins.
 */
#include "vesk/gui/SpectrumAnalyser.h"

#include "analysis/SpectrumAccumulator.h"

namespace vesk
{

SpectrumAnalyser::SpectrumAnalyser (SpectrumAccumulator* sourceToUse)
    : source (sourceToUse)
{
    // One zeroed peak per bin; only mouseDown() lowers them again.
    peakHold.insertMultiple (0, 0.0f, numBins);

    minimumFrequency = 17;
    maximumFrequency = 22050;
    minimumDecibels = -60;
    maximumDecibels = 0;

    // Decibel labels every 12 dB from 0 down to -60, six values in all.
    for (int d = 0; d >= minimumDecibels; d -= 12)
        decibelLabelValues.add (d);
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    stopTimer();
}

void SpectrumAnalyser::timerCallback()
{
    if (DisplayTimer::isInVisibleWindow (*this) && pictureChanged())
        repaint();
}

bool SpectrumAnalyser::pictureChanged()
{
    // Disabled, the analyser draws no spectrum; enabling it repaints it.
    if (source == nullptr || ! isEnabled())
        return false;

    source->copyMagnitudes (latestMagnitudes);
    const auto sampleRate = source->getSampleRate();

    // A sample-rate change alone repaints, since it moves every bin's frequency.
    if (latestMagnitudes == tickMagnitudes && juce::exactlyEqual (sampleRate, tickSampleRate))
        return false;

    // Swapping makes the newest copy the comparison base without copying it; the other buffer is
    // overwritten on the next tick.
    std::swap (latestMagnitudes, tickMagnitudes);
    tickSampleRate = sampleRate;
    return true;
}

void SpectrumAnalyser::enablementChanged()
{
    repaint();
}

void SpectrumAnalyser::mouseDown (const juce::MouseEvent&)
{
    // The cleared trace shows from the next paint on.
    peakHold.fill (0.0f);
}

void SpectrumAnalyser::paint (juce::Graphics& g)
{
    if ((paintFlags & background) != 0)
        drawBackground (g);

    if ((paintFlags & frequencyGrid) != 0)
        drawFrequencyGrid (g);

    if ((paintFlags & decibelLabels) != 0)
        drawDecibelLabels (g);

    if ((paintFlags & frequencyLabels) != 0)
        drawFrequencyLabels (g);

    if (isEnabled())
        drawSpectrum (g);

    paintOverGraph (g);
}

juce::Point<float> SpectrumAnalyser::binToPoint (float frequency, float magnitude) const
{
    const auto gx = (float) graphBounds.getX(), gy = (float) graphBounds.getY();
    const auto gw = (float) graphBounds.getWidth(), gh = (float) graphBounds.getHeight();
    const auto d = juce::Decibels::gainToDecibels (magnitude);
    const auto range = (float) (maximumDecibels - minimumDecibels);

    // Level maps linearly from the bottom (minimumDecibels) to the top (maximumDecibels): with -60
    // to 0 and a height of 200, -30 dB lands 100 pixels down. An empty range puts every point on
    // the bottom edge.
    const auto y = range == 0.0f ? gy + gh
                                 : gy + ((d - (float) minimumDecibels) * (0.0f - gh) / range + gh);
    const auto x = juce::jlimit (gx, gx + gw, (float) frequencyToX (frequency));
    return { x, y };
}

juce::Array<int> SpectrumAnalyser::getDrawnBins (double sampleRate, int maximumFrequency)
{
    juce::Array<int> bins;
    // At 44100 Hz a bin is 44100 / 2048, about 21.5 Hz, so bin 1030 (about 22180 Hz) is the first
    // used bin above 22050 and ends the list.
    const auto binWidth = (float) (sampleRate / numBins);

    for (int i = 0; i < numBins; ++i)
    {
        const auto f = binWidth * (float) i;

        if ((f >= 2000.0f && f < 5000.0f && i % 2 != 0)
            || (f >= 5000.0f && f < 10000.0f && i % 5 != 0)
            || (f >= 10000.0f && i % 10 != 0))
            continue;

        bins.add (i);

        if (f > (float) maximumFrequency)
            break;
    }

    return bins;
}

void SpectrumAnalyser::drawSpectrum (juce::Graphics& g)
{
    if (source == nullptr)
        return;

    const auto gx = graphBounds.getX(), gy = graphBounds.getY();
    const auto gw = graphBounds.getWidth(), gh = graphBounds.getHeight();

    juce::Graphics::ScopedSaveState state (g);
    // The clip stays one pixel inside the graph so the spectrum never covers its border.
    g.reduceClipRegion (gx + 1, gy + 1, juce::jmax (0, gw - 2), juce::jmax (0, gh - 2));

    source->copyMagnitudes (magnitudes);
    const auto binWidth = (float) (source->getSampleRate() / numBins);
    // The shortest of the three arrays bounds every index used below.
    const auto count = juce::jmin (numBins, magnitudes.size(), peakHold.size());

    // Peaks rise only during paints, so they hold the largest magnitude drawn, not every value the
    // source held between paints.
    for (int i = 0; i < count; ++i)
        peakHold.set (i, juce::jmax (peakHold[i], magnitudes[i]));

    juce::Path spectrum, peaks;

    for (auto i : getDrawnBins (source->getSampleRate(), maximumFrequency))
    {
        // getDrawnBins() is ascending, so the first bin past count ends the walk.
        if (i >= count)
            break;

        const auto f = binWidth * (float) i;
        const auto p = binToPoint (f, magnitudes[i]);
        const auto h = binToPoint (f, peakHold[i]);

        if (i == 0)
        {
            spectrum.startNewSubPath (p);
            peaks.startNewSubPath (h);
        }
        else
        {
            spectrum.lineTo (p);
            peaks.lineTo (h);
        }
    }

    // Closing along the bottom edge turns the line into the filled area.
    spectrum.lineTo ((float) (gx + gw), (float) (gy + gh));
    spectrum.lineTo ((float) gx, (float) (gy + gh));
    spectrum.closeSubPath();

    // fillAlpha is clamped to 0..1 and scaled, so 0.5 gives 128.
    const auto alpha = fillAlpha <= 0.0f ? 0 : fillAlpha >= 1.0f ? 255 : juce::roundToInt (fillAlpha * 255.0f);
    const auto colour = findColour (lineColourId).withAlpha ((juce::uint8) alpha);

    if ((paintFlags & spectrumFill) != 0 && ! spectrum.isEmpty())
    {
        g.setColour (colour);
        g.fillPath (spectrum);
    }

    if ((paintFlags & peakHoldLine) != 0 && ! peaks.isEmpty())
    {
        g.setColour (colour);
        g.strokePath (peaks, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

} // namespace vesk
