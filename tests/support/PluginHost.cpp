#include "support/PluginHost.h"

#include <gtest/gtest.h>

namespace PluginHost
{
std::unique_ptr<juce::AudioPluginInstance> load (Format format, const juce::String& path,
                                                 double sampleRate, int blockSize,
                                                 juce::PluginDescription* descriptionOut)
{
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    if (format == Format::vst3)
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
    else
        pluginFormat = std::make_unique<juce::VSTPluginFormat>();

    const auto file = juce::File (path);
    const auto identifier = file.getFullPathName();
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
    auto instance = pluginFormat->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << name (format) << ": " << error;
    if (descriptionOut != nullptr)
        *descriptionOut = *types[0];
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
        juce::VSTPluginFormat::getChunkData (&plugin, chunk, false);
        return chunk;
    }

    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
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

    juce::XmlElement hostXml ("VST3PluginState");
    hostXml.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (hostXml, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
} // namespace PluginHost
