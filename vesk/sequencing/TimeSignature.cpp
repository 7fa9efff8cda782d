#include "vesk/sequencing/TimeSignature.h"

namespace vesk
{

namespace
{
    /** round (k x step) for k = 0, 1, ... while the running sum of step stays below the length. */
    juce::Array<int> positionsEvery (float step, int lengthInTicks)
    {
        juce::Array<int> positions;

        if (! (step >= 1.0f) || lengthInTicks < 1)
            return positions;

        float sum = 0.0f;

        for (int k = 0; sum < (float) lengthInTicks; ++k)
        {
            positions.add (juce::roundToInt (juce::jmin ((double) ((float) k * step), (double) lengthInTicks)));

            const auto next = sum + step;

            if (next == sum) // the sum no longer grows in single precision: stop rather than loop
                break;

            sum = next;
        }

        return positions;
    }
}

float TimeSignature::getTicksPerBeat() const noexcept
{
    if (! isValid())
        return 0.0f;

    return 4.0f / (float) denominator * 960.0f;
}

juce::Array<int> TimeSignature::getBarPositions (int lengthInTicks) const
{
    const auto beat = getTicksPerBeat();

    if (! (beat >= 1.0f))
        return {};

    return positionsEvery ((float) numerator * beat, lengthInTicks);
}

juce::Array<int> TimeSignature::getBeatPositions (int lengthInTicks) const
{
    return positionsEvery (getTicksPerBeat(), lengthInTicks);
}

} // namespace vesk
