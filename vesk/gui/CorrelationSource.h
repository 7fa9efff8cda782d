#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <utility>

namespace vesk
{

/** The phase correlation of a stereo signal over 10 ms windows, smoothed over half a second.
    pushBlock() and prepare() hold the lock; the meter reads `correlation` without it. Blocks
    pushed before prepare() are ignored; a mono block correlates with itself.
*/
class CorrelationSource
{
public:
    CorrelationSource() = default;

    void prepare (double sampleRate);
    void pushBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    float getCorrelation() const noexcept     { return correlation.load (std::memory_order_relaxed); }

    double sampleRate = 0.0;
    juce::CriticalSection lock;
    juce::Array<std::pair<float, float>> ring;
    int position = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother { 1.0f };
    std::atomic<float> correlation { 1.0f };

private:
    float windowCorrelation() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrelationSource)
};

} // namespace vesk
