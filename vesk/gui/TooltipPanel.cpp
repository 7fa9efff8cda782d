/*
 * Shows in its label the tooltip of whatever component the main mouse source is over, polled on
 * each timer tick.
 */
#include "vesk/gui/TooltipPanel.h"

namespace vesk
{

TooltipPanel::TooltipPanel()
{
    addAndMakeVisible (tooltipLabel);
}

TooltipPanel::~TooltipPanel()
{
    stopTimer();
}

void TooltipPanel::resizeContent()
{
    tooltipLabel.setBounds (8, 0, juce::jmax (0, getWidth() - 16), getHeight());
}

void TooltipPanel::timerCallback()
{
    auto* underMouse = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

    // Outside every window of the process: keep the last tooltip.
    if (underMouse == nullptr)
        return;

    const auto text = [underMouse]
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (underMouse))
            return client->getTooltip();

        // A component that is not a tooltip client clears the label.
        return juce::String();
    }();

    tooltipLabel.setText (text, juce::dontSendNotification);
}

} // namespace vesk
