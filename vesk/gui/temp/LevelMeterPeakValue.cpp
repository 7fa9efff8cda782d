/*
 * A label that shows one LevelMeter's held maximum in decibels and passes clicks to onClick. Each
 * tick reads the maximum peak or the maximum RMS from the meter's last readout. It only formats
 * and sets new text when the value's bits have changed, and it shows "-" while disabled.
 */
#include "vesk/gui/temp/LevelMeterPeakValue.h"

#include <cmath>
#include <cstring>

namespace vesk::temp
{

LevelMeterPeakValue::LevelMeterPeakValue (LevelMeter* meterToUse, int kindToShow)
    : juce::Label ({}, {}),
      meter (meterToUse),
      kind (kindToShow)
{
    setJustificationType (juce::Justification::centred);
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
    // Zero, negative values and NaN all show as minus infinity.
    if (! (value > 0.0f))
        return juce::String ("-") + juce::String::charToString ((juce::juce_wchar) 0x221e);

    auto d = juce::Decibels::gainToDecibels (value);

    // Example: an RMS maximum of 0.5 is -6.02 dB, plus 3 gives "-3.0". Values at or below 0.01 get
    // no raise.
    if (kindOfValue == maxRmsKind && value > 0.01f)
        d += 3.0f;

    return juce::String ((double) d, 1);
}

void LevelMeterPeakValue::timerCallback()
{
    if (! isEnabled())
    {
        // Resetting to NaN makes the first tick after re-enabling write the number again.
        shownValue = std::numeric_limits<float>::quiet_NaN();
        setText ("-", juce::dontSendNotification);
        return;
    }

    if (meter == nullptr)
        return;

    // Formatting is the dearer part of a tick: skip it while the maximum stays the same.
    const auto value = kind == maxRmsKind ? meter->getMaxRms() : meter->getMaxPeak();

    // This is a bitwise comparison. The initial NaN never matches a real reading, so the first
    // tick always sets the text.
    if (std::memcmp (&value, &shownValue, sizeof (float)) == 0)
        return;

    shownValue = value;
    setText (formatValue (value, kind), juce::dontSendNotification);
}

} // namespace vesk::temp
