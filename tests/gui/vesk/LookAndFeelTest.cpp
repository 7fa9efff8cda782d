/*
 * Checks the vesk look-and-feel's fonts, colours and drawing with pixel probes on small off-screen
 * renders and widget snapshots. Font tests compare a widget's ink against two reference drawings
 * of the same text, one in the embedded typeface and one in a system font, so a silent fallback
 * fails the second comparison. Colour tests build their expected values from the Default palette
 * and from getDisabledColour, and the parameterised suites list inputs beside hand-computed
 * outputs. Most drawing goes through the shared lookAndFeel() accessor, while static helpers such
 * as getFontWithHeight and getDisabledColour are called on the class directly.
 */
#include "support/GuiTestSupport.h"

using namespace vorn_gui_test;
using vesk::VeskLibLookAndFeel;

TEST (VeskLookAndFeel, EveryFontResolvesToTheEmbeddedTypeface)
{
    // The embedded font's typeface is the reference that every requested family name must resolve
    // to; the assertion stops the loop from dereferencing a null.
    const auto expected = embeddedFont (10.0f).getTypefacePtr();
    ASSERT_NE (expected, nullptr);

    // A custom family, two common system families and an empty name must all land on the same
    // embedded face, so the result does not depend on which fonts the host has installed.
    for (auto* name : { "DromFont", "Arial", "DejaVu Sans", "" })
    {
        // Bold is requested, but only the typeface name is compared, so a change of style alone
        // still passes.
        auto typeface = lookAndFeel().getTypefaceForFont (juce::Font (juce::FontOptions (name, 12.0f, juce::Font::bold)));
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), expected->getName()) << name;
    }

    // Pins the embedded asset's byte size, so a different file fails here as well as in the name
    // check below.
    EXPECT_EQ (vesk::BinaryData::Nunito_600SemiBold_ttfSize, 132152);
    EXPECT_TRUE (expected->getName().containsIgnoreCase ("Nunito")) << expected->getName();
}

TEST (VeskLookAndFeel, LibraryFontIsDromFontAtOnePointSixTimesTheHeight)
{
    // getFontWithHeight scales the requested height by 1.6, so 10 becomes 16, and it sets the
    // family, style and tightened kerning along with it.
    const auto font = VeskLibLookAndFeel::getFontWithHeight (10.0f);
    EXPECT_EQ (font.getTypefaceName(), "DromFont");
    EXPECT_EQ (font.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), -0.027f);
    // Measured text uses the embedded face, not a system fallback of the same name.
    EXPECT_FLOAT_EQ (juce::GlyphArrangement::getStringWidth (font, "Multi Band"),
                     juce::GlyphArrangement::getStringWidth (embeddedFont (10.0f), "Multi Band"));
    // A system face with the same family name measures differently, so the equal widths above
    // cannot come from a fallback.
    EXPECT_NE (juce::GlyphArrangement::getStringWidth (font, "Multi Band"),
               juce::GlyphArrangement::getStringWidth (systemFont (10.0f), "Multi Band"));
}

// One label font height and the height the look-and-feel is expected to draw it at.
struct LabelFontCase { float labelHeight; float drawnHeight; };

class VeskLabelFont : public ::testing::TestWithParam<LabelFontCase> {};

TEST_P (VeskLabelFont, HeightFollowsTheLabelsOwnFont)
{
    juce::Label label;
    label.setFont (juce::Font (juce::FontOptions (GetParam().labelHeight)));
    EXPECT_NEAR (lookAndFeel().getLabelFont (label).getHeight(), GetParam().drawnHeight, 1.0e-4f);
}

// Heights 10, 14 and 15 all draw at the fixed 16 (10 × 1.6), while 14.5, 19 and 20 are multiplied
// by 1.6, e.g. 19 → 30.4; the 1e-4 tolerance absorbs float rounding in the product.
INSTANTIATE_TEST_SUITE_P (Cases, VeskLabelFont, ::testing::Values (
    LabelFontCase { 15.0f, 16.0f }, LabelFontCase { 14.0f, 16.0f }, LabelFontCase { 10.0f, 16.0f },
    LabelFontCase { 19.0f, 30.4f }, LabelFontCase { 20.0f, 32.0f }, LabelFontCase { 14.5f, 23.2f }));

TEST (VeskLookAndFeel, FixedFontSizes)
{
    juce::TextButton button;
    juce::ComboBox box;
    // The height passed for the button (100) does not change its font: text buttons and popup
    // menus use a fixed 16, and combo boxes use 9.6, which is 6 × 1.6.
    EXPECT_FLOAT_EQ (lookAndFeel().getTextButtonFont (button, 100).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lookAndFeel().getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lookAndFeel().getComboBoxFont (box).getHeight(), 9.6f);
    EXPECT_EQ (lookAndFeel().getPopupMenuBorderSize(), 5);
    juce::Label label;
    // Labels get no inset border at all.
    EXPECT_TRUE (lookAndFeel().getLabelBorderSize (label).isEmpty());
}

struct DisabledColourCase { juce::uint32 in, out; };

class VeskDisabledColour : public ::testing::TestWithParam<DisabledColourCase> {};

TEST_P (VeskDisabledColour, ChannelsTimesFiveSeventhsTruncatedAlphaKept)
{
    // getARGB packs alpha into the top byte, so comparing whole words checks all four channels at
    // once, alpha included.
    EXPECT_EQ (VeskLibLookAndFeel::getDisabledColour (juce::Colour (GetParam().in)).getARGB(), GetParam().out);
}

// 0xb5 = 181 -> 129.28 -> 129 (0x81); 0xff -> 182.14 -> 182 (0xb6); 7 -> 5.
INSTANTIATE_TEST_SUITE_P (Cases, VeskDisabledColour, ::testing::Values (
    DisabledColourCase { 0xffb5b5b5, 0xff818181 }, DisabledColourCase { 0xffffffff, 0xffb6b6b6 },
    DisabledColourCase { 0x80070000, 0x80050000 }, DisabledColourCase { 0xff3470b7, 0xff255082 }));

TEST (VeskLookAndFeel, FindColourForStateDisablesWithTheComponent)
{
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    child.setColour (0x2000050, juce::Colour (0xffb5b5b5));
    EXPECT_EQ (VeskLibLookAndFeel::findColourForState (child, 0x2000050).getARGB(), 0xffb5b5b5u);
    // The colour is set only on the child, yet disabling the parent is enough to get the disabled
    // variant, because Component::isEnabled also consults the parents; 0xb5 maps to 0x81 as in the
    // disabled-colour cases.
    parent.setEnabled (false);
    EXPECT_EQ (VeskLibLookAndFeel::findColourForState (child, 0x2000050).getARGB(), 0xff818181u);
}

//==============================================================================
struct ElementCase { bool enabled, toggled, highlighted; juce::uint32 body, border; const char* name; };

// Expected highlight colour: each channel's distance to 255 is divided by 1.1 and the result
// truncated, with alpha kept; e.g. 181 → 255 − 74 / 1.1 = 187.7 → 187.
static juce::uint32 brightened (juce::uint32 argb)
{
    const juce::Colour c (argb);
    const auto ch = [] (int v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / 1.1f); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha()).getARGB();
}

class VeskElementBackground : public ::testing::TestWithParam<ElementCase> {};

TEST_P (VeskElementBackground, BodyAndBorderByState)
{
    const auto& p = GetParam();
    juce::Component component;
    const auto image = render (40, 20, [&] (juce::Graphics& g)
    {
        lookAndFeel().drawElementBackground (g, component, { 0.0f, 0.0f, 40.0f, 20.0f }, p.enabled, p.toggled, p.highlighted);
    }, juce::String ("element_") + p.name);

    // The centre pixel shows the fill; edge pixels are allowed a tolerance of 40 because the
    // stroke blends with the fill.
    EXPECT_TRUE (pixelIs (image, 20, 10, p.body));
    EXPECT_TRUE (pixelIs (image, 20, 0, p.border, 40)); // 1-px stroke centred on y 0.5
    EXPECT_TRUE (pixelIs (image, 0, 10, p.border, 40));
    EXPECT_TRUE (pixelIs (image, 39, 10, p.border, 40));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 200); // rounded corner
}

// The disabled case also sets toggled and highlighted, so it shows that disabled takes precedence
// over both.
INSTANTIATE_TEST_SUITE_P (Cases, VeskElementBackground, ::testing::Values (
    ElementCase { true, false, false, Default::element, Default::border, "plain" },
    ElementCase { true, true, false, Default::theme, Default::border, "toggled" },
    ElementCase { true, false, true, brightened (Default::element), Default::border, "highlighted" },
    ElementCase { true, true, true, brightened (Default::theme), Default::border, "toggled_highlighted" },
    ElementCase { false, true, true, Default::disabledElement, Default::border, "disabled" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VeskLookAndFeel, ElementColoursSetOnTheWidgetWin)
{
    juce::Component component;
    // A colour set under this id on the component replaces the default body colour, so the centre
    // is expected to be pure red.
    component.setColour (0x5000001, juce::Colours::red);
    const auto image = render (20, 20, [&] (juce::Graphics& g)
    {
        lookAndFeel().drawElementBackground (g, component, { 0.0f, 0.0f, 20.0f, 20.0f }, true, false, false);
    });
    EXPECT_TRUE (pixelIs (image, 10, 10, 0xffff0000));
}

TEST (VeskLookAndFeel, TinyWidgetsDrawNoNegativeRectangles)
{
    juce::ScrollBar bar (true);
    juce::Component component;
    // At sizes 0, 1 and 2 any inset rectangle would turn negative; the far corner (3, 3) lies
    // outside every such rectangle and must stay fully transparent, so nothing spills past the
    // bounds.
    for (auto size : { 0, 1, 2 })
    {
        const auto image = render (4, 4, [&] (juce::Graphics& g)
        {
            lookAndFeel().drawElementBackground (g, component, { 0.0f, 0.0f, (float) size, (float) size }, true, false, false);
            lookAndFeel().drawScrollbar (g, bar, 0, 0, size, size, true, 0, size, false, false);
        });
        EXPECT_TRUE (pixelIs (image, 3, 3, 0x00000000, 0));
    }
}

TEST (VeskLookAndFeel, ScrollBarTrackAndThumb)
{
    juce::ScrollBar bar (false);
    const auto image = render (100, 12, [&] (juce::Graphics& g)
    {
        // A horizontal bar whose thumb starts at 10 and is 30 px long, so x 25 lies on the thumb
        // and x 70 on the track.
        lookAndFeel().drawScrollbar (g, bar, 0, 0, 100, 12, false, 10, 30, true, true);
    }, "scrollbar");
    EXPECT_TRUE (pixelIs (image, 70, 6, Default::border));   // track
    EXPECT_TRUE (pixelIs (image, 25, 6, Default::theme));    // thumb
    EXPECT_TRUE (pixelIs (image, 25, 0, 0x00000000, 0));     // 1-px inset
}

TEST (VeskLookAndFeel, TickShapeFitsASquare)
{
    // The tick must fill a 20 px square in its longer dimension, stay inside that square within
    // 0.01 and be centred on (10, 10).
    const auto tick = lookAndFeel().getTickShape (20.0f);
    const auto bounds = tick.getBounds();
    ASSERT_FALSE (tick.isEmpty());
    EXPECT_GE (bounds.getX(), -0.01f);
    EXPECT_GE (bounds.getY(), -0.01f);
    EXPECT_LE (bounds.getRight(), 20.01f);
    EXPECT_LE (bounds.getBottom(), 20.01f);
    EXPECT_NEAR (juce::jmax (bounds.getWidth(), bounds.getHeight()), 20.0f, 0.01f);
    EXPECT_NEAR (bounds.getCentreX(), 10.0f, 0.01f);
    EXPECT_NEAR (bounds.getCentreY(), 10.0f, 0.01f);
}

//==============================================================================
TEST (VeskLookAndFeel, TextButtonTextInTheEmbeddedFontAndStateColours)
{
    struct Case { bool enabled, toggled; juce::uint32 body, text; const char* name; };

    // Each state pairs a body fill with the text colour expected for it; toggling switches to the
    // theme body with highlighted text, and disabling wins even when toggled.
    for (const auto& c : { Case { true, false, Default::element, Default::text, "off" },
                           Case { true, true, Default::theme, Default::highlightedText, "on" },
                           Case { false, true, Default::disabledElement, Default::disabledText, "disabled" } })
    {
        juce::TextButton button ("Multi Band");
        button.setSize (120, 30);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = snapshot (button, juce::String ("textbutton_") + c.name);

        EXPECT_TRUE (pixelIs (image, 3, 3, c.body)) << c.name;
        // strongestInk picks the pixel in the text area that lies furthest from the body colour;
        // it must be within 3 per channel of the state's text colour.
        EXPECT_LE (channelDistance (strongestInk (image, { 10, 5, 100, 20 }, c.body), juce::Colour (c.text)), 3) << c.name;

        const juce::Rectangle<int> area (0, 0, 120, 30);
        // The reference repeats what the button should draw: the same background call with
        // highlighting off, then centred text in the given font.
        const auto expected = [&] (const juce::Font& font)
        {
            return render (120, 30, [&] (juce::Graphics& g)
            {
                lookAndFeel().drawElementBackground (g, button, area.toFloat(), c.enabled, c.toggled, false);
                g.setColour (juce::Colour (c.text));
                g.setFont (font);
                g.drawText ("Multi Band", area, juce::Justification::centred, false);
            });
        };
        // The ink mismatch must be under 5 % against the embedded-font reference and over 25 %
        // against the system-font one; a look-alike fallback could pass the first check on its
        // own.
        EXPECT_LT (inkMismatch (image, expected (embeddedFont (10.0f)), { 4, 4, 112, 22 }, c.body), 0.05) << c.name;
        EXPECT_GT (inkMismatch (image, expected (systemFont (10.0f)), { 4, 4, 112, 22 }, c.body), 0.25) << c.name;
    }
}

TEST (VeskLookAndFeel, LabelDrawsWithoutOutlineInTheEmbeddedFont)
{
    juce::Label label ({}, "Threshold");
    label.setSize (120, 30);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (Default::panel));
    // A red outline colour is set so that any outline would show; the corner checks below expect
    // the panel colour instead.
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    const auto image = snapshot (label, "label");

    const auto expected = referenceText (120, 30, Default::panel, Default::text, embeddedFont (10.0f), "Threshold",
                                         { 0, 0, 120, 30 }, juce::Justification::centredLeft, true);
    EXPECT_LT (inkMismatch (image, expected, image.getBounds(), Default::panel), 0.05);
    EXPECT_TRUE (pixelIs (image, 0, 0, Default::panel));    // no outline
    EXPECT_TRUE (pixelIs (image, 119, 29, Default::panel));

    label.setEnabled (false);
    const auto disabled = snapshot (label, "label_disabled");
    // Disabling the label changes the ink to the disabled text colour.
    EXPECT_LE (channelDistance (strongestInk (disabled, disabled.getBounds(), Default::panel), juce::Colour (Default::disabledText)), 3);
}

TEST (VeskLookAndFeel, ComboBoxBackgroundAndArrow)
{
    juce::ComboBox box;
    box.setSize (100, 24);
    const auto image = snapshot (box, "combobox");
    EXPECT_TRUE (pixelIs (image, 50, 4, Default::element));
    EXPECT_TRUE (pixelIs (image, 88, 11, Default::text, 8));  // arrow between 9 and 15 px from the right
    // Points just left and right of the arrow stay the body colour, which bounds the arrow's
    // width.
    EXPECT_TRUE (pixelIs (image, 82, 12, Default::element));
    EXPECT_TRUE (pixelIs (image, 92, 12, Default::element));

    box.setEnabled (false);
    const auto disabled = snapshot (box, "combobox_disabled");
    EXPECT_TRUE (pixelIs (disabled, 50, 4, Default::disabledElement));
    EXPECT_TRUE (pixelIs (disabled, 88, 11, Default::disabledText, 8));

    juce::Label text;
    lookAndFeel().positionComboBoxText (box, text);
    // The text label is inset 6 px on each side of the 100 px box (100 − 2 × 6 = 88) at full
    // height, and its font matches getComboBoxFont.
    EXPECT_EQ (text.getBounds(), juce::Rectangle<int> (6, 0, 88, 24));
    EXPECT_FLOAT_EQ (text.getFont().getHeight(), 9.6f);
}

//==============================================================================
struct PopupSizeCase { bool separator; int standardHeight; int expectedHeight; };

class VeskPopupItemSize : public ::testing::TestWithParam<PopupSizeCase> {};

TEST_P (VeskPopupItemSize, IdealSizes)
{
    const auto& p = GetParam();
    int w = 0, h = 0;
    lookAndFeel().getIdealPopupMenuItemSize ("Mid / Side", p.separator, p.standardHeight, w, h);
    EXPECT_EQ (h, p.expectedHeight);

    if (p.separator)
    {
        EXPECT_EQ (w, 50);
        return;
    }

    auto font = lookAndFeel().getPopupMenuFont();
    // This mirrors the expected sizing: the popup font shrinks to standardHeight / 1.3 when it is
    // taller. For 13, 13 / 1.3 = 10 < 16, so the font drops to 10; for 30 the limit is 23.1 and
    // the font stays at 16. The width is the rounded-up text width plus one item height on each
    // side.
    if (p.standardHeight > 0 && font.getHeight() > (float) p.standardHeight / 1.3f)
        font.setHeight ((float) p.standardHeight / 1.3f);
    EXPECT_EQ (w, (int) std::ceil (juce::GlyphArrangement::getStringWidth (font, "Mid / Side")) + 2 * h);
}

// Separators come out 15 high and 50 wide for both standard heights tried; other items are 22 high
// when standardHeight is 0 or negative, and take it unchanged otherwise.
INSTANTIATE_TEST_SUITE_P (Cases, VeskPopupItemSize, ::testing::Values (
    PopupSizeCase { true, 0, 15 }, PopupSizeCase { true, 40, 15 }, PopupSizeCase { false, 0, 22 },
    PopupSizeCase { false, -3, 22 }, PopupSizeCase { false, 30, 30 }, PopupSizeCase { false, 13, 13 }));

TEST (VeskLookAndFeel, PopupItemsTextTickSeparatorAndArrow)
{
    const auto bg = Default::element;
    // Each item is rendered on the element colour so that ink can be told apart from the
    // background.
    const auto item = [&] (int h, bool active, bool highlighted, bool ticked, bool subMenu, const char* name)
    {
        return render (150, h, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (bg));
            lookAndFeel().drawPopupMenuItem (g, { 0, 0, 150, h }, false, active, highlighted, ticked, subMenu,
                                             "Mid / Side", {}, nullptr, nullptr);
        }, juce::String ("popup_") + name);
    };

    const auto plain = item (30, true, false, true, true, "ticked");
    EXPECT_LE (channelDistance (strongestInk (plain, { 18, 0, 100, 30 }, bg), juce::Colour (Default::text)), 3);
    EXPECT_GT (countInk (plain, { 6, 6, 14, 18 }, bg), 10);                 // tick box
    EXPECT_TRUE (pixelIs (plain, 136, 15, Default::text, 40));              // sub-menu arrow
    // The first 6 px column stays empty, which is the tick box's left margin.
    EXPECT_EQ (countInk (plain, { 0, 0, 6, 30 }, bg), 0);

    const auto small = item (12, true, false, true, false, "ticked_small");
    EXPECT_EQ (countInk (small, { 0, 0, 18, 12 }, bg), 0);                 // no room for a tick

    const auto highlighted = item (30, true, true, false, false, "highlighted");
    // A highlighted item fills with the window background colour and switches to highlighted text.
    EXPECT_TRUE (pixelIs (highlighted, 5, 5, Default::background));
    EXPECT_LE (channelDistance (strongestInk (highlighted, { 18, 0, 100, 30 }, Default::background),
                                juce::Colour (Default::highlightedText)), 3);

    // Inactive wins over highlighted: the background is left untouched and the text is dimmed.
    const auto inactive = item (30, false, true, false, false, "inactive");
    EXPECT_TRUE (pixelIs (inactive, 5, 5, bg));
    EXPECT_LE (channelDistance (strongestInk (inactive, { 18, 0, 100, 30 }, bg), juce::Colour (0xff6a6a6a)), 3); // 181 / 1.7

    const auto separator = render (150, 15, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (bg));
        lookAndFeel().drawPopupMenuItem (g, { 0, 0, 150, 15 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }, "popup_separator");
    // The separator is the background moved 30 % toward the text colour, drawn on the middle row
    // (7 of 15) and starting after a left margin, so row 6 and x 3 stay background.
    const auto line = juce::Colour (bg).interpolatedWith (juce::Colour (Default::text), 0.3f).getARGB();
    EXPECT_TRUE (pixelIs (separator, 75, 7, line, 3));
    EXPECT_TRUE (pixelIs (separator, 75, 6, bg));
    EXPECT_TRUE (pixelIs (separator, 3, 7, bg));
}

TEST (VeskLookAndFeel, PanelBackgroundIsAFramedBody)
{
    vesk::Panel panel;
    const auto image = render (50, 30, [&] (juce::Graphics& g) { lookAndFeel().drawPanelBackground (g, { 0, 0, 50, 30 }, panel); });
    // The outer pixel ring takes the background colour and the body inside it takes the panel
    // colour.
    EXPECT_TRUE (pixelIs (image, 0, 0, Default::background));
    EXPECT_TRUE (pixelIs (image, 49, 15, Default::background));
    EXPECT_TRUE (pixelIs (image, 1, 1, Default::panel));
    EXPECT_TRUE (pixelIs (image, 25, 15, Default::panel));
}

TEST (VeskLookAndFeel, CornerResizerAndFrame)
{
    const auto image = render (20, 20, [&] (juce::Graphics& g)
    {
        lookAndFeel().drawCornerResizer (g, 20, 20, false, false);
    });
    // Inactive grip lines are grey 0x888888 and turn white under the mouse, while the top-left
    // area stays transparent.
    EXPECT_TRUE (pixelIs (image, 17, 17, 0xff888888));
    EXPECT_TRUE (pixelIs (image, 2, 2, 0x00000000, 0));
    const auto hot = render (20, 20, [&] (juce::Graphics& g) { lookAndFeel().drawCornerResizer (g, 20, 20, true, false); });
    EXPECT_TRUE (pixelIs (hot, 17, 17, 0xffffffff));

    const auto frame = render (20, 20, [&] (juce::Graphics& g) { lookAndFeel().drawResizableFrame (g, 20, 20, {}); });
    // The frame draws only a border and leaves the centre transparent.
    EXPECT_TRUE (pixelIs (frame, 0, 10, Default::border));
    EXPECT_TRUE (pixelIs (frame, 10, 10, 0x00000000, 0));
}

struct DecibelCase { float gain, db; };

class VeskDisplayDecibels : public ::testing::TestWithParam<DecibelCase> {};

TEST_P (VeskDisplayDecibels, TwentyLogTenFlooredAtMinusHundred)
{
    EXPECT_NEAR (juce::Decibels::gainToDecibels (GetParam().gain), GetParam().db, 1.0e-4f);
}

// gainToDecibels uses its default floor of −100 dB. 20 · log10 (0.5) = −6.0206, and 1e-5 gives
// exactly −100. 1e-6 is clamped up to the floor, while zero, negative gains and NaN fail the
// positive-gain test and return the floor directly.
INSTANTIATE_TEST_SUITE_P (Cases, VeskDisplayDecibels, ::testing::Values (
    DecibelCase { 1.0f, 0.0f }, DecibelCase { 0.5f, -6.0206f }, DecibelCase { 2.0f, 6.0206f },
    DecibelCase { 1.0e-5f, -100.0f }, DecibelCase { 1.0e-6f, -100.0f }, DecibelCase { 0.0f, -100.0f },
    DecibelCase { -0.5f, -100.0f }, DecibelCase { std::numeric_limits<float>::quiet_NaN(), -100.0f }));
