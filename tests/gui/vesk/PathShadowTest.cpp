#include "support/WidgetTestSupport.h"

#include "vesk/gui/PathShadows.h"

using namespace vorn_gui_test;

namespace
{
    juce::Path square (float x, float y, float size)
    {
        juce::Path p;
        p.addRectangle (x, y, size, size);
        return p;
    }

    int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }
}

TEST (PathShadows, StackBlurTables)
{
    // Entries of the published tables: multiplier / 2^shift is about 1 / (radius + 1)^2.
    const std::pair<int, std::pair<int, int>> known[] = {
        { 0, { 512, 9 } }, { 1, { 512, 11 } }, { 2, { 456, 12 } }, { 3, { 512, 13 } }, { 4, { 328, 13 } },
        { 5, { 456, 14 } }, { 10, { 271, 15 } }, { 22, { 496, 18 } }, { 31, { 512, 19 } }, { 99, { 420, 22 } }, { 100, { 412, 22 } },
        { 254, { 259, 24 } }
    };

    for (const auto& [radius, entry] : known)
    {
        EXPECT_EQ (vesk::getStackBlurMultiplier (radius), entry.first) << radius;
        EXPECT_EQ (vesk::getStackBlurShift (radius), entry.second) << radius;
    }
}

TEST (PathShadows, BlurSpreadsAPixelSymmetricallyAndKeepsFlatAreas)
{
    juce::Image image (juce::Image::SingleChannel, 41, 41, true);
    image.setPixelAt (20, 20, juce::Colours::white);
    vesk::stackBlurSingleChannel (image, 4);

    EXPECT_GT (alphaAt (image, 20, 20), alphaAt (image, 22, 20));
    EXPECT_GT (alphaAt (image, 22, 20), 0);
    EXPECT_EQ (alphaAt (image, 25, 20), 0);    // beyond the radius
    EXPECT_EQ (alphaAt (image, 18, 20), alphaAt (image, 22, 20));
    EXPECT_EQ (alphaAt (image, 20, 17), alphaAt (image, 20, 23));
    EXPECT_EQ (alphaAt (image, 20, 17), alphaAt (image, 17, 20));

    juce::Image flat (juce::Image::SingleChannel, 30, 30, false);
    flat.clear (flat.getBounds(), juce::Colours::white.withAlpha ((juce::uint8) 200));
    vesk::stackBlurSingleChannel (flat, 300); // clamped to 254
    EXPECT_NEAR (alphaAt (flat, 0, 0), 200, 1);
    EXPECT_NEAR (alphaAt (flat, 15, 29), 200, 1);
}

TEST (PathShadows, OuterAndInnerShadows)
{
    const auto background = 0xffffffff;
    const vesk::PathShadow shadow { juce::Colours::black, { 4, 4 }, 6, 2 };
    const auto shape = square (30, 30, 40);

    const auto outer = render (100, 100, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (background));
        vesk::drawOuterShadowForPath (g, shape, shadow);
        g.setColour (juce::Colours::orange);
        g.fillPath (shape);
    }, "path_shadow_outer");

    // Below-right of the shape (the offset side) is darker than above-left; far away stays white.
    EXPECT_LT (outer.getPixelAt (72, 72).getBrightness(), outer.getPixelAt (28, 28).getBrightness());
    EXPECT_LT (outer.getPixelAt (74, 50).getBrightness(), 0.9f);
    EXPECT_TRUE (pixelIs (outer, 2, 2, background));
    EXPECT_TRUE (pixelIs (outer, 50, 50, juce::Colours::orange.getARGB()));

    const vesk::PathShadow red { juce::Colours::red, {}, 0, 0 };
    const auto inner = render (100, 100, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (background));
        vesk::drawInnerShadowForPath (g, shape, shadow, &red);
    }, "path_shadow_inner");

    // Only inside the path, strongest along its edge, in the second record's colour.
    EXPECT_TRUE (pixelIs (inner, 28, 50, background));
    EXPECT_TRUE (pixelIs (inner, 75, 50, background));
    const auto edge = inner.getPixelAt (67, 50), middle = inner.getPixelAt (50, 50);
    EXPECT_LT (edge.getGreen(), middle.getGreen());
    EXPECT_GT (edge.getRed(), edge.getGreen());

    // A visible area under 3 px draws nothing.
    const auto clipped = render (100, 100, [&] (juce::Graphics& g)
    {
        g.reduceClipRegion (0, 0, 100, 1);
        vesk::drawOuterShadowForPath (g, square (30, 60, 20), { juce::Colours::black, {}, 0, 0 });
    });
    EXPECT_EQ (countInk (clipped, clipped.getBounds(), 0x00000000, 0), 0);
}

TEST (PathShadows, DropShadowInnerShadowStaysInside)
{
    const auto background = 0xffffffff;
    const auto shape = square (30, 30, 40);
    const auto image = render (100, 100, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (background));
        vesk::drawInnerDropShadowForPath (g, shape, juce::DropShadow (juce::Colours::black, 8, { 3, 3 }));
    }, "path_shadow_drop_inner");

    EXPECT_TRUE (pixelIs (image, 25, 50, background));
    EXPECT_TRUE (pixelIs (image, 75, 75, background));
    EXPECT_LT (image.getPixelAt (33, 50).getBrightness(), 0.8f);          // the shadow falls in from the top-left edge
    EXPECT_GT (image.getPixelAt (66, 50).getBrightness(), image.getPixelAt (33, 50).getBrightness());
}
