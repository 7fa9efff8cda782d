#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** One second of stereo sample pairs as goniometer points (mono straight up, left-only up-left,
    right-only up-right), scaled by a slowly decaying peak. pushBlock() and prepare() hold the
    lock, and so does the meter's copy. Blocks pushed before prepare() are ignored; a mono block
    counts as identical channels.
*/
class GonioSource
{
public:
    GonioSource() = default;

    void prepare (double sampleRate);
    void pushBlock (const juce::AudioBuffer<float>& buffer) noexcept;
    void updateScalePeak (int numSamples) noexcept;

    struct Points
    {
        int writeIndex = 0;
        juce::Array<juce::Point<float>> points;
    };

    Points getPoints() const;

    /** The unscaled point of a sample pair. */
    static juce::Point<float> pointOf (float left, float right) noexcept;

    double sampleRate = 0.0;
    juce::CriticalSection lock;
    juce::Array<juce::Point<float>> rawPoints, scaledPoints;
    int writeIndex = 0;
    float scalePeak = 0.0f;
    int holdSamples = 0, holdCounter = 0;

    /** How fast the scale falls back after a loud passage, in scale units per second. */
    float decayPerSecond = 0.5f;

private:
    void updateScalePeakLocked (int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GonioSource)
};

} // namespace vesk
