#pragma once

#include "Panel.h"

namespace vesk
{

/** The editor's bottom bar: shows, about 30 times a second, the tooltip of whatever component the
    mouse is over, in place of pop-up tooltip windows.
*/
class TooltipPanel : public Panel,
                     private juce::Timer
{
public:
    TooltipPanel();
    ~TooltipPanel() override;

    void resizeContent() override;

private:
    void timerCallback() override;

    juce::Label tooltipLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipPanel)
};

} // namespace vesk
