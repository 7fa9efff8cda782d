// Times the built plug-in, loaded through JUCE's VST3 hosting as a host loads it, for every layout
// and oversampling factor on 10 s of stereo noise at 48 kHz in 512-sample blocks, with every
// parameter at its default except the layout and the factor; and, in the same run, the bare JUCE
// oversampling round trip (FIR equiripple, maximum quality, integer latency: up and down, nothing
// between) at each factor. Each road's passes alternate with the round trip's, so that both see
// the machine alike; figures are the best pass of each in thread CPU time: the real-time factor
// (RTF) is audio seconds per CPU second, the ratio is road time / round trip time.
//
// Goals: Single Band at most 1.5 times the round trip at 2x and 1.2 times at 16x; Multi Band at
// most 2.5 times at 16x; at Off the default road at least 500 times real time (about 40 ns per
// stereo frame), with both loudness meters, the level data and the collectors running.
//
// "bench_processor <layout> <oversampling index> [mode]" times that one road alone (every section
// in that mode, else the default) with its round trip, for a profiler. VORN_BENCH_VST3=<path>
// times another build of the plug-in instead of this one.

#include "ParameterIDs.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 10;
constexpr int numChannels = 2;
constexpr int blockSize = 512;
constexpr int numSamples = (int) sampleRate * seconds;
constexpr int passes = 7;
constexpr int numFactors = 5;
constexpr int numModes = 5;

volatile float sink = 0.0f;

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** CPU time of one pass over the signal; each block is copied from the noise into a block-sized
    work buffer first, for the road and the round trip alike. */
double passSeconds (const juce::AudioBuffer<float>& noise, juce::AudioBuffer<float>& work,
                    const std::function<void (juce::AudioBuffer<float>&)>& processBlock)
{
    const auto start = threadSeconds();

    for (int offset = 0; offset + blockSize <= numSamples; offset += blockSize)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            work.copyFrom (ch, 0, noise, ch, offset, blockSize);
        processBlock (work);
    }

    const auto elapsed = threadSeconds() - start;
    sink = sink + work.getSample (0, blockSize / 2);
    return elapsed;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    // VORN_BENCH_VST3 names another build of the plug-in, to compare two builds on one machine.
    const auto* other = std::getenv ("VORN_BENCH_VST3");
    const auto path = juce::File (other != nullptr ? other : VORN_PLUGIN_VST3).getFullPathName();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    if (types.isEmpty())
    {
        std::fprintf (stderr, "no plug-in found in %s\n", path.toRawUTF8());
        std::exit (1);
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path.toRawUTF8(), error.toRawUTF8());
        std::exit (1);
    }

    return instance;
}

/** Sets the hosted choice parameters whose names end with `nameEnd` to a choice's index. */
void setChoice (juce::AudioPluginInstance& plugin, const juce::String& nameEnd, int index, int numChoices)
{
    auto found = false;

    for (auto* parameter : plugin.getParameters())
    {
        if (parameter->getName (100).endsWith (nameEnd))
        {
            parameter->setValueNotifyingHost ((float) index / (float) (numChoices - 1));
            found = true;
        }
    }

    if (! found)
    {
        std::fprintf (stderr, "no parameter named ...%s\n", nameEnd.toRawUTF8());
        std::exit (1);
    }
}

struct Timing
{
    double road = 1.0e300, roundTrip = 1.0e300;
};

/** The road of one layout and factor and the bare round trip at that factor, their passes taken
    in turn so that both see the machine alike; the best pass of each counts. */
Timing timeRoad (const juce::AudioBuffer<float>& noise, int layout, int factorIndex, int mode = -1)
{
    auto plugin = loadPlugin();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    plugin->setBusesLayout (stereo);
    plugin->prepareToPlay (sampleRate, blockSize);

    setChoice (*plugin, "Layout", layout, ParameterIDs::layoutChoices.size());
    setChoice (*plugin, "Oversampling", factorIndex, numFactors);

    if (mode >= 0)
        setChoice (*plugin, " Type", mode, numModes);

    // The parameter changes reach the plug-in with the next blocks, which re-prepare its chain.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> work (numChannels, blockSize);
    for (int i = 0; i < 4; ++i)
    {
        work.clear();
        plugin->processBlock (work, midi);
    }

    if (std::getenv ("VORN_BENCH_VERBOSE") != nullptr)
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == "Layout" || parameter->getName (100) == "Oversampling")
                std::printf ("%s = %s, latency %d\n", parameter->getName (100).toRawUTF8(),
                             parameter->getCurrentValueAsText().toRawUTF8(), plugin->getLatencySamples());

    juce::dsp::Oversampling<float> oversampling ((size_t) numChannels, (size_t) factorIndex,
                                                 juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                 true, true);
    oversampling.initProcessing ((size_t) blockSize);

    const auto road = [&] (juce::AudioBuffer<float>& block)
    {
        midi.clear();
        plugin->processBlock (block, midi);
    };

    const auto roundTrip = [&] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        oversampling.processSamplesUp (block);
        oversampling.processSamplesDown (block);
    };

    Timing best;
    for (int pass = 0; pass < passes; ++pass)
    {
        best.roundTrip = std::min (best.roundTrip, passSeconds (noise, work, roundTrip));
        best.road = std::min (best.road, passSeconds (noise, work, road));
    }

    plugin->releaseResources();
    return best;
}

/** The default road at Off in this process, with the waveform rows as wide as an open editor
    makes them (a host-loaded plug-in without its editor has no waveform to feed). */
double timeDefaultRoadWithWaveform (const juce::AudioBuffer<float>& noise)
{
    TamrickAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.waveformCollector.setWidth (1000);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> work (numChannels, blockSize);
    auto best = 1.0e300;

    for (int pass = 0; pass < passes; ++pass)
        best = std::min (best, passSeconds (noise, work, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); }));

    return best;
}

struct Goal
{
    int layout, factorIndex;
    double maximumRatio;
};

// The Off goal is a real-time factor, the others ratios to the round trip.
constexpr Goal ratioGoals[] { { ParameterIDs::singleBand, 1, 1.5 }, { ParameterIDs::singleBand, 4, 1.2 },
                              { ParameterIDs::multiBand, 4, 2.5 } };
constexpr double minimumRealTimeFactorAtOff = 500.0;

const Goal* goalFor (int layout, int factorIndex)
{
    for (const auto& goal : ratioGoals)
        if (goal.layout == layout && goal.factorIndex == factorIndex)
            return &goal;

    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    // The plug-in writes its settings and log under HOME; keep the bench's apart from the user's.
    char home[] = "/tmp/vorn-bench-home-XXXXXX";
    if (mkdtemp (home) != nullptr)
        setenv ("HOME", home, 1);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::AudioBuffer<float> noise (numChannels, numSamples);
    juce::Random random (1234);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (ch, i, 0.95f * (random.nextFloat() * 2.0f - 1.0f));

    if (argc >= 3)
    {
        const auto layout = juce::jlimit (0, 3, std::atoi (argv[1]));
        const auto factorIndex = juce::jlimit (0, numFactors - 1, std::atoi (argv[2]));
        const auto mode = argc > 3 ? std::atoi (argv[3]) : -1;
        const auto timing = timeRoad (noise, layout, factorIndex, mode);
        const auto road = timing.road, bare = timing.roundTrip;
        std::printf ("%s, oversampling index %d, mode %d: RTF %.1f (%.1f ns per stereo frame), "
                     "round trip RTF %.1f, ratio %.2f\n",
                     ParameterIDs::layoutChoices[layout].toRawUTF8(), factorIndex, mode,
                     seconds / road, 1.0e9 * road / numSamples, seconds / bare, road / bare);
        return 0;
    }

    const auto choices = getOversamplingChoices();
    const auto numLayouts = ParameterIDs::layoutChoices.size();
    std::vector<std::array<Timing, numFactors>> timings ((size_t) numLayouts);
    double roundTrip[numFactors];

    for (int f = 0; f < numFactors; ++f)
    {
        roundTrip[f] = 1.0e300;

        for (int layout = 0; layout < numLayouts; ++layout)
        {
            timings[(size_t) layout][(size_t) f] = timeRoad (noise, layout, f);
            roundTrip[f] = std::min (roundTrip[f], timings[(size_t) layout][(size_t) f].roundTrip);
        }
    }

    std::printf ("The built VST3 through JUCE's hosting, default parameters but layout and factor.\n");
    std::printf ("%d s of stereo noise at 48 kHz, %d-sample blocks, best of %d passes in thread CPU time,\n", seconds, blockSize, passes);
    std::printf ("each road's passes taken in turn with the passes of the bare oversampling round trip at its factor.\n");
    std::printf ("RTF = audio seconds per CPU second; ratio = road time / round trip time of the same turns\n\n");

    std::printf ("%-22s", "");
    for (int f = 0; f < numFactors; ++f)
        std::printf ("  %12s", choices[f].toRawUTF8());
    std::printf ("\n%-22s", "bare round trip  RTF");
    for (int f = 0; f < numFactors; ++f)
        std::printf ("  %12.1f", seconds / roundTrip[f]);
    std::printf ("\n");

    int goals = 0, misses = 0;
    const auto mark = [&] (bool met)
    {
        ++goals;
        misses += met ? 0 : 1;
        return met ? " ok" : " MISS";
    };

    for (int layout = 0; layout < numLayouts; ++layout)
    {
        const auto& road = timings[(size_t) layout];

        char cell[32];
        std::printf ("%-17s RTF", ParameterIDs::layoutChoices[layout].toRawUTF8());
        for (int f = 0; f < numFactors; ++f)
        {
            const auto rtf = seconds / road[(size_t) f].road;
            const bool goal = layout == ParameterIDs::singleBand && f == 0;
            std::snprintf (cell, sizeof (cell), "%.1f%s", rtf, goal ? mark (rtf >= minimumRealTimeFactorAtOff) : "");
            std::printf ("  %12s", cell);
        }

        std::printf ("\n%-17s ratio  %12s", "", "");
        for (int f = 1; f < numFactors; ++f)
        {
            const auto ratio = road[(size_t) f].road / road[(size_t) f].roundTrip;
            const auto* goal = goalFor (layout, f);
            std::snprintf (cell, sizeof (cell), "%.2f%s", ratio, goal != nullptr ? mark (ratio <= goal->maximumRatio) : "");
            std::printf ("  %12s", cell);
        }

        std::printf ("\n%-17s ns/frame", "");
        for (int f = 0; f < numFactors; ++f)
            std::printf ("  %12.1f", 1.0e9 * road[(size_t) f].road / numSamples);
        std::printf ("\n");
    }

    const auto withWaveform = timeDefaultRoadWithWaveform (noise);
    std::printf ("\nSingle Band at Off in this process, waveform rows 1000 px wide: RTF %.1f, %.1f ns/frame\n",
                 seconds / withWaveform, 1.0e9 * withWaveform / numSamples);

    std::printf ("\ngoals: Single Band RTF >= %.0f at Off, ratio <= 1.5 at 2x and <= 1.2 at 16x; Multi Band ratio <= 2.5 at 16x\n",
                 minimumRealTimeFactorAtOff);
    std::printf ("%d of %d goals missed\n", misses, goals);
    return sink == 12345.0f ? 1 : 0;
}
