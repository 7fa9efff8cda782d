/*
 * Draws a category name on a rounded rectangle whose colour follows selected and mouse hover, and
 * turns mouse presses into the owner's callbacks. It never changes selected itself.
 */
#include "quorvane/CategoryBadge.h"

#include "quorvane/QuorvaneLookAndFeel.h"
#include "vesk/gui/VeskColourIds.h"

namespace quorvane
{
CategoryBadge::CategoryBadge (const juce::String& categoryName)
    : name (categoryName)
{
    // paint brightens the colour under the mouse, so the badge must repaint when the mouse enters
    // or leaves it.
    setRepaintsOnMouseActivity (true);
}

CategoryBadge::~CategoryBadge() = default;

void CategoryBadge::paint (juce::Graphics& g)
{
    auto colour = findColour (selected ? vesk::ColourIds::themePrimary : vesk::ColourIds::element);

    if (isMouseOver (false))
        colour = QuorvaneLookAndFeel::brighterBy (colour, 0.4f);

    const auto area = getLocalBounds();
    g.setColour (colour);
    g.fillRoundedRectangle (area.toFloat(), 3.0f);

    g.setColour (juce::Colours::white);
    g.drawFittedText (name, area, juce::Justification::centred, 1);
}

void CategoryBadge::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick();
        return;
    }

    // A non-popup click reports the name through the callback for the current state; an unset
    // callback makes the click do nothing.
    if (selected)
    {
        if (onDeselect)
            onDeselect (name);
    }
    else if (onSelect)
    {
        onSelect (name);
    }
}
} // namespace quorvane
