/*
 * Tests OversamplingManager once for each oversampler index through a parameterised suite, then in
 * single cases. Each test prepares a manager at 48 kHz with 128-sample blocks, usually for two
 * channels, and picks an index with setIndex. It then pushes audio through roundTrip, which calls
 * processSamplesUp and then processSamplesDown on each block of a buffer, in place. The checks
 * cover: the factor is two to the power of the index; the latency is a whole number of samples and
 * shows as the delay of an impulse and of a sine; switching and processing allocate nothing;
 * resetCurrentOversampler clears stale state; and unprepared or oversized input is handled.
 */
#include <gtest/gtest.h>

#include "dsp/OversamplingManager.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

using TestSignals::makeNoise;

/** Runs the buffer up and back down through the current oversampler, block by block, in place.
    Returns false if any oversampled block had the wrong length. */
bool roundTrip (OversamplingManager& manager, juce::AudioBuffer<float>& buffer, int block = blockSize)
{
    bool lengthsMatch = true;

    // The last block may be shorter than the others. For example, 1024 samples in blocks of 100
    // give ten blocks of 100 and one of 24.
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        const auto length = (size_t) juce::jmin (block, buffer.getNumSamples() - start);
        // The block is a view onto the buffer's own channel pointers from start, so
        // processSamplesDown writes the result back into the buffer.
        juce::dsp::AudioBlock<float> host (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(), (size_t) start, length);

        auto oversampled = manager.processSamplesUp (host);
        // A 24-sample host block at index 2 must come up as 96 samples. Once one block fails, the
        // flag stays false for the rest of the buffer.
        lengthsMatch = lengthsMatch && oversampled.getNumSamples() == length * (size_t) manager.getFactor();
        // Down runs after every Up, even when the length check failed, so each block that goes up
        // also comes back down.
        manager.processSamplesDown (host);
    }

    return lengthsMatch;
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples());
}

class OversamplingPerIndex : public testing::TestWithParam<int> {};

TEST_P (OversamplingPerIndex, FactorAndWholeSampleLatency)
{
    const auto index = GetParam();
    OversamplingManager manager;
    manager.prepare (sampleRate, blockSize, 2);
    manager.setIndex (index);

    // Index 0 gives 1 and index 3 gives 8.
    EXPECT_EQ (manager.getFactor(), 1 << index);

    // The same oversampler built on its own reports a whole number of samples, which the
    // manager passes on unchanged.
    juce::dsp::Oversampling<float> reference (2, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference.initProcessing (blockSize);
    const auto exact = reference.getLatencyInSamples();
    // A latency equals its floor only when it has no fractional part.
    EXPECT_EQ (exact, std::floor (exact));
    EXPECT_EQ (manager.getLatency(), (int) exact);

    // Index 0 does not oversample, so nothing is delayed. Every higher index must add some delay.
    if (index == 0)
        EXPECT_EQ (manager.getLatency(), 0);
    else
        EXPECT_GT (manager.getLatency(), 0);
}

TEST_P (OversamplingPerIndex, ImpulseComesOutAfterTheReportedLatency)
{
    const auto index = GetParam();
    OversamplingManager manager;
    manager.prepare (sampleRate, blockSize, 2);
    manager.setIndex (index);
    const auto latency = manager.getLatency();

    // Sample 300 falls inside the third 128-sample block, away from a block edge.
    constexpr int impulseAt = 300;
    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.clear();
    buffer.setSample (0, impulseAt, 1.0f);
    // The second channel gets a negative impulse of a different size, so a swap of channels or a
    // flipped sign would show.
    buffer.setSample (1, impulseAt, -0.5f);

    ASSERT_TRUE (roundTrip (manager, buffer));

    for (int ch = 0; ch < 2; ++ch)
    {
        int loudest = 0;

        // The comparison is strict, so on a tie the earlier sample stays the loudest.
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (ch, i)) > std::abs (buffer.getSample (ch, loudest)))
                loudest = i;

        EXPECT_EQ (loudest, impulseAt + latency) << "channel " << ch;
        EXPECT_EQ (buffer.getSample (ch, loudest) > 0.0f, ch == 0) << "polarity kept";
    }
}

TEST_P (OversamplingPerIndex, LowSineIsDelayedByExactlyTheLatency)
{
    const auto index = GetParam();
    OversamplingManager manager;
    manager.prepare (sampleRate, blockSize, 2);
    manager.setIndex (index);
    const auto latency = manager.getLatency();

    // At 48 kHz a 440 Hz period is about 109 samples, far below the oversampling filters' cutoff.
    auto sine = [] (int n) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * n / sampleRate); };

    juce::AudioBuffer<float> buffer (2, 8192);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, sine (i));

    ASSERT_TRUE (roundTrip (manager, buffer));

    auto worstErrorWithDelay = [&] (int delay)
    {
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2048; i < buffer.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (buffer.getSample (ch, i) - sine (i - delay)));

        return worst;
    };

    // Within 1 % of the amplitude at the reported delay; a sample either side is clearly worse.
    EXPECT_LT (worstErrorWithDelay (latency), 5.0e-3f);
    // A one-sample shift of a 0.5-amplitude 440 Hz sine moves values by up to about 0.5 × 2π × 440
    // / 48000 ≈ 0.029. That is above the 0.02 bound, while the right delay stays under 0.005.
    EXPECT_GT (worstErrorWithDelay (latency - 1), 2.0e-2f);
    EXPECT_GT (worstErrorWithDelay (latency + 1), 2.0e-2f);
}

TEST_P (OversamplingPerIndex, ProcessingAndSwitchingAllocateNothing)
{
    const auto index = GetParam();
    OversamplingManager manager;
    manager.prepare (sampleRate, blockSize, 2);
    auto buffer = makeNoise (2, blockSize * 8, 4);
    std::size_t counted = 0;
    bool lengthsMatch = false;

    {
        // Everything inside this scope must make no allocation that the scope counts: the index
        // switch, the reset, the processing and the getters.
        AllocationCounter::Scope scope;
        manager.setIndex (index);
        manager.resetCurrentOversampler();
        // Blocks of 100, smaller than the prepared 128, end with a 24-sample block. This tests
        // lengths the manager was not prepared with.
        lengthsMatch = roundTrip (manager, buffer, 100);
        juce::ignoreUnused (manager.getFactor(), manager.getLatency());
        counted = scope.count();
    }

    EXPECT_TRUE (lengthsMatch);
    EXPECT_EQ (counted, 0u);
}

// Creates one instance of each test for every index from 0 up to numOversamplers − 1.
INSTANTIATE_TEST_SUITE_P (OversamplingManager, OversamplingPerIndex, testing::Range (0, OversamplingManager::numOversamplers));

TEST (OversamplingManager, OffPassesTheSignalUnchanged)
{
    OversamplingManager manager;
    manager.prepare (sampleRate, blockSize, 2);
    manager.setIndex (0);

    const auto original = makeNoise (2, 1000, 1);
    auto buffer = original;
    // At factor 1 the round trip must leave every sample bit-identical, not just close.
    ASSERT_TRUE (roundTrip (manager, buffer));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (OversamplingManager, BeforePrepareTheOversampledBlockIsEmptyAndTheHostBlockKept)
{
    OversamplingManager manager;
    // prepare is never called, so the oversampler at index 2 has nothing to process with.
    manager.setIndex (2);

    const auto original = makeNoise (2, blockSize, 2);
    auto buffer = original;
    juce::dsp::AudioBlock<float> host (buffer);

    // Unprepared, Up returns an empty block and Down leaves the host samples as they were.
    EXPECT_EQ (manager.processSamplesUp (host).getNumSamples(), 0u);
    manager.processSamplesDown (host);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (OversamplingManager, StartsAtIndexTwoAndClampsTheIndex)
{
    OversamplingManager manager;
    // A new manager starts at index 2, which is factor 4.
    EXPECT_EQ (manager.getIndex(), 2);
    EXPECT_EQ (manager.getFactor(), 4);

    // Out-of-range indices are clamped: 9 goes to the top factor, 16, and −3 goes to factor 1.
    manager.setIndex (9);
    EXPECT_EQ (manager.getFactor(), 16);
    manager.setIndex (-3);
    EXPECT_EQ (manager.getFactor(), 1);
}

TEST (OversamplingManager, ReturningToAnEarlierFactorDoesNotReplayOldAudio)
{
    // Two managers see the same history; only one is reset when its factor comes back, as the
    // re-preparation after a switch does.
    OversamplingManager withReset, withoutReset;

    // Both managers get the same history: noise at index 3 (8x), then silence at index 1 (2x)
    // after a reset, then index 3 again.
    for (auto* manager : { &withReset, &withoutReset })
    {
        manager->prepare (sampleRate, blockSize, 2);
        manager->setIndex (3);
        auto noise = makeNoise (2, blockSize * 4, 8);
        roundTrip (*manager, noise);

        manager->setIndex (1);
        manager->resetCurrentOversampler();
        auto silence = juce::AudioBuffer<float> (2, blockSize * 4);
        silence.clear();
        roundTrip (*manager, silence);

        // Coming back to index 3 finds that oversampler still holding filter state from the noise.
        manager->setIndex (3);
    }

    // Only this manager is cleared before the final silence. The other keeps the noise in its
    // filters.
    withReset.resetCurrentOversampler();

    juce::AudioBuffer<float> afterReset (2, blockSize * 4), afterNoReset (2, blockSize * 4);
    afterReset.clear();
    afterNoReset.clear();
    roundTrip (withReset, afterReset);
    roundTrip (withoutReset, afterNoReset);

    EXPECT_GT (peakOf (afterNoReset), 0.01f); // the stale burst the reset removes
    // After the reset, silence must come out exactly zero.
    EXPECT_EQ (peakOf (afterReset), 0.0f);
}

TEST (OversamplingManager, MonoPreparationProcessesOneChannel)
{
    OversamplingManager manager;
    manager.prepare (sampleRate, blockSize, 1);
    manager.setIndex (1);

    auto buffer = makeNoise (1, blockSize, 3);
    juce::dsp::AudioBlock<float> host (buffer);
    auto oversampled = manager.processSamplesUp (host);

    EXPECT_EQ (oversampled.getNumChannels(), 1u);
    // Index 1 doubles the 128 samples to 256.
    EXPECT_EQ (oversampled.getNumSamples(), (size_t) blockSize * 2);
}
TEST (OversamplingManager, ExtraChannelsAndSamplesAreLeftOut)
{
    OversamplingManager manager;
    manager.prepare (sampleRate, blockSize, 2);
    manager.setIndex (2);

    // Three channels of 256 samples, against a preparation for two channels of 128.
    const auto original = makeNoise (3, blockSize * 2, 5);
    auto buffer = original;
    juce::dsp::AudioBlock<float> host (buffer);

    auto oversampled = manager.processSamplesUp (host);
    EXPECT_EQ (oversampled.getNumChannels(), 2u);
    // Only the first 128 samples of the first two channels go up, ×4 = 512.
    EXPECT_EQ (oversampled.getNumSamples(), (size_t) blockSize * 4);
    manager.processSamplesDown (host);

    // The third channel was not processed, so it must be unchanged.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (2, i), original.getSample (2, i));

    // Samples past the prepared block size are left out, so they keep their values.
    for (int i = blockSize; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));
}
} // namespace
