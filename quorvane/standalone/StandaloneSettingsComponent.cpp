/*
 * Builds the content of the audio settings dialog. JUCE's device selector fills the component.
 * When the holder reports a potential feedback loop, a mute toggle row sits above the selector,
 * and the toggle shares the holder's mute value. The component's height follows the selector's:
 * whenever the selector changes its own bounds, the component resizes to the selector's height
 * plus the toggle row. The isResizing flag keeps resized() from feeding back into that.
 */
#include "quorvane/standalone/StandaloneSettingsComponent.h"

#include "quorvane/standalone/StandalonePluginHolder.h"

namespace quorvane
{
// The selector always shows MIDI input options, but it shows the MIDI output selector only when a
// processor exists and produces MIDI.
StandaloneSettingsComponent::StandaloneSettingsComponent (StandalonePluginHolder& holder,
                                                          juce::AudioDeviceManager& deviceManagerToUse,
                                                          int maxAudioInputChannels, int maxAudioOutputChannels)
    : owner (holder),
      deviceSelector (deviceManagerToUse, 0, maxAudioInputChannels, 0, maxAudioOutputChannels,
                      true, holder.processor != nullptr && holder.processor->producesMidi(), true, false),
      shouldMuteLabel ("Feedback Loop:", "Feedback Loop:"),
      shouldMuteButton ("Mute audio input")
{
    setOpaque (true);

    shouldMuteButton.setClickingTogglesState (true);
    // referTo makes the button's toggle state and the holder's Value one shared value, so a click
    // changes the holder's setting directly.
    shouldMuteButton.getToggleStateValue().referTo (owner.getMuteInputValue());

    addAndMakeVisible (deviceSelector);

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }
}

void StandaloneSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

int StandaloneSettingsComponent::getToggleRowHeight() const
{
    if (! owner.getProcessorHasPotentialFeedbackLoop())
        return 0;

    const auto itemHeight = deviceSelector.getItemHeight();
    // Half an item of space above the toggle plus the toggle itself; with an item height of 24 the
    // button sits at y 12 and the row is 36 high.
    return itemHeight + itemHeight / 2;
}

void StandaloneSettingsComponent::resized()
{
    // Setting the selector's bounds below calls childBoundsChanged; the flag stops that call from
    // resizing this component in the middle of its own layout.
    const juce::ScopedValueSetter<bool> scope (isResizing, true);
    auto r = getLocalBounds();

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const auto itemHeight = deviceSelector.getItemHeight();
        shouldMuteButton.setBounds (r.proportionOfWidth (0.35f), itemHeight / 2, r.proportionOfWidth (0.60f), itemHeight);
        r.removeFromTop (getToggleRowHeight());
    }

    deviceSelector.setBounds (r);
}

void StandaloneSettingsComponent::childBoundsChanged (juce::Component* child)
{
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void StandaloneSettingsComponent::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight() + getToggleRowHeight());
}
} // namespace quorvane
