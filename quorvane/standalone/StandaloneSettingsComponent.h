#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace quorvane
{
class StandalonePluginHolder;

/** The content of the standalone application's audio settings dialog: JUCE's device selector,
    and, for a processor with inputs and outputs, the "Mute audio input" toggle. */
class StandaloneSettingsComponent : public juce::Component
{
public:
    StandaloneSettingsComponent (StandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManagerToUse,
                                 int maxAudioInputChannels, int maxAudioOutputChannels);
    ~StandaloneSettingsComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** The current width and the height the selector and the toggle row need. */
    void setToRecommendedSize();

    juce::AudioDeviceSelectorComponent& getDeviceSelector() noexcept   { return deviceSelector; }
    juce::ToggleButton& getMuteButton() noexcept                       { return shouldMuteButton; }
    juce::Label& getMuteLabel() noexcept                               { return shouldMuteLabel; }

private:
    int getToggleRowHeight() const;

    StandalonePluginHolder& owner;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label shouldMuteLabel;
    juce::ToggleButton shouldMuteButton;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettingsComponent)
};
} // namespace quorvane
