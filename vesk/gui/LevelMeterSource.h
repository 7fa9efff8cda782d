#pragma once

#include <juce_dsp/juce_dsp.h>

#include "vesk/gui/EnvelopeFollower.h"
#include "vesk/gui/LevelMeter.h"

#include <atomic>

namespace vesk
{

/** Three followers of one signal for a vesk::LevelMeter: the peak, the average and the peak held
    for 350 ms. The audio thread pushes samples; the meter reads the outputs without a lock, so
    each is a relaxed atomic. Nothing here allocates once prepare() has run.
*/
class LevelMeterSource
{
public:
    LevelMeterSource();

    void prepare (int releaseMs, float sampleRate);

    void pushSample (float sample) noexcept;

    /** The larger magnitude of channels 0 and 1 per sample (channel 0 alone for a mono block). */
    void pushBlock (const juce::dsp::AudioBlock<const float>& block) noexcept;
    void pushBuffer (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Every sample of one channel; a channel the buffer does not have feeds nothing. */
    void pushChannel (const juce::AudioBuffer<float>& buffer, int channel) noexcept;

    void setLevels (const LevelMeter::Levels&) noexcept;
    LevelMeter::Levels getLevels() const noexcept;

    EnvelopeFollower peakTracker, holdTracker, averageTracker;
    std::atomic<double> peak { 0.0 }, average { 0.0 }, hold { 0.0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterSource)
};

} // namespace vesk
