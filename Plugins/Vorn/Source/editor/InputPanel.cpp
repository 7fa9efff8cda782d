/*
 * Builds the input panel: layout and oversampling choice buttons, each bound to its parameter, the
 * input gain knob and two captions, stacked in one column. The constructor wires the controls and
 * their tooltips. resizeContent sizes each button group from its button count, so the layout
 * follows the number of parameter choices.
 */
#include "editor/InputPanel.h"

#include "ParameterIDs.h"

InputPanel::InputPanel (juce::AudioProcessorValueTreeState& state)
    : layoutButtons (ParameterIDs::layout, state, ParameterIDs::layoutChoices),
      inGainSlider ("In Gain", ParameterIDs::inGain, state),
      oversamplingButtons (ParameterIDs::oversampling, state, getOversamplingChoices())
{
    setName ("Input");

    addAndMakeVisible (layoutButtons);
    addAndMakeVisible (inGainSlider);
    addAndMakeVisible (oversamplingButtons);

    inGainSlider.setTooltip ("In Gain: Apply gain adjustment before entering the clipping stage");

    // Tooltips are given in button order, index 0 to 4 running from no oversampling to 16x.
    oversamplingButtons.setTooltips ({ "Oversampling: None", "Oversampling: 2x", "Oversampling: 4x",
                                       "Oversampling: 8x", "Oversampling: 16x" });
    layoutButtons.setTooltips ({ "Single Band: Two clippers in series",
                                 "Multi Band: Three clppers with adjustable frequency bands",
                                 "Mid/Side: A clipper for each of the mid and side channels",
                                 "Left/Right: A clipper for each of the left and right channels" });

    // Both captions get the same setup. The "Mode" caption heads the layout buttons.
    for (auto [caption, text] : { std::pair { &modeCaption, "Mode" }, std::pair { &oversamplingCaption, "Oversampling" } })
    {
        addAndMakeVisible (*caption);
        caption->setText (text, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centred);
    }
}

InputPanel::~InputPanel() = default;

void InputPanel::resizeContent()
{
    using Flex = juce::FlexBox;
    const auto content = getContentBounds().toFloat();

    // A group is the caption row above one 20-pixel row per button.
    const auto makeGroup = [] (juce::Label& caption, vesk::ParameterChoiceButtons& buttons)
    {
        Flex group;
        group.flexDirection = Flex::Direction::column;
        group.items.add (juce::FlexItem (caption).withHeight (20.0f));
        group.items.add (juce::FlexItem (buttons).withHeight (20.0f * (float) buttons.getNumButtons()));
        return group;
    };

    auto layoutGroup = makeGroup (modeCaption, layoutButtons);
    auto oversamplingGroup = makeGroup (oversamplingCaption, oversamplingButtons);

    Flex column;
    column.flexDirection = Flex::Direction::column;
    column.alignItems = Flex::AlignItems::center;
    // spaceBetween puts the layout group at the top and the gain knob at the bottom, with the
    // oversampling group between them.
    column.justifyContent = Flex::JustifyContent::spaceBetween;

    // The height includes the caption row, so five oversampling buttons take 6 × 20 = 120 pixels.
    // The minimum width keeps each group as wide as the content even though the column centres its
    // items.
    column.items.add (juce::FlexItem (layoutGroup).withHeight (20.0f * (float) (layoutButtons.getNumButtons() + 1))
                                                  .withMinWidth (content.getWidth()));
    column.items.add (juce::FlexItem (oversamplingGroup).withHeight (20.0f * (float) (oversamplingButtons.getNumButtons() + 1))
                                                        .withMinWidth (content.getWidth()));
    column.items.add (juce::FlexItem (inGainSlider).withWidth (60.0f).withHeight (95.0f));

    column.performLayout (content);
}
