// The block form of every curve (SIMD, SSE2 and AVX2) against its scalar form, the reference:
// every curve, a table of settings and signals, block lengths that leave a tail.
#include <gtest/gtest.h>

#include "support/TestSignals.h"
#include "vesk/dsp/CurveKernels.h"
#include "vesk/dsp/SaturatorCurves.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

namespace
{
using vesk::curvekernels::Kernels;

// Bundles what the tests need for one curve: a factory, the scalar formula taken as the reference,
// and a way to run the curve's settings through any kernel set, so a single test parameter covers
// one curve.
struct BlockCurve
{
    const char* name;
    // Each test makes a fresh curve through this, so settings from one parameter never carry over
    // to another.
    std::function<std::unique_ptr<vesk::Saturator>()> make;
    std::function<float (vesk::Saturator&, float)> scalar;   // the reference formula
    // Takes the kernel set as an argument, which lets the same curve run through the baseline and
    // the AVX2 sets in turn.
    std::function<void (const Kernels&, vesk::Saturator&, float*, size_t)> runKernel;
};

// Builds a BlockCurve for Curve; run receives whatever getBlockSettings returns and forwards it to
// the one kernel member that belongs to this curve.
template <typename Curve, typename Run>
BlockCurve blockCurve (const char* name, Run run)
{
    return { name,
             [] { return std::make_unique<Curve>(); },
             [] (vesk::Saturator& curve, float x) { return Curve::curve (x, static_cast<Curve&> (curve).getSettings()); },
             [run] (const Kernels& kernels, vesk::Saturator& curve, float* samples, size_t n)
             {
                 // The static_cast relies on the Saturator having come from this entry's own
                 // factory; the kernels take the block settings, not the scalar ones.
                 run (kernels, static_cast<Curve&> (curve).getBlockSettings(), samples, n);
             } };
}

// Lets gtest print a parameter by its name in failure messages.
std::ostream& operator<< (std::ostream& os, const BlockCurve& c)    { return os << c.name; }

std::vector<BlockCurve> allBlockCurves()
{
    // Hard's lambda takes its settings as a plain float, while the others take them by auto, so
    // each receives the type its kernel member expects; the string becomes the test-name suffix.
    return {
        blockCurve<vesk::HardClipper> ("Hard", [] (const Kernels& k, float s, float* x, size_t n) { k.hard (x, n, s); }),
        blockCurve<vesk::SoftClipper> ("Soft", [] (const Kernels& k, const auto& s, float* x, size_t n) { k.soft (x, n, s); }),
        blockCurve<vesk::Dough> ("Dough", [] (const Kernels& k, const auto& s, float* x, size_t n) { k.dough (x, n, s); }),
        blockCurve<vesk::InflatorClipper> ("Inflator", [] (const Kernels& k, const auto& s, float* x, size_t n) { k.inflator (x, n, s); }),
        blockCurve<vesk::Boost> ("Boost", [] (const Kernels& k, const auto& s, float* x, size_t n) { k.boost (x, n, s); }),
        blockCurve<vesk::Foldback> ("Foldback", [] (const Kernels& k, const auto& s, float* x, size_t n) { k.foldback (x, n, s); }),
        blockCurve<vesk::TanhClipper> ("Tanh", [] (const Kernels& k, const auto& s, float* x, size_t n) { k.tanh (x, n, s); }),
        blockCurve<vesk::SinClipper> ("Sine", [] (const Kernels& k, const auto& s, float* x, size_t n) { k.sine (x, n, s); }),
    };
}

/** The signals of the table: noise, sines at several levels, silence, a full-scale square, and a
    dense sweep of magnitudes from 0 to 8 that lands on every region boundary. */
std::vector<std::pair<const char*, std::vector<float>>> signals()
{
    // 4099 is 3 past 4096, so 3 samples are left over for widths of 4 and of 8.
    constexpr int length = 4099;   // leaves a tail after every SIMD width
    std::vector<std::pair<const char*, std::vector<float>>> table;

    // One stream of noise: its first stretch as it is, the next eight times as loud.
    const auto noise = TestSignals::makeNoise (2, length, 77);
    for (const auto [name, channel, scale] : { std::tuple { "noise", 0, 1.0f }, std::tuple { "noise x8", 1, 8.0f } })
    {
        std::vector<float> x (length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = scale * noise.getSample (channel, i);
        table.emplace_back (name, x);
    }

    for (const auto [name, db] : { std::pair { "sine -60 dB", -60.0f }, std::pair { "sine -20 dB", -20.0f },
                                   std::pair { "sine -6 dB", -6.0f }, std::pair { "sine 0 dB", 0.0f },
                                   std::pair { "sine +12 dB", 12.0f } })
    {
        std::vector<float> x (length);
        // -60 dB gives an amplitude of 0.001 and +12 dB about 3.98, so the sines run from far
        // below the thresholds in the table to well above them.
        const auto amplitude = std::pow (10.0f, db / 20.0f);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = amplitude * (float) std::sin (0.0123 * i);
        table.emplace_back (name, x);
    }

    table.emplace_back ("silence", std::vector<float> (length, 0.0f));

    std::vector<float> square (length);
    for (int i = 0; i < length; ++i)
        square[(size_t) i] = (i / 37) % 2 == 0 ? 1.0f : -1.0f;
    table.emplace_back ("square", square);

    std::vector<float> sweep (20000);
    for (size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 8.0f * (float) i / (float) sweep.size();
    table.emplace_back ("sweep", sweep);

    return table;
}

/** Threshold (dB) and shape pairs: the product's ranges and their corners. */
const std::vector<std::pair<float, float>> settingsTable {
    { 0.0f, 0.0f }, { 0.0f, 0.5f }, { 0.0f, 1.0f }, { -6.0f, 0.0f }, { -6.0f, 0.3f }, { -6.0f, 9.0f },
    { -18.0f, 0.0f }, { -18.0f, 1.0f }, { -0.5f, 0.7f }, { -12.0f, 4.5f },
};

// Sets the threshold in dB and then the shape through the base-class interface; the tests read
// getSettings and getBlockSettings afterwards and expect both to reflect these values.
void configure (vesk::Saturator& curve, float threshold, float shape)
{
    curve.setParameter (vesk::Saturator::thresholdParameter, threshold);
    curve.setParameter (vesk::Saturator::shapeParameter, shape);
}
} // namespace

class CurveBlocks : public testing::TestWithParam<BlockCurve> {};

TEST_P (CurveBlocks, BlockFormEqualsTheScalarFormula)
{
    const auto& c = GetParam();
    // One curve object serves every row of the settings table; configure overwrites both
    // parameters before each row.
    auto curve = c.make();

    for (const auto& [threshold, shape] : settingsTable)
    {
        configure (*curve, threshold, shape);

        // signals() rebuilds the whole table for each settings row, so every row starts from the
        // same unprocessed inputs.
        for (const auto& [signalName, input] : signals())
        {
            // Works on a copy so that input stays available as the argument for the scalar
            // reference.
            auto block = input;
            float* channels[] = { block.data() };
            // Wraps the copy as a one-channel block so processBlock changes it in place through
            // the curve's own block path, not a kernel called directly.
            juce::dsp::AudioBlock<float> audio (channels, 1, block.size());
            curve->processBlock (juce::dsp::ProcessContextReplacing<float> (audio));

            double worst = 0.0;
            size_t worstIndex = 0;
            for (size_t i = 0; i < input.size(); ++i)
            {
                // The reference is evaluated after processBlock on the same object, so it sees the
                // settings the block used.
                const auto expected = c.scalar (*curve, input[i]);
                const auto error = std::abs ((double) block[i] - (double) expected);
                // Written as a negated comparison so that a NaN difference also replaces the
                // running worst; ties keep the earlier index.
                if (! (error <= worst))
                {
                    worst = error;
                    worstIndex = i;
                }
            }

            // The bound is an absolute 1e-6 whatever the signal level; the message repeats the
            // offending input with both outputs.
            EXPECT_LE (worst, 1.0e-6) << c.name << " threshold " << threshold << " shape " << shape << ", " << signalName
                                      << ": input " << input[worstIndex] << " gives " << block[worstIndex]
                                      << ", scalar " << c.scalar (*curve, input[worstIndex]);
        }
    }
}

// Unlike the test above, this calls the kernels directly and demands identical bits from the
// baseline and AVX2 sets on the same settings and inputs.
TEST_P (CurveBlocks, InstructionSetsAgreeToTheBit)
{
    const auto* avx2 = vesk::curvekernels::avx2Kernels();
    if (avx2 == nullptr)
        GTEST_SKIP() << "this processor has no AVX2";

    const auto& c = GetParam();
    auto curve = c.make();

    for (const auto& [threshold, shape] : settingsTable)
    {
        configure (*curve, threshold, shape);

        for (const auto& [signalName, input] : signals())
        {
            auto baseline = input, wide = input;
            // Both runs read the same settings from the curve and work on separate copies of the
            // same input.
            c.runKernel (vesk::curvekernels::baselineKernels(), *curve, baseline.data(), baseline.size());
            c.runKernel (*avx2, *curve, wide.data(), wide.size());
            // memcmp compares bit patterns, so +0 against −0, or two different NaNs, count as a
            // mismatch where a float comparison would not.
            EXPECT_EQ (std::memcmp (baseline.data(), wide.data(), baseline.size() * sizeof (float)), 0)
                << c.name << " threshold " << threshold << " shape " << shape << ", " << signalName;
        }
    }
}

// Names each instance after its curve, for example
// EveryCurve/CurveBlocks.BlockFormEqualsTheScalarFormula/Hard.
INSTANTIATE_TEST_SUITE_P (EveryCurve, CurveBlocks, testing::ValuesIn (allBlockCurves()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CurveBlocks, SignalsBelowTheKneePassBitForBit)
{
    // The default section ("Soft I" at 0 dB with no knee) leaves full-scale material untouched.
    vesk::SoftClipper soft;
    // Magnitudes step by 0.001 from 0 up to exactly 1.0 at i = 1000, alternating in sign, so full
    // scale itself is included.
    std::vector<float> input (1001);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (float) i / 1000.0f;

    auto block = input;
    // Calls the static block routine with the default block settings, with no setParameter call
    // beforehand.
    vesk::SoftClipper::curveBlock (block.data(), block.size(), soft.getBlockSettings());
    EXPECT_EQ (std::memcmp (block.data(), input.data(), input.size() * sizeof (float)), 0);
}

TEST (CurveBlocks, MachineRunsTheWidestSet)
{
    const auto* avx2 = vesk::curvekernels::avx2Kernels();
    // The dispatcher must pick AVX2 whenever avx2Kernels returns a set and SSE2 otherwise, and its
    // table must have a sine entry.
    EXPECT_STREQ (vesk::curvekernels::curveKernels().name, avx2 != nullptr ? "AVX2" : "SSE2");
    EXPECT_NE (vesk::curvekernels::curveKernels().sine, nullptr);
}

TEST (CurveBlocks, EnvelopeFollowsTheSerialStep)
{
    // The envelope runs in SIMD stretches; per sample it is e = e > p ? (e - p) r + p : p. With a
    // release factor this close to 1 (2 s at 768 kHz) each step moves the envelope by a few units
    // in the last place, so the float step itself strays from the exact value by up to 1e-5 over
    // thousands of samples: both are held against the step in double precision.
    const auto serial = [] (auto e, float r, const std::vector<float>& l, const std::vector<float>& rightChannel)
    {
        for (size_t i = 0; i < l.size(); ++i)
        {
            // The peak at each sample is the larger magnitude of the two channels.
            const auto p = juce::jmax (std::abs (l[i]), std::abs (rightChannel[i]));
            // Attack is instant: a peak at or above the envelope replaces it; otherwise the
            // distance above the peak shrinks by r. With r = 0 the envelope is always the last
            // peak.
            e = e > p ? (e - p) * r + p : p;
        }
        return e;
    };

    juce::Random random (5);
    // Runs from no release at all, 0, to a factor just below 1, with 0.5 and 0.9999 between.
    for (const auto release : { 0.0f, 0.5f, 0.9999f, 0.99999696f })
    {
        // Mixes lengths that are multiples of 4 and 8 (128, 512, 1000, 8192) with lengths that are
        // not (1, 7, 127, 129), so both whole stretches and leftovers occur.
        for (const auto length : { 1, 7, 127, 128, 129, 512, 1000, 8192 })
        {
            for (const auto shape : { 0, 1, 2 })   // noise, a decaying burst, a rising ramp
            {
                juce::AudioBuffer<float> noise (2, length);
                TestSignals::fillNoise (noise, random);
                std::vector<float> left ((size_t) length), right ((size_t) length);
                for (int i = 0; i < length; ++i)
                {
                    // The burst falls by a factor of e every 100 samples; the ramp climbs linearly
                    // from 0.
                    const auto gain = shape == 0 ? 1.0f : shape == 1 ? std::exp (-0.01f * (float) i) : (float) i / (float) length;
                    left[(size_t) i] = gain * noise.getSample (0, i);
                    // The right channel is at half level, so the peak mostly comes from the left
                    // but not on every sample.
                    right[(size_t) i] = 0.5f * gain * noise.getSample (1, i);
                }

                for (const auto start : { 0.0f, 0.3f, 2.0f })
                {
                    const auto exact = serial ((double) start, release, left, right);
                    const auto stepped = (double) serial (start, release, left, right);
                    const auto actual = (double) vesk::Saturator::followEnvelope (start, release, left.data(), right.data(), left.size());
                    // The tolerance is 2e-6 scaled by the exact value when it exceeds 1, or 1.5
                    // times the float step's own drift, whichever is larger; for exact = 0.5 with
                    // no drift it is 2e-6.
                    const auto tolerance = juce::jmax (2.0e-6 * juce::jmax (1.0, exact), 1.5 * std::abs (stepped - exact));
                    EXPECT_NEAR (actual, exact, tolerance)
                        << "release " << release << " length " << length << " shape " << shape << " start " << start
                        << "; the float step gives " << stepped;
                }
            }
        }
    }
}
