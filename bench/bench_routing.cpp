// Times the routing blocks of the audio road on 60 s of stereo noise at 48 kHz in 512-sample
// blocks, and compares each with a plain buffer copy measured in the same run.

#include "dsp/MidSideMatrix.h"
#include "dsp/OversamplingManager.h"
#include "dsp/ThreeBandSplitter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr int blockSize = 512;
// 60 s at 48 kHz is 2,880,000 samples per channel, which is exactly 5625 blocks of 512, so every
// block timed below is full length.
constexpr int numSamples = 60 * 48000;
constexpr int repeats = 3;

// Being volatile, every write to sink must happen, so the output samples read after each pass are
// observed and the timed processing cannot be dropped as unused.
volatile float sink = 0.0f;

juce::dsp::AudioBlock<float> blockAt (juce::AudioBuffer<float>& buffer, int start)
{
    // The last block is clamped to whatever remains of the buffer, which keeps the sub-block
    // inside it for any sample count.
    const auto length = (size_t) std::min (blockSize, buffer.getNumSamples() - start);
    // The sub-block views the buffer's own memory, so the input and output blocks cover the same
    // sample range of two separate buffers.
    return juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, length);
}

/** Best of a few passes over the whole signal, in nanoseconds per stereo sample frame. */
double timePerFrame (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                     const std::function<void (juce::dsp::AudioBlock<float>, juce::dsp::AudioBlock<float>)>& processBlock)
{
    // This starts far above any measurable duration, so the first pass always sets it.
    double best = 1.0e300;

    for (int pass = 0; pass < repeats; ++pass)
    {
        const auto begin = std::chrono::steady_clock::now();

        for (int start = 0; start < numSamples; start += blockSize)
            processBlock (blockAt (input, start), blockAt (output, start));

        const auto end = std::chrono::steady_clock::now();
        // Keeping the fastest pass discards passes slowed by other work on the machine.
        best = std::min (best, (double) std::chrono::duration_cast<std::chrono::nanoseconds> (end - begin).count());
        sink = sink + output.getSample (0, numSamples / 2) + output.getSample (1, numSamples - 1);
    }

    // The time is divided by frames, not channel samples, so each figure covers both channels: a
    // best pass of 30 ms gives 30e6 / 2,880,000 ≈ 10.4 ns.
    return best / numSamples;
}

void printRow (const char* name, double nanoseconds, double copyNanoseconds)
{
    // The ratio to the copy makes the copy's own row read 1.0.
    std::printf ("%-28s %10.2f ns/sample %10.1f x copy\n", name, nanoseconds, nanoseconds / copyNanoseconds);
}
} // namespace

int main()
{
    juce::AudioBuffer<float> input (numChannels, numSamples), output (numChannels, numSamples);
    // A fixed seed gives the same noise on every run.
    juce::Random random (1234);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    output.clear();

    // The copy is timed first because it is the baseline for every ratio printed.
    const auto copy = timePerFrame (input, output, [] (juce::dsp::AudioBlock<float> in, juce::dsp::AudioBlock<float> out)
    {
        out.copyFrom (in);
    });

    ThreeBandSplitter splitter;
    splitter.setCrossoverFrequencies (160.0f, 3500.0f);
    splitter.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });

    const auto split = timePerFrame (input, output, [&splitter] (juce::dsp::AudioBlock<float> in, juce::dsp::AudioBlock<float> out)
    {
        splitter.split (in);
        splitter.sumAllBands (out);
    });

    MidSideMatrix midSide;
    // It is sized to blockSize, the longest block timePerFrame ever passes.
    midSide.resize (blockSize);

    const auto matrix = timePerFrame (input, output, [&midSide] (juce::dsp::AudioBlock<float> in, juce::dsp::AudioBlock<float> out)
    {
        midSide.encode (in);
        midSide.decode (out);
    });

    std::printf ("60 s of stereo noise at 48 kHz, %d-sample blocks, best of %d passes; "
                 "ns per host-rate sample frame (both channels)\n\n", blockSize, repeats);
    printRow ("plain copy", copy, copy);
    printRow ("splitter split + sum", split, copy);
    printRow ("mid/side encode + decode", matrix, copy);

    OversamplingManager oversampling;
    oversampling.prepare (sampleRate, blockSize, numChannels);

    for (int index = 0; index < OversamplingManager::numOversamplers; ++index)
    {
        // Each index is selected and reset before its timing, then its factor and latency are
        // printed with the row.
        oversampling.setIndex (index);
        oversampling.resetCurrentOversampler();

        const auto roundTrip = timePerFrame (input, output, [&oversampling] (juce::dsp::AudioBlock<float> in, juce::dsp::AudioBlock<float> out)
        {
            oversampling.processSamplesUp (in);
            oversampling.processSamplesDown (out);
        });

        char name[64];
        // snprintf truncates the name to fit 64 bytes rather than overrun it.
        std::snprintf (name, sizeof (name), "oversampling %2dx up + down", oversampling.getFactor());
        printRow (name, roundTrip, copy);
        std::printf ("%-28s %10d samples latency\n", "", oversampling.getLatency());
    }

    // Reading sink here makes the program's result depend on the processed output.
    return sink == 12345.0f ? 1 : 0;
}
