/*
 * Measures the sample peak and the true peak at the processor's output, with the dense demo mix
 * driven over a hard Post ceiling, and prints decibel figures for the manual. measure builds the
 * mix once and keeps it for later calls. It sets four parameters on a fresh processor through the
 * text they display, plays the mix through PresetFigures::play, releases the processor's resources
 * and returns both peaks. format turns one such figure into signed two-decimal text.
 */
#include "CeilingPeaks.h"

#include "DemoSignals.h"
#include "PresetFigures.h"

#include "PluginProcessor.h"

namespace CeilingPeaks
{
namespace
{
    void setAsShown (TamrickAudioProcessor& processor, const juce::String& id, const juce::String& text)
    {
        // The parameter is set from the text the plug-in would show for it, and the host is
        // notified; an id with no parameter is passed over without a word.
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }
} // namespace

Peaks measure (int oversamplingIndex)
{
    // Being static, the mix is made on the first call and reused by every later one, so each
    // oversampling choice is measured on the very same material.
    static const auto mix = DemoSignals::makeDenseMix (PresetFigures::sampleRate, seconds,
                                                       juce::Decibels::decibelsToGain (mixDecibels));
    TamrickAudioProcessor processor;

    const auto decibels = [] (float value) { return juce::String (value, 1) + "dB"; };
    setAsShown (processor, makeModeID (ParameterIDs::post), "Hard");
    setAsShown (processor, makeThresholdID (ParameterIDs::post), decibels (ceilingDecibels));
    setAsShown (processor, ParameterIDs::inGain, decibels (inGainDecibels));
    // The choice is set by its own label, so the index picks that label out of
    // getOversamplingChoices().
    setAsShown (processor, ParameterIDs::oversampling, getOversamplingChoices()[oversamplingIndex]);

    const auto output = PresetFigures::play (processor, mix);
    processor.releaseResources();
    return { PresetFigures::samplePeakDecibels (output), PresetFigures::truePeakDecibels (output) };
}

juce::String format (double decibels)
{
    // The magnitude is rounded before the sign is added, so a value such as -0.004, which rounds
    // to "0.00", is printed unsigned rather than as "-0.00".
    const auto text = juce::String (std::abs (decibels), 2);
    if (text == "0.00")
        return text;
    return (decibels < 0.0 ? "-" : "+") + text;
}
} // namespace CeilingPeaks
