/*
 * Builds per-section parameter IDs by putting a prefix directly in front of a section ID. It also
 * supplies the oversampling choice labels and converts the shape parameters' 0..1 values to and
 * from percent text.
 */
#include "ParameterIDs.h"

juce::String makeSectionParameterID (const juce::String& prefix, const juce::String& sectionID)
{
    // No separator is added, so "threshold_" and "low_band" give "threshold_low_band".
    return prefix + sectionID;
}

juce::String makeThresholdID (const juce::String& id) { return makeSectionParameterID (ParameterIDs::thresholdPrefix, id); }
juce::String makeShapeID (const juce::String& id)     { return makeSectionParameterID (ParameterIDs::shapePrefix, id); }
juce::String makeModeID (const juce::String& id)      { return makeSectionParameterID (ParameterIDs::modePrefix, id); }
juce::String makeGainID (const juce::String& id)      { return makeSectionParameterID (ParameterIDs::gainPrefix, id); }
juce::String makeEnableID (const juce::String& id)    { return makeSectionParameterID (ParameterIDs::enablePrefix, id); }
juce::String makeMuteID (const juce::String& id)      { return makeSectionParameterID (ParameterIDs::mutePrefix, id); }
juce::String makeLinkID (const juce::String& id)      { return makeSectionParameterID (ParameterIDs::linkPrefix, id); }

juce::StringArray getOversamplingChoices()
{
    return { "Off", "2x", "4x", "8x", "16x" };
}

juce::String formatPercent (float value)
{
    // For example, 0.25 becomes 25, shown as "25%".
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

float parsePercent (const juce::String& text)
{
    // For example, " 50 % " is trimmed, cut before the "%" and trimmed again to "50", which gives
    // 0.5.
    return text.trim().upToFirstOccurrenceOf ("%", false, false).trim().getFloatValue() / 100.0f;
}
