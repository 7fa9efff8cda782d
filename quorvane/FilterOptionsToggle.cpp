/*
 * Pairs two badges as one either-or switch: each badge's selection callback goes to choose, which
 * records the choice, marks one badge selected and the other not, repaints both and then calls
 * onChange. isFirstSelected reads the recorded choice.
 */
#include "quorvane/FilterOptionsToggle.h"

namespace quorvane
{
FilterOptionsToggle::FilterOptionsToggle (const juce::String& firstOption, const juce::String& secondOption)
    : firstBadge (firstOption),
      secondBadge (secondOption)
{
    addAndMakeVisible (firstBadge);
    addAndMakeVisible (secondBadge);
    firstBadge.selected = true;
    secondBadge.selected = false;

    // The option name the badge passes is ignored; which badge was clicked decides the choice.
    firstBadge.onSelect = [this] (juce::String) { choose (true); };
    secondBadge.onSelect = [this] (juce::String) { choose (false); };
}

FilterOptionsToggle::~FilterOptionsToggle() = default;

void FilterOptionsToggle::choose (bool first)
{
    firstSelected = first;
    firstBadge.selected = first;
    secondBadge.selected = ! first;
    firstBadge.repaint();
    secondBadge.repaint();

    if (onChange)
        onChange();
}

void FilterOptionsToggle::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto half = w / 2;
    const auto width = juce::jmax (0, w - half);

    // For an odd width the two badges overlap by one pixel.
    firstBadge.setBounds (0, 0, width, h);
    // Example: width 7 gives half 3 and a badge width of 4, so the first spans 0 to 4 and the
    // second 3 to 7.
    secondBadge.setBounds (half, 0, width, h);
}

void FilterOptionsToggle::setTooltips (const juce::String& firstTooltip, const juce::String& secondTooltip)
{
    firstBadge.setTooltip (firstTooltip);
    secondBadge.setTooltip (secondTooltip);
}
} // namespace quorvane
