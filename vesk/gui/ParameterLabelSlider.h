#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quorvane
{

/** A slider whose typed values may use a comma as the decimal separator. */
class CommaValueSlider : public juce::Slider
{
public:
    double getValueFromText (const juce::String& text) override;
};

/** The knob for one parameter of the processor's tree: an attached slider, a title and a value
    label, in one of five styles.

    Styles: 0 rotary knob with the value below it; 1 linear, title left and value right above the
    track; 2 linear, value left and title right; 3 linear, title only; 500 title on the left and a
    linear slider with a text box on its right.
*/
class ParameterLabelSlider : public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    ParameterLabelSlider (const juce::String& title, const juce::String& parameterID,
                          juce::AudioProcessorValueTreeState& tree);
    ~ParameterLabelSlider() override;

    void setLayoutStyle (int newStyle, bool scrollWheelEnabled);
    void setEditable (bool shouldBeEditable);
    void setTitle (const juce::String& newTitle);
    /** Gives the tooltip to every part the mouse can be over: slider, its text box and both labels. */
    void setTooltip (const juce::String& newTooltip) override;

    void resized() override;
    void colourChanged() override;

    juce::Slider& getSlider() noexcept { return slider; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    bool isAttached() const noexcept { return attachment != nullptr; }

private:
    void applyStyle();
    void updateValueLabel();
    void shareTooltipWithTextBox();

    int labelWidth = 85;
    int style = 0;
    juce::Label titleLabel;
    juce::Label valueLabel;
    CommaValueSlider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    bool editable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLabelSlider)
};

} // namespace quorvane
