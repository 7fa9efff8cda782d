/*
 * Maps between ticks and x positions and between values and y positions on the component, for
 * editors laid on a musical grid. tickToX, tickAtX and xToTick scale by the width and
 * getLengthInTicks(), while valueToY, yToValue and getRowBounds scale by the height and
 * valueRange, with rows counted from the bottom. getCellBounds combines both directions, and
 * xToTick and getGridCellAt align ticks to getGridTicks() steps. Most mappings return early on a
 * zero-size component or an empty range.
 */
#include "vesk/sequencing/MusicGridBase.h"

#include <cmath>

namespace vesk
{

MusicGridBase::MusicGridBase() = default;
MusicGridBase::~MusicGridBase() = default;

void MusicGridBase::setTimeSignature (TimeSignature newSignature)
{
    // An invalid signature is ignored, so the previous one stays in place.
    if (newSignature.isValid())
        timeSignature = newSignature;
}

int MusicGridBase::getLengthInTicks() const
{
    // A fixed length; being virtual, a derived grid can return its own, and every horizontal
    // mapping reads it.
    return 960;
}

void MusicGridBase::setGridDivision (const GridDivision& newDivision)
{
    gridDivision = newDivision;
}

int MusicGridBase::tickToX (int tick) const
{
    const auto w = getWidth();
    const auto length = getLengthInTicks();

    if (w <= 0 || length <= 0)
        return 0;

    // With width 480 and length 960, tick 240 maps to x 120; ticks past the end land on the right
    // edge.
    const auto x = (float) w * ((float) tick / (float) length);
    return juce::roundToInt (juce::jlimit (0.0f, (float) w, x));
}

int MusicGridBase::tickAtX (float x) const
{
    const auto w = getWidth();

    if (w <= 0)
        return 0;

    const auto t = x / (float) w * (float) getLengthInTicks();
    // Truncates toward zero; the upper limit of half the int maximum leaves headroom for the half
    // step xToTick adds.
    return (int) juce::jlimit ((float) std::numeric_limits<int>::min(), (float) std::numeric_limits<int>::max() / 2.0f, t);
}

int MusicGridBase::xToTick (int x, bool snapToGrid) const
{
    auto t = tickAtX ((float) x);

    if (! snapToGrid)
        return t;

    const auto length = getLengthInTicks();

    if (length <= 0)
        return 0;

    const auto ticks = getGridTicks();
    // Adding half a step and then dropping the remainder rounds to the nearest grid line: with
    // 240-tick steps, 370 becomes 490 and then 480.
    t += juce::roundToInt ((float) ticks / 2.0f);
    t -= t % ticks;
    return juce::jlimit (0, length, t);
}

int MusicGridBase::valueToY (int value) const
{
    const auto h = getHeight();
    const auto span = (float) valueRange.getLength();

    if (h <= 0 || span <= 0.0f)
        return 0;

    // fromBottom is limited to -h..2h before rounding, then flipped so the range start sits on the
    // bottom edge; with range 0..128 and height 256, value 64 gives y 128.
    const auto fromBottom = ((float) value - (float) valueRange.getStart()) / span * (float) h;
    const auto y = (float) h - (float) juce::roundToInt (juce::jlimit (-(float) h, 2.0f * (float) h, fromBottom));
    return juce::jlimit (0, h, (int) y);
}

int MusicGridBase::yToValue (int y) const
{
    const auto h = getHeight();
    const auto min = valueRange.getStart();
    const auto span = valueRange.getLength();

    if (h <= 0 || span <= 0)
        return min;

    // With range 0..128 and height 256, y 0 gives fromTop 128 and value 127, y 255 gives 0.5, ceil
    // 1 and value 0.
    const auto fromTop = (float) span - (float) y * (float) span / (float) h;
    const auto rows = std::ceil (juce::jlimit (-(float) span, 2.0f * (float) span, fromTop));
    return juce::jlimit (min, valueRange.getEnd() - 1, min + (int) rows - 1);
}

juce::Rectangle<int> MusicGridBase::getRowBounds (int row) const
{
    const auto h = (double) getHeight();
    const auto span = valueRange.getLength();

    if (span <= 0)
        return {};

    // r is the row height in pixels; row n's band starts n + 1 rows above the bottom and is at
    // least one pixel tall, so with height 256 and 128 rows, row 0 spans y 254 to 256.
    const auto r = h / span;
    const auto top = juce::roundToInt (h - juce::jmax (((double) row + 1.0) * r, 0.0));
    const auto bottom = juce::roundToInt (h - juce::jmax (((double) row + 1.0) * r, 0.0) + juce::jmax (r, 1.0));

    return { 0, juce::jmin (top, bottom), getWidth(), std::abs (bottom - top) };
}

juce::Rectangle<int> MusicGridBase::getCellBounds (int startTick, int endTick, int row) const
{
    const auto x = tickToX (startTick);
    const auto width = tickToX (endTick) - x;

    // A negative row selects the whole column between the two ticks.
    if (row < 0)
        return { x, 0, width, getHeight() };

    const auto band = getRowBounds (row);
    return { x, band.getY(), width, band.getHeight() };
}

juce::Range<int> MusicGridBase::getGridCellAt (juce::Point<int> position) const
{
    const auto t = tickAtX ((float) position.x);
    const auto g = getGridTicks();
    // Steps down to the start of the step containing t: with 240-tick steps, tick 500 gives 480 to
    // 720.
    const auto start = t - t % g;
    return { start, start + g };
}

bool MusicGridBase::isInValueRange (int value, int& clampedValue) const noexcept
{
    if (value < valueRange.getStart())
    {
        clampedValue = valueRange.getStart();
        return false;
    }

    // A value equal to the range end counts as inside; clampedValue is written only when false is
    // returned.
    if (value > valueRange.getEnd())
    {
        clampedValue = valueRange.getEnd();
        return false;
    }

    return true;
}

} // namespace vesk
