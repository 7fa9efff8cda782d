#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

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

/** The part of a meter that differs between two fills of it: the strip between their moving
    edges when they share the other three, else both whole. */
inline juce::Rectangle<int> changedBarArea (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    if (a == b)
        return {};

    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? b : a;

    const auto rows = [a] (int edge1, int edge2)
    {
        return a.withY (juce::jmin (edge1, edge2)).withHeight (std::abs (edge1 - edge2));
    };

    const auto columns = [a] (int edge1, int edge2)
    {
        return a.withX (juce::jmin (edge1, edge2)).withWidth (std::abs (edge1 - edge2));
    };

    if (a.getX() == b.getX() && a.getWidth() == b.getWidth())
    {
        if (a.getBottom() == b.getBottom())
            return rows (a.getY(), b.getY());

        if (a.getY() == b.getY())
            return rows (a.getBottom(), b.getBottom());
    }

    if (a.getY() == b.getY() && a.getHeight() == b.getHeight())
    {
        if (a.getRight() == b.getRight())
            return columns (a.getX(), b.getX());

        if (a.getX() == b.getX())
            return columns (a.getRight(), b.getRight());
    }

    return a.getUnion (b);
}
} // namespace vesk
