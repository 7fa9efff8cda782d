#include "vesk/dsp/AudioEffect.h"

namespace vesk
{

AudioEffect::~AudioEffect() = default;

void AudioEffect::prepare (const juce::dsp::ProcessSpec& spec)
{
    prepareEffect (spec);
    bumpChangeCounter();
}

void AudioEffect::reset() {}

void AudioEffect::bumpChangeCounter() noexcept
{
    // Only one thread bumps at a time (callers hold the processing lock); displays just read.
    const auto old = changeCounter.load (std::memory_order_relaxed);
    changeCounter.store (old >= maxChangeCounter ? 0 : old + 1, std::memory_order_relaxed);
}

} // namespace vesk
