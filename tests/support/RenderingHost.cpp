// A host that keeps rendering: it loads plug-in files through JUCE's VST3 and VST2 hosting, as a
// DAW playing a project does, and processes blocks through every one of them until told to stop.
// The tests of the installation keep it running while they install over the files it loaded.
//
//   vorn_rendering_host READY_FILE STOP_FILE PLUGIN...     (a folder ending in .vst3 is a VST3 bundle,
//                                                           anything else a VST2 file)
//
// It writes READY_FILE once every plug-in has rendered a block, and stops cleanly when STOP_FILE
// appears (exit 0, "rendered N blocks"); it exits 1 when a plug-in does not load and 2 when nobody
// stops it within ten minutes. A host that dies of a signal meanwhile shows it in its exit status.
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (path.endsWithIgnoreCase (".vst3"))
        format = std::make_unique<juce::VST3PluginFormat>();
    else
        format = std::make_unique<juce::VSTPluginFormat>();

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, path);
    if (types.isEmpty())
    {
        std::cerr << "vorn_rendering_host: no plug-in found in " << path << "\n";
        return {};
    }

    juce::String error;
    auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        std::cerr << "vorn_rendering_host: " << path << ": " << error << "\n";
    return instance;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: vorn_rendering_host READY_FILE STOP_FILE PLUGIN...\n";
        return 64;
    }

    const juce::File readyFile { juce::String (argv[1]) };
    const juce::File stopFile { juce::String (argv[2]) };
    juce::ScopedJuceInitialiser_GUI juceRunning;

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 3; i < argc; ++i)
    {
        auto plugin = load (juce::String (argv[i]));
        if (plugin == nullptr)
            return 1;
        plugin->enableAllBuses();
        plugin->prepareToPlay (sampleRate, blockSize);
        plugins.push_back (std::move (plugin));
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 10u * 60u * 1000u;
    long long blocks = 0;

    for (;;)
    {
        for (auto& plugin : plugins)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            plugin->processBlock (buffer, midi);
        }
        ++blocks;

        if (blocks == 1 && ! readyFile.replaceWithText ("rendering\n"))
        {
            std::cerr << "vorn_rendering_host: cannot write " << readyFile.getFullPathName() << "\n";
            return 1;
        }
        if (blocks % 16 != 0)
            continue;
        if (stopFile.exists())
            break;
        if (juce::Time::getMillisecondCounter() > giveUpAt)
        {
            std::cerr << "vorn_rendering_host: nobody stopped it\n";
            return 2;
        }
    }

    for (auto& plugin : plugins)
        plugin->releaseResources();
    plugins.clear();
    std::cout << "rendered " << blocks << " blocks\n";
    return 0;
}
