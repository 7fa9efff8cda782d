#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "vesk/gui/Panel.h"
#include "vesk/gui/ParameterChoiceButtons.h"
#include "vesk/gui/ParameterLabelSlider.h"

/** The "Input" panel: the layout and oversampling choices and the input gain knob. */
class InputPanel : public vesk::Panel
{
public:
    explicit InputPanel (juce::AudioProcessorValueTreeState& state);
    ~InputPanel() override;

    void resizeContent() override;

    vesk::ParameterChoiceButtons layoutButtons;
    quorvane::ParameterLabelSlider inGainSlider;
    vesk::ParameterChoiceButtons oversamplingButtons;
    juce::Label modeCaption, oversamplingCaption;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputPanel)
};
