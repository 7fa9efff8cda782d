/*
 * Tests the meter-side analysis: EnvelopeFollower coefficients, hold, averaging windows and
 * degenerate setups; LevelMeterSource readouts; CorrelationSource settling on known signal pairs;
 * and GonioSource's mapping of a stereo pair to a point and its peak scaling. A local sine helper
 * builds the test buffers, with an option to negate the second channel. AllocationCounter scopes
 * wrap the push calls, and the tests require that none of those calls allocate.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "vesk/gui/CorrelationSource.h"
#include "vesk/gui/GonioSource.h"
#include "vesk/gui/LevelMeterSource.h"

#include <cmath>

using namespace vesk;

namespace
{
    // Writes the same sine to every channel, negating channel 1 when invertRight is set; at 441 Hz
    // and 44100 Hz one period is exactly 100 samples.
    juce::AudioBuffer<float> sine (int channels, int samples, double frequency, double rate, float amplitude, bool invertRight = false)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int i = 0; i < samples; ++i)
        {
            const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, c == 1 && invertRight ? -v : v);
        }
        return buffer;
    }
}

//==============================================================================
struct CoefficientCase { int type; double ms; double expected; };

class EnvelopeCoefficients : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P (EnvelopeCoefficients, ByType)
{
    EnvelopeFollower follower;
    // setCoefficientType is called after setup, so the follower must recompute its release
    // coefficient from the release time it already holds; a zero attack time leaves the attack
    // coefficient at 0.
    follower.setup (1000.0f, 0.0, GetParam().ms, 0.0, EnvelopeFollower::peakMode);
    follower.setCoefficientType (GetParam().type);
    EXPECT_NEAR (follower.releaseCoefficient, GetParam().expected, 1.0e-12);
    EXPECT_EQ (follower.attackCoefficient, 0.0);
}

// At 1000 Hz a 10 ms release is 10 samples: type 0 falls to 0.01 over them, giving r = 0.01^(1/10)
// ≈ 0.631; type 1 gives e^(−1/10) ≈ 0.905; type 2 and a zero release time give 0.
INSTANTIATE_TEST_SUITE_P (Cases, EnvelopeCoefficients, ::testing::Values (
    CoefficientCase { 0, 10.0, std::pow (0.01, 0.1) }, CoefficientCase { 1, 10.0, std::exp (-0.1) },
    CoefficientCase { 2, 10.0, 0.0 }, CoefficientCase { 0, 0.0, 0.0 }, CoefficientCase { 1, 0.0, 0.0 }));

TEST (EnvelopeFollower, HoldsThenReleases)
{
    EnvelopeFollower follower;
    // At 1000 Hz, 5 ms of hold is 5 samples, and the 10 ms release gives the coefficient
    // 0.01^(1/10).
    follower.setup (1000.0f, 0.0, 10.0, 5.0, EnvelopeFollower::peakMode);
    EXPECT_EQ (follower.holdSamples, 5);
    // Peak mode rectifies, so −0.8 sets the envelope to 0.8 at once.
    EXPECT_EQ (follower.processSample (-0.8), 0.8);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (follower.processSample (0.0), 0.8) << i;
        EXPECT_TRUE (follower.isHolding());
    }
    // Release starts only on the sixth silent sample, multiplying 0.8 by about 0.631 to give about
    // 0.505.
    EXPECT_NEAR (follower.processSample (0.0), 0.8 * std::pow (0.01, 0.1), 1.0e-12);
    EXPECT_FALSE (follower.isHolding());
    // An input of 5.0 is limited to 1.001 before it reaches the envelope.
    EXPECT_EQ (follower.processSample (5.0), 1.001);   // clamped input
}

TEST (EnvelopeFollower, AveragesAndRmsOverTheWindow)
{
    EnvelopeFollower average, rms;
    average.setup (1000.0f, 0.0, 0.0, 0.0, EnvelopeFollower::averageMode);
    rms.setup (1000.0f, 0.0, 0.0, 0.0, EnvelopeFollower::rmsMode);
    // With no averaging time given, the window is 5 samples at 1000 Hz, that is 5 ms.
    ASSERT_EQ (average.getWindowLength(), 5);
    double a = 0.0, r = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        a = average.processSample (i % 2 == 0 ? 1.0 : 0.0);
        // A constant 0.5 has an RMS of 0.5 over any window.
        r = rms.processSample (0.5);
    }
    EXPECT_NEAR (a, 0.4, 1.0e-9);       // two or three ones in five, the last window holding two
    EXPECT_NEAR (r, 0.5, 1.0e-9);
}

TEST (EnvelopeFollower, ZeroWindowsAndMissingSetupStayFinite)
{
    // Only the mode is set here, so neither a rate nor a window has been prepared.
    EnvelopeFollower unprepared;
    unprepared.setMode (EnvelopeFollower::averageMode);
    EXPECT_TRUE (std::isfinite (unprepared.processSample (0.5)));

    EnvelopeFollower never;       // window never sized at all
    // Writes the mode field directly, bypassing setMode as well as setup.
    never.mode = EnvelopeFollower::rmsMode;
    EXPECT_TRUE (std::isfinite (never.processSample (0.5)));

    for (auto setWindow : { true, false })
    {
        EnvelopeFollower follower;
        if (setWindow)
        {
            follower.setup (44100.0f, 0.0, 10.0, 0.0, EnvelopeFollower::averageMode);
            // A window of 0 is raised to one sample, the same as a window too short to hold a
            // single sample.
            follower.setWindowLength (0);
        }
        else
        {
            follower.setup (100.0f, 0.0, 10.0, 0.0, EnvelopeFollower::rmsMode);   // 5 ms is no sample at 100 Hz
        }
        // Both routes must end at a one-sample window rather than an empty one.
        EXPECT_EQ (follower.getWindowLength(), 1);
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE (std::isfinite (follower.processSample (0.5)));
    }

    EnvelopeFollower noRate;
    // A zero sample rate with nonzero times must still give finite output.
    noRate.setup (0.0f, 10.0, 10.0, 10.0, EnvelopeFollower::rmsMode);
    EXPECT_TRUE (std::isfinite (noRate.processSample (0.5)));
}

//==============================================================================
TEST (LevelMeterSource, FollowsPeakAverageAndHoldFromBuffersByReference)
{
    LevelMeterSource source;
    source.prepare (300, 44100.0f);
    const auto stereo = sine (2, 4410, 441.0, 44100.0, 0.5f);
    const auto mono = sine (1, 4410, 441.0, 44100.0, 0.25f);

    {
        AllocationCounter::Scope scope;
        // The stereo buffer peaks at 0.5 and the mono one at 0.25; buffers, single channels and
        // blocks all feed the same source, and none of these calls may allocate.
        source.pushBuffer (stereo);
        source.pushChannel (mono, 0);
        source.pushChannel (mono, 3);     // no such channel: ignored
        source.pushBlock (juce::dsp::AudioBlock<const float> (mono));
        EXPECT_EQ (scope.count(), 0u);
    }

    const auto levels = source.getLevels();
    EXPECT_GT (levels.peak, 0.2);
    // The hold still shows 0.5 from the stereo buffer, although the later pushes peaked at only
    // 0.25.
    EXPECT_NEAR (levels.hold, 0.5, 0.01);     // still held from the stereo block
    EXPECT_GT (levels.average, 0.0);

    // The fields are filled in the order peak, average, hold, as the three checks below show.
    source.setLevels ({ 1.0, 0.5, 0.25 });
    EXPECT_EQ (source.peak.load(), 1.0);
    EXPECT_EQ (source.average.load(), 0.5);
    EXPECT_EQ (source.hold.load(), 0.25);

    // Pushing into a source that was never prepared must leave finite levels, and pushing an empty
    // buffer must not fail.
    LevelMeterSource unprepared;
    unprepared.pushBuffer (stereo);
    EXPECT_TRUE (std::isfinite (unprepared.getLevels().average));
    juce::AudioBuffer<float> empty;
    unprepared.pushBuffer (empty);
}

TEST (LevelMeterSource, SmallValuesReadAsZero)
{
    LevelMeterSource source;
    source.prepare (300, 44100.0f);
    // 5e-5 is about −86 dB, and the source reports both the peak and the hold of such a level as
    // exactly 0.
    source.pushSample (5.0e-5f);
    EXPECT_EQ (source.getLevels().peak, 0.0);
    EXPECT_EQ (source.getLevels().hold, 0.0);
}

//==============================================================================
struct CorrelationCase { const char* name; int channels; bool invert; bool useNoise; float expected; float tolerance; };

class CorrelationSources : public ::testing::TestWithParam<CorrelationCase> {};

TEST_P (CorrelationSources, SettlesAtTheSignalsCorrelation)
{
    const auto& c = GetParam();
    CorrelationSource source;
    source.prepare (44100.0);
    // At 44100 Hz the ring holds 441 entries, 10 ms.
    EXPECT_EQ (source.ring.size(), 441);

    // Mono cases get a one-channel buffer; the sine cases run at 441 Hz, so the 44100 samples hold
    // exactly 441 periods.
    auto buffer = c.useNoise ? TestSignals::makeNoise (c.channels, 44100, 7, 0.5f) : sine (c.channels, 44100, 441.0, 44100.0, c.channels == 0 ? 0.0f : 0.5f, c.invert);
    // Uncorrelated: the right channel is the left one's samples in a scrambled order.
    if (c.useNoise && c.channels == 2)
        for (int i = 0; i < 44100; ++i)
            buffer.setSample (1, i, buffer.getSample (0, (i * 7919) % 44100));

    AllocationCounter::Scope scope;
    source.pushBlock (buffer);
    const auto allocations = scope.count();
    // The count is read and the scope stopped before the assertions, so allocations made by gtest
    // itself are not counted.
    scope.stop();
    EXPECT_EQ (allocations, 0u);
    // Uncorrelated noise only has to land within 0.2 of zero, while identical and inverted sines
    // must come within 1e-4 and 1e-3 of ±1.
    EXPECT_NEAR (source.getCorrelation(), c.expected, c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, CorrelationSources, ::testing::Values (
    CorrelationCase { "identical", 2, false, false, 1.0f, 1.0e-4f },
    CorrelationCase { "inverted", 2, true, false, -1.0f, 1.0e-3f },
    CorrelationCase { "silence", 2, false, false, 1.0f, 0.0f },
    CorrelationCase { "mono", 1, false, false, 1.0f, 1.0e-4f },
    CorrelationCase { "uncorrelated", 2, false, true, 0.0f, 0.2f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (CorrelationSource, IgnoresBlocksBeforePreparation)
{
    CorrelationSource source;
    // The channels are inverted, so a correlation still at 1 shows that the block was not taken
    // in.
    const auto buffer = sine (2, 1024, 441.0, 44100.0, 0.5f, true);
    AllocationCounter::Scope scope;
    source.pushBlock (buffer);
    EXPECT_EQ (scope.count(), 0u);
    scope.stop();
    EXPECT_EQ (source.getCorrelation(), 1.0f);
    EXPECT_TRUE (source.ring.isEmpty());

    source.prepare (10.0);    // no 10 ms pair at 10 Hz: still no window
    source.pushBlock (buffer);
    EXPECT_EQ (source.getCorrelation(), 1.0f);
}

//==============================================================================
struct PointCase { float l, r; float x, y; };

class GonioPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P (GonioPoints, MonoUpLeftUpLeftRightUpRight)
{
    // The mapping is x = (r − l)/√2 and y = −(l + r)/√2: l = r = 1 gives (0, −√2), and l = 1, r =
    // −1 gives (−√2, 0).
    const auto p = GonioSource::pointOf (GetParam().l, GetParam().r);
    EXPECT_NEAR (p.x, GetParam().x, 1.0e-5f);
    EXPECT_NEAR (p.y, GetParam().y, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Cases, GonioPoints, ::testing::Values (
    PointCase { 1.0f, 1.0f, 0.0f, -std::sqrt (2.0f) }, PointCase { -1.0f, -1.0f, 0.0f, std::sqrt (2.0f) },
    PointCase { 1.0f, 0.0f, -std::sqrt (0.5f), -std::sqrt (0.5f) }, PointCase { 0.0f, 1.0f, std::sqrt (0.5f), -std::sqrt (0.5f) },
    PointCase { 1.0f, -1.0f, -std::sqrt (2.0f), 0.0f }, PointCase { 0.0f, 0.0f, 0.0f, 0.0f }));

TEST (GonioSource, ScalesByThePeakAndAllocatesNothingWhilePushing)
{
    GonioSource source;
    const auto stereo = sine (2, 2048, 441.0, 44100.0, 0.5f);
    const auto mono = sine (1, 2048, 441.0, 44100.0, 0.5f);
    source.pushBlock (stereo);      // before prepare: ignored
    EXPECT_TRUE (source.getPoints().points.isEmpty());

    source.prepare (44100.0);
    {
        AllocationCounter::Scope scope;
        source.pushBlock (stereo);
        source.pushBlock (mono);
        source.pushBlock (stereo);
        EXPECT_EQ (scope.count(), 0u);
    }
    const auto copy = source.getPoints();
    // The write index counts every pushed sample, the mono block included: 3 × 2048 = 6144.
    EXPECT_EQ (copy.writeIndex, 3 * 2048);
    // The point store holds 44100 entries, one second at the prepared rate.
    EXPECT_EQ (copy.points.size(), 44100);
    // For in-phase channels at 0.5 the largest |y| is (0.5 + 0.5)/√2 = 0.5·√2 ≈ 0.707, which
    // becomes the scale peak.
    EXPECT_NEAR (source.scalePeak, 0.5f * std::sqrt (2.0f), 0.01f);

    float largest = 0.0f;
    // Looks at the points from the second and third pushes, whose largest |y| should be near 1
    // once divided by the peak.
    for (int i = 2048; i < 3 * 2048; ++i)
        largest = juce::jmax (largest, std::abs (copy.points[i].y));
    EXPECT_NEAR (largest, 1.0f, 0.02f);     // scaled to the peak

    // Updating the peak over 512 points must not take it below zero.
    source.updateScalePeak (512);
    EXPECT_GE (source.scalePeak, 0.0f);
}
