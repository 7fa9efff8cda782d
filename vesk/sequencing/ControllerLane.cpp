/*
 * Holds a controller lane's type and its points. It writes both to juce::ValueTree and reads them
 * back, builds the lane's display name and turns the points into a juce::Path. createPath walks
 * the points from tick 0, joining each one to the previous with a line, quadratic or cubic piece
 * according to the point's shape, with control points from getControlPoint. Properties missing on
 * reading take the members' defaults.
 */
#include "vesk/sequencing/ControllerLane.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{

//==============================================================================
juce::ValueTree ControllerType::toValueTree() const
{
    juce::ValueTree tree ("controller_type");
    tree.setProperty ("type", type, nullptr);
    tree.setProperty ("channel", channel, nullptr);

    // Pitch bend writes no number, so it reads back as -1.
    if (type == controller)
        tree.setProperty ("number", number, nullptr);

    if (name.isNotEmpty())
        tree.setProperty ("name", name, nullptr);

    return tree;
}

void ControllerType::fromValueTree (const juce::ValueTree& tree)
{
    if (! tree.hasType ("controller_type"))
        return;

    // Missing properties give pitch bend on channel 1 with number -1.
    type = tree.getProperty ("type", (int) pitchBend);
    channel = tree.getProperty ("channel", 1);
    number = tree.getProperty ("number", -1);
    name = tree.getProperty ("name", juce::String()).toString();
}

//==============================================================================
juce::Point<int> ControllerLane::Point::getControlPoint (const Point& previous, bool second) const noexcept
{
    const auto dt = (float) (timestamp - previous.timestamp);
    const auto dv = (float) (value - previous.value);
    // Example: from (0, 0) to (100, 64) with curve 0.25, the first control point is (25, 48) and
    // the second is (75, 16). A curve of 0.5 puts both at (50, 32).
    const auto along = second ? 1.0f - curve : curve;
    const auto across = second ? curve : 1.0f - curve;

    return { juce::roundToInt ((float) previous.timestamp + dt * along),
             juce::roundToInt ((float) previous.value + dv * across) };
}

ControllerLane::ControllerLane() = default;

ControllerLane::ControllerLane (const ControllerType& t) : type (t) {}

juce::String ControllerLane::getDisplayName() const
{
    const auto channelSuffix = " (Ch: " + juce::String (type.channel) + ")";

    // A set name wins for any type; the channel is added only from channel 2 on.
    if (type.name.isNotEmpty())
        return type.name + (type.channel >= 2 ? channelSuffix : juce::String());

    // A type other than controller or pitch bend without a name also displays "Pitch Bend".
    juce::String text ("Pitch Bend");

    if (type.type == ControllerType::controller)
    {
        text = "CC " + juce::String (type.number);

        // juce::MidiMessage::getControllerName returns nullptr for numbers it has no name for. A
        // name ending in " (coarse)" loses that suffix.
        if (const auto* standard = juce::MidiMessage::getControllerName (type.number))
        {
            const auto standardName = juce::String (standard).replace (" (coarse)", {});

            if (standardName.isNotEmpty())
                text << " - " << standardName;
        }

        if (type.channel > 1)
            text << channelSuffix;
    }
    else if (type.type == ControllerType::pitchBend)
    {
        if (type.channel > 1)
            text << channelSuffix;
    }

    return text;
}

juce::Path ControllerLane::createPath() const
{
    juce::Path path;

    if (points.isEmpty())
        return path;

    const auto toFloat = [] (juce::Point<int> p) { return p.toFloat(); };

    // The lane starts flat at the first point's value from tick 0.
    Point previous (0, points.getFirst().value, 0, 0.5f);
    path.startNewSubPath (0.0f, (float) previous.value);

    for (const auto& p : points)
    {
        const juce::Point<float> end ((float) p.timestamp, (float) p.value);
        const auto changes = p.value != previous.value;

        // A segment whose value does not change is always straight, whatever its shape.
        if (! changes || p.shape == 0)
            path.lineTo (end);
        else if (p.shape == 1)
            path.quadraticTo (toFloat (p.getControlPoint (previous, false)), end);
        else if (p.shape == 2)
            path.cubicTo (toFloat (p.getControlPoint (previous, false)), toFloat (p.getControlPoint (previous, true)), end);

        previous = p;
    }

    return path;
}

juce::ValueTree ControllerLane::toValueTree() const
{
    juce::ValueTree tree ("controller");
    tree.appendChild (type.toValueTree(), nullptr);

    juce::ValueTree pointTrees ("points");

    for (const auto& p : points)
    {
        juce::ValueTree point ("point");
        point.setProperty ("timestamp", p.timestamp, nullptr);
        point.setProperty ("value", p.value, nullptr);
        point.setProperty ("curve", (double) p.curve, nullptr);
        point.setProperty ("shape", p.shape, nullptr);
        pointTrees.appendChild (point, nullptr);
    }

    // An empty lane writes no "points" child, and reading it back gives no points.
    if (pointTrees.getNumChildren() > 0)
        tree.appendChild (pointTrees, nullptr);

    return tree;
}

ControllerLane ControllerLane::fromValueTree (const juce::ValueTree& tree)
{
    ControllerLane lane;

    if (! tree.hasType ("controller"))
        return lane;

    // Without a "controller_type" child, the default lane is returned and any points are ignored.
    const auto typeTree = tree.getChildWithName ("controller_type");

    if (! typeTree.isValid())
        return lane;

    ControllerType t;
    t.fromValueTree (typeTree);
    lane.type = t;

    // Every "points" child is read in order and appended unsorted; the shape argument comes before
    // the curve.
    for (const auto& child : tree)
        if (child.hasType ("points"))
            for (const auto& point : child)
                lane.points.add (Point ((int) point.getProperty ("timestamp", 0),
                                        (int) point.getProperty ("value", 0),
                                        (int) point.getProperty ("shape", 0),
                                        (float) (double) point.getProperty ("curve", 0.0)));

    return lane;
}

} // namespace vesk
