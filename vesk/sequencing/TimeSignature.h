#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** A musical time signature over the sequencing ticks (960 per quarter note).

    Both fields must be above 0 to be valid; the editing code refuses invalid signatures, and an
    invalid one held anyway has a beat of 0 ticks and no bar or beat positions.
*/
struct TimeSignature
{
    TimeSignature() = default;
    TimeSignature (int numeratorToUse, int denominatorToUse) noexcept
        : numerator (numeratorToUse), denominator (denominatorToUse) {}

    bool operator== (const TimeSignature& other) const noexcept
    {
        return numerator == other.numerator && denominator == other.denominator;
    }
    bool operator!= (const TimeSignature& other) const noexcept { return ! operator== (other); }

    bool isValid() const noexcept { return numerator > 0 && denominator > 0; }

    /** 4 / denominator x 960, in single precision: 960 in 4/4, 480 in 6/8; 0 when invalid. */
    float getTicksPerBeat() const noexcept;

    /** round (k x numerator x beat) for k = 0, 1, ... while the running sum of bar lengths is
        below the length; in 4/4 with length 8000: 0, 3840, 7680. Empty when invalid or when a
        beat is shorter than one tick.
    */
    juce::Array<int> getBarPositions (int lengthInTicks) const;

    /** round (k x beat) for k = 0, 1, ... while the running sum of beats is below the length. */
    juce::Array<int> getBeatPositions (int lengthInTicks) const;

    int numerator = 4;
    int denominator = 4;
};

} // namespace vesk
