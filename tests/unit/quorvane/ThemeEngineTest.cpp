/*
 * Tests QuorvaneLookAndFeel's theme engine: applying a built-in theme by name, applying a JSON
 * theme document, and resolving dotted colour keys with getThemeColour. Built-in themes are
 * checked by reading colour IDs back through findColour after applyTheme. Document lookups are
 * checked against a distinct fallback colour and log line for each way a lookup can fail.
 * CapturingLogger records what the engine logs, so a test can demand silence or exact messages.
 * Applying a theme replaces earlier state, so each test builds its own look-and-feel.
 */
#include <gtest/gtest.h>

#include "quorvane/QuorvaneLookAndFeel.h"
#include "support/CapturingLogger.h"

#include <juce_audio_utils/juce_audio_utils.h>

using vorn_test::CapturingLogger;

namespace
{
using LAF = quorvane::QuorvaneLookAndFeel;

// Compares colours as packed ARGB integers so a failure prints an exact value.
juce::uint32 argb (const juce::LookAndFeel& lf, int id) { return lf.findColour (id).getARGB(); }

// 27 colour IDs, one per key a built-in theme fills. They are checked for opacity, compared
// between themes, and the count equals the number of log lines an unknown theme produces.
const int themeColourIds[] = { 0x5000008, 0x5000009, 0x5000001, 0x5000002, 0x5000003, 0x5000004, 0x5000005,
                               0x5000006, 0x5000007, 0x8000053, 0x8000060, 0x8000061, 0x8000062, 0x8000063,
                               0x8000064, 0x5000000, 0x8000017, 0x8000018, 0x8000010, 0x8000070, 0x8000071,
                               0x8000072, 0x8000080, 0x8000093, 0x8000092, 0x8000091, 0x8000090 };
} // namespace

//==============================================================================
struct ThemeCase
{
    // Theme name as passed to applyTheme, also used as the test instance's name.
    const char* name;
    // Expected ARGB values, in the same order the per-ID assertions below read them.
    juce::uint32 background, panel, element, border, disabledElement, disabledBorder,
                 text, highlightedText, disabledText, pluginName, dot, trackBackground, primary, warning;
};

class EmbeddedThemes : public ::testing::TestWithParam<ThemeCase> {};

TEST_P (EmbeddedThemes, FillEveryColourWithoutAFallback)
{
    const auto& c = GetParam();
    CapturingLogger log;
    LAF lf;
    // Names are matched exactly. See the unknown-name test, where "default" in lowercase falls
    // back.
    lf.applyTheme (c.name);

    EXPECT_EQ (lf.getThemeName(), c.name);
    // A built-in theme must resolve every key without logging, so any fallback shows up here.
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");

    EXPECT_EQ (argb (lf, 0x5000008), c.background);
    EXPECT_EQ (argb (lf, 0x5000009), c.panel);
    EXPECT_EQ (argb (lf, 0x5000001), c.element);
    EXPECT_EQ (argb (lf, 0x5000002), c.border);
    EXPECT_EQ (argb (lf, 0x5000003), c.disabledElement);
    EXPECT_EQ (argb (lf, 0x5000004), c.disabledBorder);
    EXPECT_EQ (argb (lf, 0x5000005), c.text);
    EXPECT_EQ (argb (lf, 0x5000006), c.highlightedText);
    EXPECT_EQ (argb (lf, 0x5000007), c.disabledText);
    EXPECT_EQ (argb (lf, 0x8000053), c.pluginName);
    EXPECT_EQ (argb (lf, 0x8000062), c.dot);
    EXPECT_EQ (argb (lf, 0x8000064), c.trackBackground);
    EXPECT_EQ (argb (lf, 0x5000000), c.primary);
    EXPECT_EQ (argb (lf, 0x8000010), c.warning);

    // Derived colours copy the framework IDs.
    EXPECT_EQ (argb (lf, juce::ResizableWindow::backgroundColourId), c.background);
    EXPECT_EQ (argb (lf, juce::TextEditor::outlineColourId), c.border);
    EXPECT_EQ (argb (lf, juce::PopupMenu::highlightedBackgroundColourId), c.background);
    EXPECT_EQ (argb (lf, juce::TableHeaderComponent::textColourId), c.highlightedText);
    EXPECT_EQ (argb (lf, 0x8000021), c.background);
    EXPECT_EQ (argb (lf, 0x8000020), c.panel);
    EXPECT_EQ (argb (lf, 0x2000053), c.warning);
    EXPECT_EQ (argb (lf, 0x2000111), c.text);
    EXPECT_EQ (argb (lf, 0x2000020), c.warning);
    EXPECT_EQ (argb (lf, 0x2000021), c.primary);
    EXPECT_EQ (argb (lf, 0x2000022), c.panel);
    // These IDs hold the same value for every theme in the table, independent of the theme's keys.
    EXPECT_EQ (argb (lf, 0x2000023), 0xFFFFFFFFu);
    EXPECT_EQ (argb (lf, juce::TooltipWindow::textColourId), 0xFFFFFFFFu);
    // Zero alpha, so the label draws no background while editing.
    EXPECT_EQ (argb (lf, juce::Label::backgroundWhenEditingColourId), 0u);

    // Every key's ID holds an opaque colour.
    for (auto id : themeColourIds)
        EXPECT_EQ (lf.findColour (id).getAlpha(), 255) << std::hex << id;
}

// The instance name is the theme name, which is already a valid test name.
INSTANTIATE_TEST_SUITE_P (Themes, EmbeddedThemes, ::testing::Values (
    ThemeCase { "Default", 0xff141516, 0xff32363a, 0xff2f3337, 0xff23272b, 0xff282c30, 0xff23272b, 0xffb5b5b5,
                0xffeeeeee, 0xff777777, 0xffffffff, 0xffb5b5b5, 0xff23272b, 0xff3470b7, 0xffe0624c },
    ThemeCase { "Ice", 0xffc1c1c1, 0xffdfdfdf, 0xffdadada, 0xff727272, 0xffa1a1a1, 0xff666666, 0xff3b3b3b,
                0xff3b3b3b, 0xff666666, 0xff222222, 0xffdadada, 0xff727272, 0xffa7c7e7, 0xffe0624c },
    ThemeCase { "Night", 0xff111111, 0xff1c1c1c, 0xff1c1c1c, 0xffcccccc, 0xff1c1c1c, 0xff777777, 0xffcccccc,
                0xffcccccc, 0xff777777, 0xffcccccc, 0xff7d3ddc, 0xff111111, 0xff7d3ddc, 0xffff2255 },
    ThemeCase { "TwentyTwenty", 0xff171b1f, 0xff32363a, 0xff2f3337, 0xff23272b, 0xff282c30, 0xff23272b, 0xff8e8e8e,
                0xffd5d5d5, 0xff575757, 0xffffffff, 0xff8e8e8e, 0xff23272b, 0xff3470b7, 0xffe0624c }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ThemeEngine, WhiteRowIsTheBackgroundBrightened)
{
    CapturingLogger log;
    LAF lf;
    lf.applyTheme ("Default");
    // Each channel of the Default background 141516 rises by 0x11 to give 252627.
    EXPECT_EQ (argb (lf, 0x8000092), 0xff252627u);
    // The keyboard overlay: primary 3470B7 brightened by 0.4.
    EXPECT_EQ (argb (lf, juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId),
               juce::Colour ((juce::uint8) (255 - (255 - 0x34) * 0.71428573f), (juce::uint8) (255 - (255 - 0x70) * 0.71428573f),
                             (juce::uint8) (255 - (255 - 0xb7) * 0.71428573f), (juce::uint8) 255).getARGB());
}

TEST (ThemeEngine, UnknownNamesGiveTheYellowFallbackEverywhere)
{
    // Each name misses a built-in theme: a wrong-case name, a name with no theme, and an empty
    // name.
    for (auto name : { "default", "Light", "" })
    {
        CapturingLogger log;
        LAF lf;
        lf.applyTheme (name);
        // One log line per theme key, matching the 27 entries of themeColourIds, and nothing else
        // is logged.
        EXPECT_EQ (log.count ("Unable to find the theme colours section in theme file"), 27) << name;
        EXPECT_EQ (log.lines.size(), 27);
        EXPECT_EQ (argb (lf, 0x5000008), 0xFFFFFF00u);
        EXPECT_EQ (argb (lf, juce::TextButton::buttonColourId), 0xFFFFFF00u);
        EXPECT_EQ (argb (lf, 0x2000110), 0xFFFFFF00u);
        // This ID keeps its fixed value even when every theme key falls back.
        EXPECT_EQ (argb (lf, 0x2000023), 0xFFFFFFFFu);
    }
}

//==============================================================================
struct LookupCase
{
    const char* description;
    const char* json;
    const char* key;
    juce::uint32 expected;
    // Exact text of the single line expected to be logged by the lookup.
    const char* logLine; // empty: no line
};

class ThemeLookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P (ThemeLookups, ResolveOrFallBackLoudly)
{
    const auto& c = GetParam();
    CapturingLogger log;
    LAF lf;
    // Lines logged while the document is applied are cleared, so only what the lookup itself logs
    // is compared.
    lf.applyThemeDocument ("Test", c.json);
    log.lines.clear();

    EXPECT_EQ (lf.getThemeColour (c.key).getARGB(), c.expected) << c.description;

    // An empty logLine demands that nothing at all is logged, not just that some line matches.
    if (juce::String (c.logLine).isEmpty())
        EXPECT_TRUE (log.lines.isEmpty()) << c.description << ": " << log.lines.joinIntoString ("|");
    else
        EXPECT_EQ (log.lines, juce::StringArray (c.logLine)) << c.description;
}

INSTANTIATE_TEST_SUITE_P (Cases, ThemeLookups, ::testing::Values (
    LookupCase { "literal", R"({"colours":{"a":{"b":"12AbCd"}}})", "a.b", 0xff12abcd, "" },
    LookupCase { "variable", R"({"variables":{"v":"102030"},"colours":{"a":{"b":"$v"}}})", "a.b", 0xff102030, "" },
    LookupCase { "brighter default amount", R"({"variables":{"v":"000000"},"colours":{"a":{"b":"$v brighter"}}})",
                 "a.b", 0xff484848, "" },
    LookupCase { "darker 1", R"({"variables":{"v":"808080"},"colours":{"a":{"b":"$v darker 1"}}})", "a.b", 0xff404040, "" },
    LookupCase { "unknown operator", R"({"variables":{"v":"808080"},"colours":{"a":{"b":"$v lighter 1"}}})",
                 "a.b", 0xff808080, "" },
    LookupCase { "amount -1 leaves the colour", R"({"variables":{"v":"808080"},"colours":{"a":{"b":"$v brighter -1"}}})",
                 "a.b", 0xff808080, "" },
    LookupCase { "amount -3 leaves the colour", R"({"variables":{"v":"808080"},"colours":{"a":{"b":"$v darker -3"}}})",
                 "a.b", 0xff808080, "" },
    LookupCase { "amount -0.5 saturates", R"({"variables":{"v":"808080"},"colours":{"a":{"b":"$v darker -0.5"}}})",
                 "a.b", 0xffffffff, "" },
    LookupCase { "third key part ignored", R"({"colours":{"theme":{"primary":"010203"}}})", "theme.primary.extra",
                 0xff010203, "" },
    LookupCase { "missing first part skipped", R"({"colours":{"primary":"010203"}})", "theme.primary", 0xff010203, "" },
    LookupCase { "walk meets a number", R"({"colours":{"theme":5}})", "theme.primary", 0xff008000,
                 "Unable to find the  colour 'theme.primary' section in theme file" },
    LookupCase { "walk meets an array", R"({"colours":{"theme":[1,2]}})", "theme.primary", 0xff008000,
                 "Unable to find the  colour 'theme.primary' section in theme file" },
    LookupCase { "colours is not an object", R"({"colours":7})", "theme.primary", 0xff008000,
                 "Unable to find the  colour 'theme.primary' section in theme file" },
    LookupCase { "ends on an object", R"({"colours":{"theme":{"primary":{}}}})", "theme.primary", 0xff008000,
                 "Unable to find the  colour 'theme.primary' section in theme file" },
    LookupCase { "no colours", R"({"variables":{}})", "theme.primary", 0xffffff00,
                 "Unable to find the theme colours section in theme file" },
    LookupCase { "malformed document", R"({"colours":)", "theme.primary", 0xffffff00,
                 "Unable to find the theme colours section in theme file" },
    LookupCase { "no variables", R"({"colours":{"a":{"b":"$v"}}})", "a.b", 0xffff0000,
                 "Unable to find the theme variables section in theme file" },
    LookupCase { "variables is a string", R"({"variables":"x","colours":{"a":{"b":"$v"}}})", "a.b", 0xff0000ff,
                 "Unable to find variable 'v' in theme file" },
    LookupCase { "missing variable", R"({"variables":{},"colours":{"a":{"b":"$disabled"}}})", "a.b", 0xff0000ff,
                 "Unable to find variable 'disabled' in theme file" },
    LookupCase { "variable holding a reference", R"({"variables":{"v":"$w"},"colours":{"a":{"b":"$v"}}})", "a.b",
                 0xffffa500, "The colour '$w' appears to be invalid" },
    LookupCase { "hash sign", R"({"colours":{"a":{"b":"#123456"}}})", "a.b", 0xffffa500,
                 "The colour '#123456' appears to be invalid" },
    LookupCase { "five digits", R"({"colours":{"a":{"b":"12345"}}})", "a.b", 0xffffa500,
                 "The colour '12345' appears to be invalid" },
    LookupCase { "eight digits", R"({"colours":{"a":{"b":"FF123456"}}})", "a.b", 0xffffa500,
                 "The colour 'FF123456' appears to be invalid" },
    LookupCase { "bare dollar", R"({"variables":{"v":"102030"},"colours":{"a":{"b":"$"}}})", "a.b", 0xff0000ff,
                 "Unable to find variable '' in theme file" }),
    [] (const auto& info)
    {
        // gtest instance names allow only letters, digits and underscores. Space and minus become
        // underscores and the dot becomes p, so "amount -0.5 saturates" becomes
        // amount__0p5_saturates.
        return juce::String (info.param.description).replaceCharacters (" -.", "__p").retainCharacters (
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_").toStdString();
    });

TEST (ThemeEngine, NightDisabledBorderOnlyWorksWithItsVariable)
{
    CapturingLogger log;
    LAF lf;
    // Other variables being present does not help: $disabled has no entry, so the lookup gives the
    // missing-variable fallback.
    lf.applyThemeDocument ("X", R"({"variables":{"border":"000000"},"colours":{"elements":{"disabledelementborder":"$disabled"}}})");
    EXPECT_EQ (lf.getThemeColour ("elements.disabledelementborder").getARGB(), 0xff0000ffu);
}

TEST (ThemeEngine, ReapplyingReplacesThePreviousThemeCompletely)
{
    CapturingLogger log;
    LAF lf;
    // Night is applied first so that any colour left over from it would show up in the Default
    // values read below.
    lf.applyTheme ("Night");
    lf.applyTheme ("Default");
    EXPECT_EQ (argb (lf, 0x5000008), 0xff141516u);
    EXPECT_EQ (argb (lf, 0x5000004), 0xff23272bu);
    // The button-on colour follows Default's primary, 3470b7, after the reapply.
    EXPECT_EQ (argb (lf, juce::TextButton::buttonOnColourId), 0xff3470b7u);
}

TEST (ThemeEngine, TwentyTwentyDiffersFromDefaultOnlyInFourColours)
{
    CapturingLogger log;
    LAF a, b;
    // Two separate look-and-feels, so the comparison never reads one theme's colours over
    // another's.
    a.applyTheme ("Default");
    b.applyTheme ("TwentyTwenty");
    juce::Array<int> differing;
    for (auto id : themeColourIds)
        if (a.findColour (id) != b.findColour (id))
            differing.add (id);

    // text (and the slider dot and piano key that use it), background (and its rows), highlighted and disabled text.
    for (auto id : differing)
        EXPECT_TRUE (juce::Array<int> ({ 0x5000005, 0x5000008, 0x5000006, 0x5000007, 0x8000062, 0x8000093, 0x8000092, 0x8000090 }).contains (id))
            << std::hex << id;
    EXPECT_TRUE (differing.contains (0x5000005));
    EXPECT_TRUE (differing.contains (0x5000008));
}

TEST (ThemeEngine, ParseColourIsCaseInsensitive)
{
    CapturingLogger log;
    // Upper- and lower-case hex give the same colour, with full alpha added to the six digits, and
    // parsing logs nothing.
    EXPECT_EQ (LAF::parseColour ("abcdef"), LAF::parseColour ("ABCDEF"));
    EXPECT_EQ (LAF::parseColour ("abcdef").getARGB(), 0xffabcdefu);
    EXPECT_TRUE (log.lines.isEmpty());
}
