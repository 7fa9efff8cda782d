#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/sequencing/GridDivision.h"
#include "vesk/sequencing/TimeSignature.h"

namespace vesk
{

/** Base of editors laid out on a musical grid: time runs left to right over getLengthInTicks(),
    values run bottom to top over a value range. The grid lines are drawn by the look-and-feel
    (LookAndFeelMethods), in the component's colour musicGridLineColourId.

    The mappings never divide by zero: with a zero-size component, a length of 0 or less or an
    empty value range, each returns the minimum of what it maps to.
*/
class MusicGridBase : public juce::Component
{
public:
    enum ColourIds
    {
        musicGridLineColourId = 0x2000100
    };

    MusicGridBase();
    ~MusicGridBase() override;

    /** Stores the signature; an invalid one (numerator or denominator 0 or below) is refused. */
    virtual void setTimeSignature (TimeSignature newSignature);

    /** The number of ticks spanned by the full width. */
    virtual int getLengthInTicks() const;

    TimeSignature getTimeSignature() const noexcept      { return timeSignature; }
    GridDivision getGridDivision() const                 { return gridDivision; }
    void setGridDivision (const GridDivision& newDivision);
    int getGridTicks() const noexcept                    { return gridDivision.getTicks(); }
    juce::Range<int> getValueRange() const noexcept      { return valueRange; }
    void setValueRange (juce::Range<int> newRange) noexcept { valueRange = newRange; }

    /** round (w x t / L), limited to 0..w. */
    int tickToX (int tick) const;
    /** x / w x L truncated; with snap, on the nearest grid line and limited to 0..L. */
    int xToTick (int x, bool snapToGrid) const;
    /** h - round ((v - min) / (max - min) x h), limited to 0..h: max lies on the top edge. */
    int valueToY (int value) const;
    /** The row containing y: min + ceil ((max - min) - y (max - min) / h) - 1, limited to
        min..max - 1, so the top edge yields max - 1. */
    int yToValue (int y) const;

    /** The full-width band of a row, rows counted from 0 at the bottom. */
    juce::Rectangle<int> getRowBounds (int row) const;
    /** The cell from startTick to endTick in a row, or over the full height for a negative row. */
    juce::Rectangle<int> getCellBounds (int startTick, int endTick, int row) const;
    /** The grid step under a point, as start and end tick. */
    juce::Range<int> getGridCellAt (juce::Point<int> position) const;

    /** True when min <= v <= max; otherwise false with clampedValue set to the bound passed. */
    bool isInValueRange (int value, int& clampedValue) const noexcept;

    /** Implemented by the look-and-feel that draws the grid. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        /** Bar, beat and grid-step lines over the grid's full area. */
        virtual void drawMusicGrid (juce::Graphics&, MusicGridBase&) = 0;
    };

protected:
    /** The tick under an x position, truncated; 0 on a zero-width component. */
    int tickAtX (float x) const;

    juce::Range<int> valueRange { 0, 128 };
    GridDivision gridDivision;
    TimeSignature timeSignature;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MusicGridBase)
};

} // namespace vesk
