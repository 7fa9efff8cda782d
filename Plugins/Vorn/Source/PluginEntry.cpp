/*
 * Gives the plug-in wrapper a newly allocated processor.
 */
#include "PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TamrickAudioProcessor();
}
