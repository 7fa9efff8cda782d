#pragma once

#include "vesk/dsp/CurveKernels.h"
#include "vesk/dsp/Saturator.h"

namespace vesk
{

/*  The family of clipping and saturation curves.

    Thresholds arrive in decibels; curves that work on a ceiling convert it to a linear amplitude
    (0 at or below -100 dB). A ceiling of 0 always gives silence, so no curve divides 0 by 0 on
    silent input. Every value derived from the parameters is cached when a parameter is set, and
    every cached value is a relaxed atomic so that displays can evaluate the curve concurrently.

    Each curve has a scalar form, curve(), which is the reference, and a block form, curveBlock(),
    that runs the SIMD kernels of CurveKernels.h over a whole channel and gives the scalar form's
    values within a few units in the last place. Audio and displays both run the block form (see
    CurveSaturator).
*/

//==============================================================================
/** Clamps the signal to plus or minus the ceiling. */
class HardClipper  : public CurveSaturator<HardClipper>
{
public:
    HardClipper() = default;

    void setParameter (int parameterId, float value) override;

    float getCeiling() const noexcept       { return load (ceiling); }
    float getSettings() const noexcept      { return getCeiling(); }
    float getBlockSettings() const noexcept { return getCeiling(); }

    static float curve (float x, float ceiling) noexcept;
    static void curveBlock (float* samples, size_t numSamples, float ceiling) noexcept;

    std::atomic<float> ceiling { 0.0f };
};

//==============================================================================
/** A limiter in the level domain with a quadratic knee of half-width W around the threshold. */
class SoftClipper  : public CurveSaturator<SoftClipper>
{
public:
    SoftClipper();

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;

    struct Settings  { float threshold, knee, kneeLow, kneeHigh; };
    Settings getSettings() const noexcept;
    curvekernels::SoftBlock getBlockSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;
    static void curveBlock (float* samples, size_t numSamples, const curvekernels::SoftBlock& s) noexcept;

    std::atomic<float> threshold { 0.0f };
    std::atomic<float> knee { 0.0f };
    std::atomic<float> kneeLow { 0.0f };
    std::atomic<float> kneeHigh { 0.0f };

    // Where the scalar curve changes region, as amplitudes, and the level above the knee.
    std::atomic<float> firstAboveLow { 0.0f }, firstAtHigh { 0.0f }, firstSilent { 0.0f }, ceiling { 0.0f };

private:
    void updateKnee() noexcept;
    void updateBoundaries() noexcept;

    float boundariesThreshold = 0.0f, boundariesKneeLow = 0.0f, boundariesKneeHigh = 0.0f;
    bool boundariesKnown = false;
};

//==============================================================================
/** A polynomial soft clipper that reaches the ceiling with zero slope at full scale. */
class Dough  : public CurveSaturator<Dough>
{
public:
    Dough() = default;

    void setParameter (int parameterId, float value) override;

    using Settings = curvekernels::DoughBlock;
    Settings getSettings() const noexcept;
    Settings getBlockSettings() const noexcept      { return getSettings(); }

    static float curve (float x, const Settings& s) noexcept;
    static void curveBlock (float* samples, size_t numSamples, const Settings& s) noexcept;

    std::atomic<float> ceiling { 1.0f };
    std::atomic<float> exponent { 1.0f };
    std::atomic<float> inverseExponent { 1.0f };
};

//==============================================================================
/** A cubic-plus-quartic shaper below the ceiling that falls back to silence far above it. */
class InflatorClipper  : public CurveSaturator<InflatorClipper>
{
public:
    InflatorClipper();

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;

    using Settings = curvekernels::InflatorBlock;
    Settings getSettings() const noexcept;
    Settings getBlockSettings() const noexcept      { return getSettings(); }

    static float curve (float x, const Settings& s) noexcept;
    static void curveBlock (float* samples, size_t numSamples, const Settings& s) noexcept;

    std::atomic<float> ceiling { 1.0f };
    std::atomic<float> amount { 0.0f };
    std::atomic<float> a1 { 0.0f }, a2 { 0.0f }, a3 { 0.0f }, a4 { 0.0f };

private:
    void updateCoefficients() noexcept;
};

//==============================================================================
/** A soft clipper with small-signal gain: the steeper the shape, the louder quiet material gets. */
class Boost  : public CurveSaturator<Boost>
{
public:
    Boost() = default;

    void setParameter (int parameterId, float value) override;

    using Settings = curvekernels::BoostBlock;
    Settings getSettings() const noexcept;
    Settings getBlockSettings() const noexcept      { return getSettings(); }

    static float curve (float x, const Settings& s) noexcept;
    static void curveBlock (float* samples, size_t numSamples, const Settings& s) noexcept;

    std::atomic<float> ceiling { 1.0f };
    std::atomic<float> exponent { 50.0f };
    std::atomic<float> gainFactor { 1.0f };
};

//==============================================================================
/** Folds levels above the threshold back down, with a smooth quadratic bend of width W. */
class Foldback  : public CurveSaturator<Foldback>
{
public:
    Foldback();

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;

    struct Settings  { float threshold, width, low, high; };
    Settings getSettings() const noexcept;
    curvekernels::FoldbackBlock getBlockSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;
    static void curveBlock (float* samples, size_t numSamples, const curvekernels::FoldbackBlock& s) noexcept;

    std::atomic<float> threshold { 0.0f };
    std::atomic<float> width { 0.0f };
    std::atomic<float> low { 0.0f };
    std::atomic<float> high { 0.0f };

    /** The smallest amplitude above the lower bound (where the fold begins). */
    std::atomic<float> firstAboveLow { 0.0f };

private:
    void updateBounds() noexcept;
};

//==============================================================================
inline float tanhShape (float x) noexcept    { return std::tanh (x); }
inline float sineShape (float x) noexcept    { return std::sin (x); }

/** c f (k x / c) for an odd shape f: the body shared by the tanh and sine
    curves. The threshold gives the ceiling c, the shape amount the drive k = 2 shape + 1.
*/
template <float (*shape) (float) noexcept>
class DrivenCurve  : public CurveSaturator<DrivenCurve<shape>>
{
public:
    void setParameter (int parameterId, float value) override
    {
        if (parameterId == Saturator::thresholdParameter)
            Saturator::store (ceiling, juce::Decibels::decibelsToGain (value));
        else if (parameterId == Saturator::shapeParameter)
            Saturator::store (drive, 2.0f * value + 1.0f);

        updateInverse();
    }

    void onPrepare (const juce::dsp::ProcessSpec&) override    { updateInverse(); }

    using Settings = curvekernels::DrivenBlock;

    Settings getSettings() const noexcept
    {
        return { Saturator::load (ceiling), Saturator::load (drive), Saturator::load (inverseCeiling) };
    }

    Settings getBlockSettings() const noexcept   { return getSettings(); }

    static void curveBlock (float* samples, size_t numSamples, const Settings& s) noexcept
    {
        const auto& kernels = curvekernels::curveKernels();
        (shape == &tanhShape ? kernels.tanh : kernels.sine) (samples, numSamples, s);
    }

    static float curve (float x, const Settings& s) noexcept
    {
        // With no ceiling the inverse is infinite: silence rather than 0 x infinity, or the sine
        // of infinity, which is not a number.
        if (s.ceiling == 0.0f)
            return 0.0f;

        return s.ceiling * shape (x * s.inverseCeiling * s.drive);
    }

    std::atomic<float> ceiling { 0.0f };
    std::atomic<float> drive { 1.0f };
    std::atomic<float> inverseCeiling { 1.0f };

private:
    void updateInverse() noexcept     { Saturator::store (inverseCeiling, 1.0f / Saturator::load (ceiling)); }
};

/** c tanh (k x / c). */
class TanhClipper  : public DrivenCurve<tanhShape> {};

/** c sin (k x / c): folds periodically beyond the first quarter period. */
class SinClipper  : public DrivenCurve<sineShape> {};

} // namespace vesk
