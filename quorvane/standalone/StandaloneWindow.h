#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/standalone/StandaloneConstrainer.h"
#include "quorvane/standalone/StandalonePluginHolder.h"

#include <memory>

namespace quorvane
{
class StandaloneContentComponent;

/** The standalone application's main window: native title bar with minimise and close, the
    plug-in holder, and the content component with the editor and the transport strip. Its
    position is kept in the settings as "windowX" and "windowY". */
class StandaloneWindow : public juce::DocumentWindow
{
public:
    using PluginInOuts = StandalonePluginHolder::PluginInOuts;

    StandaloneWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settingsToUse,
                      bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName = {},
                      const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                      const juce::Array<PluginInOuts>& constrainToConfiguration = {});
    ~StandaloneWindow() override;

    juce::AudioProcessor* getAudioProcessor() const noexcept     { return pluginHolder->processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() const noexcept  { return pluginHolder->deviceManager; }
    StandaloneContentComponent* getContent() const;

    /** Replaces the processor and its editor with fresh ones in the built-in default state. */
    void resetToDefaultState();

    void closeButtonPressed() override;
    void resized() override;

    virtual StandalonePluginHolder* getPluginHolder()            { return pluginHolder.get(); }

    /** The window's first bounds for its size: the stored position pulled onto the display that
        contains it, or centred on the main display when none is stored. */
    static juce::Rectangle<int> getInitialBounds (juce::PropertySet* settings, int width, int height);

    static constexpr int noStoredPosition = -100;

private:
    void updateContent();

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    StandaloneConstrainer decoratorConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace quorvane
