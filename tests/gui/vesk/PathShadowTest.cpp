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

namespace
{
    /** The alpha of every pixel of a row, from x 0 to the image's right edge. */
    std::vector<int> alphaRow (const juce::Image& image, int y)
    {
        std::vector<int> row;
        for (int x = 0; x < image.getWidth(); ++x)
            row.push_back (alphaAt (image, x, y));
        return row;
    }

    /** How far a Stack Blur of this radius carries a step: the radius as the blur clamps it. */
    int blurRadius (int radius) { return juce::jlimit (2, 254, radius); }
}

TEST (PathShadows, ShadowsFadeOutForEverySpreadAndRadius)
{
    // Mended: the shadow was rendered into the path's bounds grown by radius + 1 only, so a spread
    // larger than the radius (or a radius under 2, which still blurs by 2) cut the outer shadow
    // off with a hard edge: spread 10, radius 4 gave alpha 254 at 4 px outside a 40 px square and
    // 0 at 5 px. The inner shadow's area moved with the offset and cut the shadow off inside the
    // path. Profiles through the middle of a 40 px square on a transparent image: the alpha must
    // fall off in steps a blur can make, down to 0 well before the image's edge.
    constexpr int size = 320, left = 140, right = left + 40, middle = left + 20;
    const auto shape = square ((float) left, (float) left, 40.0f);

    const auto expectSmooth = [] (const std::vector<int>& row, int from, int to, int radius, const std::string& what)
    {
        const auto r = blurRadius (radius);
        const auto largestStep = 255 / (r + 1) + 3;     // a blurred step rises by 1 / (r + 1) a pixel
        const auto faintest = 255 / ((r + 1) * (r + 1)) + 3; // and starts with 1 / (r + 1)^2

        for (int x = from; x + 1 < to; ++x)
        {
            ASSERT_LE (std::abs (row[(size_t) x + 1] - row[(size_t) x]), largestStep) << what << " at x " << x;

            if (row[(size_t) x] == 0 && row[(size_t) x + 1] != 0)
                ASSERT_LE (row[(size_t) x + 1], faintest) << what << ": the shadow starts cut off at x " << x + 1;
            if (row[(size_t) x] != 0 && row[(size_t) x + 1] == 0)
                ASSERT_LE (row[(size_t) x], faintest) << what << ": the shadow ends cut off at x " << x;
        }
    };

    for (const auto spread : { -10, 0, 2, 4, 10, 20, 40, 100 })
    {
        for (const auto radius : { 0, 1, 2, 4, 8, 20 })
        {
            const auto what = "outer, spread " + std::to_string (spread) + ", radius " + std::to_string (radius);
            const auto outer = render (size, size, [&] (juce::Graphics& g)
            {
                vesk::drawOuterShadowForPath (g, shape, { juce::Colours::black, {}, radius, spread });
            });
            const auto row = alphaRow (outer, middle);

            expectSmooth (row, 0, size, radius, what);
            EXPECT_EQ (row.front(), 0) << what;
            EXPECT_EQ (row.back(), 0) << what;

            // It covers the square grown by half the spread on each side (its edge half covered).
            if (spread >= 0)
                EXPECT_GE (row[(size_t) (right - 1 + spread / 2)], 120) << what;
        }
    }

    for (const auto offset : { juce::Point<int>(), juce::Point<int> (-12, 0), juce::Point<int> (12, 0), juce::Point<int> (-10, -6) })
    {
        for (const auto spread : { 0, 2, 10, 20 })
        {
            for (const auto radius : { 0, 2, 4, 8 })
            {
                const auto what = "inner, offset " + offset.toString().toStdString() + ", spread " + std::to_string (spread)
                                + ", radius " + std::to_string (radius);
                const auto inner = render (size, size, [&] (juce::Graphics& g)
                {
                    vesk::drawInnerShadowForPath (g, shape, { juce::Colours::black, offset, radius, spread });
                });

                // Only inside the path, where it must be as smooth as the blur makes it.
                const auto row = alphaRow (inner, middle);
                EXPECT_EQ (row[left - 1], 0) << what;
                EXPECT_EQ (row[right], 0) << what;
                expectSmooth (row, left, right, radius, what);
            }
        }
    }
}
