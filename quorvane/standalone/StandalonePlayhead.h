#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quorvane
{
/** The standalone application's transport: a fixed 93 beats per minute in 4/4, advanced by every
    audio callback while it plays. The audio thread advances it while the message thread starts,
    stops and reads it, so every field is a whole atomic value; a reader may see the position of
    the previous block. */
class StandalonePlayhead : public juce::AudioPlayHead
{
public:
    StandalonePlayhead();
    ~StandalonePlayhead() override = default;

    /** Takes the device rate and puts the position back to 0. */
    void prepare (double newSampleRate);

    /** Moves the position on by a block while playing; does nothing while stopped. */
    void advance (int numSamples) noexcept;

    /** Position and last position 0. */
    void resetPosition() noexcept;

    void setPlaying (bool shouldPlay) noexcept          { playing.store (shouldPlay); }
    bool isPlaying() const noexcept                     { return playing.load(); }

    double getPpqPosition() const noexcept              { return ppqPosition.load(); }
    double getLastPpqPosition() const noexcept          { return lastPpqPosition.load(); }
    double getSampleRate() const noexcept               { return sampleRate.load(); }
    double getSamplesPerBeat() const noexcept           { return samplesPerBeat.load(); }
    double getBeatsPerSample() const noexcept           { return beatsPerSample.load(); }

    static constexpr int bpm = 93;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    std::atomic<bool> playing { true };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> samplesPerBeat { 44100.0 / bpm * 60.0 };
    std::atomic<double> beatsPerSample { 1.0 / (44100.0 / bpm * 60.0) };
    std::atomic<double> ppqPosition { 0.0 };
    std::atomic<double> lastPpqPosition { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePlayhead)
};
} // namespace quorvane
