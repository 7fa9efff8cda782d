/*
 * Implements the controller-lane curve editor. paint maps the lane's path into pixels and splits
 * it into one path per segment, and it caches these for mouseMove's hit tests. mouseMove sorts
 * what lies under the pointer (point, segment, empty lane or nothing) into interactionKind and the
 * hovered indices. mouseDown calls it and acts on that kind, mouseDrag continues the chosen
 * gesture, and mouseUp finishes a marquee or notifies listeners. Point drags depend on the
 * snapshot recordDragStart takes at the press, indexed like lane.points, while the two draw modes
 * send presses and drags straight to drawAt.
 */
#include "vesk/sequencing/CurveEditor.h"

#include "vesk/VeskBinaryData.h"

namespace vesk
{

namespace
{
    // Pixel distance within which the nearest point counts as hovered; a point this close wins
    // over a segment under the pointer.
    constexpr int pointHitRadius = 16;
    // Pixels the mouse must travel before a press on a point becomes a move, so a plain click
    // leaves the point where it was.
    constexpr int moveThreshold = 5;
    // Pixels a modified segment drag must travel before it commits to a vertical or horizontal
    // bend.
    constexpr int bendThreshold = 2;
    // Drag pixels that change a segment's curve by 1, its whole 0..1 range; 150 pixels move it by
    // 0.5.
    constexpr float bendPixelsPerUnit = 300.0f;

    // Counts the points whose timestamp equals tick exactly.
    int countAt (const juce::Array<ControllerLane::Point>& points, int tick)
    {
        int n = 0;

        for (const auto& p : points)
            if (p.timestamp == tick)
                ++n;

        return n;
    }

    // Index of the first point exactly at tick, or -1 when there is none.
    int firstIndexAt (const juce::Array<ControllerLane::Point>& points, int tick)
    {
        for (int i = 0; i < points.size(); ++i)
            if (points.getReference (i).timestamp == tick)
                return i;

        return -1;
    }

    /** The index of the first point later than tick (the end when there is none). */
    int firstIndexAfter (const juce::Array<ControllerLane::Point>& points, int tick)
    {
        for (int i = 0; i < points.size(); ++i)
            if (points.getReference (i).timestamp > tick)
                return i;

        return points.size();
    }

    /** Removes the points at a tick beyond the first two. */
    void keepTwoAt (juce::Array<ControllerLane::Point>& points, int tick)
    {
        int seen = 0;

        for (int i = 0; i < points.size();)
        {
            // The short-circuit means seen only counts points at tick, and a removal leaves i in
            // place so the next point slides into it.
            if (points.getReference (i).timestamp == tick && ++seen > 2)
                points.remove (i);
            else
                ++i;
        }
    }
}

CurveEditor::CurveEditor()
{
    setOpaque (true);
    setBufferedToImage (true);
    setWantsKeyboardFocus (true);
    // The marquee starts hidden; mouseDown shows it for a rubber-band selection.
    addChildComponent (marquee);
    penIcon = juce::Drawable::createFromImageData (BinaryData::pen_svg, (size_t) BinaryData::pen_svgSize);
    // Goes through setLane so that the value range and the hover and selection state start out as
    // they would for any lane.
    setLane (ControllerLane());
}

CurveEditor::~CurveEditor() = default;

void CurveEditor::addListener (Listener* l)     { listeners.add (l); }
void CurveEditor::removeListener (Listener* l)  { listeners.remove (l); }

void CurveEditor::setLane (const ControllerLane& newLane)
{
    lane = newLane;

    // Lanes of any other type keep whatever value range was set before.
    if (lane.type.type == ControllerType::pitchBend)
        setValueRange ({ -8192, 8191 });
    else if (lane.type.type == ControllerType::controller)
        setValueRange ({ 0, 127 });

    // Cached segments belong to the old curve; paint rebuilds them, and until then mouseMove
    // treats the lane as empty.
    segments.clear();
    selection.clear();
    marqueeCandidates.clear();
    hoveredSegment = -1;
    hoveredPoint = -1;
    repaint();
}

void CurveEditor::setMode (int newMode)
{
    mode = newMode;

    // Both draw modes share the pen cursor; points mode uses the normal one.
    if (mode == drawShapesMode || mode == drawStepsMode)
        setMouseCursor (createPenCursor());
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CurveEditor::setLengthInTicks (int newLength)
{
    if (newLength <= 0)
        return;

    lengthInTicks = newLength;
    repaint();
}

void CurveEditor::setTimeSignature (TimeSignature newSignature)
{
    MusicGridBase::setTimeSignature (newSignature);
    repaint();
}

void CurveEditor::clearAllPoints()
{
    lane.points.clear();
    selection.clear();
    notifyListeners();
    repaint();
}

void CurveEditor::deletePoint (int index)
{
    // An index past the end changes nothing and notifies nobody; a negative index removes nothing
    // but still clears the selection and notifies listeners.
    if (index >= lane.points.size())
        return;

    if (index >= 0)
        lane.points.remove (index);

    selection.clear();
    notifyListeners();
    repaint();
}

void CurveEditor::deletePoints (juce::Array<int> indices)
{
    // Sorted and without repeats, then from the last to the first, so every removal leaves the
    // indices still to come pointing at the points they meant.
    indices.sort();

    for (int i = indices.size(); --i >= 0;)
    {
        const auto index = indices.getUnchecked (i);

        // After sorting, repeats sit next to each other, so only the earliest copy in a run
        // removes, and the loop reaches it after skipping the others.
        if (i > 0 && indices.getUnchecked (i - 1) == index)
            continue;

        // Indices outside the lane are ignored.
        if (juce::isPositiveAndBelow (index, lane.points.size()))
            lane.points.remove (index);
    }

    selection.clear();
    notifyListeners();
    repaint();
}

void CurveEditor::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.curveChanged (this); });
}

// Selected neighbours move with the drag, so only an unselected neighbour bounds the point;
// without one the bounds are 0 and the lane length. The bounds are inclusive, so a point may share
// a tick with its neighbour. Example: unselected neighbours at 100 and 400 with tick 450 return
// false and clampedTick 400.
bool CurveEditor::isTimeAllowed (int pointIndex, int tick, int& clampedTick) const
{
    const auto& points = lane.points;
    auto lower = 0, upper = getLengthInTicks();

    // Both neighbour checks also test the index range, so a pointIndex outside the lane falls back
    // to the outer bounds.
    if (pointIndex > 0 && pointIndex - 1 < points.size() && ! isSelected (pointIndex - 1))
        lower = points.getReference (pointIndex - 1).timestamp;

    if (pointIndex + 1 < points.size() && pointIndex + 1 >= 0 && ! isSelected (pointIndex + 1))
        upper = points.getReference (pointIndex + 1).timestamp;

    if (tick < lower)
    {
        clampedTick = lower;
        return false;
    }

    if (tick > upper)
    {
        clampedTick = upper;
        return false;
    }

    return true;
}

// Pixel centre of a point; the index must be valid.
juce::Point<int> CurveEditor::pointPosition (int index) const
{
    const auto& p = lane.points.getReference (index);
    return { tickToX (p.timestamp), valueToY (p.value) };
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    // The grid is drawn only when the look-and-feel implements the grid methods.
    if (auto* grid = dynamic_cast<MusicGridBase::LookAndFeelMethods*> (&getLookAndFeel()))
        grid->drawMusicGrid (g, *this);

    // A range that goes below zero is bipolar, as for pitch bend, so a half-transparent line marks
    // value 0.
    if (valueRange.getStart() < 0)
    {
        g.setColour (findColour (musicGridLineColourId).withAlpha ((juce::uint8) 128));
        g.fillRect (0, valueToY (0), getWidth(), 1);
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto span = (float) valueRange.getLength();
    const auto length = (float) getLengthInTicks();

    // Clearing segments here makes mouseMove treat the lane as empty, so a click adds the first
    // point.
    if (lane.points.isEmpty() || w <= 0.0f || span <= 0.0f || length <= 0.0f)
    {
        segments.clear();
        return;
    }

    // Maps ticks to x and puts high values at the top: y = (end - value) * h / span. For a range
    // of 0..127 and h 127, value 127 lands at y 0 and value 0 at y 127.
    const auto toPixels = juce::AffineTransform::scale (w / length, -h / span)
                              .translated (0.0f, (float) valueRange.getEnd() * h / span);

    auto path = lane.createPath();
    path.applyTransform (toPixels);

    // Each path element becomes its own path that starts at the previous element's end, so
    // mouseMove can hit-test one segment and paint can highlight it; index i follows the element
    // order.
    juce::Array<juce::Path> newSegments;
    juce::Point<float> last;

    for (juce::Path::Iterator element (path); element.next();)
    {
        juce::Path segment;
        segment.startNewSubPath (last);

        switch (element.elementType)
        {
            // A move only sets where the next segment starts; it adds no segment.
            case juce::Path::Iterator::startNewSubPath:
                last = { element.x1, element.y1 };
                continue;

            case juce::Path::Iterator::lineTo:
                segment.lineTo (element.x1, element.y1);
                last = { element.x1, element.y1 };
                break;

            case juce::Path::Iterator::quadraticTo:
                segment.quadraticTo (element.x1, element.y1, element.x2, element.y2);
                last = { element.x2, element.y2 };
                break;

            case juce::Path::Iterator::cubicTo:
                segment.cubicTo (element.x1, element.y1, element.x2, element.y2, element.x3, element.y3);
                last = { element.x3, element.y3 };
                break;

            case juce::Path::Iterator::closePath:
            default:
                continue;
        }

        newSegments.add (segment);
    }

    // This flat tail carries the last end point's level to the right edge; mouseMove picks it when
    // the pointer is past every point.
    juce::Path tail;
    tail.startNewSubPath (last);
    tail.lineTo (w, last.y);
    newSegments.add (tail);
    segments = newSegments;

    const auto curveColour = findColour (curveColourId);

    for (int i = 0; i < segments.size(); ++i)
    {
        // A segment is highlighted only while it is hovered and no point is close enough to take
        // over.
        const auto hovered = i == hoveredSegment && interactionKind == segmentInteraction;
        g.setColour (hovered ? curveColour.brighter() : curveColour);
        g.strokePath (segments.getReference (i), juce::PathStrokeType (2.0f));
    }

    for (int i = 0; i < lane.points.size(); ++i)
    {
        const auto& p = lane.points.getReference (i);
        const auto centre = juce::Point<float> ((float) p.timestamp, (float) p.value).transformedBy (toPixels);
        // Points inside an unfinished marquee are drawn as selected, which shows the result while
        // dragging.
        const auto marked = isSelected (i) || marqueeCandidates.contains (i);
        const auto diameter = marked ? 6.0f : 4.0f;

        g.setColour (marked || i == hoveredPoint ? juce::Colours::white : curveColour.brighter());
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
    }
}

//==============================================================================
void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    if (mode == drawShapesMode)
        setTooltip ("Curve editor: Click and drag to draw shapes");
    else if (mode == drawStepsMode)
        setTooltip ("Curve editor: Click and drag to draw steps");
    else
        setTooltip ("Curve editor: Click to create points. Hold CMD/ALT and drag on lines up/down or left/right to adjust curve shape.");

    // Draw modes skip hit testing, so interactionKind keeps its current value.
    if (mode == drawShapesMode || mode == drawStepsMode)
        return;

    if (segments.isEmpty())
    {
        interactionKind = emptyLaneInteraction;
        setMouseCursor (juce::MouseCursor::CopyingCursor);
        return;
    }

    const auto previousKind = interactionKind;
    interactionKind = noInteraction;
    setMouseCursor (juce::MouseCursor::CrosshairCursor);

    const auto& points = lane.points;
    // The unsnapped tick under the pointer, or 0 for a zero-width editor.
    const auto tick = getWidth() > 0 ? (int) ((float) getLengthInTicks() * (float) e.x / (float) getWidth()) : 0;

    // Counting the points at or before the tick gives the segment that ends at the next point.
    // With points at 100 and 500, tick 300 gives 1, the segment ending at point 1, and tick 600
    // gives 2, the flat tail.
    hoveredSegment = 0;

    for (const auto& p : points)
        if (p.timestamp <= tick)
            ++hoveredSegment;

    const auto x = (float) e.x, y = (float) e.y;

    // Two crossing 20-pixel probes with 1-pixel tolerance catch both steep and flat segments near
    // the pointer.
    if (juce::isPositiveAndBelow (hoveredSegment, segments.size())
        && (segments.getReference (hoveredSegment).intersectsLine ({ x - 10.0f, y, x + 10.0f, y }, 1.0f)
            || segments.getReference (hoveredSegment).intersectsLine ({ x, y - 10.0f, x, y + 10.0f }, 1.0f)))
        interactionKind = segmentInteraction;
    else
        hoveredSegment = -1;

    hoveredPoint = -1;
    auto nearest = std::numeric_limits<int>::max();

    // Searches every point for the nearest one, with distances truncated to whole pixels.
    for (int i = 0; i < points.size(); ++i)
    {
        const auto distance = (int) pointPosition (i).getDistanceFrom (e.getPosition());

        if (distance < nearest)
        {
            nearest = distance;
            hoveredPoint = i;
        }
    }

    // A point within the radius overrides a segment hit, so a node stays grabbable where lines
    // meet it.
    if (nearest > pointHitRadius)
        hoveredPoint = -1;
    else
        interactionKind = pointInteraction;

    // With command held a drag on a segment will bend it; otherwise a click adds a point, hence
    // the copying cursor.
    if (interactionKind == segmentInteraction)
        setMouseCursor (e.mods.isCommandDown() ? juce::MouseCursor::UpDownLeftRightResizeCursor
                                               : juce::MouseCursor::CopyingCursor);
    else if (interactionKind == pointInteraction)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    if (interactionKind != previousKind)
        repaint();
}

void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto rightClick = e.mods.isRightButtonDown();

    // In draw modes a left press draws at once. A right press falls through with noInteraction,
    // and because mouseMove returns early in these modes it stays that way, so the Delete all menu
    // opens.
    if (mode == drawShapesMode || mode == drawStepsMode)
    {
        if (! rightClick)
        {
            drawAt (e.getPosition());
            return;
        }

        interactionKind = noInteraction;
    }

    dragStarted = false;
    // Refreshes the hover state at the press position, which the switch below acts on.
    mouseMove (e);

    auto& points = lane.points;

    switch (interactionKind)
    {
        case pointInteraction:
        {
            if (rightClick)
            {
                juce::PopupMenu menu;
                // The menu may outlive the editor, and the point it was opened on may be gone by
                // the time an item is chosen: the action holds a safe pointer, deletePoint checks
                // the index.
                menu.addItem ("Delete Node", [safe = juce::Component::SafePointer<CurveEditor> (this)]
                {
                    if (safe != nullptr)
                        safe->deletePoint (safe->hoveredPoint);
                });
                showMenu (menu);
                break;
            }

            // Pressing a point that is already selected keeps the group, so all selected points
            // move together; shift adds to the selection.
            if (! e.mods.isShiftDown() && ! isSelected (hoveredPoint))
                selection.clear();

            selection.addIfNotAlreadyThere (hoveredPoint);
            // The selection is kept sorted, like the point indices it refers to.
            selection.sort();
            // Snapshots every point so that mouseDrag can offset from where the press began.
            recordDragStart();
            break;
        }

        case emptyLaneInteraction:
            if (rightClick)
            {
                getLookAndFeel().playAlertSound();
                break;
            }

            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            // addPointAt leaves the kind as pointInteraction, so dragging on from here moves the
            // new point.
            addPointAt (e.getPosition());
            break;

        case segmentInteraction:
        {
            if (rightClick)
            {
                getLookAndFeel().playAlertSound();
                break;
            }

            const auto shift = e.mods.isShiftDown(), ctrl = e.mods.isCommandDown(), alt = e.mods.isAltDown();

            // A plain click on a line inserts a point there.
            if (! shift && ! ctrl && ! alt)
            {
                addPointAt (e.getPosition());
                setMouseCursor (juce::MouseCursor::DraggingHandCursor);
                break;
            }

            const auto segment = hoveredSegment;
            // False for the flat tail past the last point, which has no point of its own to hold a
            // curve.
            const auto endsAtPoint = juce::isPositiveAndBelow (segment, points.size());

            // A command double-click makes the segment straight again, with curve 0.5.
            if (ctrl && e.getNumberOfClicks() > 1)
            {
                if (endsAtPoint)
                {
                    points.getReference (segment).curve = 0.5f;
                    points.getReference (segment).shape = 0;
                }

                repaint();
            }
            else if (ctrl && segment > 0 && endsAtPoint)
            {
                // Segment 0 is excluded because mouseDrag bends only segments that lie between two
                // points.
                setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
                dragStarted = false;
            }

            // Every modified press on a segment starts a possible bend from that segment's curve.
            if (endsAtPoint)
                curveAtBendStart = points.getReference (segment).curve;
            else
                curveAtBendStart.reset();

            break;
        }

        case noInteraction:
        default:
            if (rightClick)
            {
                juce::PopupMenu menu;
                menu.addItem ("Delete all", [safe = juce::Component::SafePointer<CurveEditor> (this)]
                {
                    if (safe != nullptr)
                        safe->clearAllPoints();
                });
                showMenu (menu);
                break;
            }

            // Starts a zero-size marquee at the press; mouseDrag grows it.
            marqueeOrigin = e.getPosition();
            marqueeSize = {};
            marquee.setBounds (juce::Rectangle<int> (marqueeOrigin, marqueeOrigin));
            marquee.setVisible (true);
            marquee.toFront (false);
            interactionKind = marqueeInteraction;

            // Shift keeps the current selection, and mouseUp adds the marquee's points to it.
            if (! e.mods.isShiftDown())
                selection.clear();

            break;
    }
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (mode == drawShapesMode || mode == drawStepsMode)
    {
        drawAt (e.getPosition());
        return;
    }

    // The offsets are measured from the press, not from the previous drag event.
    const auto dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
    auto& points = lane.points;

    if (interactionKind == marqueeInteraction)
    {
        // The size is negative when dragging up or left; the two-corner Rectangle in updateMarquee
        // puts the corners in order.
        marqueeSize = { dx, dy };
        updateMarquee();
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        repaint();
        return;
    }

    if (interactionKind == segmentInteraction)
    {
        const auto segment = hoveredSegment;

        // Segment 0 and the tail have no previous point to bend between.
        if (segment <= 0 || segment >= points.size())
            return;

        auto& p = points.getReference (segment);

        if (! dragStarted)
        {
            // Past 2 pixels the dominant direction picks the bend: mostly vertical gives shape 1,
            // and otherwise, ties included, shape 2.
            if (std::abs (dx) > bendThreshold || std::abs (dy) > bendThreshold)
            {
                p.shape = std::abs (dx) < std::abs (dy) ? 1 : 2;
                dragStarted = true;
                repaint();
            }

            return;
        }

        // curveAtBendStart was reset when the press was on the tail, so nothing bends.
        if (! curveAtBendStart.has_value())
            return;

        auto change = 0.0f;

        // For a horizontal bend, dragging right lowers the curve, by 0.5 every 150 pixels.
        if (p.shape == 2)
        {
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            change = -(float) dx / bendPixelsPerUnit;
        }
        else if (p.shape == 1)
        {
            setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
            // For a vertical bend, the sign follows the segment's direction: on a rising segment
            // dragging down raises curve, so a start of 0.5 with dy 60 gives 0.7.
            const auto rises = p.value >= points.getReference (segment - 1).value;
            change = (rises ? (float) dy : -(float) dy) / bendPixelsPerUnit;
        }

        // Always offsets from the curve at the press rather than adding up per event, clamped to
        // 0..1; any other shape leaves the start value.
        p.curve = juce::jlimit (0.0f, 1.0f, *curveAtBendStart + change);
        repaint();
        return;
    }

    if (interactionKind == pointInteraction)
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

        // Stops when the hovered point is gone or the snapshot no longer matches the points, since
        // its indices would then be stale.
        if (! juce::isPositiveAndBelow (hoveredPoint, points.size()) || dragStartPositions.size() != points.size())
            return;

        if (! dragStarted)
        {
            if (std::abs (dx) > moveThreshold || std::abs (dy) > moveThreshold)
                dragStarted = true;

            return;
        }

        auto v = yToValue (e.y);

        // Bipolar ranges snap to 0 within 5% of the span: pitch bend's span of 16383 gives 819, so
        // values from -818 to 818 become 0.
        if (valueRange.getStart() < 0)
        {
            const auto snapZone = (int) (0.05f * (float) valueRange.getLength());

            if (std::abs (v) < snapZone)
                v = 0;
        }

        const auto t = xToTick (e.x, ! e.mods.isShiftDown());
        const auto& origin = dragStartPositions.getReference (hoveredPoint);
        // The hovered point's offset from its own start drives every selected point.
        auto dt = t - origin.tick;
        auto dv = v - origin.value;

        // This first pass shrinks dt and dv until every selected point stays between its
        // neighbours and inside the value range, so the group moves rigidly. Example: with dt 300,
        // a point starting at 100 with an unselected neighbour at 250 cuts dt to 150 for all of
        // them.
        for (auto i : selection)
        {
            if (! juce::isPositiveAndBelow (i, points.size()))
                continue;

            const auto& start = dragStartPositions.getReference (i);
            int clampedTick = 0, clampedValue = 0;

            if (! isTimeAllowed (i, start.tick + dt, clampedTick))
                dt = clampedTick - start.tick;

            if (! isInValueRange (start.value + dv, clampedValue))
                dv = clampedValue - start.value;
        }

        // Positions are set from the snapshot plus the shared offset, so repeated drag events
        // don't accumulate error.
        for (auto i : selection)
        {
            if (! juce::isPositiveAndBelow (i, points.size()))
                continue;

            const auto& start = dragStartPositions.getReference (i);
            points.getReference (i).timestamp = start.tick + dt;
            points.getReference (i).value = start.value + dv;
        }

        repaint();
    }
}

void CurveEditor::mouseUp (const juce::MouseEvent&)
{
    if (mode != drawShapesMode && mode != drawStepsMode)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);

        // Marquee candidates join the selection only on release.
        if (interactionKind == marqueeInteraction)
        {
            for (auto i : marqueeCandidates)
                selection.addIfNotAlreadyThere (i);

            selection.sort();
            marquee.setVisible (false);
            marqueeCandidates.clear();
            interactionKind = noInteraction;
            repaint();
            return;
        }

        // With no gesture in progress nothing is reported; every other gesture and every draw-mode
        // press notifies listeners, even when nothing moved.
        if (interactionKind == noInteraction)
            return;
    }

    notifyListeners();
}

bool CurveEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers().withoutMouseButtons();

    // Command must be held alone, without shift or other keys; the key code is upper-cased so
    // either case of A matches.
    if (mods == juce::ModifierKeys (juce::ModifierKeys::commandModifier)
        && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'A')
    {
        selection.clear();

        for (int i = 0; i < lane.points.size(); ++i)
            selection.add (i);

        repaint();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::deleteKey) && ! selection.isEmpty())
    {
        // deletePoints works on its own copy of the indices, so it can clear selection as it goes.
        deletePoints (selection);
        return true;
    }

    return false;
}

//==============================================================================
void CurveEditor::addPointAt (juce::Point<int> position)
{
    // The tick is not snapped to the grid here, unlike a point drag.
    const auto tick = getWidth() > 0 ? (int) ((float) getLengthInTicks() * ((float) position.x / (float) getWidth())) : 0;
    const auto value = yToValue (position.y);
    auto& points = lane.points;

    int index = 0;

    // Inserts after every point at or before the tick, keeping time order; a new point at a tick
    // already in use goes after the existing ones.
    while (index < points.size() && points.getReference (index).timestamp <= tick)
        ++index;

    points.insert (index, ControllerLane::Point (tick, value, 0, 0.5f));
    // Leaves the press in point interaction, with the new point selected and a fresh snapshot, so
    // the same drag moves it once it passes the 5-pixel threshold.
    interactionKind = pointInteraction;
    hoveredPoint = index;

    // The segment the following point closes now starts at the new point: straight again.
    if (index + 1 < points.size())
        points.getReference (index + 1).shape = 0;

    selection.clearQuick();
    selection.add (index);
    recordDragStart();
    repaint();
}

void CurveEditor::recordDragStart()
{
    // One entry per point, in index order; mouseDrag checks that the sizes still match.
    dragStartPositions.clearQuick();

    for (const auto& p : lane.points)
        dragStartPositions.add ({ p.timestamp, p.value });
}

void CurveEditor::updateMarquee()
{
    const juce::Rectangle<int> area (marqueeOrigin, marqueeOrigin + marqueeSize);
    marquee.setBounds (area);

    marqueeCandidates.clearQuick();

    // Candidates are recomputed from scratch on each drag, so shrinking the marquee drops points
    // again.
    for (int i = 0; i < lane.points.size(); ++i)
        if (area.contains (pointPosition (i)))
            marqueeCandidates.add (i);
}

void CurveEditor::drawAt (juce::Point<int> position)
{
    // Freehand drawing replaces any selection.
    selection.clear();

    if (mode == drawShapesMode)
        drawShapeAt (position);
    else
        drawStepAt (position);

    repaint();
}

void CurveEditor::drawShapeAt (juce::Point<int> position)
{
    auto& points = lane.points;
    // a is the tick from xToTick with its second argument true, and b is the value under the
    // pointer.
    const auto a = xToTick (position.x, true);
    const auto b = yToValue (position.y);

    const auto first = firstIndexAt (points, a);

    // Points at one tick sit next to each other in time order, so removing those after the first
    // leaves a single point at a.
    if (first >= 0)
    {
        while (first + 1 < points.size() && points.getReference (first + 1).timestamp == a)
            points.remove (first + 1);
    }
    else
    {
        // Inserts before the first later point, which keeps time order.
        points.insert (firstIndexAfter (points, a), ControllerLane::Point (a, b, 0, 0.5f));
    }

    // The cell is found from the unrounded tick. With 240-tick cells, tick 500 gives m 480 and o
    // 720, and every point strictly inside that range takes the value, as does the one at a.
    const auto tick = tickAtX ((float) position.x);
    const auto m = tick - tick % getGridTicks();
    const auto o = m + getGridTicks();

    for (auto& p : points)
        if (p.timestamp == a || (p.timestamp > m && p.timestamp < o))
            p.value = b;
}

void CurveEditor::drawStepAt (juce::Point<int> position)
{
    auto& points = lane.points;
    const auto cell = getGridCellAt (position);
    const auto g = cell.getStart(), h = cell.getEnd();

    // Clears the cell's interior and leaves at most two points on each edge, the pair a vertical
    // jump needs.
    points.removeIf ([g, h] (const ControllerLane::Point& p) { return p.timestamp > g && p.timestamp < h; });
    keepTwoAt (points, g);
    keepTwoAt (points, h);

    // Fills h up to two points placed after any already there, taking the value of the next point
    // beyond h, or 0 when there is none.
    for (auto n = countAt (points, h); n < 2; ++n)
    {
        const auto after = firstIndexAfter (points, h);
        const auto value = after < points.size() ? points.getReference (after).value : 0;
        points.insert (after, ControllerLane::Point (h, value, 0, 0.5f));
    }

    // Fills g up to two points placed ahead of any already there, taking the value of the last
    // point before g, or 0, so the curve jumps at g from the previous level.
    for (auto n = countAt (points, g); n < 2; ++n)
    {
        int before = -1;

        for (int i = 0; i < points.size(); ++i)
            if (points.getReference (i).timestamp < g)
                before = i;

        const auto value = before >= 0 ? points.getReference (before).value : 0;
        points.insert (before + 1, ControllerLane::Point (g, value, 0, 0.5f));
    }

    const auto v = yToValue (position.y);
    // The second point at g and the first at h carry the new level, while the outer ones keep the
    // neighbours' levels.
    points.getReference (firstIndexAt (points, g) + 1).value = v;
    points.getReference (firstIndexAt (points, h)).value = v;

    // A jump at the very start or end has nothing to jump from or to, so one point of its pair
    // goes. On an empty lane, cell 0..240 gives (0,0),(0,v),(240,v),(240,0), which is trimmed to
    // (0,v),(240,v).
    if (points.size() >= 2 && points.getReference (0).timestamp == points.getReference (1).timestamp)
        points.remove (0);

    const auto n = points.size();

    if (n >= 2 && points.getReference (n - 1).timestamp == points.getReference (n - 2).timestamp)
        points.remove (n - 1);
}

void CurveEditor::showMenu (juce::PopupMenu& menu)
{
    // Returns at once; the item actions run later, after the editor may have changed.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withMousePosition()
                            .withMinimumWidth (140)
                            .withParentComponent (getParentComponent()));
}

juce::MouseCursor CurveEditor::createPenCursor() const
{
    // A transparent 20 by 20 image, which stays blank when there is no icon.
    juce::Image image (juce::Image::ARGB, 20, 20, true);

    if (penIcon != nullptr)
    {
        juce::Graphics g (image);
        auto outline = penIcon->getOutlineAsPath();
        // Fits the icon inside a 2-pixel margin, then turns it a quarter turn about the centre.
        outline.applyTransform (outline.getTransformToScaleToFit ({ 2.0f, 2.0f, 16.0f, 16.0f }, true));
        outline.applyTransform (juce::AffineTransform::rotation (1.5708f, 10.0f, 10.0f));
        // A white stroke under a black fill keeps the pen visible on both dark and light
        // backgrounds.
        g.setColour (juce::Colours::white);
        g.strokePath (outline, juce::PathStrokeType (2.0f));
        g.setColour (juce::Colours::black);
        g.fillPath (outline);
    }

    // The hotspot is 2 pixels in from the top-left corner.
    return juce::MouseCursor (image, 2, 2);
}

} // namespace vesk
