/*
 * Checks drawMusicGridLines, which rules division, beat and bar lines across a pixel width from a
 * length in ticks, a tick division and a time signature, and the look-and-feel path that draws a
 * MusicGridBase component through it. drawGrid renders onto a transparent 400 × 20 image, so each
 * line's column and alpha can be read back directly, and invalid inputs must leave the image
 * blank.
 */
#include "support/WidgetTestSupport.h"

#include "vesk/gui/MusicGridLines.h"
#include "vesk/sequencing/MusicGridBase.h"

#include <limits>

using namespace vorn_gui_test;

namespace
{
    constexpr juce::uint32 lineColour = Default::text;

    juce::Image drawGrid (int length, int division, int numerator, int denominator, const juce::String& name = {})
    {
        return render (400, 20, [&] (juce::Graphics& g)
        {
            vesk::drawMusicGridLines (g, juce::Colour (lineColour), 400, length, division, { numerator, denominator });
        }, name);
    }
}

TEST (MusicGridLines, DivisionBeatAndBarLines)
{
    // Two 4/4 bars over 400 px in 1/16 steps: divisions every 12.5 px, beats every 50, bars at 0 and 200.
    const auto image = drawGrid (7680, 240, 4, 4, "music_grid");
    // Beat lines are expected in the line colour darkened by 0.4.
    const auto darker = juce::Colour (lineColour).darker (0.4f);

    EXPECT_TRUE (pixelIs (image, 0, 10, lineColour));
    EXPECT_TRUE (pixelIs (image, 200, 10, lineColour));
    EXPECT_NEAR (image.getPixelAt (50, 10).getAlpha(), juce::roundToInt (255 * (0.1f + 0.5f - 0.05f)), 3);   // beat over division
    EXPECT_NEAR (image.getPixelAt (50, 10).getRed(), darker.getRed(), 4);
    EXPECT_NEAR (image.getPixelAt (12, 10).getAlpha(), juce::roundToInt (255 * 0.1f), 2);     // x 12.5 rounds to even 12
    // x 30 falls between the divisions at 25 and 37.5 and stays empty; 399 lies past the last
    // division at 387.5, and no bar line is drawn at the right edge.
    EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (399, 10).getAlpha(), 0);
}

struct InvalidGridCase { int length, division, numerator, denominator; };

class MusicGridInvalid : public ::testing::TestWithParam<InvalidGridCase> {};

TEST_P (MusicGridInvalid, DrawsNothingAndReturns)
{
    const auto& c = GetParam();
    const auto image = drawGrid (c.length, c.division, c.numerator, c.denominator);
    // With a transparent reference and zero tolerance, any drawn pixel counts as ink.
    EXPECT_EQ (countInk (image, image.getBounds(), 0x00000000, 0), 0);
}

// Zero or negative values in each argument, and values at the int limit such as a denominator of
// INT_MAX, must all return without drawing.
INSTANTIATE_TEST_SUITE_P (Cases, MusicGridInvalid, ::testing::Values (
    InvalidGridCase { 3840, 0, 4, 4 }, InvalidGridCase { 3840, -240, 4, 4 }, InvalidGridCase { 0, 240, 4, 4 },
    InvalidGridCase { -10, 240, 4, 4 }, InvalidGridCase { 3840, 240, 0, 4 }, InvalidGridCase { 3840, 240, -3, 4 },
    InvalidGridCase { 3840, 240, 4, 0 }, InvalidGridCase { 3840, 240, 4, -4 },
    InvalidGridCase { 3840, 240, 4, std::numeric_limits<int>::max() },
    InvalidGridCase { std::numeric_limits<int>::max(), 240, 4, 8000 }));

namespace
{
    // Fixes the grid at 7680 ticks, the same two 4/4 bars used by drawGrid above.
    struct Grid : public vesk::MusicGridBase
    {
        int getLengthInTicks() const override { return 7680; }
    };
}

TEST (MusicGridLines, LookAndFeelDrawsAGridInItsColour)
{
    Grid grid;
    grid.setSize (400, 20);
    grid.setColour (vesk::MusicGridBase::musicGridLineColourId, juce::Colours::red);
    grid.setTimeSignature ({ 3, 4 });

    const auto image = render (400, 20, [&] (juce::Graphics& g) { lookAndFeel().drawMusicGrid (g, grid); }, "music_grid_look_and_feel");

    // 3/4 over two 4/4 bars of ticks: bars at 0, 2880 and 5760 (x 0, 150, 300) in the grid's own colour.
    for (auto x : { 0, 150, 300 })
        EXPECT_TRUE (pixelIs (image, x, 10, 0xffff0000)) << x;
    // x 200 is not a bar line in 3/4, so it must not be drawn in the full bar colour.
    EXPECT_FALSE (pixelIs (image, 200, 10, 0xffff0000));
    EXPECT_GT (image.getPixelAt (200, 10).getAlpha(), 0); // a beat line at 3840

    // Grids find this drawing through the interface, as the curve editor does.
    EXPECT_NE (dynamic_cast<vesk::MusicGridBase::LookAndFeelMethods*> (&lookAndFeel()), nullptr);
}
