#include "support/WidgetTestSupport.h"

#include "vesk/gui/MusicGridLines.h"

#include <limits>

using namespace vorn_gui_test;

namespace
{
    constexpr juce::uint32 lineColour = Default::text;

    juce::Image drawGrid (int length, int division, int numerator, int denominator, const juce::String& name = {})
    {
        return render (400, 20, [&] (juce::Graphics& g)
        {
            vesk::drawMusicGridLines (g, juce::Colour (lineColour), 400, length, division, numerator, denominator);
        }, name);
    }
}

TEST (MusicGridLines, DivisionBeatAndBarLines)
{
    // Two 4/4 bars over 400 px in 1/16 steps: divisions every 12.5 px, beats every 50, bars at 0 and 200.
    const auto image = drawGrid (7680, 240, 4, 4, "music_grid");
    const auto darker = juce::Colour (lineColour).darker (0.4f);

    EXPECT_TRUE (pixelIs (image, 0, 10, lineColour));
    EXPECT_TRUE (pixelIs (image, 200, 10, lineColour));
    EXPECT_NEAR (image.getPixelAt (50, 10).getAlpha(), juce::roundToInt (255 * (0.1f + 0.5f - 0.05f)), 3);   // beat over division
    EXPECT_NEAR (image.getPixelAt (50, 10).getRed(), darker.getRed(), 4);
    EXPECT_NEAR (image.getPixelAt (12, 10).getAlpha(), juce::roundToInt (255 * 0.1f), 2);     // x 12.5 rounds to even 12
    EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (399, 10).getAlpha(), 0);
}

TEST (MusicGridLines, PositionsFollowTheTimeSignature)
{
    EXPECT_EQ (vesk::getMusicGridBarTicks (8000, 4, 4), juce::Array<int> ({ 0, 3840, 7680 }));
    EXPECT_EQ (vesk::getMusicGridBeatTicks (1000, 8), juce::Array<int> ({ 0, 480, 960 }));
    EXPECT_EQ (vesk::getMusicGridBarTicks (6000, 6, 8), juce::Array<int> ({ 0, 2880, 5760 }));
}

struct InvalidGridCase { int length, division, numerator, denominator; };

class MusicGridInvalid : public ::testing::TestWithParam<InvalidGridCase> {};

TEST_P (MusicGridInvalid, DrawsNothingAndReturns)
{
    const auto& c = GetParam();
    const auto image = drawGrid (c.length, c.division, c.numerator, c.denominator);
    EXPECT_EQ (countInk (image, image.getBounds(), 0x00000000, 0), 0);
    EXPECT_TRUE (vesk::getMusicGridBarTicks (c.length, c.numerator, c.denominator).isEmpty()
                 || c.division < 1 || c.length < 1);
}

INSTANTIATE_TEST_SUITE_P (Cases, MusicGridInvalid, ::testing::Values (
    InvalidGridCase { 3840, 0, 4, 4 }, InvalidGridCase { 3840, -240, 4, 4 }, InvalidGridCase { 0, 240, 4, 4 },
    InvalidGridCase { -10, 240, 4, 4 }, InvalidGridCase { 3840, 240, 0, 4 }, InvalidGridCase { 3840, 240, -3, 4 },
    InvalidGridCase { 3840, 240, 4, 0 }, InvalidGridCase { 3840, 240, 4, -4 },
    InvalidGridCase { 3840, 240, 4, std::numeric_limits<int>::max() },
    InvalidGridCase { std::numeric_limits<int>::max(), 240, 4, 8000 }));
