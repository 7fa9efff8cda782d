/*
 * Loads plug-ins through JUCE's VST3 or VST2 hosting, builds them on the calling thread, and moves
 * their state chunks in and out as a host would. load uses a format object from makeFormat, while
 * buildOnThisThread uses one the caller supplies. The chunk functions use the format to choose
 * between the VST2 effect chunk and the IComponent text inside JUCE's VST3 host state.
 */
#include "support/PluginHost.h"

#include <gtest/gtest.h>

namespace PluginHost
{
std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    // Any value other than vst3 gives VST2.
    return std::make_unique<juce::VSTPluginFormat>();
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, const juce::String& path,
                                                 double sampleRate, int blockSize,
                                                 juce::PluginDescription* descriptionOut)
{
    const auto pluginFormat = makeFormat (format);

    const auto file = juce::File (path);
    const auto identifier = file.getFullPathName();
    // A missing file fails the calling test and returns null before any scan.
    if (! file.exists())
    {
        ADD_FAILURE() << "plug-in not built: " << identifier;
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        ADD_FAILURE() << name (format) << ": no plug-in found in " << identifier;
        return {};
    }

    juce::String error;
    // Only the first type found in the file is built, and any others are ignored.
    auto instance = pluginFormat->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    // A null instance fails the test, but the description is still copied out when one was asked
    // for.
    if (instance == nullptr)
        ADD_FAILURE() << name (format) << ": " << error;
    if (descriptionOut != nullptr)
        *descriptionOut = *types[0];
    return instance;
}

namespace
{
    /** Reaches the format's own building function, which JUCE's formats keep for the message
        thread; a pointer to a protected member may be formed through a class derived from it. */
    struct FormatBuilder : juce::AudioPluginFormat
    {
        static void build (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                           double sampleRate, int blockSize, PluginCreationCallback callback)
        {
            // The member pointer is named through FormatBuilder, which may do so because it
            // derives from AudioPluginFormat. Calling it on format still dispatches virtually to
            // that format's own createPluginInstance.
            const auto createPluginInstance = &FormatBuilder::createPluginInstance;
            (format.*createPluginInstance) (description, sampleRate, blockSize, std::move (callback));
        }
    };
} // namespace

std::unique_ptr<juce::AudioPluginInstance> buildOnThisThread (juce::AudioPluginFormat& format,
                                                              const juce::PluginDescription& description,
                                                              double sampleRate, int blockSize, juce::String& error)
{
    // JUCE's VST3 and VST2 formats call back before they return, on this thread.
    std::unique_ptr<juce::AudioPluginInstance> instance;
    // instance stays null if the callback has not run by the time build returns.
    FormatBuilder::build (format, description, sampleRate, blockSize,
                          [&] (std::unique_ptr<juce::AudioPluginInstance> built, const juce::String& message)
                          {
                              instance = std::move (built);
                              error = message;
                          });
    return instance;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::MemoryBlock getPluginChunk (Format format, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock chunk;

    if (format == Format::vst2)
    {
        // Passing false asks for the effect's bank chunk rather than a single program.
        juce::VSTPluginFormat::getChunkData (&plugin, chunk, false);
        return chunk;
    }

    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // Any failed step leaves chunk empty, whether the state is not JUCE's binary XML or the XML
    // has no IComponent child.
    if (auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = hostXml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

void setPluginChunk (Format format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    if (format == Format::vst2)
    {
        juce::VSTPluginFormat::setChunkData (&plugin, chunk.getData(), (int) chunk.getSize(), false);
        return;
    }

    // Builds the same VST3PluginState shape that getPluginChunk reads, with the chunk as base64
    // text under IComponent.
    juce::XmlElement hostXml ("VST3PluginState");
    hostXml.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (hostXml, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
} // namespace PluginHost
