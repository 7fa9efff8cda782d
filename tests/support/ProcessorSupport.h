/*
 * Sets up processor tests at a fixed 48 kHz rate and 512-sample block. A test usually builds a
 * Prepared, which makes the processor and calls prepareToPlay. It then sets parameters with set
 * and feeds a sine or constant buffer through run or runInBlocks, which process it in place.
 * Results are read with maxAbs, or compared bit for bit with identical and firstDifference.
 * inProcessLatency combines these steps to read the latency an oversampling choice reports.
 */
#pragma once

// Small helpers of the processor tests: parameter setting in the parameter's own range, test
// signals, running buffers through in host blocks and comparing results.

#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace processor_test
{
inline constexpr double rate = 48000.0;
inline constexpr int blockSize = 512;

inline void set (TamrickAudioProcessor& p, const juce::String& id, float value)
{
    // An unknown ID fails the test here, and ASSERT_NE then returns from this function without
    // setting anything.
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline juce::AudioBuffer<float> sine (int channels, int samples, float amplitude, double frequency = 997.0)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + ch));
    return buffer;
}

inline juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    return buffer;
}

inline void run (TamrickAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** Runs the whole buffer through in host blocks of the prepared size. */
inline void runInBlocks (TamrickAudioProcessor& p, juce::AudioBuffer<float>& buffer, int size = blockSize)
{
    // The last block takes whatever is left: 1200 samples in blocks of 512 run as 512, 512 and
    // 176.
    for (int start = 0; start < buffer.getNumSamples(); start += size)
    {
        const auto n = juce::jmin (size, buffer.getNumSamples() - start);
        // The view points into the caller's buffer, so each block is processed in place and the
        // results land in the original buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        run (p, view);
    }
}

inline float maxAbs (const juce::AudioBuffer<float>& b, int channel, int from = 0)
{
    float m = 0.0f;
    // Starting at from lets a test skip the opening samples; a range with no samples gives 0.
    for (int i = from; i < b.getNumSamples(); ++i)
        m = juce::jmax (m, std::abs (b.getSample (channel, i)));
    return m;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** Where two buffers first differ in any bit, and by how much the most; empty when identical. */
inline juce::String firstDifference (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return juce::String (actual.getNumChannels()) + " channels of " + juce::String (actual.getNumSamples()) + " samples, expected "
             + juce::String (expected.getNumChannels()) + " of " + juce::String (expected.getNumSamples());

    int first = -1;
    float largest = 0.0f;
    for (int ch = 0; ch < actual.getNumChannels(); ++ch)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (std::memcmp (actual.getReadPointer (ch) + i, expected.getReadPointer (ch) + i, sizeof (float)) != 0)
            {
                // first keeps the lowest differing sample index over all channels, not the index
                // in the first channel that differs.
                first = first < 0 ? i : juce::jmin (first, i);
                largest = juce::jmax (largest, std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));
            }
    return first < 0 ? juce::String() : "first difference at sample " + juce::String (first) + ", largest " + juce::String (largest);
}

struct Prepared
{
    explicit Prepared (juce::AudioChannelSet set = juce::AudioChannelSet::stereo())
    {
        // A stereo set keeps the processor's own default layout; any other set is applied to both
        // the input and the output bus before prepareToPlay.
        if (set != juce::AudioChannelSet::stereo())
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            p.setBusesLayout (layout);
        }
        p.prepareToPlay (rate, blockSize);
    }
    TamrickAudioProcessor p;
};

/** The latency a fresh processor reports for an oversampling choice: the new factor, and its
    latency, take effect with the first block after the change. */
inline int inProcessLatency (int oversamplingIndex)
{
    Prepared prepared;
    set (prepared.p, "oversampling", (float) oversamplingIndex);
    auto buffer = constant (2, blockSize, 0.0f);
    // One silent block is run because the new factor, and its latency, only take effect during
    // processing.
    run (prepared.p, buffer);
    return prepared.p.getLatencySamples();
}

// Close to 0.501 in gain.
inline const float minus6dB = juce::Decibels::decibelsToGain (-6.0f);
} // namespace processor_test
