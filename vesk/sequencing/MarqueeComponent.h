#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

/** The translucent rectangle shown while a marquee selection is dragged. */
class MarqueeComponent : public juce::Component
{
public:
    MarqueeComponent();
    ~MarqueeComponent() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarqueeComponent)
};

} // namespace vesk
