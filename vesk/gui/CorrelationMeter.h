#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

class CorrelationSource;

/** A horizontal phase-correlation scale from -1 (left) to +1 (right) with a marker at the
    source's smoothed correlation, read without a lock every 33 ms. */
class CorrelationMeter  : public juce::Component,
                          public juce::Timer,
                          public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        inPhaseColourId    = 0x2000040,
        outOfPhaseColourId = 0x2000041,
        middleColourId     = 0x2000042,
        textColourId       = 0x2000043,
        backgroundColourId = 0x2000044
    };

    /** Not owned; a meter without a source draws its scale without a marker. */
    explicit CorrelationMeter (CorrelationSource* source);
    ~CorrelationMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Left edge of the marker for a correlation, -1 at 0 and +1 at width - 2. */
    int markerX (float correlation) const;

    CorrelationSource* source = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrelationMeter)
};

} // namespace vesk
