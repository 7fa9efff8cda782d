#pragma once

#include "quorvane/CategoryBadge.h"

#include <functional>

namespace quorvane
{
/** A two-way switch of two badges side by side; exactly one is chosen. onChange fires only when
    the choice really changes: clicking the chosen option, or right-clicking, does nothing. */
class FilterOptionsToggle : public juce::Component
{
public:
    FilterOptionsToggle (const juce::String& firstOption, const juce::String& secondOption);
    ~FilterOptionsToggle() override;

    void resized() override;

    void setTooltips (const juce::String& firstTooltip, const juce::String& secondTooltip);
    bool isFirstSelected() const noexcept   { return firstSelected; }

    std::function<void()> onChange;

    CategoryBadge firstBadge, secondBadge;

private:
    void choose (bool first);

    bool firstSelected = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterOptionsToggle)
};
} // namespace quorvane
