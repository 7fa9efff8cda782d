#pragma once

#include "vesk/gui/temp/LevelMeterTicks.h"
#include "vesk/gui/temp/StereoLevelMeters.h"

#include <functional>

namespace vesk::temp
{

/** The input pair, one scale and the output pair with their captions: the output panel's meters.
    A click on any readout calls onReset, which by default resets all four level data. */
class InputOutputMeters  : public juce::Component
{
public:
    /** levels points at four consecutive level data: input left, input right, output left,
        output right. */
    explicit InputOutputMeters (LevelData* levels);
    ~InputOutputMeters() override;

    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void resetMaxima();

    std::function<void()> onReset = [this] { resetMaxima(); };
    LevelData* levels = nullptr;
    bool showPeakValues = true, showRmsValues = true;
    StereoLevelMeters inputMeters;
    LevelMeterTicks ticks;
    StereoLevelMeters outputMeters;
    juce::Label peakCaption, rmsCaption, inCaption, outCaption,
                inputLeftCaption, inputRightCaption, outputLeftCaption, outputRightCaption;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputOutputMeters)
};

} // namespace vesk::temp
