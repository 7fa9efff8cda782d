/*
 * Feeds each incoming sample to three envelope followers and stores each gated output in its own
 * relaxed atomic for the meter thread to read. The block and buffer paths reduce a stereo pair to
 * its larger magnitude first, while pushChannel passes raw samples. setLevels overwrites the
 * stored outputs, and they stay that way only until the next pushed sample.
 */
#include "vesk/gui/LevelMeterSource.h"

namespace vesk
{

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Values below 1e-4 (-80 dB) read as exactly 0.
    double gated (double v) noexcept    { return v < 1.0e-4 ? 0.0 : v; }
}

LevelMeterSource::LevelMeterSource()
{
    // Usable before prepare(): the followers' windows exist, at their default sample rate.
    peakTracker.reset();
    holdTracker.reset();
    averageTracker.reset();
}

void LevelMeterSource::prepare (int releaseMs, float sampleRate)
{
    // Converts milliseconds to samples: at 48000 Hz this window is 48 * 5 = 240 samples.
    averageTracker.setWindowLength ((int) (sampleRate / 1000.0f * 5.0f));
    peakTracker.setup (sampleRate, 0.0, releaseMs, 0.0, EnvelopeFollower::peakMode);
    // The average follower gets 10 ms in samples (480 at 48 kHz) where the other two get 0. Only
    // the hold follower gets the 350.
    averageTracker.setup (sampleRate, (int) (sampleRate / 1000.0f * 10.0f), releaseMs, 0.0, EnvelopeFollower::averageMode);
    holdTracker.setup (sampleRate, 0.0, releaseMs, 350.0, EnvelopeFollower::peakMode);
}

void LevelMeterSource::pushSample (float sample) noexcept
{
    // Each output is stored on its own, so a reader between these stores sees a mix of old and new
    // values.
    peak.store (gated (peakTracker.processSample (sample)), relaxed);
    hold.store (gated (holdTracker.processSample (sample)), relaxed);
    average.store (gated (averageTracker.processSample (sample)), relaxed);
}

void LevelMeterSource::pushBlock (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();

    if (numChannels == 0)
        return;

    const auto* first = block.getChannelPointer (0);
    // A mono block reuses channel 0, so the maximum is just that channel's magnitude. Channels
    // after 1 are ignored.
    const auto* second = block.getChannelPointer (numChannels > 1 ? 1 : 0);

    for (size_t i = 0; i < block.getNumSamples(); ++i)
        pushSample (juce::jmax (std::abs (first[i]), std::abs (second[i])));
}

void LevelMeterSource::pushBuffer (const juce::AudioBuffer<float>& buffer) noexcept
{
    pushBlock (juce::dsp::AudioBlock<const float> (buffer));
}

void LevelMeterSource::pushChannel (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    // Negative channel numbers and numbers at or above the channel count both return without
    // pushing anything.
    if (! juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return;

    const auto* data = buffer.getReadPointer (channel);

    // The samples are pushed signed, unlike pushBlock, which pushes magnitudes.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        pushSample (data[i]);
}

void LevelMeterSource::setLevels (const LevelMeter::Levels& levels) noexcept
{
    peak.store (levels.peak, relaxed);
    average.store (levels.average, relaxed);
    hold.store (levels.hold, relaxed);
}

LevelMeter::Levels LevelMeterSource::getLevels() const noexcept
{
    return { peak.load (relaxed), average.load (relaxed), hold.load (relaxed) };
}

} // namespace vesk
