#pragma once

#include "vesk/gui/DisplayTimer.h"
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
    /** One poll of the component under the mouse; the timer calls it every 33 ms (the display
        timer of the window, see DisplayTimer). */
    void timerCallback() override;

    juce::String getShownTooltip() const { return tooltipLabel.getText(); }

private:
    juce::Label tooltipLabel;
    DisplayTimerLink timerLink { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipPanel)
};

} // namespace vesk
