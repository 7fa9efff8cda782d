#include "vesk/gui/PathShadows.h"

#include <array>
#include <vector>

namespace vesk
{

namespace
{
    constexpr int maxRadius = 254;

    /** The radius the blur works with; its reach and the shadow's area follow from the same. */
    int blurRadius (int radius) noexcept   { return juce::jlimit (2, maxRadius, radius); }

    struct StackBlurTables
    {
        std::array<int, maxRadius + 1> multiplier {};
        std::array<int, maxRadius + 1> shift {};

        // The published tables: for the stack sum (r + 1)^2, the shift is 9 plus the floor of its
        // base-2 logarithm and the multiplier is 2^shift / sum rounded up.
        constexpr StackBlurTables()
        {
            for (int r = 0; r <= maxRadius; ++r)
            {
                const auto sum = (r + 1) * (r + 1);
                int log2 = 0;

                while ((2 << log2) <= sum)
                    ++log2;

                shift[(size_t) r] = 9 + log2;
                const auto scale = 1LL << shift[(size_t) r];
                multiplier[(size_t) r] = (int) ((scale + sum - 1) / sum);
            }
        }
    };

    constexpr StackBlurTables tables;

    /** One pass of Stack Blur over count lines of length samples each. */
    void blurLines (juce::uint8* data, int length, int count, int sampleStride, int lineStride, int radius)
    {
        if (length <= 0 || count <= 0)
            return;

        const auto div = 2 * radius + 1;
        const auto last = length - 1;
        const auto mul = (juce::uint64) tables.multiplier[(size_t) radius];
        const auto shr = tables.shift[(size_t) radius];
        std::vector<juce::uint32> stack ((size_t) div);

        for (int line = 0; line < count; ++line)
        {
            auto* base = data + (size_t) line * (size_t) lineStride;
            const auto at = [base, sampleStride] (int i) -> juce::uint8& { return base[(size_t) i * (size_t) sampleStride]; };

            juce::uint64 sum = 0, sumIn = 0, sumOut = 0;
            const juce::uint32 first = at (0);

            for (int i = 0; i <= radius; ++i)
            {
                stack[(size_t) i] = first;
                sum += (juce::uint64) first * (juce::uint64) (i + 1);
                sumOut += first;
            }

            for (int i = 1; i <= radius; ++i)
            {
                const juce::uint32 p = at (juce::jmin (i, last));
                stack[(size_t) (i + radius)] = p;
                sum += (juce::uint64) p * (juce::uint64) (radius + 1 - i);
                sumIn += p;
            }

            auto sp = radius;
            auto xp = juce::jmin (radius, last);

            for (int x = 0; x < length; ++x)
            {
                at (x) = (juce::uint8) ((sum * mul) >> shr);
                sum -= sumOut;

                auto stackStart = sp + div - radius;

                if (stackStart >= div)
                    stackStart -= div;

                sumOut -= stack[(size_t) stackStart];

                if (xp < last)
                    ++xp;

                const juce::uint32 p = at (xp);
                stack[(size_t) stackStart] = p;
                sumIn += p;
                sum += sumIn;

                if (++sp >= div)
                    sp = 0;

                sumOut += stack[(size_t) sp];
                sumIn -= stack[(size_t) sp];
            }
        }
    }

    /** How far the blur carries a pixel: its radius as the blur clamps it, plus the pixel. */
    int blurReach (const PathShadow& shadow) noexcept
    {
        return blurRadius (shadow.radius) + 1;
    }

    juce::AffineTransform spreadTransform (const juce::Path& path, const PathShadow& shadow, float direction,
                                           juce::Point<int> imageOrigin)
    {
        const auto bounds = path.getBounds();
        const auto sx = bounds.getWidth() > 0.0f ? 1.0f + direction * (float) shadow.spread / bounds.getWidth() : 1.0f;
        const auto sy = bounds.getHeight() > 0.0f ? 1.0f + direction * (float) shadow.spread / bounds.getHeight() : 1.0f;
        const auto centre = bounds.getCentre() + shadow.offset.toFloat();

        return juce::AffineTransform::translation (shadow.offset.toFloat())
                   .scaled (sx, sy, centre.x, centre.y)
                   .translated (-imageOrigin.toFloat());
    }

    /** The shadow's area, within the clip region grown by the blur's reach (pixels farther out
        cannot blur into view). The outer shadow needs the path as filled (grown by the spread and
        moved by the offset) plus the reach, or a spread larger than the radius cuts the shadow off
        at the area's edge. The inner shadow is only seen inside the path, so it needs the path's
        own bounds plus the reach, whatever the spread and offset move the stroke to. */
    juce::Rectangle<int> shadowArea (const juce::Graphics& g, const juce::Path& path, const PathShadow& shadow, bool inner)
    {
        const auto reach = blurReach (shadow);
        const auto shape = inner ? path.getBounds()
                                 : path.getBoundsTransformed (spreadTransform (path, shadow, 1.0f, {}));
        // Intersected before rounding to pixels: a huge spread must not overflow an int.
        const auto visible = g.getClipBounds().expanded (reach).toFloat();
        return shape.expanded ((float) reach).getIntersection (visible).getSmallestIntegerContainer();
    }

    void drawShadow (juce::Graphics& g, const juce::Path& path, const PathShadow& shadow,
                     const PathShadow* colourSource, bool inner)
    {
        const auto area = shadowArea (g, path, shadow, inner);

        if (area.getWidth() < 3 || area.getHeight() < 3)
            return;

        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);

        {
            juce::Graphics mg (mask);
            mg.setColour (juce::Colours::white);
            const auto transform = spreadTransform (path, shadow, inner ? -1.0f : 1.0f, area.getPosition());

            if (inner)
                mg.strokePath (path, juce::PathStrokeType (2.0f * (float) shadow.spread + 1.0f), transform);
            else
                mg.fillPath (path, transform);
        }

        stackBlurSingleChannel (mask, shadow.radius);

        juce::Graphics::ScopedSaveState state (g);

        if (inner)
            g.reduceClipRegion (path);

        g.setColour ((colourSource != nullptr ? *colourSource : shadow).colour);
        g.drawImageAt (mask, area.getX(), area.getY(), true);
    }
}

int getStackBlurMultiplier (int radius) noexcept  { return tables.multiplier[(size_t) juce::jlimit (0, maxRadius, radius)]; }
int getStackBlurShift (int radius) noexcept       { return tables.shift[(size_t) juce::jlimit (0, maxRadius, radius)]; }

void stackBlurSingleChannel (juce::Image& image, int radius)
{
    if (! image.isValid() || image.getFormat() != juce::Image::SingleChannel)
        return;

    radius = blurRadius (radius);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    blurLines (pixels.data, pixels.width, pixels.height, pixels.pixelStride, pixels.lineStride, radius);
    blurLines (pixels.data, pixels.height, pixels.width, pixels.lineStride, pixels.pixelStride, radius);
}

void drawOuterShadowForPath (juce::Graphics& g, const juce::Path& path, const PathShadow& shadow,
                             const PathShadow* colourSource)
{
    drawShadow (g, path, shadow, colourSource, false);
}

void drawInnerShadowForPath (juce::Graphics& g, const juce::Path& path, const PathShadow& shadow,
                             const PathShadow* colourSource)
{
    drawShadow (g, path, shadow, colourSource, true);
}

void drawInnerDropShadowForPath (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow)
{
    auto outside = path;
    outside.addRectangle (path.getBounds().expanded (10.0f));
    outside.setUsingNonZeroWinding (false);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (path);
    shadow.drawForPath (g, outside);
}

} // namespace vesk
