#pragma once

#include "vesk/dsp/Saturator.h"

namespace vesk
{

/*  The family of clipping and saturation curves.

    Thresholds arrive in decibels; curves that work on a ceiling convert it to a linear amplitude
    (0 at or below -100 dB). A ceiling of 0 always gives silence, so no curve divides 0 by 0 on
    silent input. Every value derived from the parameters is cached when a parameter is set, and
    every cached value is a relaxed atomic so that displays can evaluate the curve concurrently.
*/

//==============================================================================
/** Clamps the signal to plus or minus the ceiling. */
class HardClipper  : public Saturator
{
public:
    HardClipper() = default;

    void setParameter (int parameterId, float value) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    float getCeiling() const noexcept       { return load (ceiling); }

    static float curve (float x, float ceiling) noexcept;

    std::atomic<float> ceiling { 0.0f };
};

//==============================================================================
/** A limiter in the level domain with a quadratic knee of half-width W around the threshold. */
class SoftClipper  : public Saturator
{
public:
    SoftClipper() = default;

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    struct Settings  { float threshold, knee, kneeLow, kneeHigh; };
    Settings getSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;

    std::atomic<float> threshold { 0.0f };
    std::atomic<float> knee { 0.0f };
    std::atomic<float> kneeLow { 0.0f };
    std::atomic<float> kneeHigh { 0.0f };

private:
    void updateKnee() noexcept;
};

//==============================================================================
/** A polynomial soft clipper that reaches the ceiling with zero slope at full scale. */
class Dough  : public Saturator
{
public:
    Dough() = default;

    void setParameter (int parameterId, float value) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    struct Settings  { float ceiling, exponent, inverseExponent; };
    Settings getSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;

    std::atomic<float> ceiling { 1.0f };
    std::atomic<float> exponent { 1.0f };
    std::atomic<float> inverseExponent { 1.0f };
};

//==============================================================================
/** A cubic-plus-quartic shaper below the ceiling that falls back to silence far above it. */
class InflatorClipper  : public Saturator
{
public:
    InflatorClipper();

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    struct Settings  { float ceiling, amount, a1, a2, a3, a4; };
    Settings getSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;

    std::atomic<float> ceiling { 1.0f };
    std::atomic<float> amount { 0.0f };
    std::atomic<float> a1 { 0.0f }, a2 { 0.0f }, a3 { 0.0f }, a4 { 0.0f };

private:
    void updateCoefficients() noexcept;
};

//==============================================================================
/** A soft clipper with small-signal gain: the steeper the shape, the louder quiet material gets. */
class Boost  : public Saturator
{
public:
    Boost() = default;

    void setParameter (int parameterId, float value) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    struct Settings  { float ceiling, exponent, gainFactor; };
    Settings getSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;

    std::atomic<float> ceiling { 1.0f };
    std::atomic<float> exponent { 50.0f };
    std::atomic<float> gainFactor { 1.0f };
};

//==============================================================================
/** Folds levels above the threshold back down, with a smooth quadratic bend of width W. */
class Foldback  : public Saturator
{
public:
    Foldback() = default;

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    struct Settings  { float threshold, width, low, high; };
    Settings getSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;

    std::atomic<float> threshold { 0.0f };
    std::atomic<float> width { 0.0f };
    std::atomic<float> low { 0.0f };
    std::atomic<float> high { 0.0f };

private:
    void updateBounds() noexcept;
};

//==============================================================================
/** c tanh (k x / c). */
class TanhClipper  : public Saturator
{
public:
    TanhClipper() = default;

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    struct Settings  { float ceiling, drive, inverseCeiling; };
    Settings getSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;

    std::atomic<float> ceiling { 0.0f };
    std::atomic<float> drive { 1.0f };
    std::atomic<float> inverseCeiling { 1.0f };

private:
    void updateInverse() noexcept;
};

//==============================================================================
/** c sin (k x / c): folds periodically beyond the first quarter period. */
class SinClipper  : public Saturator
{
public:
    SinClipper() = default;

    void setParameter (int parameterId, float value) override;
    void onPrepare (const juce::dsp::ProcessSpec& spec) override;
    float processSample (float input) override;
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override;

    struct Settings  { float ceiling, drive, inverseCeiling; };
    Settings getSettings() const noexcept;

    static float curve (float x, const Settings& s) noexcept;

    std::atomic<float> ceiling { 0.0f };
    std::atomic<float> drive { 1.0f };
    std::atomic<float> inverseCeiling { 1.0f };

private:
    void updateInverse() noexcept;
};

} // namespace vesk
