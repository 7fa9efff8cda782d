#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvane
{
class StandaloneContentComponent;

/** The standalone window's bounds rule: while the window is moved or resized, the editor's own
    constrainer judges the size inside the window's content border, and the edge opposite the one
    being dragged stays where it was. */
class StandaloneConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    StandaloneConstrainer() = default;
    ~StandaloneConstrainer() override = default;

    void setMainContentComponent (StandaloneContentComponent* content) noexcept  { contentComponent = content; }

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    StandaloneContentComponent* contentComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneConstrainer)
};
} // namespace quorvane
