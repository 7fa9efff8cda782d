#include "vesk/dsp/Saturator.h"

#include <xsimd/xsimd.hpp>

namespace vesk
{

Saturator::~Saturator() = default;

void Saturator::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateEnvelope (context.getOutputBlock());
    processBlock (context);
}

void Saturator::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    onPrepare (spec);
    envelope.store (0.0f, std::memory_order_relaxed);

    // Falls by 40 dB (a factor of 0.01) over the release time.
    const auto releaseSamples = (double) releaseTimeMs * spec.sampleRate * 0.001;
    releaseCoefficient.store ((float) std::pow (0.01, 1.0 / releaseSamples), std::memory_order_relaxed);
}

void Saturator::onPrepare (const juce::dsp::ProcessSpec&) {}

void Saturator::updateEnvelope (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    const auto* left = block.getChannelPointer (0);
    const auto* right = numChannels > 1 ? block.getChannelPointer (1) : left;

    // Written once per block: displays only need the latest value.
    const auto level = followEnvelope (envelope.load (std::memory_order_relaxed),
                                       releaseCoefficient.load (std::memory_order_relaxed),
                                       left, right, numSamples);
    envelope.store (level, std::memory_order_relaxed);
}

float Saturator::followEnvelope (float level, float release, const float* left, const float* right, size_t numSamples) noexcept
{
    const auto peakAt = [left, right] (size_t i) { return juce::jmax (std::abs (left[i]), std::abs (right[i])); };
    const auto step = [release] (float e, float peak) { return e > peak ? (e - peak) * release + peak : peak; };

    // With no release (a curve never prepared) the envelope is the last peak.
    if (release == 0.0f)
        return step (level, peakAt (numSamples - 1));

    /*  One step maps the envelope e to f(e) = max (p, r e + (1 - r) p) for the peak p. Steps of this
        kind compose into F(e) = max (A, R e + B): A is the envelope of the stretch started from 0,
        R = r^n, and B = r B + (1 - r) p is the stretch's linear part. So the block is cut into
        stretches that run side by side in SIMD lanes, and the envelope passes through each
        stretch's F in turn. A follows the scalar step exactly; only stretches that never reach
        the envelope round differently, within a few units in the last place. */
    using Batch = xsimd::batch<float>;
    constexpr size_t lanes = 2 * Batch::size, longestStretch = 128, shortestStretch = 16;

    alignas (Batch::arch_type::alignment()) float peaks[lanes * longestStretch];
    size_t position = 0;

    while (numSamples - position >= lanes * shortestStretch)
    {
        const auto stretch = juce::jmin (longestStretch, (numSamples - position) / lanes);

        // peaks[i * lanes + lane] holds sample i of the lane's stretch.
        for (size_t lane = 0; lane < lanes; ++lane)
            for (size_t i = 0; i < stretch; ++i)
                peaks[i * lanes + lane] = peakAt (position + lane * stretch + i);

        const Batch r (release), oneMinusR (1.0f - release);
        Batch firstA (0.0f), secondA (0.0f), firstB (0.0f), secondB (0.0f);

        for (size_t i = 0; i < stretch; ++i)
        {
            const auto firstPeak = Batch::load_aligned (peaks + i * lanes);
            const auto secondPeak = Batch::load_aligned (peaks + i * lanes + Batch::size);
            firstA = xsimd::select (firstA > firstPeak, (firstA - firstPeak) * r + firstPeak, firstPeak);
            secondA = xsimd::select (secondA > secondPeak, (secondA - secondPeak) * r + secondPeak, secondPeak);
            firstB = r * firstB + oneMinusR * firstPeak;
            secondB = r * secondB + oneMinusR * secondPeak;
        }

        alignas (Batch::arch_type::alignment()) float a[lanes], b[lanes];
        firstA.store_aligned (a);
        secondA.store_aligned (a + Batch::size);
        firstB.store_aligned (b);
        secondB.store_aligned (b + Batch::size);

        const auto decay = (float) std::pow ((double) release, (double) stretch);

        for (size_t lane = 0; lane < lanes; ++lane)
            level = juce::jmax (a[lane], decay * level + b[lane]);

        position += lanes * stretch;
    }

    for (; position < numSamples; ++position)
        level = step (level, peakAt (position));

    return level;
}

} // namespace vesk
