/*
 * A titled parameter control: the constructor adds title and value labels and a comma-tolerant
 * slider, attaches the slider to the named parameter when the tree has it, and applies style 0.
 * applyStyle and resized switch on the same style numbers, the first choosing slider type, text
 * box and label justification, the second placing the three children. The value label mirrors the
 * slider's text on every value change, and the tooltip is handed to the slider's text box whenever
 * a style may have rebuilt it.
 */
#include "vesk/gui/ParameterLabelSlider.h"

namespace quorvane
{

double CommaValueSlider::getValueFromText (const juce::String& text)
{
    // Example: typed "0,75" becomes "0.75" before the slider's own parsing.
    return juce::Slider::getValueFromText (text.replace (",", "."));
}

//==============================================================================
ParameterLabelSlider::ParameterLabelSlider (const juce::String& title, const juce::String& parameterID,
                                            juce::AudioProcessorValueTreeState& tree)
{
    labelWidth = 85;
    style = 0;
    editable = false;

    addAndMakeVisible (titleLabel);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setBufferedToImage (true);

    addAndMakeVisible (valueLabel);
    valueLabel.setBufferedToImage (true);

    addAndMakeVisible (slider);

    // Without such a parameter the slider stays unbound and isAttached reports false.
    if (auto* parameter = tree.getParameter (parameterID))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setNumDecimalPlacesToDisplay (3);
    // Velocity drag with sensitivity 2, threshold 1 px and offset 0.001; holding Ctrl and Alt
    // swaps between velocity and normal dragging.
    slider.setVelocityModeParameters (2.0, 1, 0.001, true,
                                      (juce::ModifierKeys::Flags) (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    slider.setBufferedToImage (true);

    // Runs after the attachment has set the slider, so the label starts at the parameter's value;
    // the callback keeps it current from then on.
    updateValueLabel();
    slider.onValueChange = [this] { updateValueLabel(); };

    applyStyle();
}

ParameterLabelSlider::~ParameterLabelSlider()
{
    // The attachment refers to the slider, so it goes first.
    attachment.reset();
}

void ParameterLabelSlider::updateValueLabel()
{
    valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void ParameterLabelSlider::setLayoutStyle (int newStyle, bool scrollWheelEnabled)
{
    // An unknown style is stored, but applyStyle and resized then leave the children as they were.
    style = newStyle;
    slider.setScrollWheelEnabled (scrollWheelEnabled);
    applyStyle();
}

void ParameterLabelSlider::setEditable (bool shouldBeEditable)
{
    // Only styles 0 and 500 have a text box, so only they change with this flag.
    editable = shouldBeEditable;
    applyStyle();
}

void ParameterLabelSlider::setTitle (const juce::String& newTitle)
{
    titleLabel.setText (newTitle, juce::dontSendNotification);
    titleLabel.repaint();
}

void ParameterLabelSlider::setTooltip (const juce::String& newTooltip)
{
    // The component's own tooltip is set too, so hovering its bare area shows the same text.
    juce::SettableTooltipClient::setTooltip (newTooltip);
    slider.setTooltip (newTooltip);
    titleLabel.setTooltip (newTooltip);
    valueLabel.setTooltip (newTooltip);
    shareTooltipWithTextBox();
}

void ParameterLabelSlider::shareTooltipWithTextBox()
{
    // The slider hands its tooltip to its text box only when it makes a new one.
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->setTooltip (slider.getTooltip());
}

void ParameterLabelSlider::applyStyle()
{
    // Changes and repaints a label only when its justification really differs.
    const auto justify = [] (juce::Label& label, juce::Justification justification)
    {
        if (label.getJustificationType() != justification)
        {
            label.setJustificationType (justification);
            label.repaint();
        }
    };

    const auto readOnly = ! editable;

    switch (style)
    {
        case 0:
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            // A 500 px wide box is asked for; the slider fits the text box within its own width.
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, readOnly, 500, 20);
            justify (titleLabel, juce::Justification::centred);
            break;

        case 1:
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, readOnly, 0, 0);
            justify (titleLabel, juce::Justification::centredLeft);
            justify (valueLabel, juce::Justification::centredRight);
            break;

        case 2:
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, readOnly, 0, 0);
            justify (titleLabel, juce::Justification::centredRight);
            justify (valueLabel, juce::Justification::centredLeft);
            break;

        case 3:
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, readOnly, 0, 0);
            justify (titleLabel, juce::Justification::centred);
            break;

        case 500:
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::TextBoxRight, readOnly, 47, 17);
            justify (titleLabel, juce::Justification::centredRight);
            break;

        default:
            return;
    }

    // setTextBoxStyle may have made a new text box without the tooltip; resized is called so the
    // new layout applies without a size change.
    shareTooltipWithTextBox();
    resized();
}

void ParameterLabelSlider::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    switch (style)
    {
        case 0:
            // A fixed 60 x 95 knob centred on the component: with w 100 and h 120 the slider sits
            // at (20, 13) and the title at (20, 81).
            slider.setBounds (w / 2 - 30, h / 2 - 47, 60, 95);
            titleLabel.setBounds (w / 2 - 30, h / 2 + 21, 60, 15);
            valueLabel.setBounds ({});
            break;

        case 1:
            // Top half for the labels, bottom half for the track: w 90, h 40 gives a 60 x 20
            // title, a 30 x 20 value and a 90 x 20 slider at y 20.
            slider.setBounds (0, h / 2, w, h / 2);
            titleLabel.setBounds (0, 0, 2 * (w / 3), h / 2);
            valueLabel.setBounds (2 * (w / 3), 0, w / 3, h / 2);
            break;

        case 2:
            slider.setBounds (0, h / 2, w, h / 2);
            // Style 1 mirrored: the value takes the left third and the title the other two thirds.
            valueLabel.setBounds (0, 0, w / 3, h / 2);
            titleLabel.setBounds (w / 3, 0, 2 * (w / 3), h / 2);
            break;

        case 3:
            slider.setBounds (0, h / 2, w, h / 2);
            titleLabel.setBounds (0, 0, w, h / 2);
            valueLabel.setBounds ({});
            break;

        case 500:
            // The title takes a fixed 85 px column and the slider the rest, width 0 when the
            // component is narrower.
            titleLabel.setBounds (0, 0, labelWidth, h);
            slider.setBounds (labelWidth, 0, juce::jmax (0, w - labelWidth), h);
            valueLabel.setBounds ({});
            break;

        default:
            break;
    }
}

void ParameterLabelSlider::colourChanged()
{
    // The value label does not receive the explicit colours.
    copyAllExplicitColoursTo (slider);
    copyAllExplicitColoursTo (titleLabel);
}

} // namespace quorvane
