#pragma once

#include "vesk/gui/temp/LevelMeterPeakValue.h"

#include <functional>

namespace vesk::temp
{

/** A left/right pair of meters with optional maximum-peak and maximum-RMS readouts above them;
    a click on any readout calls onReset. */
class StereoLevelMeters  : public juce::Component
{
public:
    /** left points at the left channel's level data, the right channel's follows it; null gives
        two meters without a source. */
    StereoLevelMeters (LevelData* left, bool showPeakValues, bool showRmsValues);
    ~StereoLevelMeters() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void setMeterTooltips (const juce::String& left, const juce::String& right);
    void resetMaxima();

    std::function<void()> onReset = [this] { resetMaxima(); };
    LevelMeter leftMeter, rightMeter;
    LevelMeterPeakValue leftPeak { &leftMeter, LevelMeterPeakValue::maxPeakKind },
                        rightPeak { &rightMeter, LevelMeterPeakValue::maxPeakKind },
                        leftRms { &leftMeter, LevelMeterPeakValue::maxRmsKind },
                        rightRms { &rightMeter, LevelMeterPeakValue::maxRmsKind };

private:
    void addReadout (LevelMeterPeakValue&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoLevelMeters)
};

} // namespace vesk::temp
