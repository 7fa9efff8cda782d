#include <gtest/gtest.h>

#include "ParameterIDs.h"

TEST (Identifiers, SectionOrderAndSideChannelID)
{
    const juce::StringArray expected { "low_band", "mid_band", "high_band", "mid_channel", "high_channel",
                                       "left_channel", "right_channel", "single", "post" };
    EXPECT_EQ (ParameterIDs::sectionIDs, expected);

    EXPECT_EQ (makeThresholdID (ParameterIDs::sideChannel), "threshold_high_channel");
    EXPECT_EQ (makeLinkID (ParameterIDs::sideChannel), "link_high_channel");
}

TEST (Identifiers, EveryPrefixBuilderJoinsWithoutSeparator)
{
    struct Case { juce::String (*build) (const juce::String&); const char* expected; };
    const Case cases[] = {
        { makeThresholdID, "threshold_low_band" }, { makeShapeID, "shape_low_band" },
        { makeModeID, "mode_low_band" },           { makeGainID, "gain_low_band" },
        { makeEnableID, "enable_low_band" },       { makeMuteID, "mute_low_band" },
        { makeLinkID, "link_low_band" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.build ("low_band"), c.expected);
}

TEST (Identifiers, ChoiceLists)
{
    EXPECT_EQ (ParameterIDs::layoutChoices, (juce::StringArray { "Single Band", "Multi Band", "Mid / Side", "Left / Right" }));
    EXPECT_EQ (ParameterIDs::soloChoices, (juce::StringArray { "Low", "Mid", "High", "None" }));

    auto first = getOversamplingChoices();
    first.add ("changed");
    EXPECT_EQ (getOversamplingChoices(), (juce::StringArray { "Off", "2x", "4x", "8x", "16x" }));
}

TEST (Identifiers, CaseMatters)
{
    EXPECT_FALSE (ParameterIDs::sectionIDs.contains ("Low_Band"));
    EXPECT_EQ (ParameterIDs::sectionIDs.indexOf ("POST"), -1);
}

TEST (Identifiers, FormatPercent)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {
        { 0.0f, "0%" }, { 0.5f, "50%" }, { 1.0f, "100%" }, { 0.333f, "33%" },
        { 0.125f, "12%" },  // 12.5 rounds to the even neighbour
        { -0.2f, "-20%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatPercent (c.value), c.text) << c.value;
}

TEST (Identifiers, ParsePercentInvertsFormat)
{
    EXPECT_FLOAT_EQ (parsePercent ("50%"), 0.5f);
    EXPECT_FLOAT_EQ (parsePercent (" 25 % "), 0.25f);
    EXPECT_FLOAT_EQ (parsePercent ("100"), 1.0f);
}
