// Times the whole processor for every layout and oversampling factor on 20 s of stereo noise at
// 48 kHz in 512-sample blocks, and the bare oversampling round trip (up and down, no sections) at
// each factor in the same run. Figures are the best of several passes in thread CPU time:
// the real-time factor is audio seconds per CPU second, the ratio is road time / round trip time.
// "bench_processor <layout> <index> [mode]" times one road alone, for a profiler.
// Goals: the Single Band road at most 1.5 times the round trip, Multi Band at most 3 times.

#include "dsp/OversamplingManager.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 20;
constexpr int numChannels = 2;
constexpr int blockSize = 512;
constexpr int numSamples = (int) sampleRate * seconds;
constexpr int passes = 3;
constexpr int numFactors = OversamplingManager::numOversamplers;

volatile float sink = 0.0f;

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** Best CPU time of a few passes over the signal; each block is copied from the noise into a
    block-sized work buffer first, for the road and the round trip alike. */
double bestSeconds (const juce::AudioBuffer<float>& noise, const std::function<void (juce::AudioBuffer<float>&)>& processBlock)
{
    juce::AudioBuffer<float> work (numChannels, blockSize);
    double best = 1.0e300;

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto start = threadSeconds();

        for (int offset = 0; offset + blockSize <= numSamples; offset += blockSize)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                work.copyFrom (ch, 0, noise, ch, offset, blockSize);
            processBlock (work);
        }

        best = std::min (best, threadSeconds() - start);
        sink = sink + work.getSample (0, blockSize / 2);
    }

    return best;
}

void setParameter (TamrickAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

double timeRoad (const juce::AudioBuffer<float>& noise, int layout, int factorIndex, int mode = -1)
{
    TamrickAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    // Every section works: thresholds at -6 dB against noise peaking near full scale.
    for (const auto& section : processor.sections)
    {
        setParameter (processor, makeThresholdID (section.sectionId), -6.0f);
        if (mode >= 0)
            setParameter (processor, makeModeID (section.sectionId), (float) mode);
    }
    setParameter (processor, ParameterIDs::layout, (float) layout);
    setParameter (processor, ParameterIDs::oversampling, (float) factorIndex);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> warmUp (numChannels, blockSize);
    warmUp.clear();
    processor.processBlock (warmUp, midi);   // applies the oversampling change

    return bestSeconds (noise, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

double timeRoundTrip (const juce::AudioBuffer<float>& noise, int factorIndex)
{
    OversamplingManager oversampling;
    oversampling.prepare (sampleRate, blockSize, numChannels);
    oversampling.setIndex (factorIndex);
    oversampling.resetCurrentOversampler();

    return bestSeconds (noise, [&] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        oversampling.processSamplesUp (block);
        oversampling.processSamplesDown (block);
    });
}
} // namespace

int main (int argc, char** argv)
{
    // The processor writes its settings and log under HOME; keep the bench's apart from the user's.
    char home[] = "/tmp/vorn-bench-home-XXXXXX";
    if (mkdtemp (home) != nullptr)
        setenv ("HOME", home, 1);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::AudioBuffer<float> noise (numChannels, numSamples);
    juce::Random random (1234);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (ch, i, 0.95f * (random.nextFloat() * 2.0f - 1.0f));

    // "bench_processor <layout> <oversampling index> [mode]" times that one road (every section in
    // that mode, else the default), with the bare round trip, for profiling and comparisons.
    if (argc >= 3)
    {
        const auto layout = juce::jlimit (0, 3, std::atoi (argv[1]));
        const auto factorIndex = juce::jlimit (0, numFactors - 1, std::atoi (argv[2]));
        const auto mode = argc > 3 ? std::atoi (argv[3]) : -1;
        const auto road = timeRoad (noise, layout, factorIndex, mode);
        const auto bare = timeRoundTrip (noise, factorIndex);
        std::printf ("%s, oversampling index %d, mode %d: RTF %.1f, round trip RTF %.1f, ratio %.2f\n",
                     ParameterIDs::layoutChoices[layout].toRawUTF8(), factorIndex, mode,
                     seconds / road, seconds / bare, road / bare);
        return 0;
    }

    const auto choices = getOversamplingChoices();
    double roundTrip[numFactors];
    for (int f = 0; f < numFactors; ++f)
        roundTrip[f] = timeRoundTrip (noise, f);

    std::printf ("%d s of stereo noise at 48 kHz, %d-sample blocks, best of %d passes, thread CPU time\n", seconds, blockSize, passes);
    std::printf ("real-time factor = audio seconds per CPU second; ratio = road time / bare oversampling round trip time\n\n");

    std::printf ("%-22s", "");
    for (int f = 0; f < numFactors; ++f)
        std::printf ("  %16s", choices[f].toRawUTF8());
    std::printf ("\n%-22s", "bare round trip  RTF");
    for (int f = 0; f < numFactors; ++f)
        std::printf ("  %16.1f", seconds / roundTrip[f]);
    std::printf ("\n");

    int misses = 0;
    for (int layout = 0; layout < ParameterIDs::layoutChoices.size(); ++layout)
    {
        double road[numFactors];
        for (int f = 0; f < numFactors; ++f)
            road[f] = timeRoad (noise, layout, f);

        // The goals are set for the two layouts that bracket the road's cost.
        const auto goal = layout == ParameterIDs::singleBand ? 1.5 : layout == ParameterIDs::multiBand ? 3.0 : 0.0;

        std::printf ("%-17s RTF", ParameterIDs::layoutChoices[layout].toRawUTF8());
        for (int f = 0; f < numFactors; ++f)
            std::printf ("  %16.1f", seconds / road[f]);
        std::printf ("\n%-17s ratio", "");
        for (int f = 0; f < numFactors; ++f)
        {
            const auto ratio = road[f] / roundTrip[f];
            const bool missed = goal > 0.0 && ratio > goal;
            misses += missed ? 1 : 0;
            char cell[32];
            std::snprintf (cell, sizeof (cell), "%.2f%s", ratio, missed ? " MISS" : goal > 0.0 ? " ok" : "");
            std::printf ("  %16s", cell);
        }
        if (goal > 0.0)
            std::printf ("   (goal <= %.1f)", goal);
        std::printf ("\n");
    }

    std::printf ("\n%d of %d goal cells missed\n", misses, 2 * numFactors);
    return sink == 12345.0f ? 1 : 0;
}
