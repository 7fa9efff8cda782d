/*
 * Keeps five JUCE oversamplers, one per factor from 1x to 16x, and sends host blocks through
 * whichever one the index selects. createOversamplers builds them, and prepare rebuilds them and
 * initialises them for the host block size. processSamplesUp and then processSamplesDown wrap the
 * oversampled work. Every public method takes the same critical section, so a factor change never
 * lands between the up and down passes. getCurrent takes no lock of its own, and the methods here
 * that call it already hold it.
 */
#include "dsp/OversamplingManager.h"

namespace
{
// JUCE's oversamplers only assert on larger blocks and would write past their buffers.
template <typename SampleType>
juce::dsp::AudioBlock<SampleType> limitToPrepared (const juce::dsp::AudioBlock<SampleType>& block, int numChannels, int numSamples)
{
    // Clamps both dimensions to what prepare() saw: a 4-channel, 1024-sample block with 2 channels
    // and 512 samples prepared becomes 2 by 512. With nothing prepared, the result has no samples.
    return block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), (size_t) numChannels))
                .getSubBlock (0, juce::jmin (block.getNumSamples(), (size_t) numSamples));
}
} // namespace

OversamplingManager::OversamplingManager()
{
    // Two channels so that the getters can answer before prepare(). preparedBlockSize stays 0
    // until then.
    createOversamplers (2);
}

void OversamplingManager::createOversamplers (int numChannels)
{
    const juce::ScopedLock sl (lock);
    oversamplers.clear();
    // Zeroed so that limitToPrepared cuts blocks to no samples until prepare() initialises the new
    // oversamplers.
    preparedBlockSize = 0;

    // JUCE's oversampler needs at least one channel.
    const auto channels = (size_t) juce::jmax (1, numChannels);

    // Exponent i gives factor 2 to the power i, so index 0 passes audio through. The two trailing
    // flags ask for maximum-quality filters and whole-sample latency.
    for (size_t exponent = 0; exponent < (size_t) numOversamplers; ++exponent)
        oversamplers.add (new juce::dsp::Oversampling<float> (channels, exponent,
                                                              juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true, true));
}

void OversamplingManager::prepare (double, int maximumBlockSize, int numChannels)
{
    createOversamplers (numChannels);

    const juce::ScopedLock sl (lock);
    preparedChannels = juce::jmax (1, numChannels);
    preparedBlockSize = juce::jmax (0, maximumBlockSize);

    for (auto* oversampler : oversamplers)
        oversampler->initProcessing ((size_t) preparedBlockSize);
}

void OversamplingManager::setIndex (int newIndex)
{
    const juce::ScopedLock sl (lock);
    // Clamped to the five slots: 7 becomes 4 (16x) and -1 becomes 0.
    currentIndex = juce::jlimit (0, numOversamplers - 1, newIndex);
}

int OversamplingManager::getIndex() const
{
    const juce::ScopedLock sl (lock);
    return currentIndex;
}

juce::dsp::Oversampling<float>* OversamplingManager::getCurrent() const
{
    return oversamplers[currentIndex];
}

void OversamplingManager::resetCurrentOversampler()
{
    const juce::ScopedLock sl (lock);

    if (auto* oversampler = getCurrent())
        oversampler->reset();
}

int OversamplingManager::getFactor() const
{
    const juce::ScopedLock sl (lock);

    if (auto* oversampler = getCurrent())
        return (int) oversampler->getOversamplingFactor();

    return 1;
}

int OversamplingManager::getLatency() const
{
    const juce::ScopedLock sl (lock);

    if (auto* oversampler = getCurrent())
        return (int) oversampler->getLatencyInSamples();

    return 0;
}

int OversamplingManager::getMaximumLatency() const
{
    const juce::ScopedLock sl (lock);

    int largest = 0;
    // Scans all five rather than only the current one, so the result does not depend on which
    // factor is chosen.
    for (auto* oversampler : oversamplers)
        largest = juce::jmax (largest, (int) oversampler->getLatencyInSamples());

    return largest;
}

juce::dsp::AudioBlock<float> OversamplingManager::processSamplesUp (const juce::dsp::AudioBlock<const float>& block)
{
    const juce::ScopedLock sl (lock);

    if (auto* oversampler = getCurrent())
    {
        return oversampler->processSamplesUp (limitToPrepared (block, preparedChannels, preparedBlockSize));
    }

    return {};
}

void OversamplingManager::processSamplesDown (juce::dsp::AudioBlock<float>& block)
{
    const juce::ScopedLock sl (lock);

    if (auto* oversampler = getCurrent())
    {
        // processSamplesDown takes a non-const reference, hence the named copy of the limited
        // view.
        auto limited = limitToPrepared (block, preparedChannels, preparedBlockSize);
        oversampler->processSamplesDown (limited);
    }
}
