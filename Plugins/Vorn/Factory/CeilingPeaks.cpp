#include "CeilingPeaks.h"

#include "DemoSignals.h"
#include "TruePeak.h"

#include "PluginProcessor.h"

namespace CeilingPeaks
{
namespace
{
    bool setAsShown (TamrickAudioProcessor& processor, const juce::String& id, const juce::String& text)
    {
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        return true;
    }
} // namespace

Peaks measure (int oversamplingIndex)
{
    constexpr int blockSize = 512;
    TamrickAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    const auto decibels = [] (float value) { return juce::String (value, 1) + "dB"; };
    setAsShown (processor, makeModeID (ParameterIDs::post), "Hard");
    setAsShown (processor, makeThresholdID (ParameterIDs::post), decibels (ceilingDecibels));
    setAsShown (processor, ParameterIDs::inGain, decibels (inGainDecibels));
    setAsShown (processor, ParameterIDs::oversampling, getOversamplingChoices()[oversamplingIndex]);

    auto audio = DemoSignals::makeGroove (sampleRate, seconds, juce::Decibels::decibelsToGain (grooveDecibels));
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }

    processor.releaseResources();
    return { juce::Decibels::gainToDecibels ((double) TruePeak::samplePeak (audio), -200.0),
             juce::Decibels::gainToDecibels ((double) TruePeak::truePeak (audio), -200.0) };
}

juce::String format (double decibels)
{
    const auto text = juce::String (std::abs (decibels), 2);
    if (text == "0.00")
        return text;
    return (decibels < 0.0 ? "-" : "+") + text;
}
} // namespace CeilingPeaks
