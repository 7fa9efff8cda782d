#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The bar of a level meter of the given size at a proportion 0..1 of its scale. A meter at least
    as tall as it is wide fills from the bottom, a wider one from the left. An inverted meter gives
    the part the level leaves unlit instead: above the level, or to its right.
*/
inline juce::Rectangle<int> levelBarBounds (int width, int height, double proportion, bool inverted) noexcept
{
    const auto vertical = height >= width;

    if (! inverted)
    {
        if (vertical)
            return { 0, height - (int) (height * proportion), width, height };

        return { 0, 0, (int) (width * proportion), height };
    }

    if (vertical)
        return { 0, 0, width, height - (int) (height * proportion) };

    const auto unlit = (int) (width * (1.0 - proportion));
    return { width - unlit, 0, unlit, height };
}
} // namespace vesk
