#include "analysis/LoudnessMeter.h"
#include "support/AllocationCounter.h"
#include "support/LoudnessReference.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double silence = -std::numeric_limits<double>::infinity();

using TestSignals::makeSignal;
using TestSignals::Segment;
using TestSignals::stereo;

/** A buffer referring to part of another one's channels, made without allocating. */
juce::AudioBuffer<float> view (const juce::AudioBuffer<float>& signal, int numChannels, int start, int length)
{
    return { const_cast<float* const*> (signal.getArrayOfReadPointers()), numChannels, start, length };
}

/** Feeds the signal to the meter in blocks, as the audio road does. */
void feed (LoudnessMeter& meter, const juce::AudioBuffer<float>& signal, int blockSize = 512,
           int startSample = 0, int numSamples = -1)
{
    const auto end = numSamples < 0 ? signal.getNumSamples() : startSample + numSamples;

    for (auto start = startSample; start < end; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, end - start);
        meter.processBlock (view (signal, signal.getNumChannels(), start, length));
    }
}

LoudnessMeter& prepared (LoudnessMeter& meter, double sampleRate, int numChannels = 2)
{
    meter.prepare (sampleRate, numChannels, 512, 30);
    return meter;
}

using TestLoudness::measureReference;

double magnitudeDecibels (const zq::SecondOrderIIRFilter::Coefficients& c, double frequency, double sampleRate)
{
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    const auto h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

/** The two BS.1770 K-weighting stages at 48 kHz: the head's shelf, then the high-pass. */
struct Stage
{
    double b0, b1, b2, a1, a2;
};

constexpr Stage kWeighting[] { { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
                               { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 } };

/** The K-weighting's magnitude response with both stages prepared for a rate. */
struct KWeightingResponse
{
    explicit KWeightingResponse (double rate) : sampleRate (rate)
    {
        for (size_t i = 0; i < 2; ++i)
        {
            zq::SecondOrderIIRFilter filter (kWeighting[i].b0, kWeighting[i].b1, kWeighting[i].b2, kWeighting[i].a1, kWeighting[i].a2);
            filter.prepareToPlay (sampleRate, 1);
            stages[i] = filter.getActiveCoefficients();
        }
    }

    double decibels (double frequency) const
    {
        return magnitudeDecibels (stages[0], frequency, sampleRate) + magnitudeDecibels (stages[1], frequency, sampleRate);
    }

    double sampleRate;
    std::array<zq::SecondOrderIIRFilter::Coefficients, 2> stages;
};

Segment silent (double seconds) { return stereo (silence, seconds); }
} // namespace

//==============================================================================
TEST (LoudnessFilter, UsesTheGivenCoefficientsAt48kHz)
{
    zq::SecondOrderIIRFilter filter (1.53512485958697, -2.69169618940638, 1.19839281085285,
                                     -1.69065929318241, 0.73248077421585);
    filter.prepareToPlay (44100.0, 2);
    filter.prepareToPlay (48000.0, 2);

    const auto& c = filter.getActiveCoefficients();
    EXPECT_EQ (c.b0, 1.53512485958697);
    EXPECT_EQ (c.b1, -2.69169618940638);
    EXPECT_EQ (c.b2, 1.19839281085285);
    EXPECT_EQ (c.a1, -1.69065929318241);
    EXPECT_EQ (c.a2, 0.73248077421585);
}

TEST (LoudnessFilter, DerivedCoefficientsKeepTheMagnitudeResponse)
{
    for (const auto& stage : kWeighting)
    {
        zq::SecondOrderIIRFilter at48k (stage.b0, stage.b1, stage.b2, stage.a1, stage.a2);
        zq::SecondOrderIIRFilter at44k (stage.b0, stage.b1, stage.b2, stage.a1, stage.a2);
        zq::SecondOrderIIRFilter at96k (stage.b0, stage.b1, stage.b2, stage.a1, stage.a2);
        at48k.prepareToPlay (48000.0, 1);
        at44k.prepareToPlay (44100.0, 1);
        at96k.prepareToPlay (96000.0, 1);

        for (auto frequency : { 20.0, 50.0, 100.0, 500.0, 1000.0, 1500.0, 3000.0, 6000.0, 10000.0 })
        {
            const auto reference = magnitudeDecibels (at48k.getActiveCoefficients(), frequency, 48000.0);
            EXPECT_NEAR (magnitudeDecibels (at44k.getActiveCoefficients(), frequency, 44100.0), reference, 0.02) << frequency;
            EXPECT_NEAR (magnitudeDecibels (at96k.getActiveCoefficients(), frequency, 96000.0), reference, 0.02) << frequency;
        }
    }
}

// The K-weighting at other rates follows the 48 kHz response across the band both rates share
// (10 Hz up to the lower Nyquist frequency). At 8 kHz one biquad cannot follow the shelf quite so
// closely up to 4 kHz (the best it can do is about 0.013 dB); there 0.025 dB holds.
class LoudnessKWeighting : public testing::TestWithParam<double> {};

TEST_P (LoudnessKWeighting, FollowsThe48kHzResponse)
{
    const auto sampleRate = GetParam();
    const KWeightingResponse response (sampleRate), at48k (48000.0);
    const auto top = std::min (sampleRate, 48000.0) / 2.0;
    const auto tolerance = sampleRate < 11025.0 ? 0.025 : 0.01;
    auto worst = 0.0, worstFrequency = 0.0;

    for (int i = 0; i <= 400; ++i)
    {
        for (auto frequency : { 10.0 * std::pow (top / 10.0, i / 400.0), 10.0 + (top - 10.0) * i / 400.0 })
        {
            const auto error = std::abs (response.decibels (frequency) - at48k.decibels (frequency));

            if (error > worst)
            {
                worst = error;
                worstFrequency = frequency;
            }
        }
    }

    EXPECT_LE (worst, tolerance) << "at " << worstFrequency << " Hz";
    EXPECT_NEAR (response.decibels (1000.0), at48k.decibels (1000.0), 0.005);

    // Above 24 kHz, where the 48 kHz response has nothing to say, the shelf stays flat.
    for (auto frequency : { 30000.0, 60000.0, 120000.0, 180000.0 })
        if (frequency < sampleRate / 2.0)
            EXPECT_NEAR (response.decibels (frequency), at48k.decibels (23999.0), 0.01) << frequency;
}

INSTANTIATE_TEST_SUITE_P (Rates, LoudnessKWeighting,
                          testing::Values (8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0,
                                           64000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST (LoudnessFilter, FiltersOnlyThePreparedChannelsAndFlushesTinyOutput)
{
    zq::SecondOrderIIRFilter filter (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    filter.prepareToPlay (48000.0, 1);

    juce::AudioBuffer<float> buffer (2, 4);
    buffer.clear();
    buffer.setSample (0, 0, 1.0e-9f);
    buffer.setSample (1, 0, 0.5f);
    filter.processBlock (buffer);

    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);   // below 1e-8 after filtering: flushed
    EXPECT_EQ (buffer.getSample (1, 0), 0.5f);   // beyond the prepared channels: untouched
}

//==============================================================================
struct BinRateCase
{
    double sampleRate;
    int requested, binsPerSecond, samplesPerBin;
};

TEST (LoudnessFilter, CascadeGivesBothStagesOneAfterTheOtherToTheBit)
{
    // The meter runs its two K-weighting stages in one pass with channels side by side; the
    // stages run one whole block after the other are the reference, samples and states alike.
    for (const auto numChannels : { 1, 2, 3, 5 })
    {
        for (const auto rate : { 48000.0, 44100.0 })
        {
            auto make = [] (double b0, double b1, double b2, double a1, double a2) { return zq::SecondOrderIIRFilter (b0, b1, b2, a1, a2); };
            auto shelf = make (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585);
            auto highPass = make (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
            auto shelfReference = shelf, highPassReference = highPass;

            for (auto* filter : { &shelf, &highPass, &shelfReference, &highPassReference })
                filter->prepareToPlay (rate, numChannels);

            juce::Random random (9);
            for (int block = 0; block < 40; ++block)
            {
                // Noise, then silence that the flush must bring to exact zeros.
                juce::AudioBuffer<float> buffer (numChannels, 300 + block);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, block < 20 ? random.nextFloat() - 0.5f : 0.0f);

                auto reference = buffer;
                zq::SecondOrderIIRFilter::processCascade (shelf, highPass, buffer);
                shelfReference.processBlock (reference);
                highPassReference.processBlock (reference);

                for (int ch = 0; ch < numChannels; ++ch)
                    ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), reference.getReadPointer (ch),
                                            sizeof (float) * (size_t) buffer.getNumSamples()), 0)
                        << numChannels << " channels at " << rate << " Hz, block " << block << ", channel " << ch;
            }
        }
    }
}

class LoudnessBinRate : public testing::TestWithParam<BinRateCase> {};

TEST_P (LoudnessBinRate, DividesTheSampleRateEvenly)
{
    const auto& c = GetParam();
    LoudnessMeter meter;
    meter.prepare (c.sampleRate, 2, 512, c.requested);
    EXPECT_EQ (meter.getBinsPerSecond(), c.binsPerSecond);
    EXPECT_EQ (meter.getSamplesPerBin(), c.samplesPerBin);
}

INSTANTIATE_TEST_SUITE_P (Rates, LoudnessBinRate, testing::Values (
    BinRateCase { 44100.0, 30, 30, 1470 },
    BinRateCase { 48000.0, 30, 30, 1600 },
    BinRateCase { 88200.0, 30, 30, 2940 },
    BinRateCase { 96000.0, 30, 30, 3200 },
    BinRateCase { 44100.0, 20, 20, 2205 },
    BinRateCase { 44100.0, 21, 30, 1470 },   // rounded up to a multiple of 10
    BinRateCase { 8000.0, 30, 40, 200 },     // 30 does not divide 8000: the next multiple of 10 that does
    BinRateCase { 11025.0, 30, 10, 1102 },   // no multiple of 10 divides it: 10, truncated bins
    BinRateCase { 44100.0, 0, 10, 4410 },
    BinRateCase { 44100.0, -15, 10, 4410 }));  // nonsense requests fall back to 10

TEST (LoudnessMeter, StartsPreparedAt44100HzWith20BinsPerSecond)
{
    LoudnessMeter meter;
    EXPECT_EQ (meter.getBinsPerSecond(), 20);
    EXPECT_EQ (meter.getSamplesPerBin(), 2205);

    // Blocks before the processor prepares it are measured at that rate.
    const auto tone = makeSignal (44100.0, { stereo (-23.0, 5.0) });
    feed (meter, tone);
    EXPECT_NEAR (meter.getShortTermLoudness(), -23.0f, 0.1f);
}

//==============================================================================
// EBU Tech 3341 minimum requirements, test cases 1 to 6: 1 kHz sines at stated levels.
struct ToneCase
{
    const char* name;
    std::vector<Segment> segments;
    double integrated;
    double momentaryAndShortTermAtEnd;   // NaN when the case does not state them
};

class LoudnessEbuTone : public testing::TestWithParam<std::tuple<ToneCase, double>> {};

TEST_P (LoudnessEbuTone, ReadsTheStatedLoudnessAndAgreesWithTheReference)
{
    const auto& [c, sampleRate] = GetParam();
    const auto signal = makeSignal (sampleRate, c.segments);

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate, signal.getNumChannels()), signal);

    EXPECT_NEAR (meter.getIntegratedLoudness(), c.integrated, 0.1);

    if (! std::isnan (c.momentaryAndShortTermAtEnd))
    {
        EXPECT_NEAR (meter.getMomentaryLoudness(), c.momentaryAndShortTermAtEnd, 0.1);
        EXPECT_NEAR (meter.getShortTermLoudness(), c.momentaryAndShortTermAtEnd, 0.1);
    }

    EXPECT_NEAR (meter.getIntegratedLoudness(), measureReference (signal, sampleRate).integrated, 0.1);
}

const auto notStated = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P (Tech3341, LoudnessEbuTone, testing::Combine (testing::Values (
    ToneCase { "case1", { stereo (-23.0, 20.0) }, -23.0, -23.0 },
    ToneCase { "case2", { stereo (-33.0, 20.0) }, -33.0, -33.0 },
    ToneCase { "case3", { stereo (-36.0, 10.0), stereo (-23.0, 60.0), stereo (-36.0, 10.0) }, -23.0, notStated },
    ToneCase { "case4", { stereo (-72.0, 10.0), stereo (-36.0, 10.0), stereo (-23.0, 60.0),
                          stereo (-36.0, 10.0), stereo (-72.0, 10.0) }, -23.0, notStated },
    ToneCase { "case5", { stereo (-26.0, 20.0), stereo (-20.0, 20.1), stereo (-26.0, 20.0) }, -23.0, notStated },
    ToneCase { "case6", { { { -28.0, -28.0, -24.0, -30.0, -30.0 }, 20.0 } }, -23.0, -23.0 }),
    testing::Values (48000.0, 44100.0)),
    [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_"
                                   + std::to_string ((int) std::get<1> (info.param)); });

// EBU Tech 3342 minimum requirements, test cases 1 to 4: loudness range of stepped 1 kHz sines.
struct RangeCase
{
    const char* name;
    std::vector<Segment> segments;
    double range;
};

class LoudnessEbuRange : public testing::TestWithParam<std::tuple<RangeCase, double>> {};

TEST_P (LoudnessEbuRange, ReadsTheStatedRangeAndAgreesWithTheReference)
{
    const auto& [c, sampleRate] = GetParam();
    const auto signal = makeSignal (sampleRate, c.segments);

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate), signal);

    EXPECT_NEAR (meter.getLoudnessRange(), c.range, 1.0);
    EXPECT_NEAR (meter.getLoudnessRange(), measureReference (signal, sampleRate).range, 0.2);
}

INSTANTIATE_TEST_SUITE_P (Tech3342, LoudnessEbuRange, testing::Combine (testing::Values (
    RangeCase { "case1", { stereo (-20.0, 20.0), stereo (-30.0, 20.0) }, 10.0 },
    RangeCase { "case2", { stereo (-20.0, 20.0), stereo (-15.0, 20.0) }, 5.0 },
    RangeCase { "case3", { stereo (-40.0, 20.0), stereo (-20.0, 20.0) }, 20.0 },
    RangeCase { "case4", { stereo (-50.0, 20.0), stereo (-35.0, 20.0), stereo (-20.0, 20.0),
                           stereo (-35.0, 20.0), stereo (-50.0, 20.0) }, 15.0 }),
    testing::Values (48000.0, 44100.0)),
    [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_"
                                   + std::to_string ((int) std::get<1> (info.param)); });

TEST (LoudnessMeter, NoiseProgrammeAgreesWithTheReference)
{
    // A minute of noise whose level swings slowly over 20 dB, the right channel a little lower.
    // A smooth level spread keeps the percentiles well defined; the meter's 0.1 LU histogram
    // keys stay within its resolution of the reference.
    std::vector<Segment> segments;

    for (int i = 0; i < 600; ++i)
    {
        const auto level = -30.0 + 10.0 * std::sin (i * 0.02);
        segments.push_back ({ { level, level - 2.0 }, 0.1 });
    }

    for (auto sampleRate : { 44100.0, 48000.0 })
    {
        const auto signal = makeSignal (sampleRate, segments, 0.0, true);
        LoudnessMeter meter;
        feed (prepared (meter, sampleRate), signal);

        const auto reference = measureReference (signal, sampleRate);
        EXPECT_NEAR (meter.getIntegratedLoudness(), reference.integrated, 0.1) << sampleRate;
        EXPECT_NEAR (meter.getLoudnessRange(), reference.range, 0.2) << sampleRate;
    }
}

TEST (LoudnessMeter, ShortSignalsAreGatedOnFullWindowsOnly)
{
    // The first gating block is the first 400 ms window that holds the signal alone, as in the
    // reference, so a 1 s tone reads its loudness. The range waits for 3 s of sound, so a 2 s
    // tone has none (where the reference reads 0 LU).
    const auto sampleRate = 48000.0;
    const auto oneSecond = makeSignal (sampleRate, { stereo (-23.0, 1.0) });

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate), oneSecond);
    EXPECT_NEAR (meter.getIntegratedLoudness(), measureReference (oneSecond, sampleRate).integrated, 0.05);
    EXPECT_NEAR (meter.getIntegratedLoudness(), -23.0, 0.05);

    const auto twoSeconds = makeSignal (sampleRate, { stereo (-23.0, 2.0) });
    feed (prepared (meter, sampleRate), twoSeconds);
    EXPECT_EQ (meter.getLoudnessRangeStart(), LoudnessMeter::noValue);
    EXPECT_EQ (meter.getLoudnessRangeEnd(), LoudnessMeter::noValue);
}

//==============================================================================
TEST (LoudnessMeter, ShortTermStaysConstantForAPeriodicTone)
{
    // EBU Tech 3341 case 9: 1.34 s at -20 dBFS and 1.66 s at -30 dBFS in turn; every 3 s window
    // holds one whole period, so the short-term loudness reads -23 throughout once 3 s have passed.
    for (auto sampleRate : { 44100.0, 48000.0 })
    {
        std::vector<Segment> segments;

        for (int i = 0; i < 5; ++i)
        {
            segments.push_back (stereo (-20.0, 1.34));
            segments.push_back (stereo (-30.0, 1.66));
        }

        const auto signal = makeSignal (sampleRate, segments);
        LoudnessMeter meter;
        prepared (meter, sampleRate);

        const auto threeSeconds = (int) (3.0 * sampleRate);
        feed (meter, signal, 512, 0, threeSeconds);

        for (auto start = threeSeconds; start < signal.getNumSamples(); start += 512)
        {
            feed (meter, signal, 512, start, juce::jmin (512, signal.getNumSamples() - start));
            ASSERT_NEAR (meter.getShortTermLoudness(), -23.0, 0.1) << start / sampleRate;
        }
    }
}

TEST (LoudnessMeter, MaximaCatchBurstsAtAnyOffset)
{
    // A 3 s burst within silence: the short-term maximum reads the burst, whatever its offset
    // from the bins (a 3 s window misses at most part of one bin of it).
    for (auto offsetSeconds : { 0.0, 0.0123, 0.5 + 7.0 / 48000.0 })
    {
        const auto signal = makeSignal (48000.0, { stereo (silence, 2.0 + offsetSeconds), stereo (-23.0, 3.0),
                                                   stereo (silence, 4.0) });
        LoudnessMeter meter;
        feed (prepared (meter, 48000.0), signal);

        EXPECT_NEAR (meter.getMaximumShortTermLoudness(), -23.0, 0.1) << offsetSeconds;
        EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), -23.0, 0.1) << offsetSeconds;
        EXPECT_LT (meter.getShortTermLoudness(), -60.0f);
        EXPECT_LT (meter.getMomentaryLoudness(), -60.0f);
    }
}

TEST (LoudnessMeter, FullScaleSineOnOneChannelReadsMinusThree)
{
    auto signal = makeSignal (48000.0, { { { 0.0, silence }, 4.0 } }, 997.0);
    LoudnessMeter meter;
    feed (prepared (meter, 48000.0), signal);
    EXPECT_NEAR (meter.getShortTermLoudness(), -3.01, 0.05);
}

TEST (LoudnessMeter, SurroundChannelsWeighMore)
{
    const auto readChannel = [] (int channel)
    {
        std::vector<double> levels (5, silence);
        levels[(size_t) channel] = -20.0;
        const auto signal = makeSignal (48000.0, { { levels, 4.0 } });

        LoudnessMeter meter;
        feed (prepared (meter, 48000.0, 5), signal);
        return (double) meter.getShortTermLoudness();
    };

    const auto front = readChannel (0);
    EXPECT_NEAR (front, -23.01, 0.05);
    EXPECT_NEAR (readChannel (2), front, 1.0e-4);
    EXPECT_NEAR (readChannel (3), front + 10.0 * std::log10 (1.41), 1.0e-3);
    EXPECT_NEAR (readChannel (4), front + 10.0 * std::log10 (1.41), 1.0e-3);
}

TEST (LoudnessMeter, SilenceLeavesEveryResultUnset)
{
    const auto signal = makeSignal (48000.0, { stereo (silence, 10.0) });
    LoudnessMeter meter;
    feed (prepared (meter, 48000.0), signal);

    LoudnessReadout readout;
    meter.fillReadout (readout);

    for (auto* value : { &readout.shortTerm, &readout.maxShortTerm, &readout.momentary, &readout.maxMomentary,
                         &readout.integrated, &readout.rangeLow, &readout.rangeHigh })
        EXPECT_EQ (value->load(), LoudnessMeter::noValue);

    EXPECT_EQ (readout.range.load(), 0.0f);
    EXPECT_NEAR (meter.getMeasurementDuration(), 10.0, 1.0e-9);
}

TEST (LoudnessMeter, RangeWaitsForThreeSecondsOfSound)
{
    const auto signal = makeSignal (48000.0, { stereo (silence, 1.0), stereo (-23.0, 5.0) });
    LoudnessMeter meter;
    prepared (meter, 48000.0);

    // Silent blocks do not count towards the 3 s.
    feed (meter, signal, 480, 0, (int) (3.95 * 48000.0));
    EXPECT_EQ (meter.getLoudnessRangeStart(), LoudnessMeter::noValue);

    feed (meter, signal, 480, (int) (3.95 * 48000.0), (int) (0.1 * 48000.0));
    EXPECT_NEAR (meter.getLoudnessRangeStart(), -23.0, 0.1);
    EXPECT_EQ (meter.getLoudnessRangeStart(), meter.getLoudnessRangeEnd());
}

TEST (LoudnessMeter, RangeHoldsThroughSilence)
{
    const auto signal = makeSignal (48000.0, { stereo (-20.0, 10.0), stereo (-30.0, 10.0), stereo (silence, 10.0) });
    LoudnessMeter meter;
    prepared (meter, 48000.0);

    feed (meter, signal, 512, 0, 20 * 48000);
    const auto low = meter.getLoudnessRangeStart(), high = meter.getLoudnessRangeEnd();
    EXPECT_GT (high - low, 5.0f);

    feed (meter, signal, 512, 20 * 48000, 10 * 48000);
    EXPECT_EQ (meter.getLoudnessRangeStart(), low);
    EXPECT_EQ (meter.getLoudnessRangeEnd(), high);
}

TEST (LoudnessMeter, ResetStartsANewMeasurementAndKeepsTheLiveWindows)
{
    const auto sampleRate = 48000.0;
    const auto loudLength = 5 * 48000 + 700;   // the reset falls within a 1600-sample bin
    const auto signal = makeSignal (sampleRate, { { { -10.0, -10.0 }, loudLength / sampleRate }, stereo (-23.0, 5.0) });
    const auto energy = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate), signal, 512, 0, loudLength);
    ASSERT_NEAR (meter.getMaximumShortTermLoudness(), -10.0, 0.1);

    meter.reset();
    EXPECT_EQ (meter.getMaximumShortTermLoudness(), LoudnessMeter::noValue);
    EXPECT_EQ (meter.getMaximumMomentaryLoudness(), LoudnessMeter::noValue);
    EXPECT_EQ (meter.getIntegratedLoudness(), LoudnessMeter::noValue);
    EXPECT_EQ (meter.getLoudnessRangeStart(), LoudnessMeter::noValue);
    EXPECT_EQ (meter.getMeasurementDuration(), 0.0);

    // The live windows carry on: the readings still describe the last 3 s and 400 ms.
    EXPECT_NEAR (meter.getShortTermLoudness(), -10.0, 0.1);
    EXPECT_NEAR (meter.getMomentaryLoudness(), -10.0, 0.1);

    feed (meter, signal, 480, loudLength, (int) (1.5 * sampleRate));
    EXPECT_NEAR (meter.getShortTermLoudness(), 10.0 * std::log10 ((energy (-10.0) + energy (-23.0)) / 2.0) - 0.691, 0.1);
    EXPECT_NEAR (meter.getMomentaryLoudness(), -23.0, 0.1);

    // The maxima restart from the readings after the reset, whose windows still held the loud part.
    EXPECT_NEAR (meter.getMaximumShortTermLoudness(), -10.0, 0.1);

    // The integrated loudness gates only windows of audio after the reset, not even the part of
    // the bin the reset fell into.
    EXPECT_NEAR (meter.getIntegratedLoudness(), -23.0, 0.05);

    feed (meter, signal, 480, loudLength + (int) (1.5 * sampleRate), (int) (2.0 * sampleRate));
    EXPECT_NEAR (meter.getShortTermLoudness(), -23.0, 0.1);
    EXPECT_NEAR (meter.getIntegratedLoudness(), -23.0, 0.05);
    EXPECT_NEAR (meter.getLoudnessRangeStart(), -23.0, 0.1);
    EXPECT_NEAR (meter.getLoudnessRangeEnd(), -23.0, 0.1);
}

TEST (LoudnessMeter, AResetRecoversFromANonFiniteSample)
{
    // A NaN or an infinity inside the K-weighting's recursion would stay there for good; a reset
    // clears such a state, and once the windows have passed the new audio reads normally.
    const auto sampleRate = 48000.0;
    const auto tone = makeSignal (sampleRate, { stereo (-23.0, 4.0) });

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        LoudnessMeter meter;
        feed (prepared (meter, sampleRate), tone, 512, 0, 48000);
        juce::AudioBuffer<float> poisoned (2, 512);
        poisoned.clear();
        poisoned.setSample (0, 10, bad);
        meter.processBlock (poisoned);
        feed (meter, tone, 512, 0, 4 * 48000);
        EXPECT_FALSE (meter.getShortTermLoudness() > -100.0f) << "a non-finite sample spoils the readings";

        meter.reset();
        feed (meter, tone, 512, 0, 4 * 48000);
        EXPECT_NEAR (meter.getShortTermLoudness(), -23.0, 0.1);
        EXPECT_NEAR (meter.getIntegratedLoudness(), -23.0, 0.1);
    }
}

TEST (LoudnessMeter, ReadoutFlagsMeasurementsOverOneMinute)
{
    const auto signal = makeSignal (44100.0, { stereo (-20.0, 30.0), stereo (-25.0, 31.0) });
    LoudnessMeter meter;
    LoudnessReadout readout;
    prepared (meter, 44100.0);

    feed (meter, signal, 441, 0, 59 * 44100);
    meter.fillReadout (readout);
    EXPECT_FALSE (readout.overOneMinute.load());

    feed (meter, signal, 441, 59 * 44100, 2 * 44100);
    meter.fillReadout (readout);
    EXPECT_TRUE (readout.overOneMinute.load());

    EXPECT_EQ (readout.shortTerm.load(), meter.getShortTermLoudness());
    EXPECT_EQ (readout.maxShortTerm.load(), meter.getMaximumShortTermLoudness());
    EXPECT_EQ (readout.momentary.load(), meter.getMomentaryLoudness());
    EXPECT_EQ (readout.maxMomentary.load(), meter.getMaximumMomentaryLoudness());
    EXPECT_EQ (readout.integrated.load(), meter.getIntegratedLoudness());
    EXPECT_EQ (readout.rangeLow.load(), meter.getLoudnessRangeStart());
    EXPECT_EQ (readout.rangeHigh.load(), meter.getLoudnessRangeEnd());
    EXPECT_EQ (readout.range.load(), meter.getLoudnessRange());
    EXPECT_NEAR (readout.range.load(), 5.0f, 0.2f);
    EXPECT_NEAR (meter.getChannelMomentaryLoudness (0), -25.0 - 3.01, 0.1);
    EXPECT_EQ (meter.getChannelMomentaryLoudness (2), LoudnessMeter::noValue);
}

TEST (LoudnessMeter, BlockLengthAndExtraChannelsDoNotChangeTheResult)
{
    const auto sampleRate = 44100.0;
    std::vector<Segment> segments;

    for (int i = 0; i < 8; ++i)
        segments.push_back ({ { -20.0 - 2.0 * i, -24.0, -6.0 }, 1.5 });

    const auto signal = makeSignal (sampleRate, segments, 0.0, true);
    const auto firstTwo = view (signal, 2, 0, signal.getNumSamples());

    LoudnessMeter expected;
    feed (prepared (expected, sampleRate), firstTwo, 512);

    // Blocks shorter and longer than the prepared 512 samples, and a third channel the meter
    // was not prepared for.
    for (auto blockSize : { 1, 37, 511, 512, 513, 4096, 44100 })
    {
        LoudnessMeter meter;
        feed (prepared (meter, sampleRate), signal, blockSize);

        EXPECT_NEAR (meter.getShortTermLoudness(), expected.getShortTermLoudness(), 1.0e-4) << blockSize;
        EXPECT_NEAR (meter.getMomentaryLoudness(), expected.getMomentaryLoudness(), 1.0e-4) << blockSize;
        EXPECT_NEAR (meter.getIntegratedLoudness(), expected.getIntegratedLoudness(), 1.0e-4) << blockSize;
        EXPECT_NEAR (meter.getLoudnessRange(), expected.getLoudnessRange(), 1.0e-4) << blockSize;
    }
}

TEST (LoudnessMeter, MeasuringAllocatesNothing)
{
    const auto sampleRate = 48000.0;
    const auto signal = makeSignal (sampleRate, { stereo (-30.0, 4.0), stereo (-15.0, 4.0) }, 0.0, true);
    const auto mono = view (signal, 1, 0, signal.getNumSamples());

    LoudnessMeter meter;
    prepared (meter, sampleRate);
    LoudnessReadout readout;

    AllocationCounter::Scope allocations;

    for (auto blockSize : { 512, 100, 2048 })
        feed (meter, signal, blockSize, 0, 2 * 48000);

    feed (meter, mono, 256, 2 * 48000, 2 * 48000);
    feed (meter, signal, 512, 4 * 48000, 4 * 48000);
    meter.fillReadout (readout);
    meter.reset();
    feed (meter, signal, 512, 0, 48000);

    EXPECT_EQ ((long) allocations.count(), 0);
    EXPECT_GT (readout.shortTerm.load(), -20.0f);
}

//==============================================================================
// Cases where the standards and the reference agree and the meter once did not, at the rates
// the plug-in meets most, driven as the audio road drives the meter.
class LoudnessTruth : public testing::TestWithParam<double> {};

TEST_P (LoudnessTruth, ParameterChangesLeaveTheShortTermReading)
{
    // Every parameter change resets the meters: a knob moved every 11 ms, 107 ms or 1 s under a
    // steady tone must not disturb the short-term reading. A bass tone too: the K-weighting's
    // state carries on through a reset, or the high-pass would start again from rest each time.
    const auto sampleRate = GetParam();

    for (auto frequency : { 1000.0, 60.0 })
    {
        const auto tone = makeSignal (sampleRate, { stereo (-23.0, 6.0) }, frequency);
        const auto expected = measureReference (tone, sampleRate).shortTerm;

        for (auto blockSize : { 64, 512, 4096 })
        {
            for (auto interval : { 0.011, 0.107, 1.0 })
            {
                LoudnessMeter meter;
                meter.prepare (sampleRate, 2, blockSize, 30);
                auto nextChange = interval;
                auto lowest = 0.0, highest = -300.0;

                for (int start = 0; start < tone.getNumSamples(); start += blockSize)
                {
                    if (start >= nextChange * sampleRate)
                    {
                        meter.reset();

                        while (nextChange * sampleRate <= start)
                            nextChange += interval;
                    }

                    const auto length = juce::jmin (blockSize, tone.getNumSamples() - start);
                    meter.processBlock (view (tone, 2, start, length));

                    if (start + length >= 3.0 * sampleRate)
                    {
                        lowest = std::min (lowest, (double) meter.getShortTermLoudness());
                        highest = std::max (highest, (double) meter.getShortTermLoudness());
                    }
                }

                const auto where = std::to_string ((int) frequency) + " Hz, blocks of " + std::to_string (blockSize)
                                   + ", a change every " + std::to_string (interval) + " s";
                EXPECT_NEAR (lowest, expected, 0.1) << where;
                EXPECT_NEAR (highest, expected, 0.1) << where;
            }
        }
    }
}

TEST_P (LoudnessTruth, ShortTermOneSecondAfterAResetReadsTheLastThreeSeconds)
{
    const auto sampleRate = GetParam();
    const auto tone = makeSignal (sampleRate, { stereo (-30.0, 6.0) });

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate), tone, 512, 0, 5 * (int) sampleRate);
    meter.reset();
    feed (meter, tone, 512, 5 * (int) sampleRate, (int) sampleRate);

    EXPECT_NEAR (meter.getShortTermLoudness(), measureReference (tone, sampleRate).shortTerm, 0.1);
    EXPECT_NEAR (meter.getShortTermLoudness(), -30.0, 0.1);
}

TEST_P (LoudnessTruth, AbsoluteGateHoldsUnderALowRelativeGate)
{
    // The relative gate lies at -72 LUFS here; blocks at -71 LUFS must stay out all the same.
    const auto sampleRate = GetParam();
    const auto signal = makeSignal (sampleRate, { stereo (-62.0, 20.0), stereo (-71.0, 20.0) });
    const auto reference = measureReference (signal, sampleRate);

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate), signal);
    EXPECT_NEAR (meter.getIntegratedLoudness(), reference.integrated, 0.1);
    EXPECT_NEAR (meter.getIntegratedLoudness(), -62.0, 0.1);

    // The range's 3 s blocks follow every 100 ms, so the fade of the 3 s window from -62 into
    // the gated-out part adds some 28 blocks between -62 and -70 LUFS (the reference's blocks
    // follow every second and add two): about 1.3 LU where the reference reads 0, and nothing of
    // the 9 LU down to the -71 LUFS blocks.
    EXPECT_LT (meter.getLoudnessRange(), reference.range + 1.5);
    EXPECT_GT (meter.getLoudnessRangeStart(), -65.0f);
}

TEST_P (LoudnessTruth, IntegratedLoudnessStartsWithAFullWindow)
{
    const auto sampleRate = GetParam();
    const auto tone = makeSignal (sampleRate, { stereo (-23.0, 5.0) });

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate), tone);
    EXPECT_NEAR (meter.getIntegratedLoudness(), measureReference (tone, sampleRate).integrated, 0.05);
}

TEST_P (LoudnessTruth, ReadingsUseEveryChannelsNewMean)
{
    // The tone moves from the right channel to the left: the loudness stays -23 LUFS throughout.
    const auto sampleRate = GetParam();
    const auto signal = makeSignal (sampleRate, { { { silence, -20.0 }, 5.0 }, { { -20.0, silence }, 5.0 } });
    const auto reference = measureReference (signal, sampleRate, true);

    LoudnessMeter meter;
    feed (prepared (meter, sampleRate), signal);
    EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), reference.maxMomentary, 0.05);
    EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), -23.0, 0.05);
    EXPECT_NEAR (meter.getMaximumShortTermLoudness(), -23.0, 0.05);
}

TEST_P (LoudnessTruth, MomentaryMaximumCatchesBurstsBetweenBins)
{
    // EBU Tech 3341 case 13: a 400 ms burst after i x 20 ms of silence, i = 1 to 20. The readings'
    // bins end every 33 ms, so most bursts start between two of them.
    const auto sampleRate = GetParam();

    for (int i = 1; i <= 20; ++i)
    {
        const auto signal = makeSignal (sampleRate, { silent (i * 0.02), stereo (-23.0, 0.4), silent (1.0) });

        LoudnessMeter meter;
        feed (prepared (meter, sampleRate), signal);
        EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), -23.0, 0.1) << i;
        EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), measureReference (signal, sampleRate, true).maxMomentary, 0.1) << i;
    }

    // Case 14's form: the bursts in one stream, each 1 LU louder than the one before, so the
    // maximum after each burst is that burst's loudness.
    std::vector<Segment> segments;

    for (int i = 1; i <= 20; ++i)
    {
        segments.push_back (silent (1.0 + i * 0.02));
        segments.push_back (stereo (-43.0 + i, 0.4));
    }

    const auto burstSegments = segments.size();
    segments.push_back (silent (0.1));
    const auto signal = makeSignal (sampleRate, segments);
    LoudnessMeter meter;
    prepared (meter, sampleRate);
    auto fed = 0, segmentEnd = 0;

    for (size_t s = 0; s < burstSegments; ++s)
    {
        segmentEnd += juce::roundToInt (segments[s].seconds * sampleRate);

        if (s % 2 == 1)
        {
            // 10 ms of the silence after the burst complete the last 10 ms bin that holds it.
            const auto readAt = segmentEnd + (int) (0.01 * sampleRate);
            feed (meter, signal, 512, fed, readAt - fed);
            fed = readAt;

            const auto burst = (int) s / 2 + 1;
            EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), -43.0 + burst, 0.1) << burst;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, LoudnessTruth, testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

// The calibration tone: 1 kHz at -18 dBFS on both channels reads -18.0 LUFS (the filter adds
// +0.70 dB at 1 kHz, the two channels +3 dB over one channel's mean square of half the peak's).
class LoudnessCalibration : public testing::TestWithParam<double> {};

TEST_P (LoudnessCalibration, ReadsTheToneAsAt48kHz)
{
    const auto read = [] (double sampleRate)
    {
        const auto tone = makeSignal (sampleRate, { stereo (-18.0, 10.0) });
        LoudnessMeter meter;
        feed (prepared (meter, sampleRate), tone);
        return std::tuple { (double) meter.getShortTermLoudness(), (double) meter.getMomentaryLoudness(),
                            (double) meter.getIntegratedLoudness(), measureReference (tone, sampleRate) };
    };

    const auto sampleRate = GetParam();
    const auto [shortTerm, momentary, integrated, reference] = read (sampleRate);
    const auto at48k = std::get<0> (read (48000.0));

    EXPECT_NEAR (at48k, -18.0, 0.01);
    EXPECT_NEAR (shortTerm, at48k, 0.01);
    EXPECT_NEAR (momentary, at48k, 0.01);
    EXPECT_NEAR (integrated, -18.0, 0.05);   // the gated mean keeps 0.1 LU steps
    EXPECT_NEAR (shortTerm, reference.shortTerm, 0.05);
    EXPECT_NEAR (integrated, reference.integrated, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Rates, LoudnessCalibration,
                          testing::Values (8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0,
                                           48000.0, 64000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });
