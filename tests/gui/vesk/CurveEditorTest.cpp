/*
 * Drives CurveEditor through made-up mouse and key events and checks its ControllerLane of points
 * (timestamp, value, shape, curve), its selection, the listener count and the painted pixels. The
 * fixture fixes a 400 x 127 view over 4000 ticks and counts curveChanged calls. Most gestures
 * notify once on release, while a marquee never notifies. Clicks on the curve are checked against
 * segments built while painting, so setPoints paints once after each lane change. The right-click
 * menu tests use a real desktop window because the menu opens as a child of the editor's parent.
 */
#include "support/WidgetTestSupport.h"

#include "vesk/sequencing/CurveEditor.h"

using namespace vorn_gui_test;
using vesk::ControllerLane;
using vesk::ControllerType;
using vesk::CurveEditor;

namespace
{
    using P = ControllerLane::Point;

    // Shift with the left button adds to the selection and turns off snapping in point drags. On a
    // segment, either shift or command starts a bend.
    const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
    const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };

    // Counts listener notifications so each test can compare them with the number of finished
    // edits.
    struct ChangeCounter : public CurveEditor::Listener
    {
        void curveChanged (CurveEditor*) override { ++count; }
        int count = 0;
    };

    /** A 400 x 127 editor over 4000 ticks: 10 ticks a pixel, 1/16 steps every 24 px; a controller
        value v sits at y = 127 - v and y maps back to 126 - y. */
    struct CurveEditorTest : public WidgetTest
    {
        void SetUp() override
        {
            WidgetTest::SetUp();
            editor.setLengthInTicks (4000);
            editor.setBounds (0, 0, 400, 127);
            editor.addListener (&changes);
        }

        void TearDown() override { editor.removeListener (&changes); }

        // Replaces the lane with a copy holding the given points. The default type gives values
        // 0..127, while { 1, -1, 1 } gives the pitch range -8192..8191.
        void setPoints (std::initializer_list<P> points, ControllerType type = { 0, 1, 1 })
        {
            ControllerLane lane (type);
            for (const auto& p : points)
                lane.points.add (p);
            editor.setLane (lane);
            // Painting builds the segments that presses on the curve are checked against. Without
            // it, a click is taken as a click on an empty lane.
            paintOnce();
        }

        juce::Image paintOnce (const juce::String& name = {})
        {
            // Taken at scale 1 so image pixels line up with editor coordinates, and converted to
            // ARGB for the pixel checks.
            auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
            if (name.isNotEmpty())
                savePng (image, name);
            return image;
        }

        void move (juce::Point<int> p, juce::ModifierKeys mods = {})  { editor.mouseMove (mouseEvent (editor, p.toFloat(), mods)); }
        void press (juce::Point<int> p, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            // Kept so the drags and the release report the same mouse-down position, as a real
            // gesture would.
            down = p;
            editor.mouseDown (mouseEvent (editor, p.toFloat(), mods, clicks));
        }
        void dragTo (juce::Point<int> p, juce::ModifierKeys mods = leftButton)
        {
            editor.mouseDrag (mouseEvent (editor, p.toFloat(), mods, 1, down.toFloat()));
        }
        void release (juce::Point<int> p, juce::ModifierKeys mods = leftButton)
        {
            editor.mouseUp (mouseEvent (editor, p.toFloat(), mods, 1, down.toFloat()));
        }
        void clickAt (juce::Point<int> p, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            press (p, mods, clicks);
            release (p, mods);
        }

        // Returns a copy of the lane's points, so a check sees the state at the time of the call.
        juce::Array<P> points() const { return editor.getLane().points; }

        CurveEditor editor;
        ChangeCounter changes;
        juce::Point<int> down;
    };
}

TEST_F (CurveEditorTest, ClickOnAnEmptyEditorAddsAPoint)
{
    // Not painted yet: no segments, so the click is on an empty lane. The very top is value 126.
    press ({ 100, 0 });
    // x 100 is tick 1000, and y 0 maps to 126 - 0 = 126. The new point gets shape 0 and curve 0.5
    // and is selected, but the listener hears of it only on release.
    EXPECT_EQ (points(), juce::Array<P> ({ P (1000, 126, 0, 0.5f) }));
    EXPECT_EQ (editor.getSelection(), juce::Array<int> ({ 0 }));
    EXPECT_EQ (changes.count, 0);
    release ({ 100, 0 });
    EXPECT_EQ (changes.count, 1);
}

TEST_F (CurveEditorTest, ClickOnTheCurveAddsAPointInOrderAndStraightensTheNext)
{
    setPoints ({ P (1000, 60, 0, 0.5f), P (3000, 60, 1, 0.3f) });
    // At tick 2000 the line between (1000, 60) and (3000, 60) sits at y 67, which maps to 126 - 67
    // = 59. The new point also sets the next point's shape to 0, while its curve of 0.3 stays.
    clickAt ({ 200, 67 }); // on the flat segment between the two points
    EXPECT_EQ (points(), juce::Array<P> ({ P (1000, 60, 0, 0.5f), P (2000, 59, 0, 0.5f), P (3000, 60, 0, 0.3f) }));
    EXPECT_EQ (editor.getSelection(), juce::Array<int> ({ 1 }));
    EXPECT_EQ (changes.count, 1);
}

TEST_F (CurveEditorTest, DragThresholdAndTopLimit)
{
    setPoints ({ P (1000, 60, 0, 0.5f) });
    press ({ 100, 67 });
    // A press within reach of the point at (100, 67) grabs that point instead of adding a new one.
    ASSERT_EQ (editor.getInteractionKind(), CurveEditor::pointInteraction);

    dragTo ({ 100, 62 }); // 5 px: below the threshold
    EXPECT_EQ (points()[0], P (1000, 60, 0, 0.5f));
    dragTo ({ 100, 61 }); // 6 px: the move starts, this event moves nothing
    EXPECT_EQ (points()[0], P (1000, 60, 0, 0.5f));
    // From y 57 the value is 126 - 57 = 69. Tick 1000 snaps to the nearest 240-tick step, 4 x 240
    // = 960.
    dragTo ({ 100, 57 });
    EXPECT_EQ (points()[0].value, 69);
    EXPECT_EQ (points()[0].timestamp, 960); // snapped to the 1/16 grid

    // y -40 would be value 166, which is held at the top of the range, 126.
    dragTo ({ 100, -40 });
    EXPECT_EQ (points()[0].value, 126);
    // With shift the raw tick is kept: x 101 is tick 1010.
    dragTo ({ 101, 57 }, shiftLeft); // shift: no snapping
    EXPECT_EQ (points()[0].timestamp, 1010);
    release ({ 101, 57 });
    // The whole drag notifies only once, on release.
    EXPECT_EQ (changes.count, 1);
}

TEST_F (CurveEditorTest, PitchBendDragSnapsNearZero)
{
    // A value of 4000 on a pitch lane. The first 20 px drag passes the threshold, so every later
    // drag moves the point.
    setPoints ({ P (1000, 4000, 0, 0.5f) }, { 1, -1, 1 });
    const auto y = editor.valueToY (4000);
    press ({ 100, y });
    dragTo ({ 100, y + 20 });

    for (int targetY = 0; targetY <= 127; ++targetY)
    {
        const auto target = editor.yToValue (targetY);
        dragTo ({ 100, targetY });
        // Within 818 of zero on either side the value snaps to 0. Outside that band it follows the
        // pointer exactly.
        const auto expected = std::abs (target) <= 818 ? 0 : target;
        ASSERT_EQ (points()[0].value, expected) << targetY;
    }
}

TEST_F (CurveEditorTest, SelectedPointsStopAtUnselectedNeighbours)
{
    setPoints ({ P (1000, 60, 0, 0.5f), P (2000, 60, 0, 0.5f), P (3000, 60, 0, 0.5f) });
    // Pressing on point 1 selects only that point. The 10 px drag down starts the move.
    press ({ 200, 67 });
    dragTo ({ 200, 77 });
    // x 380 would be tick 3800, but the unselected point at 3000 holds it back. Likewise x 20,
    // tick 200, stops at the point at 1000.
    dragTo ({ 380, 67 }, shiftLeft);
    EXPECT_EQ (points()[1].timestamp, 3000); // held at the unselected neighbour
    dragTo ({ 20, 67 }, shiftLeft);
    EXPECT_EQ (points()[1].timestamp, 1000);
    release ({ 20, 67 });
}

TEST_F (CurveEditorTest, NeighbouringSelectedPointsMoveTogether)
{
    setPoints ({ P (1000, 60, 0, 0.5f), P (2000, 60, 0, 0.5f), P (3000, 60, 0, 0.5f) });
    // Clicking point 1 and then shift-clicking point 2 selects both.
    clickAt ({ 200, 67 });
    clickAt ({ 300, 67 }, shiftLeft);
    EXPECT_EQ (editor.getSelection(), juce::Array<int> ({ 1, 2 }));

    // Shift-pressing a point that is already selected keeps the whole selection for the drag.
    press ({ 200, 67 }, shiftLeft);
    ASSERT_EQ (editor.getHoveredPoint(), 1);
    dragTo ({ 200, 77 }, shiftLeft);
    // 50 px to the right is 500 ticks, applied to both selected points.
    dragTo ({ 250, 67 }, shiftLeft);
    EXPECT_EQ (points()[1].timestamp, 2500);
    EXPECT_EQ (points()[2].timestamp, 3500);
    dragTo ({ 400, 67 }, shiftLeft); // the second stops at the end, the first keeps its distance
    EXPECT_EQ (points()[1].timestamp, 3000);
    EXPECT_EQ (points()[2].timestamp, 4000);
    dragTo ({ 0, 67 }, shiftLeft); // the first stops at the unselected first point
    EXPECT_EQ (points()[1].timestamp, 1000);
    EXPECT_EQ (points()[2].timestamp, 2000);
    // The unselected first point itself stays where it was.
    EXPECT_EQ (points()[0].timestamp, 1000);
}

TEST_F (CurveEditorTest, ClickingASelectedPointKeepsTheSelectionAndDeleteRemovesIt)
{
    // The points sit at (50, 117), (100, 67), (200, 67) and (300, 27).
    setPoints ({ P (500, 10, 0, 0.5f), P (1000, 60, 0, 0.5f), P (2000, 60, 0, 0.5f), P (3000, 100, 0, 0.5f) });
    clickAt ({ 100, 67 });
    clickAt ({ 300, 27 }, shiftLeft);
    // A plain click on a point that is already selected keeps the selection { 1, 3 } instead of
    // reducing it to that one point.
    clickAt ({ 100, 67 });
    EXPECT_EQ (editor.getSelection(), juce::Array<int> ({ 1, 3 }));

    changes.count = 0;
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (points(), juce::Array<P> ({ P (500, 10, 0, 0.5f), P (2000, 60, 0, 0.5f) }));
    EXPECT_EQ (changes.count, 1);
    // The delete leaves the selection empty, so a second delete is not handled and returns false.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));

    // Command-A selects every point and is handled. With shift added, the key is refused.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a')));
    EXPECT_EQ (editor.getSelection(), juce::Array<int> ({ 0, 1 }));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'A')));
}

TEST_F (CurveEditorTest, BendingSegments)
{
    setPoints ({ P (1000, 20, 0, 0.5f), P (2000, 80, 0, 0.5f), P (3000, 20, 0, 0.5f) });
    // Between (1000, 20) and (2000, 80), x 150 is tick 1500, value 50, y 77. This segment is index
    // 1, and its bend is stored on point 1.
    const juce::Point<int> onRise { 150, 77 }; // halfway along the rising segment (index 1)

    // Vertical ctrl-drag on a rising segment: quadratic, curve + dy / 300.
    move (onRise, ctrlLeft);
    ASSERT_EQ (editor.getHoveredSegment(), 1);
    press (onRise, ctrlLeft);
    // The first 3 px move picks the direction: vertical gives shape 1.
    dragTo (onRise + juce::Point<int> (0, 3), ctrlLeft);
    EXPECT_EQ (points()[1].shape, 1);
    dragTo (onRise + juce::Point<int> (0, 30), ctrlLeft);
    // 30 px down adds 30 / 300 = 0.1, giving 0.6.
    EXPECT_FLOAT_EQ (points()[1].curve, 0.5f + 30.0f / 300.0f);
    release (onRise, ctrlLeft);

    // Horizontal: cubic, curve - dx / 300; limited to 0..1.
    paintOnce();
    // The lane was painted again above, so this press is checked against the bent segment.
    press (onRise, ctrlLeft);
    dragTo (onRise + juce::Point<int> (-3, 0), ctrlLeft);
    EXPECT_EQ (points()[1].shape, 2);
    // Starting from 0.6, 60 px to the left adds 60 / 300 = 0.2, giving 0.8. 600 px would add 2, so
    // the curve is held at 1.
    dragTo (onRise + juce::Point<int> (-60, 0), ctrlLeft);
    EXPECT_FLOAT_EQ (points()[1].curve, 0.6f + 60.0f / 300.0f);
    dragTo (onRise + juce::Point<int> (-600, 0), ctrlLeft);
    EXPECT_FLOAT_EQ (points()[1].curve, 1.0f);
    release (onRise, ctrlLeft);
    paintOnce ("curve_editor_bent");

    // Ctrl-double-click straightens it again.
    move (onRise, ctrlLeft);
    ASSERT_EQ (editor.getHoveredSegment(), 1);
    // A command double-click, with a click count of 2, resets the curve to 0.5 and the shape to 0.
    clickAt (onRise, ctrlLeft, 2);
    EXPECT_EQ (points()[1].curve, 0.5f);
    EXPECT_EQ (points()[1].shape, 0);
}

TEST_F (CurveEditorTest, LeadInAndTailSegmentsDoNotBend)
{
    // x 50 lies before the first point and x 350 after the last. Both are on the flat lead-in or
    // tail at y 67.
    setPoints ({ P (1000, 60, 0, 0.5f), P (3000, 60, 0, 0.5f) });
    const auto before = points();

    for (auto at : { juce::Point<int> (50, 67), juce::Point<int> (350, 67) })
    {
        press (at, ctrlLeft);
        dragTo (at + juce::Point<int> (0, 10), ctrlLeft);
        dragTo (at + juce::Point<int> (0, 40), ctrlLeft);
        release (at, ctrlLeft);
        // Neither command-drag may change any point.
        EXPECT_EQ (points(), before);
    }
}

TEST_F (CurveEditorTest, AnyModifiedPressOnASegmentStartsItsBendFromItsOwnCurve)
{
    // Mended: a shift or alt press did not record the curve, so the bend started from whatever an
    // earlier ctrl-press on another segment had left.
    setPoints ({ P (1000, 20, 0, 0.5f), P (2000, 80, 0, 0.2f), P (3000, 100, 0, 0.8f) });
    press ({ 150, 77 }, ctrlLeft); // records 0.2 on segment 1
    release ({ 150, 77 }, ctrlLeft);

    // Halfway between (2000, 80) and (3000, 100) is tick 2500, value 90, which gives y 37.
    const juce::Point<int> onSecond { 250, 37 }; // segment 2, rising 80 -> 100
    move (onSecond);
    ASSERT_EQ (editor.getHoveredSegment(), 2);
    press (onSecond, shiftLeft);
    dragTo (onSecond + juce::Point<int> (0, 3), shiftLeft);
    dragTo (onSecond + juce::Point<int> (0, 15), shiftLeft);
    // The bend starts from segment 2's own curve of 0.8. 15 px down adds 0.05.
    EXPECT_FLOAT_EQ (points()[2].curve, 0.8f + 15.0f / 300.0f);
}

TEST_F (CurveEditorTest, MarqueeSelectsTheSameInEitherDirection)
{
    // Points at (100, 67), (150, 87), (250, 27), (350, 67); every press below starts more than
    // 16 px from a point and off the curve.
    setPoints ({ P (1000, 60, 0, 0.5f), P (1500, 40, 0, 0.5f), P (2500, 100, 0, 0.5f), P (3500, 60, 0, 0.5f) });

    // Runs one plain marquee and returns the selection it leaves. Each press must start a marquee,
    // and each release must end it.
    const auto select = [this] (juce::Point<int> from, juce::Point<int> to)
    {
        press (from);
        EXPECT_EQ (editor.getInteractionKind(), CurveEditor::marqueeInteraction);
        dragTo (to);
        release (to);
        EXPECT_EQ (editor.getInteractionKind(), CurveEditor::noInteraction);
        return editor.getSelection();
    };

    const auto downRight = select ({ 60, 50 }, { 170, 110 });
    const auto upLeft = select ({ 170, 110 }, { 60, 50 });
    // Both drags span x 60..170 and y 50..110, which takes in only the points at (100, 67) and
    // (150, 87).
    EXPECT_EQ (downRight, juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (upLeft, downRight);
    EXPECT_EQ (changes.count, 0); // a marquee does not notify

    // Left and top edges included, right and bottom edges excluded.
    EXPECT_EQ (select ({ 60, 110 }, { 150, 50 }), juce::Array<int> ({ 0 }));
    EXPECT_EQ (select ({ 60, 40 }, { 170, 87 }), juce::Array<int> ({ 0 }));
    EXPECT_EQ (select ({ 60, 40 }, { 170, 88 }), juce::Array<int> ({ 0, 1 }));
}

TEST_F (CurveEditorTest, StepMode)
{
    editor.setMode (CurveEditor::drawStepsMode);
    setPoints ({});
    // Step cells are 240 ticks wide. x 45 is tick 450, in the cell 240..480, and y 27 is value 99.
    // On an empty lane the step is just its two ends.
    clickAt ({ 45, 27 }); // cell 240..480, value 99
    EXPECT_EQ (points(), juce::Array<P> ({ P (240, 99, 0, 0.5f), P (480, 99, 0, 0.5f) }));
    EXPECT_EQ (changes.count, 1);

    setPoints ({ P (0, 10, 0, 0.5f), P (5000, 20, 0, 0.5f) });
    // Sets the length again so that x 100 maps to tick 1000.
    editor.setLengthInTicks (4000);
    clickAt ({ 100, 77 }); // tick 1000: cell 960..1200, value 49
    // Around the step, points at both cell edges keep the old values: 10 up to tick 960, and 20
    // again from tick 1200.
    EXPECT_EQ (points(), juce::Array<P> ({ P (0, 10, 0, 0.5f), P (960, 10, 0, 0.5f), P (960, 49, 0, 0.5f),
                                           P (1200, 49, 0, 0.5f), P (1200, 20, 0, 0.5f), P (5000, 20, 0, 0.5f) }));

    // Drawing again in the same cell moves the step, it does not pile up points.
    clickAt ({ 100, 27 });
    // Redrawing in the cell 960..1200 at y 27 raises the two step points to 99 and adds no new
    // points.
    EXPECT_EQ (points().size(), 6);
    EXPECT_EQ (points()[2].value, 99);
    EXPECT_EQ (points()[3].value, 99);
}

TEST_F (CurveEditorTest, ShapeModeDrawsOnTheGrid)
{
    editor.setMode (CurveEditor::drawShapesMode);
    setPoints ({ P (1000, 5, 0, 0.5f) });
    press ({ 30, 27 }); // tick 300 snaps to 240, value 99
    dragTo ({ 40, 57 }); // tick 400 snaps to 480, value 69
    release ({ 40, 57 });
    // Only the drawn span 240..480 is written. The point at 1000 lies outside it and stays.
    EXPECT_EQ (points(), juce::Array<P> ({ P (240, 99, 0, 0.5f), P (480, 69, 0, 0.5f), P (1000, 5, 0, 0.5f) }));
    EXPECT_EQ (changes.count, 1);
}

TEST_F (CurveEditorTest, DeletionsAndRefusedLength)
{
    setPoints ({ P (0, 0, 0, 0.5f), P (1, 1, 0, 0.5f), P (2, 2, 0, 0.5f), P (3, 3, 0, 0.5f), P (4, 4, 0, 0.5f) });

    // Mended: an unsorted or repeating index list deleted the wrong points.
    editor.deletePoints ({ 3, 1, 3, 9, -1 });
    // Indices 3 and 1 are removed once each, and 9 and -1 are ignored. The one call gives one
    // notification.
    EXPECT_EQ (points(), juce::Array<P> ({ P (0, 0, 0, 0.5f), P (2, 2, 0, 0.5f), P (4, 4, 0, 0.5f) }));
    EXPECT_EQ (changes.count, 1);

    // Index 3 is out of range now that three points remain, so nothing changes and no notification
    // goes out.
    editor.deletePoint (3);
    EXPECT_EQ (changes.count, 1);
    editor.deletePoint (-1);
    EXPECT_EQ (points().size(), 3);
    editor.deletePoint (0);
    EXPECT_EQ (points(), juce::Array<P> ({ P (2, 2, 0, 0.5f), P (4, 4, 0, 0.5f) }));
    editor.clearAllPoints();
    EXPECT_TRUE (points().isEmpty());

    // Mended: a length of 0 or below was taken and divided by.
    editor.setLengthInTicks (0);
    editor.setLengthInTicks (-5);
    EXPECT_EQ (editor.getLengthInTicks(), 4000);
}

TEST_F (CurveEditorTest, StaleIndicesAfterAnEditAreSkipped)
{
    // Mended: a gesture that outlived its points (deleted from outside mid-drag) used stale indices.
    setPoints ({ P (1000, 60, 0, 0.5f), P (2000, 80, 0, 0.5f), P (3000, 60, 0, 0.5f) });
    // Press on point 1: value 80 sits at y 47.
    press ({ 200, 47 });
    dragTo ({ 200, 60 });
    editor.clearAllPoints();
    dragTo ({ 250, 70 });
    release ({ 250, 70 });
    // Drags made after the points were cleared from outside must add nothing back.
    EXPECT_TRUE (points().isEmpty());

    setPoints ({ P (1000, 20, 0, 0.5f), P (2000, 80, 0, 0.5f) });
    // Command-press on segment 1. Once point 1 is deleted, the bend no longer has that segment, so
    // the drags must leave the remaining point unchanged.
    press ({ 150, 77 }, ctrlLeft);
    editor.deletePoint (1);
    dragTo ({ 150, 90 }, ctrlLeft);
    dragTo ({ 150, 120 }, ctrlLeft);
    release ({ 150, 120 }, ctrlLeft);
    EXPECT_EQ (points(), juce::Array<P> ({ P (1000, 20, 0, 0.5f) }));

    paintOnce();
    // Hovers near the right end, then swaps in an empty lane, so the next gesture starts with a
    // hover index from the old lane.
    move ({ 399, 107 });
    editor.setLane (ControllerLane());
    press ({ 10, 10 });
    dragTo ({ 30, 30 });
    release ({ 30, 30 });
}

TEST_F (CurveEditorTest, ModesSetTooltipAndCursor)
{
    setPoints ({ P (1000, 60, 0, 0.5f) });
    const juce::MouseCursor normal (juce::MouseCursor::NormalCursor);

    move ({ 300, 10 });
    // Away from the points and the curve in points mode, the tooltip explains how to create
    // points. Over a point, the cursor is the dragging hand.
    EXPECT_EQ (editor.getTooltip(), "Curve editor: Click to create points. Hold CMD/ALT and drag on lines up/down or left/right to adjust curve shape.");
    move ({ 100, 67 });
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // Changing the mode sets the cursor at once, without any mouse move.
    editor.setMode (CurveEditor::drawShapesMode);
    EXPECT_NE (editor.getMouseCursor(), normal); // the pen
    move ({ 300, 10 });
    EXPECT_EQ (editor.getTooltip(), "Curve editor: Click and drag to draw shapes");
    editor.setMode (CurveEditor::drawStepsMode);
    move ({ 300, 10 });
    EXPECT_EQ (editor.getTooltip(), "Curve editor: Click and drag to draw steps");
    editor.setMode (CurveEditor::pointsMode);
    EXPECT_EQ (editor.getMouseCursor(), normal);
}

TEST_F (CurveEditorTest, LaneTypeSetsTheValueRange)
{
    setPoints ({}, { 1, -1, 1 });
    // -8192..8191 is the full signed 14-bit pitch-bend range.
    EXPECT_EQ (editor.getValueRange(), juce::Range<int> (-8192, 8191));
    setPoints ({}, { 0, 7, 1 });
    EXPECT_EQ (editor.getValueRange(), juce::Range<int> (0, 127));
    setPoints ({}, { 4, 7, 1 });
    EXPECT_EQ (editor.getValueRange(), juce::Range<int> (0, 127));
}

//==============================================================================
TEST_F (CurveEditorTest, PaintsThemeBackgroundGridCurveAndZeroLineOnPitchLanesOnly)
{
    const auto background = Default::background, grid = Default::text, curve = Default::theme;
    const auto zeroLine = over (background, grid, 128);

    // Points use shapes 0, 1 and 2, so the snapshot shows straight segments and both kinds of bent
    // segment.
    setPoints ({ P (0, 20, 0, 0.5f), P (960, 100, 1, 0.3f), P (1920, 60, 2, 0.7f), P (3000, 10, 0, 0.5f) });
    const auto cc = paintOnce ("curve_editor_controller");

    setPoints ({ P (500, 6000, 0, 0.5f), P (1500, -6000, 2, 0.2f), P (2600, 7000, 1, 0.8f) }, { 1, -1, 1 });
    const auto pitch = paintOnce ("curve_editor_pitch");

    const auto zeroY = editor.valueToY (0);
    // On the 127 px pitch lane, value 0 sits at y 63.
    EXPECT_EQ (zeroY, 63);

    // Away from grid lines and curve: the theme's background; the zero line on the pitch lane only.
    EXPECT_TRUE (pixelIs (cc, 5, 63, background));
    EXPECT_TRUE (pixelIs (pitch, 5, zeroY, zeroLine));
    EXPECT_TRUE (pixelIs (pitch, 5, zeroY - 2, background));
    EXPECT_TRUE (pixelIs (cc, 5, 60, background));

    // The bar line at tick 3840 (x 384) in the grid colour, from the look-and-feel.
    EXPECT_TRUE (pixelIs (cc, 384, 30, grid));
    EXPECT_TRUE (pixelIs (pitch, 384, 30, grid));

    // The curve in the curve colour: the flat tail at value 10 runs along y 117.
    EXPECT_TRUE (pixelIs (cc, 350, 117, curve, 40));

    // A hovered point is white.
    move ({ 50, editor.valueToY (6000) });
    ASSERT_EQ (editor.getHoveredPoint(), 0);
    const auto hovered = paintOnce ("curve_editor_hovered_point");
    // x 50 is tick 500, where the first pitch point lies.
    EXPECT_TRUE (pixelIs (hovered, 50, editor.valueToY (6000), 0xffffffff, 60));
}

TEST_F (CurveEditorTest, SelectionAndMarqueeSnapshot)
{
    setPoints ({ P (1000, 60, 0, 0.5f), P (1500, 40, 0, 0.5f), P (2000, 100, 0, 0.5f), P (3500, 60, 0, 0.5f) });
    // Selects point 2 at (200, 27), whose value is 100.
    clickAt ({ 200, 27 });
    // A shift marquee from (60, 45) to (170, 95) takes in the points at (100, 67) and (150, 87).
    // On release it adds them to the selection.
    press ({ 60, 45 }, shiftLeft);
    dragTo ({ 170, 95 }, shiftLeft);
    // The snapshot is taken mid-drag, so the marquee is still drawn.
    const auto image = paintOnce ("curve_editor_marquee");
    EXPECT_TRUE (pixelIs (image, 200, 27, 0xffffffff, 60));                      // selected point
    EXPECT_TRUE (pixelIs (image, 130, 55, over (Default::background, 0xffffffff, 26), 6)); // marquee body
    release ({ 170, 95 }, shiftLeft);
    EXPECT_EQ (editor.getSelection(), juce::Array<int> ({ 0, 1, 2 }));
}

//==============================================================================
namespace
{
    // Returns the first visible child of parent other than except. In these tests, the only other
    // child is the popup menu window.
    juce::Component* findMenuWindow (juce::Component& parent, juce::Component* except)
    {
        for (auto* child : parent.getChildren())
            if (child != except && child->isVisible())
                return child;
        return nullptr;
    }
}

TEST (CurveEditorMenu, ChoosingAnItemAfterTheEditorIsGoneIsHarmless)
{
    // Mended: the menu's actions held the raw editor; chosen after the editor was destroyed they
    // used freed memory (the sanitizer build reports it).
    fillWidgetColours();

    // Each kind builds its own window and editor, so nothing carries over from one pass to the
    // next.
    for (auto kind : { 0, 1 })
    {
        DesktopWindow window (400, 200);
        auto editor = std::make_unique<CurveEditor>();
        window.addAndMakeVisible (*editor);
        editor->setBounds (0, 0, 400, 127);
        editor->setLengthInTicks (4000);

        ControllerLane lane;
        lane.points.add ({ 1000, 60, 0, 0.5f });
        editor->setLane (lane);
        // Painting once builds the segments that the right-click is checked against.
        editor->createComponentSnapshot (editor->getLocalBounds());

        // "Delete Node" on the point, or "Delete all" away from point and curve.
        const auto at = kind == 0 ? juce::Point<float> (100.0f, 67.0f) : juce::Point<float> (300.0f, 10.0f);
        editor->mouseDown (mouseEvent (*editor, at, rightButton));

        // The menu window is made at once, as a child of the editor's parent.
        auto* menu = findMenuWindow (window, editor.get());
        ASSERT_NE (menu, nullptr) << kind;

        // The editor is destroyed while its menu is still open. Choosing the first item
        // afterwards, with down and then return, must be harmless, and the menu must still close.
        editor.reset();
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        DesktopWindow::pump (100);
        EXPECT_EQ (findMenuWindow (window, nullptr), nullptr) << kind;
    }
}

TEST (CurveEditorMenu, DeleteNodeAndDeleteAll)
{
    fillWidgetColours();
    DesktopWindow window (400, 200);
    CurveEditor editor;
    window.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 400, 127);
    editor.setLengthInTicks (4000);
    ControllerLane lane;
    lane.points.add ({ 1000, 60, 0, 0.5f });
    lane.points.add ({ 3000, 60, 0, 0.5f });
    editor.setLane (lane);
    editor.createComponentSnapshot (editor.getLocalBounds());

    // Right-clicks at the given point, picks the first menu item with down and return, and lets
    // the menu act. It then paints again so the next right-click sees the current segments.
    const auto choose = [&] (juce::Point<float> at)
    {
        editor.mouseDown (mouseEvent (editor, at, rightButton));
        auto* menu = findMenuWindow (window, &editor);
        ASSERT_NE (menu, nullptr);
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        DesktopWindow::pump (100);
        editor.createComponentSnapshot (editor.getLocalBounds());
    };

    // (300, 67) is on the point at tick 3000, so the first item deletes only that point.
    choose ({ 300.0f, 67.0f });
    EXPECT_EQ (editor.getLane().points.size(), 1);
    EXPECT_EQ (editor.getLane().points[0].timestamp, 1000);

    // (300, 10) is away from the remaining point and from the flat line at y 67, so the first item
    // clears the lane.
    choose ({ 300.0f, 10.0f });
    EXPECT_TRUE (editor.getLane().points.isEmpty());
}
