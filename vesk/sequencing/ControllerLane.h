#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace vesk
{

/** What a controller lane sends: a MIDI controller (type 0, number 0 to 127) or pitch bend
    (type 1, the number plays no part), on a MIDI channel 1 to 16, with an optional display name.
*/
struct ControllerType
{
    enum
    {
        controller = 0,
        pitchBend  = 1
    };

    /** Pitch bend on channel 1. */
    ControllerType() = default;
    ControllerType (int typeToUse, int numberToUse, int channelToUse, const juce::String& nameToUse = {})
        : type (typeToUse), number (numberToUse), channel (channelToUse), name (nameToUse) {}

    bool operator== (const ControllerType& other) const noexcept
    {
        return type == other.type && number == other.number && channel == other.channel && name == other.name;
    }
    bool operator!= (const ControllerType& other) const noexcept { return ! operator== (other); }

    /** A "controller_type" tree: "type", "channel", "number" for a controller, "name" when set. */
    juce::ValueTree toValueTree() const;

    /** Reads a "controller_type" tree into this record (pitch bend on channel 1 for missing
        properties); a tree of another type changes nothing. */
    void fromValueTree (const juce::ValueTree&);

    int type = pitchBend;
    int number = -1;
    int channel = 1;
    juce::String name;
};

/** A lane of controller values over time, made of curve points in ascending time order (the
    editing code inserts them in order; the lane itself does not sort).
*/
class ControllerLane
{
public:
    /** One point: its tick, its value (0 to 127, or -8192 to 8191 for pitch bend), and the bend
        and kind of the segment that ends at it (shape 0 straight, 1 quadratic, 2 cubic).
    */
    struct Point
    {
        Point() = default;
        /** Note the order: the shape comes before the curve among the arguments. */
        Point (int timestampToUse, int valueToUse, int shapeToUse, float curveToUse) noexcept
            : timestamp (timestampToUse), value (valueToUse), curve (curveToUse), shape (shapeToUse) {}

        bool operator== (const Point& other) const noexcept
        {
            return timestamp == other.timestamp && value == other.value && curve == other.curve && shape == other.shape;
        }
        bool operator!= (const Point& other) const noexcept { return ! operator== (other); }

        /** The integer control point of the curve from previous to this point: the first one, or
            the second (cubic) one. */
        juce::Point<int> getControlPoint (const Point& previous, bool second) const noexcept;

        int timestamp = 0;
        int value = 0;
        float curve = 0.5f;
        int shape = 0;
    };

    /** Controller 1 (modulation wheel) on channel 1, no points. */
    ControllerLane();
    explicit ControllerLane (const ControllerType&);

    ControllerType getType() const                       { return type; }
    /** Replaces the type; the point values stay as they are. */
    void setControllerType (const ControllerType& newType) { type = newType; }
    void setName (const juce::String& newName)           { type.name = newName; }

    /** The name (with the channel from 2 on), or "CC n - standard name", or "Pitch Bend". */
    juce::String getDisplayName() const;

    /** The lane as a path in ticks (x) and values (y): flat from tick 0 to the first point, then
        one line, quadratic or cubic piece per point. A changing segment with a stored shape other
        than 0, 1 or 2 adds nothing, so the path can end before the last point.
    */
    juce::Path createPath() const;

    /** A "controller" tree: its "controller_type", then "points" when there are any. */
    juce::ValueTree toValueTree() const;
    /** Reads a "controller" tree; the default lane for any other tree or one without a type. */
    static ControllerLane fromValueTree (const juce::ValueTree&);

    juce::Array<Point> points;
    ControllerType type { ControllerType::controller, 1, 1 };
};

} // namespace vesk
