#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Preset.h"

#include <functional>
#include <memory>

namespace quorvane
{
class QuorvaneProcessor;
class ToastManager;

/** The processor's preset service: the preset index, the current preset, loading, saving and the
    built-in default state. */
class PresetManager
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void presetSaved (Preset) {}
        virtual void presetLoaded (Preset) {}
    };

    PresetManager (QuorvaneProcessor& processor,
                   std::function<void (juce::ValueTree)>* stateHook,
                   ToastManager* toasts);
    ~PresetManager();

    /** Stores the current state as the built-in first preset "Initial Patch". */
    void captureDefaultState();

    int getNumPresets() const;
    int getCurrentPresetIndex() const;
    Preset getCurrentPreset() const;
    Preset getPresetByIndex (int index) const;

    /** Loads the preset at the index; false when nothing was loaded. */
    bool loadPreset (int index);

    /** Makes the first preset with exactly this path current (or the first entry), silently. */
    void selectPresetByPath (const juce::String& path);

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

    /** Drops PARAM values that are not finite numbers, so a damaged chunk or file cannot feed
        NaN or infinity to the audio code. */
    static void removeNonFiniteParameterValues (juce::ValueTree& state);

    static juce::String getStateType();

    bool factoryPresetsFound = false;
    juce::File factoryPresetFolder;
    juce::File userPresetFolder;

private:
    QuorvaneProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    std::shared_ptr<juce::XmlElement> defaultState;
    Preset currentPreset;
    ToastManager* toasts = nullptr;
    std::function<void (juce::ValueTree)>* stateHook = nullptr;
    juce::Array<Preset> presetList;
    juce::ListenerList<Listener> listeners;

    mutable juce::CriticalSection indexLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace quorvane
