/*
 * Peak levels for a scrolling graph are gathered per row. Each row folds samplesPerPixel samples
 * into one peak, optionally smooths that peak with a release, and writes it in decibels into a
 * ring of width entries. prepare gives the rows their sample rate and duration, and setWidth sizes
 * the rings. Until a row has a nonzero width, pushBlock ignores it. Every public call takes the
 * collector's lock, so the GUI reads copies that do not tear against the audio thread's writes.
 */
#include "analysis/WaveformCollector.h"

#include <cmath>
#include <limits>

namespace
{
// Marks pixels that have not been written since the last resize or clear.
constexpr auto noValue = -std::numeric_limits<float>::infinity();
}

//==============================================================================
void WaveformCollector::Row::setWidth (int pixels)
{
    // Negative widths act as zero, which disables the row.
    pixels = juce::jmax (0, pixels);

    // Only a real change of width wipes the history; calling again with the same width just
    // recomputes the timing.
    if (pixels != width)
    {
        width = pixels;
        history.resize (pixels);
        history.fill (noValue);
        writeIndex = 0;
        sampleCounter = 0;
        windowPeak = 0.0f;
        smoothedPeak = 0.0f;
    }

    // A zero width returns before the division by width.
    if (width == 0)
        return;

    // At least one sample per pixel, so a window wider than the history stays finite.
    samplesPerPixel = juce::jmax (1, (int) (seconds * sampleRate / width));

    // A 40 dB fall over the release time, at the pixel rate.
    const auto pixelsPerSecond = sampleRate / samplesPerPixel;
    // After releaseMs worth of pixels the product of coefficients is 0.01; for example, at 44100
    // Hz, 5 s over 500 px, there are 441 samples per pixel and 100 px/s, so a 300 ms release spans
    // 30 pixels and the coefficient is 0.01^(1/30) ≈ 0.858.
    releaseCoefficient = (float) std::pow (0.01, 1.0 / (releaseMs * 0.001 * pixelsPerSecond));
}

void WaveformCollector::Row::setSampleRate (double newSampleRate, float newSeconds)
{
    sampleRate = newSampleRate;
    seconds = newSeconds;
    // Passing the unchanged width recomputes samplesPerPixel and the release coefficient while
    // keeping the history.
    setWidth (width);
}

void WaveformCollector::Row::pushBlock (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept
{
    const auto numChannels = block.getNumChannels();

    if (width == 0 || numChannels == 0)
        return;

    const auto* first = block.getChannelPointer (0);
    const auto* second = numChannels > 1 ? block.getChannelPointer (1) : nullptr;
    const auto numSamples = block.getNumSamples();

    // A block's peak magnitude is the larger of minus its minimum and its maximum.
    const auto largestMagnitude = [] (const float* samples, size_t count)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, (int) count);
        return juce::jmax (-range.getStart(), range.getEnd());
    };

    // Each run fills the current pixel or ends with the block; its peak is one SIMD pass.
    for (size_t position = 0; position < numSamples;)
    {
        // The run fills what the current pixel still lacks, capped by the block's end. It is at
        // least 1, so a counter already past a shrunk samplesPerPixel closes the pixel on the next
        // sample.
        const auto run = juce::jmin ((size_t) juce::jmax (1, samplesPerPixel - sampleCounter), numSamples - position);

        // A mono block's one channel is measured once.
        const auto firstPeak = largestMagnitude (first + position, run);
        // Only the first two channels are looked at; a stereo block takes the louder of the two.
        windowPeak = juce::jmax (windowPeak, second != nullptr ? juce::jmax (firstPeak, largestMagnitude (second + position, run))
                                                               : firstPeak);
        sampleCounter += (int) run;
        position += run;

        // A partial pixel keeps its counter and peak for the next block.
        if (sampleCounter < samplesPerPixel)
            continue;

        auto v = windowPeak * gain;

        if (smoothing)
        {
            // A rising peak is taken at once; a falling one moves from the previous value towards
            // the new one, so previous 1.0, new 0.0 and coefficient 0.858 give 0.858.
            if (smoothedPeak > v)
                v = (smoothedPeak - v) * releaseCoefficient + v;

            smoothedPeak = v;
        }

        history.getReference (writeIndex) = juce::Decibels::gainToDecibels (v);

        // After wrapping, writeIndex names the oldest entry, which is the next one overwritten.
        if (++writeIndex >= width)
            writeIndex = 0;

        sampleCounter = 0;
        windowPeak = 0.0f;
    }
}

void WaveformCollector::Row::clear() noexcept
{
    // Width, samplesPerPixel and the release coefficient are kept; only the values and the partial
    // pixel go.
    history.fill (noValue);
    writeIndex = 0;
    sampleCounter = 0;
    windowPeak = 0.0f;
    smoothedPeak = 0.0f;
}

//==============================================================================
void WaveformCollector::appendRow (juce::uint32 argb, int colourId, int drawStyle, float releaseMs)
{
    Row row;
    row.argb = argb;
    row.colourId = colourId;
    row.drawStyle = drawStyle;
    row.releaseMs = releaseMs;
    // A release of zero or less stores raw per-pixel peaks.
    row.smoothing = releaseMs > 0.0f;

    const juce::ScopedLock sl (lock);
    rows.add (std::move (row));
}

void WaveformCollector::addRow (juce::uint32 argb, int drawStyle, float releaseMs)
{
    // A colour identifier of -1 makes getRowStyle use the row's own ARGB value.
    appendRow (argb, -1, drawStyle, releaseMs);
}

void WaveformCollector::addRowWithColourId (int colourId, int drawStyle, float releaseMs)
{
    appendRow (0, colourId, drawStyle, releaseMs);
}

void WaveformCollector::prepare (double sampleRate, float seconds)
{
    const juce::ScopedLock sl (lock);

    for (auto& row : rows)
        row.setSampleRate (sampleRate, seconds);
}

void WaveformCollector::setWidth (int pixels)
{
    const juce::ScopedLock sl (lock);

    for (auto& row : rows)
        row.setWidth (pixels);
}

void WaveformCollector::pushBlock (int rowIndex, const juce::dsp::AudioBlock<const float>& block, float gain) noexcept
{
    const juce::ScopedLock sl (lock);

    // An index outside the rows is ignored rather than asserted.
    if (juce::isPositiveAndBelow (rowIndex, rows.size()))
        rows.getReference (rowIndex).pushBlock (block, gain);
}

void WaveformCollector::clear()
{
    const juce::ScopedLock sl (lock);

    for (auto& row : rows)
        row.clear();
}

int WaveformCollector::getNumRows() const
{
    const juce::ScopedLock sl (lock);
    return rows.size();
}

WaveformCollector::RowStyle WaveformCollector::getRowStyle (int rowIndex, const juce::Component& component) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (rowIndex, rows.size()))
        return {};

    const auto& row = rows.getReference (rowIndex);
    return { row.drawStyle, row.colourId < 0 ? juce::Colour (row.argb) : component.findColour (row.colourId) };
}

WaveformCollector::RowCopy WaveformCollector::getRowCopy (int rowIndex) const
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (rowIndex, rows.size()))
        return {};

    const auto& row = rows.getReference (rowIndex);
    // The write index goes with the copy so the reader can unroll the ring oldest first.
    return { row.writeIndex, row.history };
}
