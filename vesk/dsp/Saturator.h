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

    /** The static curve for one sample. */
    virtual float processSample (float input) = 0;

    /** Called by prepareEffect(); curves that cache derived values recompute them here. */
    virtual void onPrepare (const juce::dsp::ProcessSpec& spec);

    /** Applies the curve in place to every sample of every channel of the output block. */
    virtual void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) = 0;

    /** Peak follower with instant attack and exponential release over channels 0 and 1. */
    void updateEnvelope (const juce::dsp::AudioBlock<float>& block) noexcept;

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

    /** Runs a per-sample function in place over the context's output block. */
    template <typename Curve>
    static void applyInPlace (const juce::dsp::ProcessContextReplacing<float>& context, Curve&& curve) noexcept
    {
        const auto& block = context.getOutputBlock();
        const auto numSamples = block.getNumSamples();

        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* data = block.getChannelPointer (channel);

            for (size_t i = 0; i < numSamples; ++i)
                data[i] = curve (data[i]);
        }
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Saturator)
};

//==============================================================================
/** The scaffold of every curve class: the curve itself is a static Curve::curve (x, settings),
    and Curve::getSettings() takes one snapshot of the cached parameters. A display's single
    sample and the audio thread's whole block then run exactly the same formula.
*/
template <typename Curve>
class CurveSaturator  : public Saturator
{
public:
    float processSample (float input) override
    {
        return Curve::curve (input, static_cast<const Curve&> (*this).getSettings());
    }

    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        const auto settings = static_cast<const Curve&> (*this).getSettings();
        applyInPlace (context, [&settings] (float x) { return Curve::curve (x, settings); });
    }
};

} // namespace vesk
