#pragma once

#include "vesk/dsp/AudioEffect.h"

#include <cmath>

namespace vesk
{

// Displays read curve values and the envelope while the audio thread writes them.
static_assert (std::atomic<float>::is_always_lock_free);
static_assert (std::atomic<int>::is_always_lock_free);

/** A memoryless waveshaping curve that also follows the peak level of its input.

    Subclasses give the static curve in processSample() and the same curve over a whole block in
    processBlock(). Their parameters are cached as relaxed atomics so that a display on another
    thread can evaluate processSample() while the audio thread runs; processBlock() takes one
    snapshot of them per block so the per-sample work is the formula alone.
*/
class Saturator  : public AudioEffect
{
public:
    Saturator() = default;
    ~Saturator() override;

    /** Follows the input level over the block, then shapes the block in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;

    /** Lets the curve recompute its cached values, clears the envelope and sets its release. */
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;

    /** The curve for one sample. */
    virtual float processSample (float input) = 0;

    /** Called by prepareEffect(); curves that cache derived values recompute them here. */
    virtual void onPrepare (const juce::dsp::ProcessSpec& spec);

    /** Applies the curve in place to every sample of every channel of the output block. */
    virtual void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) = 0;

    /** Peak follower with instant attack and exponential release over channels 0 and 1. */
    void updateEnvelope (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The envelope after following the larger magnitude of `left` and `right` per sample (pass
        the same channel twice for one): per sample, e = e > p ? (e - p) r + p : p. Long blocks
        run in SIMD stretches, which agree with that step within rounding. */
    static float followEnvelope (float level, float release, const float* left, const float* right,
                                 size_t numSamples) noexcept;

    float getEnvelope() const noexcept          { return envelope.load (std::memory_order_relaxed); }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient.load (std::memory_order_relaxed); }

    /** Smoothed peak level of the input, linear. Read by displays. */
    std::atomic<float> envelope { 0.0f };
    std::atomic<float> releaseCoefficient { 0.0f };
    const float releaseTimeMs = 2000.0f;

    //==============================================================================
    // Decibels and gains convert with juce::Decibels everywhere: 10^(dB/20) with 0 at or below
    // -100 dB, and 20 log10 (gain) never below -100 dB; NaN gives 0 and -100 dB respectively.

    /** The level of a sample in decibels: 20 log10 |x|, never below -100 dB. */
    static float levelOf (float x) noexcept     { return juce::Decibels::gainToDecibels (std::abs (x)); }

    static float signOf (float x) noexcept      { return x < 0.0f ? -1.0f : 1.0f; }

    /** The identifiers of setParameter() that every curve understands. */
    enum ParameterId { thresholdParameter = 0, shapeParameter = 1 };

protected:
    static float load (const std::atomic<float>& value) noexcept  { return value.load (std::memory_order_relaxed); }
    static void store (std::atomic<float>& value, float v) noexcept { value.store (v, std::memory_order_relaxed); }

    /** Runs a per-sample function in place over `numSamples` samples. */
    template <typename Curve>
    static void applyInPlace (float* samples, size_t numSamples, Curve&& curve) noexcept
    {
        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = curve (samples[i]);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Saturator)
};

//==============================================================================
/** The scaffold of every curve class. Each curve has two forms: the scalar formula
    Curve::curve (x, settings), on a snapshot from Curve::getSettings(), which is the reference;
    and the block form Curve::curveBlock (samples, n, blockSettings), on a snapshot from
    Curve::getBlockSettings(), which evaluates the same curve over a whole channel with SIMD and
    agrees with the formula within a few units in the last place. Both processBlock() on the audio
    thread and a display's processSample() run the block form, so a block and a sample-by-sample
    evaluation give the same values to the bit.
*/
template <typename Curve>
class CurveSaturator  : public Saturator
{
public:
    float processSample (float input) override
    {
        Curve::curveBlock (&input, 1, static_cast<const Curve&> (*this).getBlockSettings());
        return input;
    }

    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        const auto& block = context.getOutputBlock();
        const auto settings = static_cast<const Curve&> (*this).getBlockSettings();

        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
            Curve::curveBlock (block.getChannelPointer (channel), block.getNumSamples(), settings);
    }
};

} // namespace vesk
