#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "quorvane/BoundedPropertiesFile.h"
#include "quorvane/PresetManager.h"
#include "quorvane/QuorvaneLogger.h"
#include "quorvane/ToastManager.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane
{
/** The maker's reusable processor: owns the parameter tree and the framework's services, registers
    parameters with fixed text formats, answers the host's fixed questions and hands each audio
    block to the product's processAudioBlock. */
class QuorvaneProcessor : public juce::AudioProcessor,
                          public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Collects a processor's parameters, in the order they are added (the host's order), before
        its parameter tree is built: the tree is built with all of them and its state at once. */
    class ParameterRegistry
    {
    public:
        using ValueToText = std::function<juce::String (float)>;
        using TextToValue = std::function<float (const juce::String&)>;

        void addParameter (const juce::String& parameterID, const juce::String& name,
                           juce::NormalisableRange<float> range, float defaultValue,
                           ValueToText valueToText, bool listen, TextToValue textToValue = {});

        void addFloatParameter (const juce::String& parameterID, const juce::String& name,
                                float minimum, float maximum, float defaultValue, const juce::String& unit);

        /** The variant with a skew, a number of decimals for its text and a listen flag. */

        void addFloatParameter (const juce::String& parameterID, const juce::String& name,
                                float minimum, float maximum, float defaultValue, const juce::String& unit,
                                float skew, int decimals, bool listen);

        void addFloatParameterWithText (const juce::String& parameterID, const juce::String& name,
                                        float minimum, float maximum, float defaultValue,
                                        ValueToText valueToText, TextToValue textToValue = {});

        void addChoiceParameter (const juce::String& parameterID, const juce::String& name,
                                 const juce::StringArray& choices, int defaultIndex);

        void addBoolParameter (const juce::String& parameterID, const juce::String& name,
                               const juce::String& offText, const juce::String& onText,
                               bool defaultValue, bool listen = true);

    private:
        friend class QuorvaneProcessor;

        void addParameterWithRange (const juce::String& parameterID, const juce::String& name,
                                    juce::NormalisableRange<float> range, float defaultValue,
                                    ValueToText valueToText, bool listen, TextToValue textToValue);

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        juce::StringArray listenedIDs;
        std::vector<std::shared_ptr<std::atomic<const juce::AudioParameterFloat*>>> values;
    };

    /** Adds the product's parameters. It runs before any member of the processor is built, so it
        reaches nothing but the registry (a static function of the product). */
    using ParameterRegistration = std::function<void (ParameterRegistry&)>;

    explicit QuorvaneProcessor (const juce::AudioProcessor::BusesProperties& buses,
                                const ParameterRegistration& registerParameters = {});
    ~QuorvaneProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String&, float) override {}

    //==============================================================================
    /** Hooks around state capture and restore; empty in the base. */
    virtual void stateCaptured (juce::ValueTree&, bool /*isDefault*/) {}
    virtual void aboutToSaveState (bool /*isPreset*/, bool /*isDefault*/) {}
    virtual void aboutToLoadState (bool /*isPreset*/, bool /*isInitial*/) {}
    virtual void stateSaved (bool /*isPreset*/, bool /*isDefault*/) {}
    virtual void stateLoaded (bool /*isPreset*/, bool /*isInitial*/) {}

    /** The product's audio processing, on the audio thread under JUCE's callback lock. */
    virtual void processAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    //==============================================================================
    juce::dsp::ProcessSpec getProcessSpec (double sampleRate, int blockSize) const;
    bool getBoolParameterValue (const juce::String& parameterID) const;

    /** Calls parameterChanged for every parameter in the order they were added, with its value in
        its own range; unlike the tree's notifications this includes unlistened ones. */
    void notifyAllParameters();

    BoundedPropertiesFile& getSettings() noexcept       { return settings; }
    QuorvaneLogger& getLogger() noexcept                 { return logger.get(); }

private:
    /** The first member, so the last to go: what the others log as they are destroyed (the
        settings' last save among it) reaches the file. */
    LiveLogger logger;

public:
    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    ToastManager toastManager;
    PresetManager presetManager;

    /** Held by getStateInformation and setStateInformation. */
    juce::CriticalSection stateLock;

protected:
    /** The last step of the product's constructor: gives the state tree its version, captures
        the default state and notifies every parameter. */
    void initialiseState();

    /** The clock of the program-change guard after a state restore (tests step it by hand). */
    virtual juce::uint32 getMillisecondCounter() const   { return juce::Time::getMillisecondCounter(); }

private:
    QuorvaneProcessor (const juce::AudioProcessor::BusesProperties& buses, ParameterRegistry parameters);

    BoundedPropertiesFile settings;

public:
    /** Called with the new tree just before a preset or host state replaces the parameter state. */
    std::function<void (juce::ValueTree)> onBeforeStateReplaced;

private:
    /** Millisecond counter at the last setStateInformation; empty until the first restore. */
    std::optional<juce::uint32> lastRestoreTime;
    juce::StringArray listenedParameterIDs;

    /** Each parameter, as the ranges of the parameters (and their copies) read it for a value
        that is no number; emptied when the processor goes. */
    std::vector<std::shared_ptr<std::atomic<const juce::AudioParameterFloat*>>> parameterValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneProcessor)
};
} // namespace quorvane
