#pragma once

#include <cmath>

namespace vesk
{

/** Displays show gains as 20 log10 (gain) and never go below this floor. */
constexpr float displayFloorDecibels = -100.0f;

/** A gain as decibels for a display: 20 log10 (gain), floored at -100 dB (silence, negative or NaN
    gains included).
*/
inline float gainToDisplayDecibels (float gain) noexcept
{
    if (! (gain > 0.0f))
        return displayFloorDecibels;

    const auto db = 20.0f * std::log10 (gain);
    return db > displayFloorDecibels ? db : displayFloorDecibels;
}

} // namespace vesk
