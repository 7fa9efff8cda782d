/*
 * Builds sequence notes and turns them to and from "note" ValueTrees, writing modifiers into a
 * "mods" child only when they differ from their defaults. Reading fills any missing property with
 * its default, and equality compares the written XML texts.
 */
#include "vesk/sequencing/SequenceNote.h"

namespace vesk
{

SequenceNote::Repeat::Repeat (int styleToUse, int countToUse)
    : style (styleToUse), count (styleToUse == none ? 0 : countToUse)
{
    // For grid repeats the count is a division ID, so the division is looked up from it here.
    if (style == grid)
        division = GridDivision::fromId (count);
}

SequenceNote::SequenceNote (int numberToUse, juce::Range<int> velocityRange, int timestampToUse,
                            int lengthToUse, int channelToUse)
    : velocityMin (velocityRange.getStart()), velocityMax (velocityRange.getEnd()),
      number (numberToUse), timestamp (timestampToUse), length (lengthToUse), channel (channelToUse)
{
}

juce::ValueTree SequenceNote::toValueTree() const
{
    juce::ValueTree tree ("note");
    tree.setProperty ("number", number, nullptr);
    tree.setProperty ("velocity_min", velocityMin, nullptr);
    tree.setProperty ("velocity_max", velocityMax, nullptr);
    tree.setProperty ("timestamp", timestamp, nullptr);
    tree.setProperty ("length", length, nullptr);
    tree.setProperty ("channel", channel, nullptr);

    juce::ValueTree mods ("mods");

    if (chance < 100)
        mods.setProperty ("chance", chance, nullptr);

    // Written when the minimum is not 0 or the range is wider than one value; for example, min 0
    // and max 0 is skipped, while min 2 and max 2 is written.
    if (transposeMin != 0 || transposeMin != transposeMax)
    {
        mods.setProperty ("transpose_min", transposeMin, nullptr);
        mods.setProperty ("transpose_max", transposeMax, nullptr);
    }

    if (octaveMin != 0 || octaveMin != octaveMax)
    {
        mods.setProperty ("octave_min", octaveMin, nullptr);
        mods.setProperty ("octave_max", octaveMax, nullptr);
    }

    if (repeat.style != Repeat::none)
    {
        mods.setProperty ("repeat_style", repeat.style, nullptr);
        mods.setProperty ("repeat_count", repeat.count, nullptr);
    }

    if (mods.getNumProperties() > 0)
        tree.appendChild (mods, nullptr);

    return tree;
}

SequenceNote SequenceNote::fromValueTree (const juce::ValueTree& tree)
{
    if (! tree.hasType ("note"))
        return SequenceNote (0, { 0, 0 }, 0, 0, 0);

    SequenceNote note ((int) tree.getProperty ("number", 0), { 0, 0 },
                       (int) tree.getProperty ("timestamp", 0), (int) tree.getProperty ("length", 0),
                       (int) tree.getProperty ("channel", 1));

    note.velocityMin = tree.getProperty ("velocity_min", 0);
    // Raises a maximum below the minimum: min 90 and max 80 read as 90 to 90.
    note.velocityMax = juce::jmax (note.velocityMin, (int) tree.getProperty ("velocity_max", 0));

    const auto mods = tree.getChildWithName ("mods");

    if (mods.isValid())
    {
        note.chance = mods.getProperty ("chance", 100);
        note.transposeMin = mods.getProperty ("transpose_min", 0);
        note.transposeMax = juce::jmax (note.transposeMin, (int) mods.getProperty ("transpose_max", 0));
        note.octaveMin = mods.getProperty ("octave_min", 0);
        note.octaveMax = juce::jmax (note.octaveMin, (int) mods.getProperty ("octave_max", 0));
        // Missing repeat properties give style 0, which is none with count 0.
        note.repeat = Repeat (mods.getProperty ("repeat_style", 0), mods.getProperty ("repeat_count", 0));
    }

    return note;
}

bool SequenceNote::operator== (const SequenceNote& other) const
{
    // Both sides write properties in the same fixed order, so the texts compare field by field.
    return toValueTree().toXmlString() == other.toValueTree().toXmlString();
}

} // namespace vesk
