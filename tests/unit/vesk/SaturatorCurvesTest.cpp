/*
 * Checks every Saturator curve against hand-worked outputs and against properties that must hold
 * for all of them. A table of cases sets parameters by id on a fresh curve (id 0 the threshold in
 * dB, id 1 the shape, as the cases use them) and compares one processSample result. The EveryCurve
 * suite runs each curve over a grid of thresholds, shapes and probe inputs, checking zero mapping,
 * finite output, silence at very low thresholds, agreement between block and sample processing,
 * ignored ids, and that preparation leaves the curve unchanged. The remaining tests read atomic
 * fields directly: default values, derived exponents and bounds, the change counter behind
 * redraws, and the peak envelope the base class follows.
 */
#include <gtest/gtest.h>

#include "vesk/dsp/SaturatorCurves.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using CurveFactory = std::function<std::unique_ptr<vesk::Saturator>()>;

// Returns a factory so each test and case builds its own fresh curve and never shares state with
// another.
template <typename Curve>
CurveFactory makeFactory()
{
    return [] { return std::make_unique<Curve>(); };
}

struct NamedCurve
{
    const char* name;
    CurveFactory make;
};

std::ostream& operator<< (std::ostream& os, const NamedCurve& c)    { return os << c.name; }

// Built once on first use and returned by reference, so instantiation and test naming both see the
// same list.
const std::vector<NamedCurve>& allCurves()
{
    static const std::vector<NamedCurve> curves {
        { "HardClipper",     makeFactory<vesk::HardClipper>() },
        { "SoftClipper",     makeFactory<vesk::SoftClipper>() },
        { "Dough",           makeFactory<vesk::Dough>() },
        { "InflatorClipper", makeFactory<vesk::InflatorClipper>() },
        { "Boost",           makeFactory<vesk::Boost>() },
        { "Foldback",        makeFactory<vesk::Foldback>() },
        { "TanhClipper",     makeFactory<vesk::TanhClipper>() },
        { "SinClipper",      makeFactory<vesk::SinClipper>() },
    };
    return curves;
}

// Converts decibels to linear gain: −6 dB gives about 0.501 and −12 dB about 0.251.
double dbToGain (double db)      { return std::pow (10.0, db / 20.0); }

// -6.0206 dB is (to float precision) a ceiling of one half, which keeps the expected values simple.
constexpr float halfDb = -6.0205999f;

//==============================================================================
struct CurveCase
{
    const char* description;
    CurveFactory make;
    // Id 0 carries the threshold in dB and id 1 the shape; an empty list leaves the curve at its
    // defaults.
    std::vector<std::pair<int, float>> parameters;   // applied in order
    float input;
    double expected;
    // Absolute tolerance on the output, loosened only where a case passes its own.
    double tolerance = 1.0e-5;
};

std::ostream& operator<< (std::ostream& os, const CurveCase& c)    { return os << c.description; }

std::vector<CurveCase> curveCases()
{
    const auto hard = makeFactory<vesk::HardClipper>();
    const auto soft = makeFactory<vesk::SoftClipper>();
    const auto dough = makeFactory<vesk::Dough>();
    const auto inflator = makeFactory<vesk::InflatorClipper>();
    const auto boost = makeFactory<vesk::Boost>();
    const auto fold = makeFactory<vesk::Foldback>();
    const auto tanhCurve = makeFactory<vesk::TanhClipper>();
    const auto sinCurve = makeFactory<vesk::SinClipper>();

    // The Boost exponent for shape s: s = 0 gives 47 + 3 = 50; s = 1 makes log 0 = −∞ and so gives
    // 3; s = 0.5 gives about 9.49.
    const auto boostN = [] (double s) { return 47.0 * std::exp (std::log (1.0 - s) / 0.35) + 3.0; };
    // Boost's output at level v with exponent n, scaled by n/(n − 1) so that v = 1 maps to 1; with
    // n = 3 and v = 0.1 it gives (0.1 − 0.001/3)·1.5 = 0.1495.
    const auto boostOut = [] (double v, double n) { return (v - std::pow (v, n) / n) * n / (n - 1.0); };

    // Worked rows: Soft with shape k follows y = x − (x − T + k)²/(4k) in dB inside T ± k, so at x
    // = T = −6 with k = 3 it gives −6 − 9/12. Foldback above its band reflects about the
    // threshold, 2T − x in dB, so 0 dB at T = −6 gives −12. Tanh and Sin follow c·f(x·(1 + 2s)/c),
    // so c = 0.5, s = 0.5, x = 0.25 gives 0.5·tanh(1). Dough at a half ceiling follows x − x²/2:
    // 0.5 gives 0.375 and 1 gives 0.5.
    return {
        // HardClipper
        { "Hard unset is silent",                hard, {},                  0.5f,   0.0 },
        { "Hard 0 dB passes inside",             hard, { { 0, 0.0f } },     0.3f,   0.3 },
        { "Hard 0 dB clips positive",            hard, { { 0, 0.0f } },     1.5f,   1.0 },
        { "Hard 0 dB clips negative",            hard, { { 0, 0.0f } },    -1.5f,  -1.0 },
        { "Hard -6 dB clips at half",            hard, { { 0, halfDb } },   1.0f,   0.5 },
        { "Hard -6 dB passes a quarter",         hard, { { 0, halfDb } },  -0.25f, -0.25 },
        { "Hard -100 dB is silent",              hard, { { 0, -100.0f } },  0.5f,   0.0 },
        { "Hard ignores other ids",              hard, { { 0, 0.0f }, { 1, -20.0f }, { 5, -20.0f } }, 0.9f, 0.9 },

        // SoftClipper: knee 0 is a pure level limiter
        { "Soft knee 0 below threshold",         soft, { { 0, -6.0f } },    0.25f,  0.25 },
        { "Soft knee 0 above threshold",         soft, { { 0, -6.0f } },    1.0f,   dbToGain (-6.0) },
        { "Soft knee 0 negative above",          soft, { { 0, -6.0f } },   -2.0f,  -dbToGain (-6.0) },
        { "Soft knee 0 far above",               soft, { { 0, -6.0f } },    8.0f,   dbToGain (-6.0), 1.0e-4 },
        { "Soft knee 3 below knee",              soft, { { 0, -6.0f }, { 1, 3.0f } }, (float) dbToGain (-10.0), dbToGain (-10.0) },
        { "Soft knee 3 at threshold",            soft, { { 0, -6.0f }, { 1, 3.0f } }, (float) dbToGain (-6.0),  dbToGain (-6.0 - 9.0 / 12.0) },
        { "Soft knee 3 mid knee",                soft, { { 0, -6.0f }, { 1, 3.0f } }, (float) dbToGain (-4.0),  dbToGain (-4.0 - 25.0 / 12.0) },
        { "Soft knee 3 above knee",              soft, { { 0, -6.0f }, { 1, 3.0f } }, 1.0f, dbToGain (-6.0) },
        { "Soft threshold -120 silences",        soft, { { 0, -120.0f } },  0.5f,   0.0 },

        // Dough
        { "Dough 0 dB is identity inside",       dough, { { 0, 0.0f } },    0.5f,   0.5 },
        { "Dough 0 dB is identity negative",     dough, { { 0, 0.0f } },   -0.7f,  -0.7 },
        { "Dough 0 dB clips above 1",            dough, { { 0, 0.0f } },    1.5f,   1.0 },
        { "Dough -6 dB at half",                 dough, { { 0, halfDb } },  0.5f,   0.375 },
        { "Dough -6 dB negative half",           dough, { { 0, halfDb } }, -0.5f,  -0.375 },
        { "Dough -6 dB near full scale",         dough, { { 0, halfDb } },  0.999f, 0.999 - 0.998001 * 0.5 },
        { "Dough -6 dB at full scale",           dough, { { 0, halfDb } },  1.0f,   0.5 },
        { "Dough -6 dB below -1",                dough, { { 0, halfDb } }, -3.0f,  -0.5 },
        { "Dough ignores shape",                 dough, { { 0, halfDb }, { 1, 1.0f } }, 0.5f, 0.375 },
        { "Dough -100 dB above 1",               dough, { { 0, -100.0f } }, 2.0f,   0.0 },

        // InflatorClipper
        { "Pressure k0 at ceiling",              inflator, {},              1.0f,   1.0 },
        { "Pressure k0 at half",                 inflator, {},              0.5f,   0.609375 },
        { "Pressure k0 at 1.5c",                 inflator, {},              1.5f,   0.75 },
        { "Pressure k0 at -1.5c",                inflator, {},             -1.5f,  -0.75 },
        { "Pressure k0 at 2c",                   inflator, {},              2.0f,   0.0 },
        { "Pressure k0 above 2c",                inflator, {},              3.0f,   0.0 },
        { "Pressure k0 -6 dB at 1.5c",           inflator, { { 0, halfDb } }, 0.75f, 0.375 },
        { "Pressure k0 -6 dB at 2c",             inflator, { { 0, halfDb } }, 1.0f,  0.0 },
        { "Pressure k0.5 at half",               inflator, { { 1, 0.5f } }, 0.5f,   0.68359375 },
        { "Pressure k1 at half",                 inflator, { { 1, 1.0f } }, 0.5f,   0.75 },
        { "Pressure k1 at 1.75c",                inflator, { { 1, 1.0f } }, 1.75f,  0.75 },
        { "Pressure k1 at 2.5c",                 inflator, { { 1, 1.0f } }, 2.5f,   0.0 },
        { "Pressure k1 at ceiling",              inflator, { { 0, -3.0f }, { 1, 1.0f } }, (float) dbToGain (-3.0), dbToGain (-3.0) },

        // Boost
        { "Boost unset has unity gain factor",   boost, {},                 0.5f,   0.5 - std::pow (0.5, 50.0) / 50.0 },
        { "Boost shape 1 at 0.1",                boost, { { 0, 0.0f }, { 1, 1.0f } }, 0.1f, 0.1495 },
        { "Boost shape 1 at -0.1",               boost, { { 0, 0.0f }, { 1, 1.0f } }, -0.1f, -0.1495 },
        { "Boost shape 1 at ceiling",            boost, { { 0, 0.0f }, { 1, 1.0f } }, 1.0f, 1.0 },
        { "Boost shape 1 above ceiling",         boost, { { 0, 0.0f }, { 1, 1.0f } }, 2.0f, 1.0 },
        { "Boost shape 0 at half",               boost, { { 0, 0.0f }, { 1, 0.0f } }, 0.5f, boostOut (0.5, 50.0) },
        { "Boost shape 0.5 at half",             boost, { { 0, 0.0f }, { 1, 0.5f } }, 0.5f, boostOut (0.5, boostN (0.5)) },
        { "Boost shape above 1 limits",          boost, { { 0, 0.0f }, { 1, 1.7f } }, 0.1f, 0.1495 },
        { "Boost -6 dB shape 1 at half",         boost, { { 0, halfDb }, { 1, 1.0f } }, 0.25f, 0.5 * boostOut (0.5, 3.0) },
        { "Boost -6 dB shape 1 above",           boost, { { 0, halfDb }, { 1, 1.0f } }, -0.6f, -0.5 },
        { "Boost -100 dB is silent",             boost, { { 0, -100.0f }, { 1, 1.0f } }, 0.3f, 0.0 },

        // Foldback
        { "Fold width 0 below",                  fold, { { 0, -6.0f } },    (float) dbToGain (-12.0), dbToGain (-12.0) },
        { "Fold width 0 above",                  fold, { { 0, -6.0f } },    1.0f,   dbToGain (-12.0) },
        { "Fold width 0 negative above",         fold, { { 0, -6.0f } },   -1.0f,  -dbToGain (-12.0) },
        { "Fold width 6 at threshold",           fold, { { 0, -6.0f }, { 1, 6.0f } }, (float) dbToGain (-6.0), dbToGain (-9.0) },
        { "Fold width 6 at upper bound",         fold, { { 0, -6.0f }, { 1, 6.0f } }, 1.0f, dbToGain (-12.0) },
        { "Fold width 6 above",                  fold, { { 0, -6.0f }, { 1, 6.0f } }, (float) dbToGain (6.0), dbToGain (-18.0) },
        { "Fold tiny input below -100 dB",       fold, {},                  1.0e-6f, 0.0 },

        // TanhClipper
        { "Tanh unset is silent",                tanhCurve, {},             0.5f,   0.0 },
        { "Tanh 0 dB drive 0",                   tanhCurve, { { 0, 0.0f } }, 0.5f,  std::tanh (0.5) },
        { "Tanh -6 dB drive 0.5",                tanhCurve, { { 0, halfDb }, { 1, 0.5f } }, 0.25f, 0.5 * std::tanh (1.0) },
        { "Tanh -6 dB drive 0.5 negative",       tanhCurve, { { 0, halfDb }, { 1, 0.5f } }, -4.0f, -0.5 * std::tanh (16.0) },
        { "Tanh -100 dB is silent",              tanhCurve, { { 0, -100.0f } }, 0.5f, 0.0 },

        // SinClipper
        { "Sin unset is silent",                 sinCurve, {},              0.5f,   0.0 },
        { "Sin 0 dB drive 0",                    sinCurve, { { 0, 0.0f } }, 0.5f,   std::sin (0.5) },
        { "Sin 0 dB folds past quarter period",  sinCurve, { { 0, 0.0f } }, 2.0f,   std::sin (2.0) },
        { "Sin 0 dB folds negative",             sinCurve, { { 0, 0.0f } }, 4.0f,   std::sin (4.0) },
        { "Sin -6 dB drive 1",                   sinCurve, { { 0, halfDb }, { 1, 1.0f } }, 0.1f, 0.5 * std::sin (0.6) },
        { "Sin -100 dB is silent",               sinCurve, { { 0, -100.0f } }, 0.5f, 0.0 },
    };
}

class SaturatorCurveCases  : public testing::TestWithParam<CurveCase> {};

// Each case builds a fresh curve, applies its parameter list in order and checks a single
// processSample result within its tolerance.
TEST_P (SaturatorCurveCases, MapsInputToExpectedOutput)
{
    const auto& c = GetParam();
    auto curve = c.make();

    for (const auto& [id, value] : c.parameters)
        curve->setParameter (id, value);

    EXPECT_NEAR (curve->processSample (c.input), c.expected, c.tolerance);
}

// No name generator is given, so instances are numbered, while operator<< prints each case's
// description in failure messages.
INSTANTIATE_TEST_SUITE_P (SaturatorCurves, SaturatorCurveCases, testing::ValuesIn (curveCases()));

//==============================================================================
const std::vector<float> thresholds { 0.0f, -0.5f, -6.0f, -18.0f, -99.9f, -100.0f, -150.0f };
// The thresholds above include 0 and −0.5 near full scale and −99.9, −100 and −150 around the −100
// dB floor; the shapes cover both ends of 0 to 1 and the middle.
const std::vector<float> shapes { 0.0f, 0.5f, 1.0f };

std::vector<float> probeInputs()
{
    // Both signed zeros, tiny normal values of either sign, full scale, and ±16, well past any
    // ceiling.
    std::vector<float> inputs { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.0f, -1.0f, 16.0f, -16.0f };

    // Adds −4 to 4 in steps of 0.01, 801 values, for 809 inputs in all.
    for (int i = -400; i <= 400; ++i)
        inputs.push_back ((float) i * 0.01f);

    return inputs;
}

class EveryCurve  : public testing::TestWithParam<NamedCurve> {};

// Silence must stay silence, whatever the threshold, including ceilings of 0.
TEST_P (EveryCurve, MapsZeroToZeroAtEveryThresholdAndShape)
{
    for (auto t : thresholds)
    {
        for (auto s : shapes)
        {
            auto curve = GetParam().make();
            curve->setParameter (0, t);
            curve->setParameter (1, s);

            // EXPECT_EQ treats −0.0 and 0.0 as equal, so the output may carry either sign of zero.
            EXPECT_EQ (curve->processSample (0.0f), 0.0f) << "threshold " << t << " shape " << s;
            EXPECT_EQ (curve->processSample (-0.0f), 0.0f) << "threshold " << t << " shape " << s;
        }
    }

    // A curve with no parameter set at all must also map 0 to 0.
    EXPECT_EQ (GetParam().make()->processSample (0.0f), 0.0f) << "unset";
}

TEST_P (EveryCurve, NeverProducesNaNOrInfinity)
{
    const auto inputs = probeInputs();

    for (auto t : thresholds)
    {
        for (auto s : shapes)
        {
            auto curve = GetParam().make();
            curve->setParameter (0, t);
            curve->setParameter (1, s);

            // ASSERT stops at the first non-finite output, so one failing setting does not flood
            // the log.
            for (auto x : inputs)
                ASSERT_TRUE (std::isfinite (curve->processSample (x))) << "threshold " << t << " shape " << s << " input " << x;
        }
    }
}

TEST_P (EveryCurve, CeilingOfZeroGivesSilence)
{
    const auto inputs = probeInputs();

    // At −100 dB and below, every curve with a ceiling must turn every probe input into exactly 0.
    for (auto t : { -100.0f, -120.0f })
    {
        auto curve = GetParam().make();
        curve->setParameter (0, t);
        curve->setParameter (1, 0.5f);

        // The level-domain curves have no ceiling; their silence comes from the -100 dB floor.
        if (dynamic_cast<vesk::Foldback*> (curve.get()) != nullptr || dynamic_cast<vesk::SoftClipper*> (curve.get()) != nullptr)
            continue;

        for (auto x : inputs)
            ASSERT_EQ (curve->processSample (x), 0.0f) << "threshold " << t << " input " << x;
    }
}

TEST_P (EveryCurve, BlockMatchesSampleBySample)
{
    for (auto t : { 0.0f, -6.0f, -17.5f, -100.0f })
    {
        auto curve = GetParam().make();
        curve->setParameter (0, t);
        curve->setParameter (1, 0.3f);

        const auto inputs = probeInputs();
        // Two channels, the second holding −0.5 times the first, so the block path is checked on
        // more than one channel.
        juce::AudioBuffer<float> buffer (2, (int) inputs.size());

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, inputs[(size_t) i]);
            buffer.setSample (1, i, -0.5f * inputs[(size_t) i]);
        }

        juce::dsp::AudioBlock<float> block (buffer);
        // The same object then answers processSample with the same settings, and exact float
        // equality is required on every sample of both channels.
        curve->processBlock (juce::dsp::ProcessContextReplacing<float> (block));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), curve->processSample (inputs[(size_t) i])) << "threshold " << t << " sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), curve->processSample (-0.5f * inputs[(size_t) i])) << "threshold " << t << " sample " << i;
        }
    }
}

TEST_P (EveryCurve, IgnoresUnknownParameterIds)
{
    auto reference = GetParam().make();
    auto curve = GetParam().make();

    // Reference and test curve get the same threshold and shape, so any difference below comes
    // from the extra ids alone.
    for (auto* c : { reference.get(), curve.get() })
    {
        c->setParameter (0, -6.0f);
        c->setParameter (1, 0.4f);
    }

    // Ids 2, −1 and 99 lie outside the two the curves use; the comparison below requires that they
    // change nothing.
    curve->setParameter (2, -30.0f);
    curve->setParameter (-1, 12.0f);
    curve->setParameter (99, 0.9f);

    for (auto x : probeInputs())
        ASSERT_EQ (curve->processSample (x), reference->processSample (x)) << "input " << x;
}

TEST_P (EveryCurve, PreparationKeepsTheCurve)
{
    auto reference = GetParam().make();
    auto curve = GetParam().make();

    for (auto* c : { reference.get(), curve.get() })
    {
        c->setParameter (0, -4.0f);
        c->setParameter (1, 0.7f);
    }

    // prepare must not reset or alter the threshold and shape already set.
    curve->prepare ({ 48000.0, 512, 2 });

    for (auto x : probeInputs())
        ASSERT_EQ (curve->processSample (x), reference->processSample (x)) << "input " << x;
}

INSTANTIATE_TEST_SUITE_P (SaturatorCurves, EveryCurve, testing::ValuesIn (allCurves()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (SaturatorCurves, InitialValuesMatchTheirDefaults)
{
    // The Hard ceiling starts at 0, which is why an unset HardClipper outputs silence in the cases
    // above.
    EXPECT_EQ (vesk::HardClipper().getCeiling(), 0.0f);

    vesk::Dough dough;
    EXPECT_EQ (dough.ceiling.load(), 1.0f);
    EXPECT_EQ (dough.exponent.load(), 1.0f);
    EXPECT_EQ (dough.inverseExponent.load(), 1.0f);

    vesk::InflatorClipper inflator;
    EXPECT_EQ (inflator.a1.load(), 1.0f);
    EXPECT_EQ (inflator.a2.load(), 1.0f);
    EXPECT_EQ (inflator.a3.load(), -1.0f);
    EXPECT_EQ (inflator.a4.load(), 0.25f);

    vesk::Boost boost;
    // Until a shape is set the gain factor stays 1 rather than 50/49, which is why the unset Boost
    // case expects 0.5 − 0.5⁵⁰/50 with no extra factor.
    EXPECT_EQ (boost.exponent.load(), 50.0f);
    EXPECT_EQ (boost.gainFactor.load(), 1.0f);

    vesk::TanhClipper tanhCurve;
    EXPECT_EQ (tanhCurve.ceiling.load(), 0.0f);
    EXPECT_EQ (tanhCurve.drive.load(), 1.0f);
    EXPECT_EQ (tanhCurve.inverseCeiling.load(), 1.0f);
}

TEST (SaturatorCurves, DoughAtZeroDecibelsHasExponentOne)
{
    vesk::Dough dough;
    dough.setParameter (0, 0.0f);
    EXPECT_EQ (dough.exponent.load(), 1.0f);
    EXPECT_EQ (dough.inverseExponent.load(), 1.0f);

    dough.setParameter (0, halfDb);
    // A ceiling of one half gives an exponent of 2 and an inverse of 0.5.
    EXPECT_NEAR (dough.exponent.load(), 2.0f, 1.0e-5f);
    EXPECT_NEAR (dough.inverseExponent.load(), 0.5f, 1.0e-5f);
}

TEST (SaturatorCurves, BoostExponentRunsFromFiftyToThree)
{
    struct Case { float shape; double exponent; };
    // Shapes below 0 give the exponent 50 and shapes above 1 give 3.
    const std::vector<Case> cases {
        { 0.0f, 50.0 }, { -1.0f, 50.0 }, { 1.0f, 3.0 }, { 2.0f, 3.0 },
        { 0.5f, 47.0 * std::exp (std::log (0.5) / 0.35) + 3.0 },
    };

    for (const auto& c : cases)
    {
        vesk::Boost boost;
        boost.setParameter (1, c.shape);
        EXPECT_NEAR (boost.exponent.load(), c.exponent, 1.0e-4) << "shape " << c.shape;
        // The gain factor tracks n/(n − 1): 50/49 ≈ 1.0204 at shape 0 and 1.5 at shape 1.
        EXPECT_NEAR (boost.gainFactor.load(), c.exponent / (c.exponent - 1.0), 1.0e-5) << "shape " << c.shape;
    }
}

TEST (SaturatorCurves, KneeAndFoldBoundsFollowEveryCall)
{
    vesk::SoftClipper soft;
    soft.setParameter (0, -6.0f);
    soft.setParameter (1, 2.0f);
    // The knee bounds are the threshold minus and plus the shape: −6 ∓ 2 gives −8 and −4.
    EXPECT_EQ (soft.kneeLow.load(), -8.0f);
    EXPECT_EQ (soft.kneeHigh.load(), -4.0f);

    vesk::Foldback fold;
    // The width is set before the threshold here, yet both bounds still follow the later
    // threshold: −10 ∓ 3 gives −13 and −7.
    fold.setParameter (1, 3.0f);
    fold.setParameter (0, -10.0f);
    EXPECT_EQ (fold.low.load(), -13.0f);
    EXPECT_EQ (fold.high.load(), -7.0f);
}

//==============================================================================
TEST (AudioEffectChangeCounter, StartsAtMinusOneAndWrapsAfterThousand)
{
    vesk::HardClipper effect;
    // The counter starts at −1 while lastDrawnCounter starts at 0, so a fresh effect reads as
    // needing a redraw.
    EXPECT_EQ (effect.getChangeCounter(), -1);
    EXPECT_EQ (effect.lastDrawnCounter.load(), 0);

    effect.bumpChangeCounter();
    EXPECT_EQ (effect.getChangeCounter(), 0);

    // Counts from 1 to 1000; the bump after 1000 returns to 0, so the counter cycles through 1001
    // values.
    for (int expected = 1; expected <= 1000; ++expected)
    {
        effect.bumpChangeCounter();
        ASSERT_EQ (effect.getChangeCounter(), expected);
    }

    effect.bumpChangeCounter();
    EXPECT_EQ (effect.getChangeCounter(), 0);
    effect.bumpChangeCounter();
    EXPECT_EQ (effect.getChangeCounter(), 1);
}

TEST (AudioEffectChangeCounter, PrepareBumpsAndSetParameterDoesNot)
{
    vesk::SoftClipper effect;
    // A parameter change leaves the counter at −1; only prepare bumps it.
    effect.setParameter (0, -3.0f);
    EXPECT_EQ (effect.getChangeCounter(), -1);

    effect.prepare ({ 44100.0, 256, 2 });
    EXPECT_EQ (effect.getChangeCounter(), 0);

    // prepareEffect on its own does not bump, so the bump seen above comes from prepare itself.
    effect.prepareEffect ({ 44100.0, 256, 2 });
    EXPECT_EQ (effect.getChangeCounter(), 0);
}

TEST (AudioEffectChangeCounter, DisplayRedrawsWhenCounterMoves)
{
    vesk::Boost effect;
    EXPECT_TRUE (effect.needsRedraw());     // -1 against 0

    // markDrawn copies the current counter, −1, so the two agree until the next bump.
    effect.markDrawn();
    EXPECT_FALSE (effect.needsRedraw());
    EXPECT_EQ (effect.lastDrawnCounter.load(), -1);

    effect.bumpChangeCounter();
    EXPECT_TRUE (effect.needsRedraw());
    effect.markDrawn();
    EXPECT_FALSE (effect.needsRedraw());
}

//==============================================================================
struct EnvelopeFixture  : public testing::Test
{
    vesk::HardClipper curve;

    // Copies each channel vector into a buffer sized by the first one and feeds it to
    // updateEnvelope; with no channels the buffer has zero samples.
    void runBlock (std::initializer_list<std::vector<float>> channels)
    {
        const auto numChannels = (int) channels.size();
        const auto numSamples = numChannels > 0 ? (int) channels.begin()->size() : 0;
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        int ch = 0;

        for (const auto& data : channels)
        {
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, data[(size_t) i]);
            ++ch;
        }

        curve.updateEnvelope (juce::dsp::AudioBlock<float> (buffer));
    }
};

TEST_F (EnvelopeFixture, PrepareSetsReleaseForFortyDecibelsOverTwoSeconds)
{
    curve.envelope = 0.7f;
    // prepare clears the envelope to 0 and sets a 2000 ms release, so the coefficient is
    // 0.01^(1/96000), 96000 samples being 2 s at 48 kHz.
    curve.prepare ({ 48000.0, 512, 2 });

    EXPECT_EQ (curve.getEnvelope(), 0.0f);
    EXPECT_EQ (curve.releaseTimeMs, 2000.0f);
    EXPECT_EQ (curve.getReleaseCoefficient(), (float) std::pow (0.01, 1.0 / 96000.0));

    runBlock ({ { 1.0f } });
    EXPECT_EQ (curve.getEnvelope(), 1.0f);

    // Two seconds of silence later the envelope is 40 dB down.
    const std::vector<float> silence (480, 0.0f);
    // 200 blocks of 480 samples make up the 96000 samples of the release time, so the envelope
    // should sit near 0.01.
    for (int i = 0; i < 200; ++i)
        runBlock ({ silence });

    EXPECT_NEAR (curve.getEnvelope(), 0.01f, 0.0005f);
}

TEST_F (EnvelopeFixture, AttackIsInstantAndReleaseIsExponential)
{
    curve.prepare ({ 1000.0, 16, 1 });   // 2000 samples of release
    const auto r = curve.getReleaseCoefficient();

    // The envelope rises to 0.2, jumps to 0.9, then releases one step toward 0.5: (0.9 − 0.5)·r +
    // 0.5.
    runBlock ({ { 0.2f, 0.9f, 0.5f } });
    EXPECT_FLOAT_EQ (curve.getEnvelope(), (0.9f - 0.5f) * r + 0.5f);

    // A single 1.0 replaces the envelope at once, whatever it held before.
    runBlock ({ { 1.0f } });
    EXPECT_EQ (curve.getEnvelope(), 1.0f);
}

TEST_F (EnvelopeFixture, UsesOnlyTheFirstTwoChannels)
{
    struct Case { const char* name; std::vector<std::vector<float>> channels; float expected; };
    // Only channels 0 and 1 count: in the four-channel case the 0.9 and −1.0 on channels 2 and 3
    // are ignored, leaving 0.25.
    const std::vector<Case> cases {
        { "mono",  { { -0.4f } },                                  0.4f },
        { "stereo left",  { { -0.6f }, { 0.3f } },                 0.6f },
        { "stereo right", { { 0.1f }, { -0.8f } },                 0.8f },
        { "four channels", { { 0.2f }, { 0.25f }, { 0.9f }, { -1.0f } }, 0.25f },
    };

    for (const auto& c : cases)
    {
        vesk::HardClipper fresh;   // unprepared: the envelope equals the last peak
        juce::AudioBuffer<float> buffer ((int) c.channels.size(), 1);

        for (size_t ch = 0; ch < c.channels.size(); ++ch)
            buffer.setSample ((int) ch, 0, c.channels[ch][0]);

        fresh.updateEnvelope (juce::dsp::AudioBlock<float> (buffer));
        EXPECT_EQ (fresh.getEnvelope(), c.expected) << c.name;
    }
}

TEST_F (EnvelopeFixture, EmptyBlockLeavesEnvelopeUnchanged)
{
    runBlock ({ { 0.5f } });
    ASSERT_EQ (curve.getEnvelope(), 0.5f);

    // A channel with no samples, and then no channels at all, must both leave the envelope as it
    // was.
    runBlock ({ std::vector<float>() });
    EXPECT_EQ (curve.getEnvelope(), 0.5f);

    runBlock ({});
    EXPECT_EQ (curve.getEnvelope(), 0.5f);
}

TEST_F (EnvelopeFixture, UnpreparedEnvelopeIsLastPeak)
{
    // With no prepare, each sample replaces the envelope, so after 1.0, 0.5 and 0.25 it is 0.25.
    runBlock ({ { 1.0f, 0.5f, 0.25f } });
    EXPECT_EQ (curve.getEnvelope(), 0.25f);
}

TEST_F (EnvelopeFixture, ProcessFollowsTheInputBeforeShaping)
{
    curve.setParameter (0, halfDb);
    juce::AudioBuffer<float> buffer (2, 2);
    buffer.setSample (0, 0, 0.2f);
    buffer.setSample (0, 1, 0.0f);
    buffer.setSample (1, 0, 0.0f);
    buffer.setSample (1, 1, -1.0f);

    juce::dsp::AudioBlock<float> block (buffer);
    curve.process (juce::dsp::ProcessContextReplacing<float> (block));

    // The envelope reads 1.0 from the raw −1.0 input, not the −0.5 it is clipped to, so it is
    // taken before the curve is applied.
    EXPECT_EQ (curve.getEnvelope(), 1.0f);
    EXPECT_NEAR (buffer.getSample (1, 1), -0.5f, 1.0e-6f);
    // 0.2 is below the 0.5 ceiling and passes through unchanged.
    EXPECT_EQ (buffer.getSample (0, 0), 0.2f);
}

} // namespace
