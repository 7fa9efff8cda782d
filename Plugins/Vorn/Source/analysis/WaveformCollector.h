#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Rows of decimated peak levels in decibels for the scrolling waveform graph: each row folds
    a fixed number of samples into one value per pixel and keeps the last `width` values in a
    ring. Every operation holds the collector's lock; the history is sized when the graph sets
    a width, never while audio is pushed. */
class WaveformCollector
{
public:
    struct Row
    {
        juce::uint32 argb = 0;
        int colourId = -1;
        int drawStyle = 0;                 // 0 filled, 1 line
        juce::Array<float> history;        // one value per pixel; -infinity marks "no value"
        int writeIndex = 0;
        int samplesPerPixel = 1;
        int sampleCounter = 0;
        float windowPeak = 0.0f;
        float smoothedPeak = 0.0f;
        float releaseCoefficient = 0.0f;
        float releaseMs = 0.0f;
        bool smoothing = false;
        double sampleRate = 44100.0;       // the host rate and history length the processor
        float seconds = 5.0f;              // uses, until prepare sets them
        int width = 0;

        void setWidth (int pixels);
        void setSampleRate (double newSampleRate, float newSeconds);
        void pushBlock (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept;
        void clear() noexcept;
    };

    struct RowStyle
    {
        int drawStyle = 0;
        juce::Colour colour;
    };

    struct RowCopy
    {
        int writeIndex = 0;
        juce::Array<float> history;
    };

    WaveformCollector() = default;

    void addRow (juce::uint32 argb, int drawStyle, float releaseMs);
    void addRowWithColourId (int colourId, int drawStyle, float releaseMs);

    void prepare (double sampleRate, float seconds);
    void setWidth (int pixels);
    void pushBlock (int rowIndex, const juce::dsp::AudioBlock<const float>& block, float gain) noexcept;
    void clear();

    int getNumRows() const;

    /** The row's draw style and colour: its own ARGB colour, or the component's colour for
        its colour identifier (the component's explicit colour or its look-and-feel's). */
    RowStyle getRowStyle (int rowIndex, const juce::Component& component) const;
    RowCopy getRowCopy (int rowIndex) const;

private:
    void appendRow (juce::uint32 argb, int colourId, int drawStyle, float releaseMs);

    juce::Array<Row> rows;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformCollector)
};
