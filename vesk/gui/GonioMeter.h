#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vesk
{

class GonioSource;

/** A stereo goniometer: the source's last second of points as a density picture in which newer
    points weigh more, over the diagonal L and R axes. Copies the points under the source's lock
    every 33 ms.
*/
class GonioMeter  : public juce::Component,
                    public juce::Timer,
                    public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2000030,
        pointColourId      = 0x2000031,
        axisColourId       = 0x2000032
    };

    /** Not owned; a meter without a source draws its axes only. */
    explicit GonioMeter (GonioSource* source);
    ~GonioMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::Array<juce::Point<float>> points;
    std::vector<float> density;        // width x height cells, column by column
    int readIndex = 0;
    GonioSource* source = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GonioMeter)
};

} // namespace vesk
