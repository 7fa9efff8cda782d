/*
 * Builds grid note values from a denominator and a kind, deriving ticks, an ID and a label from a
 * 3840-tick whole note. getAll lists the 24 standard divisions, and fromId and createMenu both
 * work from that list.
 */
#include "vesk/sequencing/GridDivision.h"

namespace vesk
{

namespace
{
    constexpr int ticksPerWholeNote = 3840;
}

GridDivision::GridDivision() = default;

GridDivision::GridDivision (int newDivision, int newKind)
{
    // A denominator above 3840 would give steps of 0 ticks.
    if (newDivision <= 0 || ticksPerWholeNote / newDivision < 1)
        return; // stays 1/16 straight: no step of zero ticks

    division = newDivision;
    kind = newKind;
    ticks = ticksPerWholeNote / division;
    // The ID comes from the denominator's highest set bit: 16 is bit 4, giving 104; dotted adds 10
    // and triplet adds 20.
    id = 100 + juce::findHighestSetBit ((juce::uint32) division);
    label = "1/" + juce::String (division);

    if (kind == dotted)
    {
        // 1/8 dotted: 480 + 240 gives 720 ticks.
        ticks += ticks / 2;
        id += 10;
        label << "d";
    }
    else if (kind == triplet)
    {
        // 1/8 triplet: 480 - 160 gives 320 ticks.
        ticks -= ticks / 3;
        id += 20;
        label << "t";
    }
}

bool GridDivision::operator== (const GridDivision& other) const noexcept
{
    return division == other.division && kind == other.kind && id == other.id
        && ticks == other.ticks && label == other.label;
}

juce::Array<GridDivision> GridDivision::getAll()
{
    juce::Array<GridDivision> all;

    for (auto k : { straight, dotted, triplet })
        for (int d = 1; d <= 128; d *= 2)
            all.add (GridDivision (d, k));

    return all;
}

GridDivision GridDivision::fromId (int idToFind)
{
    for (const auto& d : getAll())
        if (d.getId() == idToFind)
            return d;

    return {};
}

juce::PopupMenu GridDivision::createMenu (int currentId, int kindMask)
{
    juce::PopupMenu main, triplets, dotteds;

    for (const auto& d : getAll())
    {
        // Straight divisions go to the main menu, and the others go to their kind's sub-menu.
        auto& menu = d.getKind() == triplet ? triplets : (d.getKind() == dotted ? dotteds : main);
        menu.addItem (d.getId(), d.getLabel(), true, d.getId() == currentId);
    }

    if ((kindMask & triplet) != 0)
        main.addSubMenu ("Triplets", triplets);

    if ((kindMask & dotted) != 0)
        main.addSubMenu ("Dotted", dotteds);

    return main;
}

} // namespace vesk
