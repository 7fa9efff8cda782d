#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

class LevelMeterSource;

/** A bar meter of a LevelMeterSource: the peak bar, the average bar and a hold line, on a scale
    linear in decibels from -60 to 0 dB. Polls its source every 33 ms while one is set, reading
    the source's outputs without a lock.
*/
class LevelMeter  : public juce::Component,
                    public juce::Timer
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2000050,
        barColourId        = 0x2000051,
        holdLineColourId   = 0x2000052,
        overColourId       = 0x2000053
    };

    struct Levels
    {
        double peak = 0.0, average = 0.0, hold = 0.0;
    };

    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Not owned. Applies a pending inversion reset and starts polling; null stops polling. */
    void setSource (LevelMeterSource*);
    void clearSource();
    void setInverted (bool);

    void setLevels (const Levels&);
    void setLevels (double peak, double hold, double average);

    /** Proportion of the height for a gain: -60..0 dB, linear in decibels. */
    static double gainToProportion (double gain);
    juce::Rectangle<int> getBarBounds (double gain) const;

    double peak = 0.0, hold = 0.0, average = 0.0;
    bool inverted = false;
    LevelMeterSource* source = nullptr;
    bool showPeak = true, showAverage = true, showHold = true;
    bool pendingReset = false;
    double pendingPeak = 0.0, pendingAverage = 0.0, pendingHold = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace vesk
