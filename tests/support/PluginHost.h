#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads built plug-ins through JUCE's own VST3 and VST2 hosting, as a host would. */
namespace PluginHost
{
enum class Format { vst3, vst2 };

inline const char* name (Format f) { return f == Format::vst3 ? "VST3" : "VST2"; }

#if defined(VORN_PLUGIN_VST3) && defined(VORN_PLUGIN_VST2)
/** The built Vorn plug-in file of this format. */
inline juce::String builtVorn (Format f) { return f == Format::vst3 ? VORN_PLUGIN_VST3 : VORN_PLUGIN_VST2; }
#endif

/** JUCE's hosting for this format. */
std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format);

/** Loads the first plug-in in the file; fails the calling test with JUCE's message on error. */
std::unique_ptr<juce::AudioPluginInstance> load (Format format, const juce::String& path,
                                                 double sampleRate = 48000.0, int blockSize = 512,
                                                 juce::PluginDescription* descriptionOut = nullptr);

/** Builds an instance of the described plug-in on the calling thread, whichever it is, as a host
    that builds plug-ins on a thread of its own does: JUCE's createInstanceFromDescription, called
    off the message thread, would hand the building to the message thread. Returns null with the
    format's message in error when the plug-in could not be built. */
std::unique_ptr<juce::AudioPluginInstance> buildOnThisThread (juce::AudioPluginFormat& format,
                                                              const juce::PluginDescription& description,
                                                              double sampleRate, int blockSize, juce::String& error);

/** Runs the message loop for a while, so asynchronous host notifications arrive. */
void pumpMessages (int milliseconds);

/** The plug-in's own state chunk as the plug-in wrote it: for VST3 the component state inside
    the host's state (which may end with JUCE's private data), for VST2 the effect's chunk. */
juce::MemoryBlock getPluginChunk (Format format, juce::AudioPluginInstance& plugin);

/** Hands these bytes to the plug-in as its state chunk, unchanged, as a host restoring a project
    does: for VST3 as the component state, for VST2 as the effect's bank chunk. */
void setPluginChunk (Format format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk);
} // namespace PluginHost
