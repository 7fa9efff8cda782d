#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/gui/MessageThreadUpdater.h"

#include <atomic>
#include <vector>

namespace vesk
{

/** One button per choice of a choice parameter; exactly the button of the current choice is lit. A
    click sets the parameter, and any change of the parameter, from whatever thread, moves the lit
    button on the message thread. Host automation calls parameterChanged on the audio thread, where
    posting a message would allocate, so the update goes through a MessageThreadUpdater.
*/
class ParameterChoiceButtons : public juce::Component,
                               public juce::Button::Listener,
                               public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The icon of one choice: SVG data drawn in black, its size and the icon margin. */
    struct IconChoice
    {
        const char* svgData = nullptr;
        int svgDataSize = 0;
        int iconMargin = 5;
    };

    /** Text buttons with the labels, laid out as a column without gaps. */
    ParameterChoiceButtons (const juce::String& parameterID, juce::AudioProcessorValueTreeState& tree,
                            const juce::StringArray& choiceLabels);

    /** Icon buttons. orientation: 0 a row when wider than tall, else a column; 1 a column; 2 a row. */
    ParameterChoiceButtons (const juce::String& parameterID, juce::AudioProcessorValueTreeState& tree,
                            const std::vector<IconChoice>& icons, int orientation, int gap);

    ~ParameterChoiceButtons() override;

    /** The i-th tooltip goes to the i-th button; strings beyond the last button are ignored. */
    void setTooltips (const juce::StringArray& tooltips);

    /** Lights the given index at once without touching the parameter. */
    void setSelectedIndex (int index);

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::Button* getButton (int index) const noexcept { return buttons[index]; }

    void resized() override;
    void colourChanged() override;
    void buttonClicked (juce::Button*) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Message thread: applies a pending change of the parameter at once. */
    void handleUpdateNowIfNeeded()              { updater.handleUpdateNowIfNeeded(); }
    bool isUpdatePending() const noexcept       { return updater.isUpdatePending(); }

private:
    void addChoiceButton (juce::Button*);
    void attach (const juce::String& parameterID, int orientation, int gap);
    void updateToggleStates();

    static int toIndex (float value) noexcept;

    juce::OwnedArray<juce::Button> buttons;
    juce::String parameterID;
    juce::AudioProcessorValueTreeState& parameterTree;
    std::atomic<int> currentIndex { -1 };
    int orientation = 1;
    int gap = 0;
    MessageThreadUpdater updater { *this, [this] { updateToggleStates(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterChoiceButtons)
};

} // namespace vesk
