// A small plug-in on the framework's processor base. The hosting tests load it as VST3 and VST2
// to check buses, parameter texts and state handling independently of the product's DSP.
#include "ParameterIDs.h"
#include "StereoTestProcessor.h"

namespace
{
class TestPluginProcessor : public StereoTestProcessor
{
public:
    TestPluginProcessor()
        : StereoTestProcessor ([] (ParameterRegistry& parameters)
          {
              parameters.addBoolParameter ("enable", "Enable", "Disabled", "Enabled", true, false);
              parameters.addFloatParameter ("gain", "Gain", -24.0f, 24.0f, -6.0f, "dB");
              parameters.addChoiceParameter ("oversampling", "Oversampling", getOversamplingChoices(), 0);
              parameters.addFloatParameterWithText ("shape", "Shape", 0.0f, 1.0f, 0.5f, formatPercent, parsePercent);
          })
    {
        initialiseState();
    }

    void prepareToPlay (double, int) override {}

    void processAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (! getBoolParameterValue ("enable"))
            return;
        buffer.applyGain (juce::Decibels::decibelsToGain (apvts.getRawParameterValue ("gain")->load()));
    }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestPluginProcessor();
}
