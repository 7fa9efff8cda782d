#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quorvane
{
/** A small rounded label for one preset category: the theme's primary colour while selected, the
    element colour otherwise, lighter under the mouse. Its owner decides what a click means and sets
    `selected`; the badge itself only reports clicks. */
class CategoryBadge : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    explicit CategoryBadge (const juce::String& name);
    ~CategoryBadge() override;

    void paint (juce::Graphics&) override;

    /** A right click calls onRightClick; any other click onDeselect while selected, else onSelect. */
    void mouseDown (const juce::MouseEvent&) override;

    bool selected = false;
    juce::String name;

    std::function<void (juce::String)> onSelect, onDeselect;
    std::function<void()> onRightClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryBadge)
};
} // namespace quorvane
