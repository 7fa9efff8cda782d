#pragma once

#include "vesk/gui/temp/LevelMeter.h"

#include <functional>
#include <limits>

namespace vesk::temp
{

/** The held maximum of one meter as a one-decimal decibel readout: the maximum peak (kind 0) or
    the maximum RMS shown 3 dB higher (kind 1). Any click calls onClick. */
class LevelMeterPeakValue  : public juce::Label,
                             public juce::Timer
{
public:
    enum Kind
    {
        maxPeakKind = 0,
        maxRmsKind = 1
    };

    LevelMeterPeakValue (LevelMeter* meter, int kind);
    ~LevelMeterPeakValue() override;

    void mouseDown (const juce::MouseEvent&) override;

    /** The text for a maximum: "-∞" at or below 0, else one decimal of decibels. */
    static juce::String formatValue (float value, int kind);

    std::function<void()> onClick;
    LevelMeter* meter = nullptr;
    int kind = maxPeakKind;

    /** Updates the text now, as the timer does every 33 ms (on the window's display timer, see
        DisplayTimer); the label repaints only when the text changes. */
    void timerCallback() override;

private:
    float shownValue = std::numeric_limits<float>::quiet_NaN();
    DisplayTimerLink timerLink { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterPeakValue)
};

} // namespace vesk::temp
