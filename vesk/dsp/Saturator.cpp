#include "vesk/dsp/Saturator.h"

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
    const auto* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;
    const auto release = releaseCoefficient.load (std::memory_order_relaxed);
    auto level = envelope.load (std::memory_order_relaxed);

    for (size_t i = 0; i < numSamples; ++i)
    {
        auto peak = std::abs (left[i]);

        if (right != nullptr)
            peak = juce::jmax (peak, std::abs (right[i]));

        level = level > peak ? (level - peak) * release + peak : peak;
    }

    // Written once per block: displays only need the latest value.
    envelope.store (level, std::memory_order_relaxed);
}

} // namespace vesk
