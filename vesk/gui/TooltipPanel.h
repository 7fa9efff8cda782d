#pragma once

#include "vesk/gui/Panel.h"

namespace vesk
{

/** The editor's bottom bar: shows, about 30 times a second, the tooltip of whatever component the
    mouse is over, in place of pop-up tooltip windows.
*/
class TooltipPanel : public Panel,
                     public juce::Timer
{
public:
    TooltipPanel();
    ~TooltipPanel() override;

    void resizeContent() override;
    /** One poll of the component under the mouse; the timer calls it every 33 ms. */
    void timerCallback() override;

    juce::String getShownTooltip() const { return tooltipLabel.getText(); }

private:
    juce::Label tooltipLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipPanel)
};

} // namespace vesk
