#include "vesk/gui/temp/LevelMeterPeakValue.h"

#include <cmath>

namespace vesk::temp
{

LevelMeterPeakValue::LevelMeterPeakValue (LevelMeter* meterToUse, int kindToShow)
    : juce::Label ({}, {}),
      meter (meterToUse),
      kind (kindToShow)
{
    setJustificationType (juce::Justification::centred);
    startTimer (33);
}

LevelMeterPeakValue::~LevelMeterPeakValue()
{
    stopTimer();
}

void LevelMeterPeakValue::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

juce::String LevelMeterPeakValue::formatValue (float value, int kindOfValue)
{
    if (! (value > 0.0f))
        return juce::String ("-") + juce::String::charToString ((juce::juce_wchar) 0x221e);

    auto d = juce::Decibels::gainToDecibels (value);

    if (kindOfValue == maxRmsKind && value > 0.01f)
        d += 3.0f;

    return juce::String ((double) d, 1);
}

void LevelMeterPeakValue::timerCallback()
{
    if (! isEnabled())
    {
        setText ("-", juce::dontSendNotification);
        return;
    }

    if (meter == nullptr)
        return;

    setText (formatValue (kind == maxRmsKind ? meter->getMaxRms() : meter->getMaxPeak(), kind),
             juce::dontSendNotification);
}

} // namespace vesk::temp
