/*
 * Keeps the standalone transport's beat position: advance moves it on from the audio callback,
 * getPosition reports it to the processor, and prepare sets the beat length for the device rate
 * and starts again at 0.
 */
#include "quorvane/standalone/StandalonePlayhead.h"

namespace quorvane
{
StandalonePlayhead::StandalonePlayhead() = default;

void StandalonePlayhead::prepare (double newSampleRate)
{
    sampleRate.store (newSampleRate);
    resetPosition();
    // In this order, so the figures match the tempo arithmetic exactly.
    const auto perBeat = newSampleRate / bpm * 60.0;
    samplesPerBeat.store (perBeat);
    beatsPerSample.store (1.0 / perBeat);
}

void StandalonePlayhead::advance (int numSamples) noexcept
{
    if (! playing.load())
        return;

    const auto current = ppqPosition.load();
    lastPpqPosition.store (current);
    // At 44100 Hz a beat is 44100 / 93 * 60 ≈ 28451.6 samples, so a 512-sample block moves the
    // position on by about 0.018 beats.
    ppqPosition.store (current + numSamples * beatsPerSample.load());
}

void StandalonePlayhead::resetPosition() noexcept
{
    ppqPosition.store (0.0);
    lastPpqPosition.store (0.0);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandalonePlayhead::getPosition() const
{
    PositionInfo info;
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setLoopPoints (LoopPoints { 0.0, 0.0 });
    info.setPpqPositionOfLastBarStart (lastPpqPosition.load());
    info.setPpqPosition (ppqPosition.load());
    info.setBpm ((double) bpm);
    info.setIsPlaying (playing.load());
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}
} // namespace quorvane
