#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "vesk/sequencing/GridDivision.h"

namespace vesk
{

/** One note of a MidiSequence with its own random modifiers (chance, transpose, octave and
    velocity ranges, both ends included) and its repeat setting. Its row is its note number.
*/
class SequenceNote
{
public:
    /** How a note repeats while it sounds. */
    struct Repeat
    {
        enum Style
        {
            none  = 0, // count is 0
            grid  = 1, // retrigger on every grid step; count holds a grid-division ID
            split = 2  // split into count equal parts, retrigger at each inner boundary (a
                       // count above the length renders as the length: one part per tick)
        };

        Repeat() = default;
        /** Style 1 looks the count up as a division ID (1/16 straight when none has it). */
        Repeat (int styleToUse, int countToUse);

        bool repeats() const noexcept        { return style != none; }
        bool repeatsOnGrid() const noexcept  { return style == grid; }
        bool repeatsBySplit() const noexcept { return style == split; }

        int style = none;
        int count = 0;
        GridDivision division;
    };

    /** A note with every modifier at its default (chance 100, no transpose or octave range). */
    SequenceNote (int number, juce::Range<int> velocityRange, int timestamp, int length, int channel);

    /** A "note" tree with its optional "mods" child (written only when some modifier differs
        from its default). */
    juce::ValueTree toValueTree() const;

    /** Reads a "note" tree, raising each range's maximum to its minimum; any other tree gives
        note 0 with velocities 0, start 0, length 0 and channel 0. */
    static SequenceNote fromValueTree (const juce::ValueTree&);

    /** Notes are equal when their trees' XML texts are. */
    bool operator== (const SequenceNote& other) const;
    bool operator!= (const SequenceNote& other) const { return ! operator== (other); }

    int chance = 100;
    int transposeMin = 0, transposeMax = 0;
    int octaveMin = 0, octaveMax = 0;
    int velocityMin = 100, velocityMax = 100;
    int number = 0;
    int timestamp = 0;
    int length = 0;
    int channel = 1;
    Repeat repeat;
};

} // namespace vesk
