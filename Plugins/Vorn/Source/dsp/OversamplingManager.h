#pragma once

#include <juce_dsp/juce_dsp.h>

/** Holds one oversampler for each choice of the oversampling parameter (1x, 2x, 4x, 8x and
    16x) and runs the current one around the clipper sections. All five exist and are prepared
    together, so switching the factor only changes which one is used and never allocates.
*/
class OversamplingManager
{
public:
    static constexpr int numOversamplers = 5;
    static constexpr int maximumFactor = 1 << (numOversamplers - 1);

    OversamplingManager();

    /** Rebuilds the five oversamplers for this channel count; they need prepare() before use. */
    void createOversamplers (int numChannels);

    /** Rebuilds and initialises all five for the host's maximum block size. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Chooses the oversampler in use: 0 is off, i oversamples by 2 to the power i. */
    void setIndex (int newIndex);
    int getIndex() const;

    /** Clears the current oversampler's filter and delay states. The oversampled chain is
        re-prepared after every switch, and calls this then, so that an oversampler used
        earlier does not replay the audio it held when it was left. Does not allocate. */
    void resetCurrentOversampler();

    /** The current oversampling factor: 1, 2, 4, 8 or 16. */
    int getFactor() const;

    /** The current oversampler's latency in whole host-rate samples. */
    int getLatency() const;

    /** The largest latency of the five, in whole host-rate samples (known after prepare()). */
    int getMaximumLatency() const;

    /** Oversamples a host-rate block. The returned block belongs to the oversampler and is
        factor times longer; it is empty before prepare(). Channels and samples beyond those
        prepared are left out rather than overrunning the oversamplers' buffers. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& block);

    /** Brings the oversampled signal back into the host-rate block, delay-compensated to a whole
        number of samples. Leaves the block untouched before prepare(). */
    void processSamplesDown (juce::dsp::AudioBlock<float>& block);

private:
    juce::dsp::Oversampling<float>* getCurrent() const;

    juce::OwnedArray<juce::dsp::Oversampling<float>> oversamplers;
    int currentIndex = 2;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversamplingManager)
};
