// Cost of the audio-side meters per block: 60 s of stereo noise at 48 kHz in 512-sample blocks,
// each meter timed over the whole signal, against a plain copy of the same blocks in this run.

#include "analysis/LevelData.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/SpectrumAccumulator.h"
#include "analysis/WaveformCollector.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int seconds = 60;
constexpr int runs = 5;

/** The best of several runs over every block of the signal, in nanoseconds. */
double timeBlocks (const juce::AudioBuffer<float>& signal, const std::function<void (const juce::AudioBuffer<float>&)>& process)
{
    // Starting far above any real timing lets the first run always replace it, so jmin ends up
    // keeping the fastest of the runs.
    auto best = 1.0e300;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();

        // Only whole blocks are processed. 2,880,000 samples divide into exactly 5625 blocks of
        // 512, so no tail is left out.
        for (int position = 0; position + blockSize <= signal.getNumSamples(); position += blockSize)
        {
            // This JUCE constructor refers to the signal's own channel data from position onward
            // rather than allocating. The const_cast only satisfies its non-const pointer type,
            // since every callback here reads the block.
            const juce::AudioBuffer<float> block (const_cast<float* const*> (signal.getArrayOfReadPointers()),
                                                  numChannels, position, blockSize);
            process (block);
        }

        // Elapsed wall time of one run in nanoseconds, measured on the steady clock so clock
        // adjustments cannot skew it.
        const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        best = juce::jmin (best, elapsed);
    }

    return best;
}
} // namespace

int main()
{
    // 48000 × 60 gives 2,880,000 samples per channel.
    const auto numSamples = (int) sampleRate * seconds;
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    // A fixed seed makes every meter see the same noise on every run.
    juce::Random random (2024);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

    // One block-sized target, reused for every block, so the baseline measures copying without
    // allocation.
    juce::AudioBuffer<float> copy (numChannels, blockSize);
    auto checksum = 0.0f;

    const auto copyTime = timeBlocks (signal, [&] (const juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            copy.copyFrom (channel, 0, block, channel, 0, blockSize);

        // The copied data is read and printed at the end, so the copy loop has a visible result.
        checksum += copy.getSample (1, blockSize - 1);
    });

    LoudnessMeter loudness;
    LoudnessReadout readout;
    loudness.prepare (sampleRate, numChannels, blockSize, 30);

    LevelData levels[2];
    levels[0].prepare (sampleRate, 300.0f);
    levels[1].prepare (sampleRate, 300.0f);

    WaveformCollector waveform;
    waveform.addRowWithColourId (0x5000000, 0, 0.0f);
    waveform.addRowWithColourId (0x5000005, 1, 100.0f);
    waveform.prepare (sampleRate, 5.0f);
    waveform.setWidth (1000);

    SpectrumAccumulator spectrum;
    spectrum.prepare (sampleRate);

    struct Measurement
    {
        const char* name;
        double nanoseconds;
    };

    // Each timeBlocks call runs as the array is initialised, in listed order, after the copy
    // baseline.
    const Measurement measurements[] {
        { "plain copy", copyTime },
        { "LoudnessMeter::processBlock + readout", timeBlocks (signal, [&] (const auto& block)
            {
                loudness.processBlock (block);
                // Filling the readout every block keeps its cost in the figure, and leaves
                // integrated covering the last full run for the final print.
                loudness.fillReadout (readout);
            }) },
        { "LevelData::pushStereoBlock", timeBlocks (signal, [&] (const auto& block)
            {
                LevelData::pushStereoBlock (levels, juce::dsp::AudioBlock<const float> (block));
            }) },
        { "WaveformCollector::pushBlock (one row)", timeBlocks (signal, [&] (const auto& block)
            {
                waveform.pushBlock (1, juce::dsp::AudioBlock<const float> (block), 1.0f);
            }) },
        { "SpectrumAccumulator::pushBlock", timeBlocks (signal, [&] (const auto& block)
            {
                spectrum.pushBlock (juce::dsp::AudioBlock<const float> (block));
            }) },
    };

    // Integer division drops a partial block the same way the timing loop does. Here that gives
    // 5625 × 512 = 2,880,000.
    const auto frames = (double) (numSamples / blockSize * blockSize);
    std::printf ("%d s of stereo noise at %.0f Hz in %d-sample blocks, best of %d runs\n",
                 seconds, sampleRate, blockSize, runs);
    std::printf ("%-40s %16s %12s\n", "", "ns per sample", "x copy");

    for (const auto& m : measurements)
        std::printf ("%-40s %16.3f %12.1f\n", m.name, m.nanoseconds / frames, m.nanoseconds / copyTime);

    std::printf ("(a sample is one stereo sample position; integrated %.1f LUFS, checksum %g)\n",
                 (double) readout.integrated.load(), (double) checksum);
    return 0;
}
