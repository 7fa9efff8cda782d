/*
 * Tests ThreeBandSplitter and MidSideMatrix. A splitter gets its crossovers and a prepare call.
 * Each split call then fills low, mid and high band views, which sumBands, sumAllBands and the
 * band getters read until the next split. The tests check that the summed bands equal two cascaded
 * Linkwitz-Riley all-passes, and that crossovers at or above half the rate are pulled in while the
 * stored values stay. They also check bit-for-bit agreement with TestReference::JuceSplitter, and
 * that reset, re-prepare and processing allocate nothing once capacity is reserved.
 */
#include <gtest/gtest.h>

#include "dsp/MidSideMatrix.h"
#include "dsp/OversamplingManager.h"
#include "dsp/ThreeBandSplitter.h"
#include "support/AllocationCounter.h"
#include "support/JuceSplitter.h"
#include "support/TestSignals.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

namespace
{
// Chunk length that splitAndSum feeds to split, and the default maximum block in makeSpec.
constexpr int blockSize = 512;

using TestSignals::makeNoise;

// Writes the same zero-phase sine to every channel; e.g. 1000 Hz at 48000 Hz completes one cycle
// every 48 samples.
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return buffer;
}

// The brace order matches juce::dsp::ProcessSpec: sample rate, maximum block size, channel count.
juce::dsp::ProcessSpec makeSpec (double sampleRate, int numChannels = 2, int maximumBlock = blockSize)
{
    return { sampleRate, (juce::uint32) maximumBlock, (juce::uint32) numChannels };
}

/** Runs the input through the splitter block by block and writes the chosen sum into the output.
    The callback gets the splitter and one output block after each split. */
template <typename SumFunction>
juce::AudioBuffer<float> splitAndSum (ThreeBandSplitter& splitter, const juce::AudioBuffer<float>& input, SumFunction&& sum)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    output.clear();

    // The last chunk is shortened to what remains: 48000 samples give 93 full blocks and one of
    // 384 samples.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto length = (size_t) juce::jmin (blockSize, input.getNumSamples() - start);
        // Both blocks are views into the buffers at offset start, so split reads and the callback
        // writes the buffers directly without copying.
        juce::dsp::AudioBlock<const float> in (input.getArrayOfReadPointers(), (size_t) input.getNumChannels(), (size_t) start, length);
        juce::dsp::AudioBlock<float> out (output.getArrayOfWritePointers(), (size_t) output.getNumChannels(), (size_t) start, length);
        // split must run before the callback, since the sums read the bands left by the latest
        // split.
        splitter.split (in);
        sum (splitter, out);
    }

    return output;
}

/** The response the unprocessed sum should have: all-pass at the lower crossover, then at the
    upper one (the fourth-order crossover sums to a second-order all-pass at each frequency). */
juce::AudioBuffer<float> allPassReference (const juce::AudioBuffer<float>& input, double sampleRate, float low, float high)
{
    // Two all-pass stages in series; the reference processes the whole input in one call, so each
    // is prepared with the input length as its maximum block.
    juce::dsp::LinkwitzRileyFilter<float> first, second;

    for (auto* filter : { &first, &second })
    {
        filter->prepare (makeSpec (sampleRate, input.getNumChannels(), input.getNumSamples()));
        filter->setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    }

    first.setCutoffFrequency (low);
    second.setCutoffFrequency (high);

    // A copy of the input, filtered in place by both stages in order.
    juce::AudioBuffer<float> output (input);
    juce::dsp::AudioBlock<float> block (output);
    juce::dsp::ProcessContextReplacing<float> context (block);
    first.process (context);
    second.process (context);
    return output;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

/** Magnitude of the impulse response's spectrum, bin by bin, in decibels. */
std::vector<float> magnitudeDecibels (const juce::AudioBuffer<float>& impulseResponse, int channel, int order)
{
    juce::dsp::FFT fft (order);
    // The frequency-only transform needs twice the FFT size in floats; samples past the response
    // stay zero as padding, e.g. order 14 gives 32768 floats for a 16384-point FFT.
    std::vector<float> data ((size_t) (2 << order), 0.0f);
    const auto size = 1 << order;

    for (int i = 0; i < juce::jmin (size, impulseResponse.getNumSamples()); ++i)
        data[(size_t) i] = impulseResponse.getSample (channel, i);

    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<float> result;

    // Bin 0 and the bins from size / 2 upward are skipped, so order 14 keeps bins 1 to 8191; a
    // zero magnitude maps to -300 dB rather than minus infinity.
    for (int bin = 1; bin < size / 2; ++bin)
        result.push_back (juce::Decibels::gainToDecibels (data[(size_t) bin], -300.0f));

    return result;
}

// A unit impulse has a flat magnitude of 1, so every bin of a truly flat response reads 0 dB.
juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, 0, 1.0f);

    return buffer;
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    // Measures from start to the end, so callers can skip the filters' settling time at the front.
    return buffer.getRMSLevel (channel, start, buffer.getNumSamples() - start);
}

//==============================================================================
struct FlatnessCase
{
    double sampleRate;
    float low, high;
    // The expected cutoffs are what the all-pass reference uses; they differ from low and high
    // only when a crossover is pulled below half the rate.
    float expectedLow, expectedHigh; // what the filters should be handed
};

// Lets gtest print a readable description of a case in failure messages.
void PrintTo (const FlatnessCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, crossovers " << c.low << " and " << c.high;
}

class SplitterFlatness : public testing::TestWithParam<FlatnessCase> {};

TEST_P (SplitterFlatness, UnprocessedSumIsTheAllPassOfTheInput)
{
    const auto& c = GetParam();
    ThreeBandSplitter splitter;
    // The crossovers are set before prepare, so prepare has to apply frequencies stored earlier.
    splitter.setCrossoverFrequencies (c.low, c.high);
    splitter.prepare (makeSpec (c.sampleRate));

    constexpr int order = 14;
    // 16384 samples, or 32 full blocks, long enough for the response to die down within the FFT
    // window.
    const auto impulse = makeImpulse (2, 1 << order);
    const auto sum = splitAndSum (splitter, impulse, [] (ThreeBandSplitter& s, const juce::dsp::AudioBlock<float>& out) { s.sumAllBands (out); });

    ASSERT_TRUE (allFinite (sum));
    // The sum must match the cascaded all-pass sample for sample, not only in magnitude.
    EXPECT_LT (TestSignals::largestDifference (sum, allPassReference (impulse, c.sampleRate, c.expectedLow, c.expectedHigh)), 1.0e-5f);

    // ASSERT_NEAR stops at the first bin off by more than 0.01 dB instead of reporting thousands.
    for (int ch = 0; ch < 2; ++ch)
        for (auto decibels : magnitudeDecibels (sum, ch, order))
            ASSERT_NEAR (decibels, 0.0f, 0.01f);

    // The stored crossovers stay as set, even when the filters get a lower cutoff.
    EXPECT_EQ (splitter.getLowCrossover(), c.low);
    EXPECT_EQ (splitter.getHighCrossover(), c.high);
}

// In the last three cases 0.45 × 16000 = 7200 replaces both 10000 and 8000, and 0.45 × 8000 = 3600
// replaces 5000; the low crossovers stay below the limit.
INSTANTIATE_TEST_SUITE_P (BandSplitter, SplitterFlatness, testing::Values (
    FlatnessCase { 48000.0, 200.0f, 5000.0f, 200.0f, 5000.0f },
    FlatnessCase { 44100.0, 60.0f, 2000.0f, 60.0f, 2000.0f },
    FlatnessCase { 96000.0, 1000.0f, 10000.0f, 1000.0f, 10000.0f },
    FlatnessCase { 768000.0, 160.0f, 3500.0f, 160.0f, 3500.0f },
    // Crossovers at or above half the rate are handed to the filters at 0.45 of the rate.
    FlatnessCase { 16000.0, 160.0f, 10000.0f, 160.0f, 7200.0f },
    FlatnessCase { 16000.0, 160.0f, 8000.0f, 160.0f, 7200.0f },
    FlatnessCase { 8000.0, 1000.0f, 5000.0f, 1000.0f, 3600.0f }));

TEST (BandSplitter, CrossoverAboveHalfTheRateStaysFiniteOnNoise)
{
    ThreeBandSplitter splitter;
    // 10000 Hz lies above the 8000 Hz half rate, the case the limit exists for.
    splitter.setCrossoverFrequencies (160.0f, 10000.0f);
    splitter.prepare (makeSpec (16000.0));

    const auto noise = makeNoise (2, 16000, 7);
    const auto sum = splitAndSum (splitter, noise, [] (ThreeBandSplitter& s, const juce::dsp::AudioBlock<float>& out) { s.sumAllBands (out); });
    EXPECT_TRUE (allFinite (sum));
    // The sum is an all-pass of the input, so one second of noise keeps its level within 0.01 RMS.
    EXPECT_NEAR (rms (sum, 0, 0), rms (noise, 0, 0), 0.01f);
}

TEST (BandSplitter, ChangingTheRateKeepsTheCrossoversInHertz)
{
    ThreeBandSplitter splitter;
    splitter.setCrossoverFrequencies (300.0f, 4000.0f);
    splitter.prepare (makeSpec (48000.0));
    // The second prepare at twice the rate must recompute the filters for the same frequencies in
    // hertz, which the all-pass reference at 96000 Hz checks.
    splitter.prepare (makeSpec (96000.0));

    EXPECT_EQ (splitter.getLowCrossover(), 300.0f);
    EXPECT_EQ (splitter.getHighCrossover(), 4000.0f);

    const auto impulse = makeImpulse (2, 4096);
    const auto sum = splitAndSum (splitter, impulse, [] (ThreeBandSplitter& s, const juce::dsp::AudioBlock<float>& out) { s.sumAllBands (out); });
    EXPECT_LT (TestSignals::largestDifference (sum, allPassReference (impulse, 96000.0, 300.0f, 4000.0f)), 1.0e-5f);
}

//==============================================================================
struct RoutingCase
{
    double frequency;
    // Band index expected to carry the sine: 0 low, 1 mid, 2 high.
    int loudestBand;
};

class SplitterRouting : public testing::TestWithParam<RoutingCase> {};

TEST_P (SplitterRouting, SineLandsInItsBand)
{
    const auto& c = GetParam();
    ThreeBandSplitter splitter;
    splitter.setCrossoverFrequencies (200.0f, 5000.0f);
    splitter.prepare (makeSpec (48000.0));

    // One second of sine; RMS is taken over the second half so the filters' start-up transient is
    // left out.
    const auto sine = makeSine (2, 48000, c.frequency, 48000.0);
    std::vector<float> bandRms;

    for (int band = 0; band < 3; ++band)
    {
        // Each band gets its own pass over the whole sine, so the state is cleared to start every
        // pass from silence.
        splitter.reset();
        const auto output = splitAndSum (splitter, sine, [band] (ThreeBandSplitter& s, const juce::dsp::AudioBlock<float>& out) { s.sumBands (out, { band }); });
        bandRms.push_back (rms (output, 0, 24000));
    }

    const auto inputRms = rms (sine, 0, 24000);

    for (int band = 0; band < 3; ++band)
    {
        // With crossovers at 200 and 5000 Hz, the sine's own band must carry the input RMS within
        // 2% and the others less than 5% of it.
        if (band == c.loudestBand)
            EXPECT_NEAR (bandRms[(size_t) band], inputRms, 0.02f * inputRms) << "band " << band;
        else
            EXPECT_LT (bandRms[(size_t) band], 0.05f * inputRms) << "band " << band;
    }
}

// 30 Hz sits below 200 Hz, 1000 Hz between the crossovers and 16000 Hz above 5000 Hz.
INSTANTIATE_TEST_SUITE_P (BandSplitter, SplitterRouting, testing::Values (
    RoutingCase { 30.0, 0 }, RoutingCase { 1000.0, 1 }, RoutingCase { 16000.0, 2 }));

TEST (BandSplitter, SumBandsFollowsTheList)
{
    ThreeBandSplitter splitter;
    splitter.setCrossoverFrequencies (200.0f, 5000.0f);
    splitter.prepare (makeSpec (48000.0));

    const auto noise = makeNoise (2, blockSize, 3);
    // One split serves every case, so the repeated comparisons require that sumBands leaves the
    // band views as they were.
    splitter.split (juce::dsp::AudioBlock<const float> (noise));

    // Builds the expected output by adding the listed band views, in list order, onto silence.
    auto expectedSum = [&] (const std::vector<int>& bands)
    {
        juce::AudioBuffer<float> expected (2, blockSize);
        expected.clear();
        const juce::dsp::AudioBlock<float> views[] = { splitter.getLowBand(), splitter.getMidBand(), splitter.getHighBand() };

        for (auto band : bands)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    expected.addSample (ch, i, views[(size_t) band].getSample (ch, i));

        return expected;
    };

    struct Case { std::vector<int> list; std::vector<int> expectedBands; };
    // Order does not change the sum; an index outside 0 to 2, such as 7 or -1, stops the summing,
    // so { 0, 7, 1 } sums band 0 only.
    const std::vector<Case> cases {
        { { 2, 0 }, { 2, 0 } },
        { { 1 }, { 1 } },
        { { 0, 1, 2 }, { 0, 1, 2 } },
        { {}, { 0, 1, 2 } },       // empty list: all bands
        { { 0, 7, 1 }, { 0 } },    // an unknown index ends the summing
        { { 2, -1 }, { 2 } },
    };

    for (const auto& c : cases)
    {
        // Filled with noise of another seed so that any sample sumBands fails to write would show
        // up.
        auto output = makeNoise (2, blockSize, 99); // stale content must be overwritten
        // The pointer-and-count form; an empty vector passes its data pointer with a count of 0.
        splitter.sumBands (juce::dsp::AudioBlock<float> (output), c.list.data(), (int) c.list.size());
        EXPECT_LT (TestSignals::largestDifference (output, expectedSum (c.expectedBands)), 1.0e-6f) << "list size " << c.list.size();
    }
}

TEST (BandSplitter, ExtraChannelsAreLeftOut)
{
    ThreeBandSplitter splitter;
    // Prepared for two channels but fed three, so the bands hold two channels and the third output
    // channel must keep its bits.
    splitter.prepare (makeSpec (48000.0, 2));

    const auto input = makeNoise (3, blockSize, 5);
    auto output = makeNoise (3, blockSize, 6);
    const auto untouched = output;

    splitter.split (juce::dsp::AudioBlock<const float> (input));
    EXPECT_EQ (splitter.getLowBand().getNumChannels(), 2u);
    EXPECT_EQ (splitter.getLowBand().getNumSamples(), (size_t) blockSize);

    splitter.sumBands (juce::dsp::AudioBlock<float> (output), { 0, 1 });
    splitter.sumAllBands (juce::dsp::AudioBlock<float> (output));

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (output.getSample (2, i), untouched.getSample (2, i));
}

TEST (BandSplitter, MonoBlockSplitsOnItsOneChannel)
{
    ThreeBandSplitter splitter;
    // Crossovers are never set here; the reference at 200 and 5000 Hz shows the defaults the test
    // expects.
    splitter.prepare (makeSpec (48000.0, 2));

    const auto impulse = makeImpulse (1, 4096);
    const auto sum = splitAndSum (splitter, impulse, [] (ThreeBandSplitter& s, const juce::dsp::AudioBlock<float>& out) { s.sumAllBands (out); });

    // The band views take the block's channel count, one, not the prepared two.
    EXPECT_EQ (splitter.getLowBand().getNumChannels(), 1u);
    EXPECT_LT (TestSignals::largestDifference (sum, allPassReference (impulse, 48000.0, 200.0f, 5000.0f)), 1.0e-5f);
}

//==============================================================================
namespace
{
// Compares bits with memcmp over a's channel count and length, so even -0.0 against 0.0 counts as
// a difference.
bool sameBits (const juce::dsp::AudioBlock<float>& a, const juce::AudioBuffer<float>& b)
{
    for (size_t ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getChannelPointer (ch), b.getReadPointer ((int) ch), a.getNumSamples() * sizeof (float)) != 0)
            return false;

    return true;
}
} // namespace

TEST (BandSplitter, BandsEqualJuceLinkwitzRileyFiltersToTheBit)
{
    struct Case { double sampleRate; int channels; float low, high; };

    // Includes a mono case and a 768000 Hz case with crossovers far below the rate.
    for (const auto& c : { Case { 48000.0, 2, 160.0f, 3500.0f }, Case { 768000.0, 2, 60.0f, 10000.0f },
                           Case { 96000.0, 1, 1000.0f, 2000.0f }, Case { 44100.0, 2, 200.0f, 9000.0f } })
    {
        ThreeBandSplitter splitter;
        TestReference::JuceSplitter reference;
        splitter.setCrossoverFrequencies (c.low, c.high);
        splitter.prepare (makeSpec (c.sampleRate, c.channels));
        reference.prepare (makeSpec (c.sampleRate, c.channels), c.low, c.high);

        // Noise, a loud sine, then silence long enough for the states to snap to zero; the
        // crossovers move halfway; block lengths vary.
        auto input = makeNoise (c.channels, 40000, 3);
        // Samples 0 to 14999 keep the noise, 15000 to 24999 become a sine of amplitude 2 at 0.01
        // rad per sample, and the last 15000 are silence.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 40000; ++i)
                input.setSample (ch, i, i < 15000 ? input.getSample (ch, i)
                                        : i < 25000 ? 2.0f * (float) std::sin (0.01 * i) : 0.0f);

        int start = 0, blockIndex = 0;
        while (start < input.getNumSamples())
        {
            // Lengths cycle through 512, 475, 438, 401 and 364, and the last block is cut to what
            // remains.
            const auto length = juce::jmin ((int) (blockSize - 37 * (blockIndex % 5)), input.getNumSamples() - start);
            const juce::dsp::AudioBlock<const float> block (input.getArrayOfReadPointers(), (size_t) c.channels, (size_t) start, (size_t) length);

            // Block 30 begins at sample 13140, six cycles of 2190, still inside the noise; e.g.
            // 160 and 3500 Hz move to 240 and 2800 Hz.
            if (blockIndex == 30)
            {
                splitter.setCrossoverFrequencies (c.low * 1.5f, c.high * 0.8f);
                reference.setCrossovers (c.low * 1.5f, c.high * 0.8f);
            }

            splitter.split (block);
            reference.split (block);

            // Wraps the reference buffer's channel pointers as a buffer of only this block's
            // length, without copying, so sameBits compares just the samples written.
            const auto bandsOf = [length] (juce::AudioBuffer<float>& b) { return juce::AudioBuffer<float> (b.getArrayOfWritePointers(), b.getNumChannels(), length); };
            auto low = bandsOf (reference.low), mid = bandsOf (reference.mid), high = bandsOf (reference.high);
            ASSERT_TRUE (sameBits (splitter.getLowBand(), low)) << c.sampleRate << " Hz, block " << blockIndex;
            ASSERT_TRUE (sameBits (splitter.getMidBand(), mid)) << c.sampleRate << " Hz, block " << blockIndex;
            ASSERT_TRUE (sameBits (splitter.getHighBand(), high)) << c.sampleRate << " Hz, block " << blockIndex;

            start += length;
            ++blockIndex;
        }
    }
}

TEST (BandSplitter, MonoBlocksLeaveTheSecondChannelsStateAlone)
{
    // A stereo stream with one mono block in the middle: the second channel carries on afterwards
    // as JUCE's filters do, which never touch a channel the block does not have.
    ThreeBandSplitter splitter;
    TestReference::JuceSplitter reference;
    splitter.setCrossoverFrequencies (300.0f, 4000.0f);
    splitter.prepare (makeSpec (48000.0, 2));
    reference.prepare (makeSpec (48000.0, 2), 300.0f, 4000.0f);

    const auto input = makeNoise (2, 3 * blockSize, 8);
    for (int b = 0; b < 3; ++b)
    {
        // Block 1 of 3 has only the first channel; the second channel's filter state must carry
        // over from block 0 to block 2.
        const juce::dsp::AudioBlock<const float> block (input.getArrayOfReadPointers(), b == 1 ? 1u : 2u, (size_t) (b * blockSize), (size_t) blockSize);
        splitter.split (block);
        reference.split (block);

        // Limited to the block's channel count, matching the splitter's band views.
        auto low = juce::AudioBuffer<float> (reference.low.getArrayOfWritePointers(), (int) block.getNumChannels(), blockSize);
        auto high = juce::AudioBuffer<float> (reference.high.getArrayOfWritePointers(), (int) block.getNumChannels(), blockSize);
        EXPECT_TRUE (sameBits (splitter.getLowBand(), low)) << "block " << b;
        EXPECT_TRUE (sameBits (splitter.getHighBand(), high)) << "block " << b;
    }
}

TEST (BandSplitter, ResetClearsTheStateWithoutAllocating)
{
    ThreeBandSplitter splitter;
    // Capacity for 2 channels of 8192 samples, enough for the 16-times re-prepare below.
    splitter.reserve (2, 16 * blockSize);
    splitter.prepare (makeSpec (48000.0));
    const auto noise = makeNoise (2, blockSize, 4);
    splitter.split (juce::dsp::AudioBlock<const float> (noise));

    {
        AllocationCounter::Scope scope;
        splitter.reset();
        // A maximum block of 16 × 512 = 8192 at 768000 Hz fits the reserved capacity, so neither
        // reset nor this prepare may allocate.
        splitter.prepare (makeSpec (16 * 48000.0, 2, 16 * blockSize));
        EXPECT_EQ (scope.count(), 0u);
    }

    // After the reset silence stays silent: nothing of the noise rings on.
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    splitter.split (juce::dsp::AudioBlock<const float> (silence));
    // Every sample of every band must be exactly 0.0, not merely small.
    for (auto band : { splitter.getLowBand(), splitter.getMidBand(), splitter.getHighBand() })
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < band.getNumSamples(); ++i)
                ASSERT_EQ (band.getSample ((int) ch, (int) i), 0.0f);
}

TEST (BandSplitter, ViewsFollowTheBlockLength)
{
    ThreeBandSplitter splitter;
    splitter.prepare (makeSpec (48000.0));
    const auto input = makeNoise (2, 100, 1);

    splitter.split (juce::dsp::AudioBlock<const float> (input));
    // A 100-sample block shortens the views to 100 even though the maximum block is 512.
    EXPECT_EQ (splitter.getMidBand().getNumSamples(), 100u);
    EXPECT_EQ (splitter.getHighBand().getNumSamples(), 100u);
}

//==============================================================================
TEST (MidSideMatrix, IdenticalChannelsGiveSilentSide)
{
    MidSideMatrix matrix;
    // Sizes the mid and side storage for up to 512 samples.
    matrix.resize (blockSize);

    auto buffer = makeNoise (1, blockSize, 11);
    // Keeps the noise in channel 0 while adding channel 1, which then gets a copy of it.
    buffer.setSize (2, blockSize, true);
    buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);

    matrix.encode (juce::dsp::AudioBlock<float> (buffer));

    for (int i = 0; i < blockSize; ++i)
    {
        // With equal channels, (x − x) × 0.5 is exactly 0 and (x + x) × 0.5 is exactly x in
        // floating point, so exact equality can be asserted.
        ASSERT_EQ (matrix.getSideBlock().getSample (0, i), 0.0f);
        ASSERT_EQ (matrix.getMidBlock().getSample (0, i), buffer.getSample (0, i));
    }
}

TEST (MidSideMatrix, EncodeThenDecodeRestoresTheBlock)
{
    MidSideMatrix matrix;
    matrix.resize (blockSize);

    const auto original = makeNoise (2, 300, 12);
    auto buffer = original;
    juce::dsp::AudioBlock<float> block (buffer);

    matrix.encode (block);
    // The mid view follows the 300-sample block, not the 512 it was sized for.
    EXPECT_EQ (matrix.getMidBlock().getNumSamples(), 300u);
    EXPECT_FLOAT_EQ (matrix.getMidBlock().getSample (0, 10), (original.getSample (0, 10) + original.getSample (1, 10)) * 0.5f);
    EXPECT_FLOAT_EQ (matrix.getSideBlock().getSample (0, 10), (original.getSample (0, 10) - original.getSample (1, 10)) * 0.5f);

    // Clearing first shows that decode rebuilds the channels from the stored mid and side alone: M
    // + S and M − S give back the left and right channels up to rounding.
    block.clear();
    matrix.decode (block);
    EXPECT_LT (TestSignals::largestDifference (buffer, original), 1.0e-6f);
}

TEST (MidSideMatrix, BlocksThatAreNotStereoPassUnchanged)
{
    // Both a mono and a three-channel block must come back bit for bit.
    for (int channels : { 1, 3 })
    {
        MidSideMatrix matrix;
        matrix.resize (blockSize);

        const auto original = makeNoise (channels, blockSize, 13);
        auto buffer = original;
        juce::dsp::AudioBlock<float> block (buffer);

        matrix.encode (block);
        matrix.decode (block);

        EXPECT_EQ (TestSignals::largestDifference (buffer, original), 0.0f) << channels << " channels";
    }
}

TEST (MidSideMatrix, UnsizedMatrixLeavesTheBlockAlone)
{
    MidSideMatrix matrix;
    const auto original = makeNoise (2, 64, 14);
    auto buffer = original;
    juce::dsp::AudioBlock<float> block (buffer);

    matrix.encode (block);
    matrix.decode (block);
    // Without resize the matrix has no room, so encode stores nothing and decode leaves the block
    // as it was.
    EXPECT_EQ (matrix.getMidBlock().getNumSamples(), 0u);
    EXPECT_EQ (TestSignals::largestDifference (buffer, original), 0.0f);
}

//==============================================================================
TEST (BandSplitter, ProcessingAndReprepareAllocateNothing)
{
    constexpr double hostRate = 48000.0;
    constexpr int hostBlock = 256;

    ThreeBandSplitter splitter;
    MidSideMatrix matrix;
    // Capacity for the largest oversampled block is reserved before the counted region.
    splitter.reserve (2, hostBlock * OversamplingManager::maximumFactor);
    matrix.reserve (hostBlock * OversamplingManager::maximumFactor);
    splitter.prepare (makeSpec (hostRate, 2, hostBlock));
    matrix.resize (hostBlock);

    auto buffer = makeNoise (2, hostBlock * OversamplingManager::maximumFactor, 21);
    const int lengths[] = { 1, 17, 100, hostBlock };
    std::size_t counted = 0;

    {
        AllocationCounter::Scope scope;

        // factor doubles from 1 up to maximumFactor, and each step re-prepares the splitter and
        // resizes the matrix.
        for (int factor = 1; factor <= OversamplingManager::maximumFactor; factor *= 2)
        {
            // What the processor does when the oversampling factor changes.
            splitter.prepare (makeSpec (hostRate * factor, 2, hostBlock * factor));
            splitter.setCrossoverFrequencies (160.0f, 3500.0f);
            matrix.resize (hostBlock * factor);

            for (auto length : lengths)
            {
                // The first length × factor samples, e.g. 17 × 2 = 34; the buffer holds hostBlock
                // samples at the largest factor.
                juce::dsp::AudioBlock<float> block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) (length * factor));
                const int active[] = { 0, 2 };

                splitter.split (block);
                splitter.sumBands (block, active, 2);
                splitter.sumAllBands (block);
                matrix.encode (block);
                matrix.decode (block);
            }
        }

        // The count is read inside the scope and checked after it, so the assertion's own work is
        // not counted.
        counted = scope.count();
    }

    EXPECT_EQ (counted, 0u);
}

TEST (AllocationCounter, SeesAllocations)
{
    std::size_t counted = 0;

    {
        AllocationCounter::Scope scope;
        // A heap vector of 100 ints takes two allocations: the vector object and its element
        // storage.
        auto* p = new std::vector<int> (100);
        delete p;

        // The AudioBuffer's sample storage counts only when the counter also sees malloc, which
        // raises the floor from 2 to 3.
        if (AllocationCounter::countsMalloc())
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::ignoreUnused (buffer);
        }

        counted = scope.count();
    }

    EXPECT_GE (counted, AllocationCounter::countsMalloc() ? 3u : 2u);
}
} // namespace
