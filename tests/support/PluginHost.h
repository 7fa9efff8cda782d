#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads built plug-ins through JUCE's own VST3 and VST2 hosting, as a host would. */
namespace PluginHost
{
enum class Format { vst3, vst2 };

inline const char* name (Format f) { return f == Format::vst3 ? "VST3" : "VST2"; }

/** Loads the first plug-in in the file; fails the calling test with JUCE's message on error. */
std::unique_ptr<juce::AudioPluginInstance> load (Format format, const juce::String& path,
                                                 double sampleRate = 48000.0, int blockSize = 512,
                                                 juce::PluginDescription* descriptionOut = nullptr);

/** Runs the message loop for a while, so asynchronous host notifications arrive. */
void pumpMessages (int milliseconds);
} // namespace PluginHost
