#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/sequencing/ControllerLane.h"
#include "vesk/sequencing/MarqueeComponent.h"
#include "vesk/sequencing/MusicGridBase.h"

#include <optional>

namespace vesk
{

/** Edits one controller lane on a musical grid: the points are drawn as a curve of straight,
    quadratic and cubic segments, and the mouse adds, selects, moves and deletes points, bends
    segments (ctrl-drag), selects with a marquee, or draws shapes or steps freehand (modes 2, 3).

    Segment i is the part of the curve that ends at point i; segment 0 runs flat from x 0 to the
    first point and one more runs flat from the last point to the right edge.

    Colours: backgroundColourId, curveColourId, and the grid's musicGridLineColourId for the zero
    line of pitch-bend lanes and the grid (drawn by the look-and-feel).
*/
class CurveEditor : public MusicGridBase,
                    public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        curveColourId      = 0x2000090,
        backgroundColourId = 0x2000091
    };

    enum Mode
    {
        pointsMode     = 1,
        drawShapesMode = 2,
        drawStepsMode  = 3
    };

    /** What the mouse is over, or doing. */
    enum InteractionKind
    {
        noInteraction = 0,
        segmentInteraction = 1,
        pointInteraction = 2,
        emptyLaneInteraction = 3,
        marqueeInteraction = 4
    };

    struct Listener
    {
        virtual ~Listener() = default;
        /** A gesture, a deletion or notifyListeners changed the curve. */
        virtual void curveChanged (CurveEditor*) = 0;
    };

    CurveEditor();
    ~CurveEditor() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    /** Edits a copy of the lane; a pitch-bend lane covers -8192..8191, a controller 0..127. */
    void setLane (const ControllerLane&);
    ControllerLane getLane() const        { return lane; }

    /** 1 points, 2 draw shapes, 3 draw steps (the pen cursor). */
    void setMode (int newMode);
    int getMode() const noexcept          { return mode; }

    int getLengthInTicks() const override { return lengthInTicks; }
    /** A length of 0 or below is refused. */
    void setLengthInTicks (int newLength);
    void setTimeSignature (TimeSignature) override;

    void clearAllPoints();
    void deletePoint (int index);
    /** Deletes the points at the indices, in any order and with repeats, each point once. */
    void deletePoints (juce::Array<int> indices);
    void notifyListeners();

    /** Whether the point may move to tick without passing an unselected neighbour; when not,
        clampedTick receives the bound it crossed. */
    bool isTimeAllowed (int pointIndex, int tick, int& clampedTick) const;

    const juce::Array<int>& getSelection() const noexcept   { return selection; }
    int getInteractionKind() const noexcept                 { return interactionKind; }
    int getHoveredPoint() const noexcept                    { return hoveredPoint; }
    int getHoveredSegment() const noexcept                  { return hoveredSegment; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    struct Position
    {
        int tick = 0, value = 0;
    };

    juce::Point<int> pointPosition (int index) const;
    void addPointAt (juce::Point<int> position);
    void recordDragStart();
    void updateMarquee();
    void drawAt (juce::Point<int> position);
    void drawShapeAt (juce::Point<int> position);
    void drawStepAt (juce::Point<int> position);
    void showMenu (juce::PopupMenu&);
    bool isSelected (int index) const     { return selection.contains (index); }
    juce::MouseCursor createPenCursor() const;

    int lengthInTicks = 10000;
    ControllerLane lane;
    juce::Array<juce::Path> segments;
    int interactionKind = noInteraction;
    bool dragStarted = false;
    std::optional<float> curveAtBendStart;
    int hoveredSegment = -1;
    int hoveredPoint = -1;
    juce::Array<int> selection;
    juce::Array<int> marqueeCandidates;
    juce::Array<Position> dragStartPositions;
    juce::ListenerList<Listener> listeners;
    MarqueeComponent marquee;
    juce::Point<int> marqueeOrigin, marqueeSize;
    int mode = pointsMode;
    std::unique_ptr<juce::Drawable> penIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};

} // namespace vesk
