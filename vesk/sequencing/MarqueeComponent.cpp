/*
 * Draws a faint white fill under a brighter one-pixel white outline, and lets every mouse click
 * pass through to whatever lies beneath.
 */
#include "vesk/sequencing/MarqueeComponent.h"

namespace vesk
{

MarqueeComponent::MarqueeComponent()
{
    setInterceptsMouseClicks (false, false);
}

MarqueeComponent::~MarqueeComponent() = default;

void MarqueeComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
    g.fillRect (getLocalBounds());
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 102));
    g.drawRect (getLocalBounds(), 1);
}

} // namespace vesk
