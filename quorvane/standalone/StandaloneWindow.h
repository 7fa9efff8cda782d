#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/standalone/StandaloneConstrainer.h"
#include "quorvane/standalone/StandalonePluginHolder.h"

#include <memory>
#include <optional>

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
    void moved() override;

    virtual StandalonePluginHolder* getPluginHolder()            { return pluginHolder.get(); }

    /** The window's first bounds for its size: the stored position pulled onto the display that
        contains it, or centred on the main display when none is stored. */
    static juce::Rectangle<int> getInitialBounds (juce::PropertySet* settings, int width, int height);

    static constexpr int noStoredPosition = -100;

private:
    void updateContent();

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    StandaloneConstrainer decoratorConstrainer;

    /** Puts the window back where it was placed if the window manager took that position for its
        frame's; true once there is nothing left to check. */
    bool checkPlacement();

    /** How long after the window was built a window manager may still frame it, and how long
        after it framed it the manager may still be placing it. */
    static constexpr juce::uint32 placementCheckMs = 30000, framedPlacementMs = 2000;

    /** Where the window was placed, until the window manager has shown where it put it. */
    std::optional<juce::Point<int>> placedAt;
    juce::uint32 placementCheckEnd = 0;
    juce::TimedCallback placementCheck { [this] { if (checkPlacement()) placementCheck.stopTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace quorvane
