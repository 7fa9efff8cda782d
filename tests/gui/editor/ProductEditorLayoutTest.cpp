/*
 * For every pairing of four themes with four layouts, the test opens the editor at 1068x800 and
 * checks which section editors are shown, where they are, their titles and colours, and where the
 * waveform, splitter, input and output panels sit. It then takes a snapshot and samples each shown
 * section's enable switch. allCases builds the theme-by-layout cross product, which
 * INSTANTIATE_TEST_SUITE_P feeds to the single TEST_P and names each run "theme_layout". Within a
 * run, the theme is written before the Instance is made, and the layout parameter is set before
 * the editor opens.
 */
#include "support/ProductEditorSupport.h"

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;

namespace
{
// name goes to writeTheme and into the snapshot file name; primary is the ARGB value the four
// section colours are derived from.
struct ThemeCase
{
    const char* name;
    juce::uint32 background, primary;
};

const ThemeCase themes[] = {
    { "Default",      0xff141516, 0xff3470b7 },
    { "Ice",          0xffc1c1c1, 0xffa7c7e7 },
    { "Night",        0xff111111, 0xff7d3ddc },
    { "TwentyTwenty", 0xff171b1f, 0xff3470b7 },
};

// titles and colours run parallel to sections, with one entry per shown section in left-to-right
// order; layout is the value written to the "layout" parameter.
struct LayoutCase
{
    int layout;
    const char* name;
    std::vector<int> sections;     // indexes into the section list, left to right
    std::vector<const char*> titles;
    std::vector<int> colours;      // 0..3: A to D
};

// Every layout ends with section 8, titled "Post" and drawn in colour D (index 3); MultiBand is
// the only one with four sections.
const LayoutCase layouts[] = {
    { 0, "SingleBand", { 7, 8 },       { "Clipper", "Post" },              { 0, 3 } },
    { 1, "MultiBand",  { 0, 1, 2, 8 }, { "Low", "Mid", "High", "Post" },   { 0, 1, 2, 3 } },
    { 2, "MidSide",    { 3, 4, 8 },    { "Mid", "Side", "Post" },          { 0, 1, 3 } },
    { 3, "LeftRight",  { 5, 6, 8 },    { "Left", "Right", "Post" },        { 0, 1, 3 } },
};

struct Case
{
    ThemeCase theme;
    LayoutCase layout;
};

// Themes form the outer loop, so the 16 cases come grouped by theme in table order.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (auto& t : themes)
        for (auto& l : layouts)
            cases.push_back ({ t, l });
    return cases;
}
} // namespace

class ProductEditorLayouts : public ProductEditorTest, public ::testing::WithParamInterface<Case> {};

TEST_P (ProductEditorLayouts, GeometryColoursAndSnapshot)
{
    const auto& [theme, layout] = GetParam();
    writeTheme (theme.name);

    Instance instance;
    setParameter (instance.p(), "layout", (float) layout.layout);
    auto& editor = instance.openEditor();
    pump (100);

    // ASSERT stops the run here, because every expected rectangle below is computed from the
    // 1068x800 size.
    ASSERT_EQ (editor.getWidth(), 1068);
    ASSERT_EQ (editor.getHeight(), 800);

    // The colours A to D: the theme's primary colour turned in hue by 0, -1/4, -1/2 and -3/4.
    const auto primary = juce::Colour (theme.primary);
    const juce::Colour expectedColours[] = { primary.withRotatedHue (0.0f), primary.withRotatedHue (-0.25f),
                                             primary.withRotatedHue (-0.5f), primary.withRotatedHue (-0.75f) };
    const auto colours = editor.getSectionColours();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (colours[(size_t) i].getARGB(), expectedColours[i].getARGB());

    const auto multiBand = layout.layout == 1;
    // Rows of 38 above and 30 below plus the 462-high section row leave 800-38-30-462 = 270 for
    // the waveform; MultiBand gives 100 of that to the splitter below it, leaving 170.
    const auto waveformHeight = 800 - 38 - 30 - 462 - (multiBand ? 100 : 0);
    EXPECT_EQ (editor.waveformGraph.getBounds(), juce::Rectangle<int> (0, 38, 1068, waveformHeight));
    EXPECT_EQ (editor.splitterEditor.isVisible(), multiBand);
    if (multiBand)
        EXPECT_EQ (editor.splitterEditor.getBounds(), juce::Rectangle<int> (0, 38 + waveformHeight, 1068, 100));

    // The section row starts at 800-30-462 = 308.
    const auto rowY = 800 - 30 - 462;
    EXPECT_EQ (editor.inputPanel.getBounds(), juce::Rectangle<int> (0, rowY, 140, 462));

    const auto n = (int) layout.sections.size();
    // The input panel takes 140 and 440 in all is held back, so the sections split 628: 314 each
    // for two, 209 each for three (628/3 rounded down), 157 each for four.
    const auto sectionWidth = (1068 - 440) / n;
    const auto editors = editor.getSectionEditors();

    // All nine section editors are checked, so any section outside the layout's list must be
    // hidden; the streamed index labels a failure.
    for (int i = 0; i < 9; ++i)
    {
        const auto position = std::find (layout.sections.begin(), layout.sections.end(), i);
        EXPECT_EQ (editors[(size_t) i]->isVisible(), position != layout.sections.end()) << i;
    }

    for (int k = 0; k < n; ++k)
    {
        auto& section = *editors[(size_t) layout.sections[(size_t) k]];
        EXPECT_EQ (section.getBounds(), juce::Rectangle<int> (140 + k * sectionWidth, rowY, sectionWidth, 462)) << k;
        EXPECT_EQ (section.getName(), juce::String (layout.titles[(size_t) k]));
        // The section and its graph must both carry the layout's colour under the same colour ID.
        EXPECT_EQ (section.findColour (0x5000000).getARGB(), colours[(size_t) layout.colours[(size_t) k]].getARGB());
        EXPECT_EQ (section.graph.findColour (0x5000000).getARGB(), colours[(size_t) layout.colours[(size_t) k]].getARGB());
    }

    // Output width is whatever is left, so it absorbs the rounding: 300 for two sections, 301 for
    // three (outputX 767).
    const auto outputX = 140 + n * sectionWidth;
    EXPECT_EQ (editor.outputPanel.getBounds(), juce::Rectangle<int> (outputX, rowY, 1068 - outputX, 462));

    // The explicit repaint and pump let the snapshot show the state set up above.
    instance.window->repaint();
    pump (60);
    const auto image = editorSnapshot (editor, juce::String ("product_editor_") + layout.name + "_" + theme.name);

    // Each section's enable switch is on: its body is drawn in the section's colour.
    for (int k = 0; k < n; ++k)
    {
        auto& section = *editors[(size_t) layout.sections[(size_t) k]];
        // The button's bounds are relative to its section; adding the section's position moves
        // them into the editor's coordinates, which the snapshot uses.
        const auto button = section.enableButton.getBounds() + section.getPosition();
        EXPECT_TRUE (pixelIs (image, button.getX() + 3, button.getY() + 3,
                              colours[(size_t) layout.colours[(size_t) k]].getARGB(), 12)) << layout.titles[(size_t) k];
    }
}

// The name lambda gives runs such as "Night_MidSide".
INSTANTIATE_TEST_SUITE_P (ThemesAndLayouts, ProductEditorLayouts, ::testing::ValuesIn (allCases()),
                          [] (const auto& info) { return std::string (info.param.theme.name) + "_" + info.param.layout.name; });
