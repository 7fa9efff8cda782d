/*
 * Draws a saturator's transfer curve over a cached grid and shades the part of it that the current
 * envelope reaches. resized() and setViewMode() fix graphBounds and the axis range, then
 * rebuildCurve() samples the saturator once per column into four paths. GraphBackground, a
 * buffered child covering the whole graph, paints the fill, grid and labels, and
 * paintOverChildren() draws the paths on top of it. The timer and paintOverChildren() share
 * shownEnvelope and markerRepaintPending: the timer repaints only the columns the marker gained or
 * lost, and a paint of just those columns keeps the envelope the rest of the picture was drawn
 * with.
 */
#include "vesk/gui/SaturatorGraph.h"

#include "vesk/dsp/Saturator.h"
#include "vesk/gui/VeskColourIds.h"

#include <cmath>

namespace vesk
{

SaturatorGraph::SaturatorGraph()
{
    // The grid is kept as a cached image and repainted on background.repaint(), which is why the
    // view, colour and enablement changes call it; curve repaints draw over that image.
    background.setOpaque (true);
    background.setBufferedToImage (true);
    // With no saturator yet, the rebuildCurve() inside setViewMode() only clears the paths.
    saturator = nullptr;
    setViewMode (decibels);
    addAndMakeVisible (background);
    // Listening to children too lets right-clicks on the background, which covers the whole graph,
    // reach mouseDown().
    addMouseListener (this, true);
}

SaturatorGraph::~SaturatorGraph()
{
    // Stops ticks before the members that timerCallback() reads are destroyed.
    stopTimer();
    removeMouseListener (this);
}

void SaturatorGraph::timerCallback()
{
    // Disabled, hidden or without a saturator the graph shows no curve: showing or enabling it
    // repaints it whole.
    if (saturator == nullptr || ! isEnabled() || ! DisplayTimer::isInVisibleWindow (*this))
        return;

    // A moved change counter repaints everything; paintOverChildren() then records the counter and
    // rebuilds the curve, so nothing is rebuilt here.
    if (saturator->needsRedraw())
    {
        // A full repaint reads the envelope afresh, so no pending marker repaint may hold the old
        // one.
        markerRepaintPending = false;
        repaint();
        return;
    }

    const auto envelope = readEnvelope();
    // The marker is compared in whole columns, so an envelope change that moves no column edge
    // costs no repaint.
    const auto before = getMarkerColumns (shownEnvelope), after = getMarkerColumns (envelope);
    // Stored before the paint runs: the pending flag set below makes that paint draw this
    // envelope.
    shownEnvelope = envelope;

    if (before == after)
        return;

    // The columns covered by one of the two markers only.
    const auto repaintColumns = [this] (int start, int end)
    {
        if (end > start)
        {
            repaint (start, graphBounds.getY(), end - start, graphBounds.getHeight());
            markerRepaintPending = true;
        }
    };

    // An empty range can sit apart from the other marker (a negative envelope in the amplitude
    // view puts it right of the centre), so each range is repainted whole.
    if (before.isEmpty() || after.isEmpty())
    {
        repaintColumns (before.getStart(), before.getEnd());
        repaintColumns (after.getStart(), after.getEnd());
    }
    else
    {
        // Both markers are non-empty, so only the strips between the two starts and between the
        // two ends change. Decibel view, graph at x 20 width 360: envelope 0.5 (-6.02 dB) covers
        // 20 to 259 and 0.25 (-12.04 dB) covers 20 to 199, so the starts give nothing and the ends
        // repaint columns 199 to 259.
        repaintColumns (juce::jmin (before.getStart(), after.getStart()), juce::jmax (before.getStart(), after.getStart()));
        repaintColumns (juce::jmin (before.getEnd(), after.getEnd()), juce::jmax (before.getEnd(), after.getEnd()));
    }
}

float SaturatorGraph::readEnvelope() const
{
    const auto envelope = saturator != nullptr ? saturator->getEnvelope() : 0.0f;
    // A non-finite envelope counts as 0, which gives an empty marker in either view and keeps NaN
    // out of the int casts in getMarkerColumns().
    return std::isfinite (envelope) ? envelope : 0.0f;
}

void SaturatorGraph::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    // The background covers the whole graph, so the mouse over the graph is over the background;
    // both carry the tooltip so TooltipPanel finds it there.
    background.setTooltip (newTooltip);
}

void SaturatorGraph::lookAndFeelChanged()
{
    // Colours are cached here for the paint code; the cached grid image is repainted so it picks
    // them up.
    curveColour = findColour (ColourIds::themePrimary);
    backgroundColour = findColour (ColourIds::background);
    textColour = findColour (ColourIds::text);
    disabledTextColour = findColour (ColourIds::disabledText);
    background.repaint();
}

void SaturatorGraph::enablementChanged()
{
    // The grid uses disabledTextColour while disabled, so the cached image has to be redrawn.
    background.repaint();
}

void SaturatorGraph::setSaturator (Saturator* newSaturator)
{
    // Only a different saturator repaints. The paths are rebuilt at a paint that finds
    // needsRedraw() true, and clearing the pending flag lets that full paint read the new
    // envelope.
    if (newSaturator != saturator)
    {
        markerRepaintPending = false;
        repaint();
    }

    saturator = newSaturator;
}

void SaturatorGraph::setViewMode (ViewMode newMode)
{
    viewMode = newMode;

    // Each switch restores the view's default range, replacing any edited one: decibels -30 to +6
    // with a grid line every 6 dB, amplitude -1.2 to +1.2.
    if (viewMode == decibels)
    {
        decibelRange = { -30.0f, 6.0f, 0.0f, 1.0f };
        decibelGridStep = 6;
    }
    else
    {
        amplitudeRange = { -1.2f, 1.2f, 0.0f, 1.0f };
    }

    // The background spans the graph, so its repaint also repaints the curve drawn over it.
    rebuildCurve();
    background.repaint();
}

//==============================================================================
const juce::NormalisableRange<float>& SaturatorGraph::currentRange() const noexcept
{
    return viewMode == amplitude ? amplitudeRange : decibelRange;
}

float SaturatorGraph::proportionOf (float value) const
{
    const auto& r = currentRange();
    const auto top = juce::jmax (r.start, r.end);

    // An empty range or a value that is not a number has no position: take the range's start.
    if (! (top > r.start) || std::isnan (value))
        return 0.0f;

    // Example: in decibels, 0 dB gives (0 + 30) / 36 = 0.833, and +12 dB is clamped to 6 and gives
    // 1.
    return r.convertTo0to1 (juce::jlimit (r.start, top, value));
}

float SaturatorGraph::inputToX (float value) const
{
    return (float) graphBounds.getX() + (float) graphBounds.getWidth() * proportionOf (value);
}

float SaturatorGraph::outputToY (float value) const
{
    // Larger values sit higher: with the graph at y 20 and height 260, +6 dB maps to 20 and -30 dB
    // maps to 280.
    return (float) graphBounds.getY() + (float) graphBounds.getHeight() * (1.0f - proportionOf (value));
}

float SaturatorGraph::evaluate (float input) const
{
    // Runs the saturator's own sample processing on the GUI thread; callers must check that
    // saturator is not null. A non-finite output is drawn as 0.
    const auto output = saturator->processSample (input);
    return std::isfinite (output) ? output : 0.0f;
}

//==============================================================================
void SaturatorGraph::resized()
{
    // Below 100 pixels the graph fills the component with no grid or labels. Otherwise a 20-pixel
    // margin holds the labels, so 400 by 300 gives 20, 20, 360 by 260.
    compact = getWidth() < 100;
    graphBounds = compact ? getLocalBounds()
                          : juce::Rectangle<int> (20, 20, juce::jmax (0, getWidth() - 40), juce::jmax (0, getHeight() - 40));
    background.setBounds (getLocalBounds());
    rebuildCurve();
}

void SaturatorGraph::rebuildCurve()
{
    curvePath.clear();
    areaPath.clear();
    identityPath.clear();
    fullScalePath.clear();

    // With no saturator every path stays empty; paintOverChildren() returns early in that case
    // anyway.
    if (saturator == nullptr)
        return;

    const auto gx = graphBounds.getX(), gy = graphBounds.getY();
    const auto gw = graphBounds.getWidth(), gh = graphBounds.getHeight();
    const auto& r = currentRange();
    // The range span per column. Columns run from the start to one step short of the end: 36 dB
    // over 360 columns is 0.1 dB each, and the last column is at 5.9 dB.
    const auto step = gw > 0 ? (juce::jmax (r.start, r.end) - r.start) / (float) gw : 0.0f;

    if (viewMode == decibels)
    {
        // The area starts at the bottom-left corner and is closed at the bottom-right, so it fills
        // everything under the curve.
        areaPath.startNewSubPath ((float) gx, (float) (gy + gh));

        for (int i = 0; i < gw; ++i)
        {
            const auto l = r.start + (float) i * step;
            const auto t = juce::Decibels::decibelsToGain (l);
            // Input level in dB is turned into a gain, passed through the saturator and turned
            // back into dB, floored at the range start. Column 0 of the default range is -30 dB, a
            // gain of about 0.0316.
            const auto d = juce::jmax (r.start, juce::Decibels::gainToDecibels (evaluate (t)));
            const auto x = (float) (gx + i);

            if (i == 0)
            {
                curvePath.startNewSubPath (x, outputToY (d));
                // The identity line marks where output equals input.
                identityPath.startNewSubPath (x, outputToY (l));
            }
            else
            {
                curvePath.lineTo (x, outputToY (d));
                identityPath.lineTo (x, outputToY (l));
            }

            areaPath.lineTo (x, outputToY (d));
        }

        areaPath.lineTo ((float) (gx + gw), (float) (gy + gh));
        areaPath.closeSubPath();

        fullScalePath.startNewSubPath ((float) gx, outputToY (1.0f));
        fullScalePath.lineTo ((float) (gx + gw), outputToY (1.0f));
    }
    else if (gw > 0)
    {
        // Output 0 and input 0 sit mid-graph because the amplitude range is symmetric about zero.
        const auto midY = (float) (gy + gh / 2);
        const auto midX = (float) (gx + gw / 2);
        bool crossedZero = false;

        for (int i = 0; i < gw; ++i)
        {
            const auto in = r.start + (float) i * step;
            const auto out = evaluate (in);
            const auto x = (float) (gx + i);

            if (i == 0)
            {
                curvePath.startNewSubPath (x, outputToY (out));
                areaPath.startNewSubPath (x, outputToY (out));
                identityPath.startNewSubPath (x, outputToY (in));
            }
            else
            {
                curvePath.lineTo (x, outputToY (out));
                areaPath.lineTo (x, outputToY (out));
                identityPath.lineTo (x, outputToY (in));
            }

            // At the first non-negative input, the negative half's area is closed to the zero line
            // at the left edge and the positive half starts from the centre, so each half fills
            // between the curve and zero. With 360 columns this happens at column 180 or the one
            // after, depending on how the step rounds.
            if (! crossedZero && in >= 0.0f)
            {
                crossedZero = true;
                areaPath.lineTo ((float) gx, midY);
                areaPath.closeSubPath();
                areaPath.startNewSubPath (midX, midY);
            }
        }

        areaPath.lineTo ((float) (gx + gw), midY);
        areaPath.closeSubPath();

        // Dashed lines at full scale, output +1 and -1.
        fullScalePath.startNewSubPath ((float) gx, outputToY (1.0f));
        fullScalePath.lineTo ((float) (gx + gw), outputToY (1.0f));
        fullScalePath.startNewSubPath ((float) gx, outputToY (-1.0f));
        fullScalePath.lineTo ((float) (gx + gw), outputToY (-1.0f));
    }

    // Replaces a path with the outline of its dashed stroke, with dashes and gaps each length
    // long: 5 pixels for the identity line, 1 for the full-scale lines.
    const auto dash = [] (juce::Path& path, float thickness, float length)
    {
        const float lengths[] = { length, length };
        juce::Path dashed;
        juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, path, lengths, 2, juce::AffineTransform());
        path = std::move (dashed);
    };

    dash (identityPath, 1.0f, 5.0f);
    dash (fullScalePath, 0.5f, 1.0f);
}

//==============================================================================
void SaturatorGraph::paintOverChildren (juce::Graphics& g)
{
    // Disabled or without a saturator, only the background shows.
    if (! isEnabled() || saturator == nullptr)
        return;

    // True for a full repaint, false for the marker strips that timerCallback() asks for.
    const auto paintsWhole = g.getClipBounds().contains (getLocalBounds());

    if (saturator->needsRedraw())
    {
        // The counter is recorded before sampling, so a change made during rebuildCurve() leaves
        // needsRedraw() true for the next tick.
        saturator->markDrawn();
        rebuildCurve();

        // The rest of the graph still shows the old curve.
        if (! paintsWhole)
            repaint();
    }

    // A paint of the whole graph may show the envelope as it is now; a paint of some columns must
    // show the one the rest of the picture was drawn with.
    if (! markerRepaintPending && paintsWhole)
        shownEnvelope = readEnvelope();

    markerRepaintPending = false;

    // The highlight is the area under the curve clipped to the marker's columns, drawn at half the
    // text colour's opacity.
    const auto columns = getMarkerColumns (shownEnvelope);
    const juce::Rectangle<int> marker (columns.getStart(), graphBounds.getY(), columns.getLength(), graphBounds.getHeight());

    if (! marker.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (marker);
        g.setColour (textColour.withAlpha ((juce::uint8) 128));
        g.fillPath (areaPath);
    }

    g.setColour (textColour.withAlpha ((juce::uint8) 51));

    if (! identityPath.isEmpty())
        g.strokePath (identityPath, juce::PathStrokeType (0.5f));

    // The full-scale lines appear only in the compact view, where the background draws no grid.
    if (compact)
        g.strokePath (fullScalePath, juce::PathStrokeType (0.5f));

    // The curve is drawn last so it lies over the highlight and the reference lines.
    g.setColour (curveColour);
    g.strokePath (curvePath, juce::PathStrokeType (compact ? 2.0f : 3.0f, juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
}

juce::Range<int> SaturatorGraph::getMarkerColumns (float envelope) const
{
    const auto gx = graphBounds.getX(), gw = graphBounds.getWidth();

    if (viewMode == amplitude)
    {
        // The band of inputs from -envelope to +envelope.
        const auto m = (int) inputToX (envelope);
        // The amplitude range is symmetric, so reflecting the column of +envelope about the centre
        // gives the column of -envelope. Graph at 20, width 360, envelope 0.6: m = 20 + 360 * 0.75
        // = 290, mirror is 110, and the columns run from 110 to 290. An envelope of 0 or below
        // gives length 0.
        const auto mirror = 2 * gx + gw - m;
        return { mirror, mirror + juce::jmax (0, m - mirror) };
    }

    // Everything left of the level; nothing at or below the range's start.
    const auto d = juce::Decibels::gainToDecibels (envelope);

    // Envelope 0 converts to the decibel floor (by default -100 dB), which is below the start, so
    // it gives an empty range at the left edge.
    if (d > decibelRange.start)
        return { gx, juce::jmax (gx, (int) inputToX (d)) };

    return { gx, gx };
}

juce::Array<int> SaturatorGraph::getGridValues() const
{
    if (viewMode == amplitude)
        return { -1, 0, 1 };

    juce::Array<int> values;

    // A step below 1 would never reach the range's end: no grid then.
    if (decibelGridStep < 1)
        return values;

    // The default range -30 to 6 in steps of 6 gives -30, -24, -18, -12, -6, 0 and 6; a reversed
    // range yields the start alone.
    const auto first = juce::roundToInt (decibelRange.start);
    const auto last = juce::roundToInt (juce::jmax (decibelRange.start, decibelRange.end));

    for (int v = first; v <= last; v += decibelGridStep)
        values.add (v);

    return values;
}

void SaturatorGraph::GraphBackground::paint (juce::Graphics& g)
{
    auto& graph = *owner;
    g.fillAll (graph.backgroundColour);

    // Compact graphs get the fill only; the grid lines and labels need the margin that resized()
    // leaves.
    if (graph.compact)
        return;

    const auto gx = graph.graphBounds.getX(), gy = graph.graphBounds.getY();
    const auto gw = graph.graphBounds.getWidth(), gh = graph.graphBounds.getHeight();
    const auto colour = graph.isEnabled() ? graph.textColour : graph.disabledTextColour;
    const auto values = graph.getGridValues();

    // Each grid value gives both a horizontal output line and a vertical input line, at about 30%
    // opacity.
    const auto drawLines = [&]
    {
        g.setColour (colour.withAlpha ((juce::uint8) 76));

        for (auto v : values)
        {
            g.fillRect (gx, (int) graph.outputToY ((float) v), gw, 1);
            g.fillRect ((int) graph.inputToX ((float) v), gy, 1, gh);
        }
    };

    const auto drawLabels = [&]
    {
        g.setColour (colour);
        g.setFont (11.0f);

        for (auto v : values)
        {
            // Input labels sit above the graph, centred on their line; output labels sit in the
            // right margin, centred on theirs.
            g.drawText (juce::String (v), (int) graph.inputToX ((float) v) - 10, 3, 20, 16, juce::Justification::centred, true);
            g.drawText (juce::String (v), gx + gw, (int) graph.outputToY ((float) v) - 8, 20, 16, juce::Justification::centred, true);
        }
    };

    // The amplitude view draws its lines under the labels; the decibel view draws its labels under
    // the lines.
    if (graph.viewMode == amplitude)
    {
        drawLines();
        drawLabels();
    }
    else
    {
        drawLabels();
        drawLines();
    }
}

//==============================================================================
juce::PopupMenu SaturatorGraph::createViewModeMenu() const
{
    juce::PopupMenu menu;
    // Item IDs 1 and 2 are the values that handleViewModeMenuResult() maps back to views.
    menu.addItem (1, "Decibels", true, viewMode == decibels);
    menu.addItem (2, "Amplitude", true, viewMode == amplitude);
    return menu;
}

void SaturatorGraph::handleViewModeMenuResult (int result)
{
    if (result != 1 && result != 2)
        return;

    // The view is set before onViewModeChanged runs, so the callback sees it through
    // getViewMode().
    const auto mode = result == 1 ? decibels : amplitude;
    setViewMode (mode);

    if (onViewModeChanged)
        onViewModeChanged (mode);
}

void SaturatorGraph::mouseDown (const juce::MouseEvent& e)
{
    // Only right-clicks open the menu, and only once viewModeMenuEnabled is set; it is false by
    // default.
    if (! e.mods.isRightButtonDown() || ! viewModeMenuEnabled)
        return;

    auto* parent = getParentComponent();
    // The menu's parent is the graph's grandparent; a graph with no parent gives the menu none.
    const auto options = juce::PopupMenu::Options()
                             .withMousePosition()
                             .withParentComponent (parent != nullptr ? parent->getParentComponent() : nullptr);

    // The menu may close after the graph is gone.
    createViewModeMenu().showMenuAsync (options, [safeThis = juce::Component::SafePointer<SaturatorGraph> (this)] (int result)
    {
        if (auto* graph = safeThis.getComponent())
            graph->handleViewModeMenuResult (result);
    });
}

} // namespace vesk
