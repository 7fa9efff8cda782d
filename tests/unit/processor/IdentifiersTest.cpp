/*
 * Checks the parameter identifiers and choice lists: the order of the section ids, what each id
 * builder returns for a section, that identifiers match only with exact case, and how percentages
 * are formatted and parsed. Most tests call free functions and constants alone; only CaseMatters
 * builds a TamrickAudioProcessor, to look parameters up in its apvts and replace its state.
 */
#include <gtest/gtest.h>

#include "ParameterIDs.h"
#include "PluginProcessor.h"

TEST (Identifiers, SectionOrderAndSideChannelID)
{
    const juce::StringArray expected { "low_band", "mid_band", "high_band", "mid_channel", "high_channel",
                                       "left_channel", "right_channel", "single", "post" };
    EXPECT_EQ (ParameterIDs::sectionIDs, expected);

    // ParameterIDs::sideChannel must build the high_channel ids, so threshold and link ids for it
    // end in that section's name.
    EXPECT_EQ (makeThresholdID (ParameterIDs::sideChannel), "threshold_high_channel");
    EXPECT_EQ (makeLinkID (ParameterIDs::sideChannel), "link_high_channel");
}

TEST (Identifiers, EveryPrefixBuilderJoinsWithoutSeparator)
{
    // Each case pairs a builder with the exact string it must return for low_band, so one loop
    // covers all seven builders.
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

    // Each call builds its own list: changing what one call returned reaches no later call. (A
    // list handed out by reference would be bound as one here, and the change would show.)
    decltype (auto) first = getOversamplingChoices();
    first.add ("changed");
    EXPECT_EQ (getOversamplingChoices(), (juce::StringArray { "Off", "2x", "4x", "8x", "16x" }));
    EXPECT_EQ (getOversamplingChoices().size(), 5);
}

TEST (Identifiers, CaseMatters)
{
    // An identifier that differs only in case is another identifier: the processor has no such
    // parameter, and a state that names one changes nothing.
    TamrickAudioProcessor processor;
    struct Case { const char* exact; const char* otherCase; };
    const Case cases[] = {
        { "threshold_low_band", "Threshold_low_band" }, { "gain_post", "gain_POST" },
        { "oversampling", "Oversampling" }, { "in_gain", "IN_GAIN" }, { "enable", "Enable" },
    };
    for (const auto& c : cases)
    {
        EXPECT_NE (processor.apvts.getParameter (c.exact), nullptr) << c.exact;
        EXPECT_EQ (processor.apvts.getParameter (c.otherCase), nullptr) << c.otherCase;
    }

    auto state = processor.apvts.copyState();
    // The node is renamed to upper case first and the value set on the renamed node, so -9 sits
    // only under an id no parameter has.
    state.getChildWithProperty ("id", "threshold_low_band").setProperty ("id", "THRESHOLD_LOW_BAND", nullptr);
    state.getChildWithProperty ("id", "THRESHOLD_LOW_BAND").setProperty ("value", -9.0f, nullptr);
    processor.apvts.replaceState (state);
    // The real parameter still reads 0, so replaceState matched nothing to the upper-case id.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("threshold_low_band")->load(), 0.0f);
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
    // Spaces around the number and the percent sign are ignored, and the sign itself may be left
    // out.
    EXPECT_FLOAT_EQ (parsePercent (" 25 % "), 0.25f);
    EXPECT_FLOAT_EQ (parsePercent ("100"), 1.0f);
}
