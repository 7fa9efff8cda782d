/*
 * Tests the three analysis collectors and the allocation counter used to police them. LevelData is
 * checked sample by sample against values worked out by hand from a release coefficient of
 * exp(-1/(0.3 × rate)), and its block and stereo paths are checked against plain pushSample()
 * calls. WaveformCollector is checked for how many samples fold into each pixel, its decibel
 * values, ring wrapping and row styles. SpectrumAccumulator is checked for frame timing,
 * bin-centre magnitudes, decay and channel averaging. The last test pushes audio through all three
 * after preparation inside an AllocationCounter::Scope and expects no allocations.
 */
#include "analysis/LevelData.h"
#include "analysis/SpectrumAccumulator.h"
#include "analysis/WaveformCollector.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Block = juce::dsp::AudioBlock<const float>;

// The default rate for every helper below; many expected numbers follow from it, e.g. 5 s × 44100
// / 400 pixels = 551 samples per pixel.
constexpr double rate = 44100.0;

/** A buffer of sines (or a constant) per channel; frequency 0 gives the constant amplitude. */
juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, std::vector<float> amplitudes,
                                     double frequency = 0.0, double sampleRate = rate)
{
    // Left uncleared on purpose: the loops below write every sample. The amplitudes vector is
    // indexed by channel, so callers must pass at least numChannels entries.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    // Each sample is amplitude × sin(2π f i / sampleRate), starting from zero at i = 0; with
    // frequency 0 the factor is 1, giving a constant at the channel's amplitude.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitudes[(size_t) channel]
                                              * (frequency > 0.0 ? (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate)
                                                                 : 1.0f));
    return buffer;
}

// The sample-by-sample path, used throughout as the reference that the block paths must match.
void pushSamples (LevelData& data, float value, int count)
{
    for (int i = 0; i < count; ++i)
        data.pushSample (value);
}

/** Level data prepared as the processor prepares it: the host rate and a 300 ms release. */
struct PreparedLevelData : LevelData
{
    PreparedLevelData() { prepare (rate, 300.0f); }
};
} // namespace

//==============================================================================
TEST (AllocationCounter, CountsThisThreadOnly)
{
    // The stage hand-off: 0 keeps the other thread spinning, 1 lets it allocate while this
    // thread's scope is open, and 2 reports that its allocation is done.
    std::atomic<int> stage { 0 };
    std::thread other ([&stage]
    {
        while (stage.load() == 0) {}
        std::vector<int> elsewhere (100);
        stage = 2;
    });

    // Counting starts at zero when the scope opens and covers only allocations made on this
    // thread.
    AllocationCounter::Scope allocations;
    EXPECT_EQ ((long) allocations.count(), 0);

    // Two allocations: one for the vector object and one for its ten ints.
    auto vector = std::make_unique<std::vector<int>> (10);
    EXPECT_EQ ((long) allocations.count(), 2);

    // The Array's storage is only expected in the count when the counter reports that it also sees
    // malloc.
    if (AllocationCounter::countsMalloc())
    {
        juce::Array<int> array;
        array.add (1);
        EXPECT_EQ ((long) allocations.count(), 3);
    }

    const auto before = (long) allocations.count();
    stage = 1;

    // Waits until the other thread has really allocated, so the comparison below can show that its
    // allocation was not counted here.
    while (stage.load() != 2) {}

    EXPECT_EQ ((long) allocations.count(), before);
    other.join();
}

//==============================================================================
TEST (LevelData, PeakHoldsOneSecondThenReleases)
{
    PreparedLevelData data;
    // The per-sample release factor for 300 ms: exp(-1/13230) at 44100 Hz, so 13230 steps of
    // release multiply a value by e^-1 ≈ 0.368.
    const auto coefficient = std::exp (-1.0 / (0.3 * rate));

    // One full-scale sample followed by 44099 zeros fills exactly one second. The peak is still
    // held at 1, while the level has already released for 44099 steps.
    data.pushSample (1.0f);
    pushSamples (data, 0.0f, (int) rate - 1);
    EXPECT_EQ (data.getReadout().peak, 1.0);
    EXPECT_NEAR (data.getReadout().level, std::pow (coefficient, rate - 1.0), 5.0e-4);

    // The 44101st sample ends the hold, so the peak takes its first release step down to the
    // coefficient.
    data.pushSample (0.0f);
    EXPECT_NEAR (data.getReadout().peak, coefficient, 1.0e-6);

    // With 13229 more zeros the peak has released for 13230 steps, i.e. 0.3 s, down to e^-1. The
    // maximum peak never releases.
    pushSamples (data, 0.0f, (int) (0.3 * rate) - 1);
    EXPECT_NEAR (data.getReadout().peak, std::exp (-1.0), 1.0e-3);
    EXPECT_EQ (data.getReadout().maxPeak, 1.0);
}

TEST (LevelData, LevelFallsAtOnceAndAHigherPeakRestartsTheHold)
{
    PreparedLevelData data;
    const auto coefficient = std::exp (-1.0 / (0.3 * rate));

    // The level releases from the very first sample (0.5 × c^100), while the peak holds 0.5
    // unchanged.
    data.pushSample (0.5f);
    pushSamples (data, 0.0f, 100);
    EXPECT_NEAR (data.getReadout().level, 0.5 * std::pow (coefficient, 100.0), 1.0e-6);
    EXPECT_EQ (data.getReadout().peak, 0.5);

    // A lower value during the hold changes nothing; a higher one holds for a second from there.
    data.pushSample (0.25f);
    // 1000 samples into the hold, 0.8 raises the peak and starts a fresh one-second hold; 44099
    // zeros later it still reads 0.8, widened from float because that is how it was stored.
    pushSamples (data, 0.0f, 1000);
    data.pushSample (0.8f);
    pushSamples (data, 0.0f, (int) rate - 1);
    EXPECT_EQ (data.getReadout().peak, (double) 0.8f);

    // The sample that completes the new second ends the hold and the peak starts to fall.
    data.pushSample (0.0f);
    EXPECT_LT (data.getReadout().peak, (double) 0.8f);
}

TEST (LevelData, RmsOverThreeHundredMilliseconds)
{
    struct Case
    {
        double frequency;
        double expected;
    };

    // A constant 1 has an RMS of 1. A 1 kHz sine puts exactly 300 whole cycles in the 13230-sample
    // window, so its mean square is exactly 0.5.
    for (const auto& c : { Case { 0.0, 1.0 }, Case { 1000.0, std::sqrt (0.5) } })
    {
        PreparedLevelData data;
        // One window's worth of samples, so the RMS window is exactly full after the single
        // pushBlock().
        const auto signal = makeBuffer (1, (int) (0.3 * rate), { 1.0f }, c.frequency);

        data.pushBlock (Block (signal));
        EXPECT_NEAR (data.getReadout().rms, c.expected, 1.0e-3) << c.frequency;
        EXPECT_NEAR (data.getReadout().maxRms, c.expected, 1.0e-3) << c.frequency;

        // After half a window of silence the RMS holds half the energy; the maximum stays.
        pushSamples (data, 0.0f, (int) (0.15 * rate));
        EXPECT_NEAR (data.getReadout().rms, c.expected * std::sqrt (0.5), 1.0e-3) << c.frequency;
        EXPECT_NEAR (data.getReadout().maxRms, c.expected, 1.0e-3) << c.frequency;
    }
}

TEST (LevelData, RunningRmsFollowsTheRingOverLongRuns)
{
    PreparedLevelData data;
    juce::Random random (111);
    // 10.5 s is about 463000 samples, some 35 windows. Samples alternate at random between loud
    // and about 40 dB quieter, so any error that builds up in a running sum over long runs would
    // show against the fresh sum below.
    std::vector<float> samples ((size_t) (10.5 * rate));

    for (auto& sample : samples)
        sample = random.nextFloat() * (random.nextBool() ? 1.0f : 0.01f);

    for (auto sample : samples)
        data.pushSample (sample);

    const auto window = (size_t) (0.3 * rate);
    auto sum = 0.0;

    // The reference is recomputed from scratch in double over the last 13230 samples only.
    for (auto i = samples.size() - window; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];

    EXPECT_NEAR (data.getReadout().rms, std::sqrt (sum / (double) window), 1.0e-4);
}

TEST (LevelData, ReadoutReportsSmallValuesAsZero)
{
    struct Case
    {
        float value;
        bool reported;
    };

    // The reporting floor lies somewhere above 9.9e-5 and at or below 2e-4. A full window of a
    // constant makes every field equal to the value, so each field is either exactly zero or the
    // value itself.
    for (const auto& c : { Case { 5.0e-5f, false }, Case { 9.9e-5f, false }, Case { 2.0e-4f, true } })
    {
        PreparedLevelData data;
        pushSamples (data, c.value, (int) (0.3 * rate));
        const auto readout = data.getReadout();

        for (auto value : { readout.level, readout.rms, readout.peak, readout.maxPeak, readout.maxRms })
        {
            if (c.reported)
                EXPECT_NEAR (value, c.value, 1.0e-6);
            else
                EXPECT_EQ (value, 0.0);
        }
    }
}

TEST (LevelData, ResetMaximaKeepsTheCurrentLevels)
{
    PreparedLevelData data;
    // A short loud run and then a full second at 0.1 leaves level and RMS near 0.1, while maxPeak
    // and maxRms still carry the 0.9.
    pushSamples (data, 0.9f, 1000);
    pushSamples (data, 0.1f, (int) rate);

    data.resetMaxima();
    auto readout = data.getReadout();
    EXPECT_EQ (readout.maxPeak, 0.0);
    EXPECT_EQ (readout.maxRms, 0.0);
    EXPECT_GT (readout.level, 0.09);
    EXPECT_GT (readout.rms, 0.09);

    // The maxima start again from the next sample, while the level still releases from the loud
    // part; the RMS window fills with it.
    data.pushSample (0.1f);
    readout = data.getReadout();
    EXPECT_NEAR (readout.maxPeak, 0.1, 1.0e-7);
    EXPECT_GT (readout.level, 0.11);
    // After the reset only one 0.1 sample counts toward the maximum, but it is averaged over the
    // whole window: sqrt(0.01 / 13230) ≈ 8.7e-4.
    EXPECT_NEAR (readout.maxRms, std::sqrt (0.01 / (int) (0.3 * rate)), 1.0e-7);
    EXPECT_GT (readout.rms, 0.09);

    // After a full window of post-reset samples the window holds nothing older, so maxRms has
    // caught up with the RMS.
    pushSamples (data, 0.1f, (int) (0.3 * rate));
    readout = data.getReadout();
    EXPECT_NEAR (readout.maxRms, readout.rms, 1.0e-6);
}

// A reset during a loud passage, or just after it while the level and the RMS window still carry
// it: the maxima show only the audio after the reset, sample by sample and block by block, while
// the level, the held peak and the RMS still release from the loud audio.
TEST (LevelData, MaximaAfterAResetCountOnlyLaterAudio)
{
    const auto window = (int) (0.3 * rate);

    for (const bool inBlocks : { false, true })
    {
        for (const auto quietAfterLoud : { 0, 100, 5000 })
        {
            // Each side is prepared explicitly rather than through PreparedLevelData, because
            // pushStereoBlock() takes a plain array of two.
            LevelData pair[2];
            for (auto& data : pair)
                data.prepare (rate, 300.0f);

            // The sample path feeds each side on its own. The block path feeds a stereo buffer in
            // chunks of at most 512 samples, e.g. 1000 goes in as 512 + 488. A count of 0 pushes
            // nothing at all.
            const auto push = [&] (float value, int count)
            {
                if (! inBlocks)
                {
                    for (auto& data : pair)
                        pushSamples (data, value, count);
                    return;
                }

                const auto buffer = makeBuffer (2, count, { value, value });
                for (int start = 0; start < count; start += 512)
                    LevelData::pushStereoBlock (pair, Block (buffer).getSubBlock ((size_t) start, (size_t) juce::jmin (512, count - start)));
            };

            push (0.9f, 2000);
            push (0.1f, quietAfterLoud);
            for (auto& data : pair)
                data.resetMaxima();

            // In every case the RMS window still holds the 2000 loud samples, since at most 5000 +
            // 1000 samples follow them.
            push (0.2f, 1000);

            const auto where = std::string (inBlocks ? "blocks" : "samples") + ", " + std::to_string (quietAfterLoud) + " quiet samples";
            for (auto& data : pair)
            {
                const auto readout = data.getReadout();
                EXPECT_GT (readout.level, 0.2) << where;   // still releasing from the loud part
                EXPECT_NEAR (readout.maxPeak, 0.2, 1.0e-7) << where;
                // Only the 1000 samples after the reset count: sqrt(1000 × 0.04 / 13230) ≈ 0.055.
                // The divisor is the full window, not the number of samples seen since the reset.
                EXPECT_NEAR (readout.maxRms, std::sqrt (1000 * 0.04 / window), 1.0e-5) << where;
                // The live RMS still includes 2000 × 0.81 of loud energy, so it stays above the
                // maximum taken since the reset.
                EXPECT_GT (readout.rms, readout.maxRms) << where;
            }

            // Once the window holds only later audio, the RMS maximum follows the RMS again.
            push (0.2f, window);
            for (auto& data : pair)
                EXPECT_NEAR (data.getReadout().maxRms, 0.2, 1.0e-4) << where;
        }
    }
}

TEST (LevelData, StereoPairTakesMonoAndStereoBlocksOnly)
{
    struct Case
    {
        int numChannels;
        double left, right;
    };

    // Channel i carries (i + 1) / 10: mono feeds both sides, stereo one each, more feeds neither.
    for (const auto& c : { Case { 1, 0.1, 0.1 }, Case { 2, 0.1, 0.2 }, Case { 3, 0.0, 0.0 }, Case { 0, 0.0, 0.0 } })
    {
        LevelData pair[2];
        pair[0].prepare (rate, 300.0f);
        pair[1].prepare (rate, 300.0f);

        // With zero channels the buffer is empty; three amplitudes cover the largest case.
        const auto buffer = makeBuffer (c.numChannels, 64, { 0.1f, 0.2f, 0.3f });
        LevelData::pushStereoBlock (pair, Block (buffer));

        EXPECT_NEAR (pair[0].getReadout().peak, c.left, 1.0e-6) << c.numChannels;
        EXPECT_NEAR (pair[1].getReadout().peak, c.right, 1.0e-6) << c.numChannels;
    }
}

TEST (LevelData, StereoBlocksGiveTheValuesOfSampleBySamplePushes)
{
    // A pair runs side by side in SIMD lanes, two pairs (the road's input and output) together,
    // and publish once per block; sample by sample through pushSample() is the reference, to the
    // bit. A low rate makes holds expire and the RMS re-sum come round within the test; bursts
    // restart the hold; the maxima reset now and then.
    for (const auto sampleRate : { 1000.0, 48000.0 })
    {
        // reference[0..3] follow the four channels fed to first and second; reference[4..5] follow
        // single, which gets channels 0 and 1 a second time.
        LevelData single[2], first[2], second[2], reference[6];
        for (auto* data : { &single[0], &single[1], &first[0], &first[1], &second[0], &second[1] })
            data->prepare (sampleRate, 300.0f);
        for (auto& data : reference)
            data.prepare (sampleRate, 300.0f);

        juce::Random random (21);
        const auto length = (int) sampleRate * 3;
        juce::AudioBuffer<float> signal (4, length);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < length; ++i)
            {
                // Bursts last 700 samples and every third one is loud (1.0 against 0.2). Each
                // channel's pattern is shifted by 300 samples and odd channels are halved, so no
                // two lanes carry the same signal.
                const auto burst = ((i + 300 * ch) / 700) % 3 == 0 ? 1.0f : 0.2f;
                signal.setSample (ch, i, burst * (ch % 2 == 0 ? 1.0f : 0.5f) * (random.nextFloat() * 2.0f - 1.0f));
            }

        for (int start = 0, blockIndex = 0; start < length; ++blockIndex)
        {
            // Block lengths run from 1 to 600 samples, e.g. 1, 98, 195, …, and block 7 gives 1 +
            // 679 % 600 = 80. The last block is cut to fit the signal.
            const auto blockLength = juce::jmin (1 + (blockIndex * 97) % 600, length - start);
            const auto block = Block (signal).getSubBlock ((size_t) start, (size_t) blockLength);
            LevelData::pushStereoBlock (single, block.getSubsetChannelBlock (0, 2));
            LevelData::pushStereoBlocks (first[0], first[1], block.getSubsetChannelBlock (0, 2),
                                         second[0], second[1], block.getSubsetChannelBlock (2, 2));

            // The references get magnitudes, so the block paths are expected to take the absolute
            // value themselves before they match.
            for (int ch = 0; ch < 4; ++ch)
                for (int i = start; i < start + blockLength; ++i)
                    reference[ch].pushSample (std::abs (signal.getSample (ch, i)));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = start; i < start + blockLength; ++i)
                    reference[4 + ch].pushSample (std::abs (signal.getSample (ch, i)));

            // Maxima are reset at blocks 5, 12, 19 and so on, on every meter at the same point, so
            // behaviour after a reset is compared too.
            if (blockIndex % 7 == 5)
            {
                for (auto* data : { &single[0], &single[1], &first[0], &first[1], &second[0], &second[1] })
                    data->resetMaxima();
                for (auto& data : reference)
                    data.resetMaxima();
            }

            const std::pair<LevelData*, LevelData*> compared[] { { &first[0], &reference[0] }, { &first[1], &reference[1] },
                                                                 { &second[0], &reference[2] }, { &second[1], &reference[3] },
                                                                 { &single[0], &reference[4] }, { &single[1], &reference[5] } };
            for (int c = 0; c < 6; ++c)
            {
                const auto a = compared[c].first->getReadout(), b = compared[c].second->getReadout();
                const auto where = [&] { return std::to_string (sampleRate) + " Hz, block " + std::to_string (blockIndex) + ", channel " + std::to_string (c); };
                // Exact equality on doubles is what makes the match bit for bit. ASSERT stops at
                // the first mismatch rather than flooding the log.
                ASSERT_EQ (a.level, b.level) << where();
                ASSERT_EQ (a.peak, b.peak) << where();
                ASSERT_EQ (a.maxPeak, b.maxPeak) << where();
                ASSERT_EQ (a.rms, b.rms) << where();
                ASSERT_EQ (a.maxRms, b.maxRms) << where();
            }

            start += blockLength;
        }
    }
}

TEST (LevelData, BlockTakesTheLouderOfTheFirstTwoChannels)
{
    PreparedLevelData data;
    // The louder of |−0.3| and 0.2 is 0.3; the third channel's 0.9 is ignored.
    const auto buffer = makeBuffer (3, 16, { -0.3f, 0.2f, 0.9f });
    data.pushBlock (Block (buffer));
    EXPECT_NEAR (data.getReadout().peak, 0.3, 1.0e-6);
}

TEST (LevelData, SamplesBeforePreparationDoNotFault)
{
    // The RMS ring is empty until the first preparation: there is nothing to average yet.
    LevelData data;
    // Peaks and level work without preparation. The RMS and its maximum stay at zero because there
    // is no window to average over yet.
    pushSamples (data, 0.5f, 1000);
    const auto buffer = makeBuffer (2, 512, { 0.5f, 0.25f });
    data.pushBlock (Block (buffer));

    const auto readout = data.getReadout();
    EXPECT_EQ (readout.rms, 0.0);
    EXPECT_EQ (readout.maxRms, 0.0);
    EXPECT_NEAR (readout.level, 0.5, 1.0e-6);
    EXPECT_NEAR (readout.maxPeak, 0.5, 1.0e-6);

    // Preparing sizes the window, and a full window of 1.0 then reads an RMS of 1.
    data.prepare (rate, 300.0f);
    pushSamples (data, 1.0f, (int) (0.3 * rate));
    EXPECT_NEAR (data.getReadout().rms, 1.0, 1.0e-4);
}

//==============================================================================
namespace
{
struct WaveformSetup
{
    WaveformSetup()
    {
        // Row 0 (third argument 0) is the input row, which the tests below expect to show raw
        // peaks. Row 1 (third argument 100) is the output row, expected to release 40 dB per 100
        // ms.
        collector.addRowWithColourId (0x5000000, 0, 0.0f);
        collector.addRowWithColourId (0x5000005, 1, 100.0f);
    }

    void push (int row, float value, int numSamples, int numChannels = 1)
    {
        // Three amplitudes cover every channel count the tests use.
        const auto buffer = makeBuffer (numChannels, numSamples, { value, value, value });
        collector.pushBlock (row, Block (buffer), 1.0f);
    }

    WaveformCollector collector;
};
} // namespace

TEST (WaveformCollector, RowsWithoutWidthIgnoreBlocks)
{
    WaveformSetup setup;
    setup.collector.prepare (rate, 5.0f);
    // No width has been set, so even a second of audio leaves the row's history empty and its
    // write index at zero.
    setup.push (0, 1.0f, 44100);

    EXPECT_EQ (setup.collector.getNumRows(), 2);
    EXPECT_TRUE (setup.collector.getRowCopy (0).history.isEmpty());
    EXPECT_EQ (setup.collector.getRowCopy (0).writeIndex, 0);
}

TEST (WaveformCollector, EachPixelFoldsItsShareOfTheHistory)
{
    struct Case
    {
        double sampleRate;
        int width, samplesPerPixel;
    };

    // Samples per pixel are 5 s × rate / width, truncated: 44100 × 5 / 400 = 551.25 → 551, 48000 ×
    // 5 / 400 = 600, and 44100 × 5 / 1000 = 220.5 → 220.
    for (const auto& c : { Case { 44100.0, 400, 551 }, Case { 48000.0, 400, 600 }, Case { 44100.0, 1000, 220 } })
    {
        WaveformSetup setup;
        setup.collector.setWidth (c.width);
        setup.collector.prepare (c.sampleRate, 5.0f);   // re-applies the width at the new rate

        // One sample short of a pixel writes nothing. The next sample completes pixel 0 at
        // 20·log10(0.5) ≈ −6.02 dB, and pixels not yet written read −∞.
        setup.push (0, 0.5f, c.samplesPerPixel - 1);
        EXPECT_EQ (setup.collector.getRowCopy (0).writeIndex, 0) << c.sampleRate;

        setup.push (0, 0.5f, 1);
        const auto copy = setup.collector.getRowCopy (0);
        EXPECT_EQ (copy.writeIndex, 1) << c.sampleRate;
        ASSERT_EQ (copy.history.size(), c.width);
        EXPECT_NEAR (copy.history[0], -6.0206f, 1.0e-3f);
        EXPECT_TRUE (std::isinf (copy.history[1]) && copy.history[1] < 0.0f);
    }
}

TEST (WaveformCollector, InputRowShowsRawPeaksAndOutputRowReleases)
{
    WaveformSetup setup;
    setup.collector.prepare (rate, 5.0f);
    setup.collector.setWidth (400);

    const auto pixel = 551;
    setup.push (0, 1.0f, pixel);
    setup.push (1, 1.0f, pixel);
    setup.push (0, 0.0f, pixel * 20);
    setup.push (1, 0.0f, pixel * 20);

    const auto input = setup.collector.getRowCopy (0);
    const auto output = setup.collector.getRowCopy (1);
    // The input row records silence as −100 dB, not −∞, while the output row falls from 0 dB along
    // its release.
    EXPECT_EQ (input.history[0], 0.0f);
    EXPECT_EQ (input.history[1], -100.0f);
    EXPECT_EQ (output.history[0], 0.0f);

    // 40 dB over 100 ms of pixels: 0.1 s x 44100 / 551 = 8.0036 pixels.
    const auto pixelsIn100ms = 0.1 * rate / pixel;

    // Pixel i holds i × 551 samples of release, e.g. pixel 1 reads −40 / 8.0036 ≈ −5.0 dB.
    for (int i = 1; i <= 12; ++i)
        EXPECT_NEAR (output.history[i], -40.0 * i / pixelsIn100ms, 1.0e-3) << i;
}

TEST (WaveformCollector, HistoryWrapsAndClears)
{
    WaveformSetup setup;
    setup.collector.prepare (rate, 5.0f);
    setup.collector.setWidth (10);   // 22050 samples per pixel

    // Twelve pixels go into a ring of ten, so the write index wraps to 12 mod 10 = 2 and every
    // pixel is overwritten with 20·log10(0.1) = −20 dB.
    setup.push (0, 0.1f, 22050 * 12, 2);
    auto copy = setup.collector.getRowCopy (0);
    EXPECT_EQ (copy.writeIndex, 2);

    for (auto value : copy.history)
        EXPECT_NEAR (value, -20.0f, 1.0e-4f);

    // Clearing keeps the width but rewinds the write index and fills every pixel with −∞.
    setup.collector.clear();
    copy = setup.collector.getRowCopy (0);
    EXPECT_EQ (copy.writeIndex, 0);
    EXPECT_EQ (copy.history.size(), 10);

    for (auto value : copy.history)
        EXPECT_TRUE (std::isinf (value) && value < 0.0f);
}

TEST (WaveformCollector, AWidthSetBeforePreparationGivesFiniteValues)
{
    WaveformSetup setup;
    setup.collector.setWidth (300);

    // Neither prepare() nor a rate has been given. Row 1 releases after a loud start and row 0
    // takes a quieter stereo signal, and each written pixel must still be finite.
    setup.push (1, 1.0f, 800);
    setup.push (1, 0.0f, 20000);
    setup.push (0, 0.25f, 20000, 2);

    for (int row = 0; row < 2; ++row)
    {
        const auto copy = setup.collector.getRowCopy (row);
        EXPECT_GT (copy.writeIndex, 0);

        for (int i = 0; i < copy.writeIndex; ++i)
            EXPECT_TRUE (std::isfinite (copy.history[i])) << row << " " << i;
    }

    // Rows start at the processor's rate and history length: 5 s x 44100 / 300 pixels.
    EXPECT_EQ (setup.collector.getRowCopy (0).writeIndex, 20000 / 735);
}

TEST (WaveformCollector, RowStyleUsesItsColourOrTheComponentsColour)
{
    WaveformCollector collector;
    // An explicit ARGB colour is used as it stands. A colour ID is looked up on the component
    // given to getRowStyle(), so the same row can follow the component's theme.
    collector.addRow (0xff123456, 1, 0.0f);
    collector.addRowWithColourId (0x5000005, 0, 100.0f);

    juce::Component component;
    component.setColour (0x5000005, juce::Colour (0xffabcdef));

    const auto own = collector.getRowStyle (0, component);
    EXPECT_EQ (own.drawStyle, 1);
    EXPECT_EQ (own.colour, juce::Colour (0xff123456));

    const auto themed = collector.getRowStyle (1, component);
    EXPECT_EQ (themed.drawStyle, 0);
    EXPECT_EQ (themed.colour, juce::Colour (0xffabcdef));

    // Row indexes out of range change and report nothing.
    const auto buffer = makeBuffer (1, 16, { 1.0f });
    // Row 5 does not exist: pushing to it is ignored, and its copy comes back with an empty
    // history.
    collector.pushBlock (5, Block (buffer), 1.0f);
    EXPECT_TRUE (collector.getRowCopy (5).history.isEmpty());
}

//==============================================================================
namespace
{
juce::Array<float> magnitudesOf (const SpectrumAccumulator& spectrum)
{
    juce::Array<float> magnitudes;
    spectrum.copyMagnitudes (magnitudes);
    return magnitudes;
}
} // namespace

TEST (SpectrumAccumulator, FullScaleSineAtABinCentreReadsOne)
{
    constexpr int bin = 64;
    // A frequency exactly on bin 64 avoids leakage between bins, so a full-scale sine should read
    // 1 in that bin.
    const auto frequency = bin * rate / SpectrumAccumulator::fftSize;

    SpectrumAccumulator spectrum;
    // A default-constructed accumulator already holds 2048 magnitudes and reports 44100 Hz without
    // prepare().
    ASSERT_EQ (magnitudesOf (spectrum).size(), 2048);
    EXPECT_EQ (spectrum.getSampleRate(), rate);

    const auto signal = makeBuffer (2, SpectrumAccumulator::fftSize, { 1.0f, 1.0f }, frequency);
    // One sample short of a frame leaves every magnitude at zero; the single sample pushed next
    // completes the frame.
    spectrum.pushBlock (Block (signal).getSubBlock (0, SpectrumAccumulator::fftSize - 1));

    for (auto value : magnitudesOf (spectrum))
        ASSERT_EQ (value, 0.0f);   // nothing until a whole frame is collected

    spectrum.pushBlock (Block (signal).getSubBlock (SpectrumAccumulator::fftSize - 1, 1));
    const auto magnitudes = magnitudesOf (spectrum);

    EXPECT_NEAR (magnitudes[bin], 1.0f, 0.01f);
    // The test expects the mirror bin at fftSize − bin to read 1 as well, and a nearby bin and the
    // third harmonic to stay close to zero.
    EXPECT_NEAR (magnitudes[SpectrumAccumulator::fftSize - bin], 1.0f, 0.01f);
    EXPECT_LT (magnitudes[bin + 3], 0.01f);
    EXPECT_LT (magnitudes[bin * 3], 0.01f);
}

TEST (SpectrumAccumulator, PeaksJumpUpAndDecayFramByFrame)
{
    constexpr int bin = 100;

    for (auto sampleRate : { 44100.0, 96000.0 })
    {
        SpectrumAccumulator spectrum;
        spectrum.prepare (sampleRate);

        const auto frequency = bin * sampleRate / SpectrumAccumulator::fftSize;
        const auto tone = makeBuffer (1, SpectrumAccumulator::fftSize, { 0.5f }, frequency, sampleRate);
        const auto quiet = makeBuffer (1, SpectrumAccumulator::fftSize * 3, { 0.0f });

        spectrum.pushBlock (Block (tone));
        const auto peak = magnitudesOf (spectrum)[bin];
        EXPECT_NEAR (peak, 0.5f, 0.005f);

        spectrum.pushBlock (Block (quiet));
        // The decay per frame is exp(−1 / frames in 0.2 s), where frames in 0.2 s = rate × 0.2 /
        // fftSize. Three silent frames leave peak × smoothing³.
        const auto smoothing = std::exp (-1.0 / (sampleRate * 0.2 / SpectrumAccumulator::fftSize));
        EXPECT_NEAR (magnitudesOf (spectrum)[bin], peak * std::pow (smoothing, 3.0), 1.0e-5);

        // A new, larger value takes over at once.
        spectrum.pushBlock (Block (tone));
        // A frame louder than the decayed value replaces it outright rather than being smoothed
        // toward.
        EXPECT_FLOAT_EQ (magnitudesOf (spectrum)[bin], peak);

        // Preparing again clears the magnitudes and takes on the new rate.
        spectrum.prepare (sampleRate);
        EXPECT_EQ (magnitudesOf (spectrum)[bin], 0.0f);
        EXPECT_EQ (spectrum.getSampleRate(), sampleRate);
    }
}

TEST (SpectrumAccumulator, AveragesTheChannels)
{
    constexpr int bin = 32;
    const auto frequency = bin * rate / SpectrumAccumulator::fftSize;

    // Opposite channels cancel; a tone on one of two channels reads half.
    const auto cancelling = makeBuffer (2, SpectrumAccumulator::fftSize, { 1.0f, -1.0f }, frequency);
    const auto oneSided = makeBuffer (2, SpectrumAccumulator::fftSize, { 1.0f, 0.0f }, frequency);

    SpectrumAccumulator spectrum;
    spectrum.pushBlock (Block (cancelling));
    // The channels are averaged before analysis, so +1 and −1 cancel to silence in this bin.
    EXPECT_NEAR (magnitudesOf (spectrum)[bin], 0.0f, 1.0e-6f);

    spectrum.pushBlock (Block (oneSided));
    // The next frame's 0.5, the average of 1 and 0, is above the value left by the silent frame,
    // so it takes over at once.
    EXPECT_NEAR (magnitudesOf (spectrum)[bin], 0.5f, 0.005f);

    // A block without channels changes nothing.
    juce::AudioBuffer<float> empty;
    // A block with no channels leaves every magnitude where it was.
    spectrum.pushBlock (Block (empty));
    EXPECT_NEAR (magnitudesOf (spectrum)[bin], 0.5f, 0.005f);
}

//==============================================================================
TEST (AnalysisCollectors, PushingAllocatesNothingAfterPreparation)
{
    LevelData levels[2];
    WaveformCollector waveform;
    SpectrumAccumulator spectrum;

    levels[0].prepare (48000.0, 300.0f);
    levels[1].prepare (48000.0, 300.0f);
    waveform.addRowWithColourId (0x5000000, 0, 0.0f);
    waveform.addRowWithColourId (0x5000005, 1, 100.0f);
    waveform.prepare (48000.0, 5.0f);
    waveform.setWidth (800);
    spectrum.prepare (48000.0);

    juce::Random random (5);
    // Three seconds of noise between −1 and 1; its RMS of 1/√3 ≈ 0.577 is why the check at the end
    // asks for more than 0.5.
    juce::AudioBuffer<float> buffer (2, 48000 * 3);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    const Block whole (buffer);
    // Counting starts only once the buffer is built and everything is prepared, so only the pushes
    // and readouts in the loop are counted.
    AllocationCounter::Scope allocations;

    // 144000 samples give 281 whole blocks of 512; the 128 samples left over are not pushed.
    for (size_t start = 0; start + 512 <= whole.getNumSamples(); start += 512)
    {
        const auto block = whole.getSubBlock (start, 512);
        LevelData::pushStereoBlock (levels, block);
        waveform.pushBlock (0, block, 1.0f);
        waveform.pushBlock (1, block, 1.0f);
        spectrum.pushBlock (block);
        levels[0].getReadout();
    }

    EXPECT_EQ ((long) allocations.count(), 0);
    // These two checks show the audio really was measured, so a zero allocation count cannot come
    // from pushes that did nothing.
    EXPECT_GT (levels[1].getReadout().rms, 0.5);
    EXPECT_GT (waveform.getRowCopy (1).writeIndex, 0);
}
