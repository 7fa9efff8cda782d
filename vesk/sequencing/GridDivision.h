#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

/** A note value on the sequencing grid (960 ticks per quarter note): 1/1 to 1/128, straight,
    dotted or triplet, with its length in ticks, a numeric ID (menu result and stored repeat
    count) and a label.

    A division is always usable as a step: a denominator of 0 or below, or one so fine that the
    step would be shorter than one tick, gives 1/16 straight instead.
*/
class GridDivision
{
public:
    /** Kinds, as bit values so that several can be combined in a menu mask. */
    enum Kind
    {
        straight = 1,
        dotted   = 2,
        triplet  = 4
    };

    /** 1/16 straight. */
    GridDivision();

    /** The note value 1/division of a kind; integer arithmetic throughout. */
    GridDivision (int division, int kind);

    int getDivision() const noexcept  { return division; }
    int getKind() const noexcept      { return kind; }
    int getId() const noexcept        { return id; }
    /** The step length, always 1 tick or more. */
    int getTicks() const noexcept     { return ticks; }
    const juce::String& getLabel() const noexcept { return label; }

    bool operator== (const GridDivision& other) const noexcept;
    bool operator!= (const GridDivision& other) const noexcept { return ! operator== (other); }

    /** The 24 divisions: straight, dotted, triplet, each for 1, 2, 4 ... 128. */
    static juce::Array<GridDivision> getAll();

    /** The first division of getAll() with that ID, else 1/16 straight. */
    static GridDivision fromId (int id);

    /** The straight divisions, followed by a "Triplets" sub-menu when kindMask has the triplet bit
        and a "Dotted" sub-menu when it has the dotted bit. Item results are division IDs; the item
        of currentId is ticked.
    */
    static juce::PopupMenu createMenu (int currentId, int kindMask);

private:
    int division = 16;
    int kind = straight;
    int id = 104;
    int ticks = 240;
    juce::String label { "1/16" };
};

} // namespace vesk
