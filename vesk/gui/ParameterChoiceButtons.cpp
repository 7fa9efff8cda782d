/*
 * A row or column of toggle buttons bound to one parameter of an AudioProcessorValueTreeState.
 * Each constructor fills the owned button array, then attach registers as the tree's listener and
 * reads the current choice. Changes reach the buttons in two steps: parameterChanged stores the
 * rounded index in an atomic and triggers the updater, and updateToggleStates later lights that
 * index on the message thread. A click goes the other way: it turns the button's position into a
 * normalised value and sets the parameter, whose change then comes back through the listener.
 */
#include "vesk/gui/ParameterChoiceButtons.h"

#include "vesk/gui/BetterTextButton.h"
#include "vesk/gui/IconButton.h"

#include <cmath>

namespace vesk
{

ParameterChoiceButtons::ParameterChoiceButtons (const juce::String& id, juce::AudioProcessorValueTreeState& tree,
                                                const juce::StringArray& choiceLabels)
    : parameterTree (tree)
{
    for (auto& label : choiceLabels)
    {
        auto* button = new BetterTextButton();
        button->setButtonText (label);
        addChoiceButton (button);
    }

    // Orientation 1 and gap 0: a column without gaps.
    attach (id, 1, 0);
}

ParameterChoiceButtons::ParameterChoiceButtons (const juce::String& id, juce::AudioProcessorValueTreeState& tree,
                                                const std::vector<IconChoice>& icons, int orientationToUse, int gapToUse)
    : parameterTree (tree)
{
    for (auto& choice : icons)
        addChoiceButton (new IconButton (choice.svgData, choice.svgDataSize, choice.iconMargin));

    attach (id, orientationToUse, gapToUse);
}

ParameterChoiceButtons::~ParameterChoiceButtons()
{
    // Parameter callbacks stop first, so none arrives while the buttons are deleted; clear deletes
    // them, as the array owns them.
    parameterTree.removeParameterListener (parameterID, this);

    for (auto* button : buttons)
        button->removeListener (this);

    buttons.clear();
}

void ParameterChoiceButtons::addChoiceButton (juce::Button* button)
{
    buttons.add (button);
    addAndMakeVisible (button);
    button->addListener (this);
    button->setClickingTogglesState (true);
}

// Turns the parameter's value, in its own range, into a button index; NaN or infinity lights no
// button. Example: 2.5 gives 2, 3.5 gives 4.
int ParameterChoiceButtons::toIndex (float value) noexcept
{
    if (! std::isfinite (value))
        return -1;

    return (int) std::nearbyint (value); // halves go to the even neighbour
}

void ParameterChoiceButtons::attach (const juce::String& id, int orientationToUse, int gapToUse)
{
    parameterID = id;
    orientation = orientationToUse;
    gap = gapToUse;

    // Registered before the value is read, so a change after the read still reaches
    // parameterChanged.
    parameterTree.addParameterListener (parameterID, this);

    // An ID the tree lacks leaves every button off, and clicks do nothing.
    if (auto* value = parameterTree.getRawParameterValue (parameterID))
        currentIndex = toIndex (value->load());
    else
        currentIndex = -1;

    updateToggleStates();
}

void ParameterChoiceButtons::setTooltips (const juce::StringArray& tooltips)
{
    for (int i = 0; i < juce::jmin (tooltips.size(), buttons.size()); ++i)
        buttons[i]->setTooltip (tooltips[i]);
}

void ParameterChoiceButtons::setSelectedIndex (int index)
{
    // An index outside 0 to the last button lights no button.
    currentIndex = index;
    updateToggleStates();
}

void ParameterChoiceButtons::updateToggleStates()
{
    // Loaded once, so every button is set from the same index even if the audio thread writes
    // meanwhile.
    const auto lit = currentIndex.load();

    for (int i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setToggleState (i == lit, juce::dontSendNotification);
        // The lit button cannot be switched off by clicking it.
        buttons[i]->setClickingTogglesState (i != lit);
    }
}

void ParameterChoiceButtons::parameterChanged (const juce::String&, float newValue)
{
    currentIndex = toIndex (newValue);
    updater.trigger();
}

void ParameterChoiceButtons::buttonClicked (juce::Button* button)
{
    auto* parameter = parameterTree.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    const auto index = buttons.indexOf (button);

    if (index < 0)
        return;

    // The button's position is the choice index; for choices 0..3, index 2 gives 2/3, about 0.667.
    const auto value = parameter->getNormalisableRange().convertTo0to1 ((float) index);

    // Clicking the lit choice sends nothing; otherwise the gesture brackets the change so the host
    // records one edit.
    if (! juce::exactlyEqual (value, parameter->getValue()))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

void ParameterChoiceButtons::resized()
{
    juce::FlexBox box;
    // Orientation 0 picks by shape: 200 x 40 gives a row, 40 x 200 a column.
    const auto asRow = orientation == 2 || (orientation == 0 && getWidth() > getHeight());
    box.flexDirection = asRow ? juce::FlexBox::Direction::row : juce::FlexBox::Direction::column;

    for (int i = 0; i < buttons.size(); ++i)
    {
        juce::FlexItem item (*buttons[i]);
        // Equal grow and shrink: three buttons in a 100 px row with gap 5 get 30 px each.
        item = item.withFlex (1.0f, 1.0f);

        // The gap follows each button along the direction of the layout.
        if (i < buttons.size() - 1)
            item = item.withMargin (asRow ? juce::FlexItem::Margin (0.0f, (float) gap, 0.0f, 0.0f)
                                          : juce::FlexItem::Margin (0.0f, 0.0f, (float) gap, 0.0f));

        box.items.add (item);
    }

    box.performLayout (getLocalBounds());
}

void ParameterChoiceButtons::colourChanged()
{
    // Colours set explicitly on this component pass down to every button.
    for (auto* button : buttons)
        copyAllExplicitColoursTo (*button);
}

} // namespace vesk
