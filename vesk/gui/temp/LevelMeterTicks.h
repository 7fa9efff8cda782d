#pragma once

#include "vesk/gui/temp/LevelMeter.h"

namespace vesk::temp
{

/** The decibel scale beside a meter: a 5-px mark and a label per tick, following the meter's scale
    and height. Transparent; place it with placeNextToMeter(). */
class LevelMeterTicks  : public juce::Component
{
public:
    enum TickSide
    {
        marksRight = 0,
        marksLeft = 1,
        marksBoth = 2
    };

    explicit LevelMeterTicks (DecibelMeterBase* meter);

    void paint (juce::Graphics&) override;

    void setTicks (juce::Array<int>&& newTicks)    { ticks = std::move (newTicks); }

    /** Beside the meter, starting 10 px above it and ending 10 px below it. */
    void placeNextToMeter();

    juce::Array<int> ticks { 0, -3, -6, -9, -12, -18, -30, -60 };
    DecibelMeterBase* meter = nullptr;
    int tickSide = marksBoth;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterTicks)
};

} // namespace vesk::temp
