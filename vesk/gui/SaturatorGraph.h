#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/gui/DisplayTimer.h"

#include <functional>

namespace vesk
{

class Saturator;

/** The static transfer curve of one Saturator, output level against input level, on decibel or
    linear amplitude axes. The curve is evaluated once per pixel column and rebuilt only when the
    saturator's change counter moves; the part of the curve that the current envelope reaches is
    highlighted. A right-click menu (when enabled) switches the view and reports the choice.

    The curve parameters, envelope and change counter are read as relaxed atomics while the audio
    thread uses the same saturator; the graph writes only the saturator's lastDrawnCounter.

    Every 33 ms (on its window's display timer, see DisplayTimer) the graph looks at the change
    counter and the envelope: a moved counter repaints the graph, a moved level marker only the
    columns it gained or left. Paints draw the envelope taken then; a paint of the whole graph
    takes it afresh.
*/
class SaturatorGraph  : public juce::Component,
                        public juce::Timer,
                        public juce::SettableTooltipClient
{
public:
    enum ViewMode
    {
        decibels = 0,
        amplitude = 1
    };

    SaturatorGraph();
    ~SaturatorGraph() override;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void setTooltip (const juce::String&) override;

    /** Sets the view, its range and grid, rebuilds the curve and redraws the background. Does not
        call onViewModeChanged. */
    void setViewMode (ViewMode);
    ViewMode getViewMode() const noexcept          { return viewMode; }

    /** Not owned. The curve is rebuilt at the next paint that sees a change-counter difference;
        another saturator repaints the graph. */
    void setSaturator (Saturator*);

    void rebuildCurve();

    /** The right-click menu: "Decibels" (1) and "Amplitude" (2), the current view ticked. */
    juce::PopupMenu createViewModeMenu() const;

    /** What choosing a menu item does: 0 (dismissed) nothing, else setViewMode and then
        onViewModeChanged with the chosen view. */
    void handleViewModeMenuResult (int result);

    //==============================================================================
    /** Position of an input value on the current view's axis, clamped to the range. */
    float inputToX (float value) const;
    float outputToY (float value) const;

    /** The grid values of the current view. */
    juce::Array<int> getGridValues() const;

    /** The columns (x from start to end) that the level marker highlights at an envelope. */
    juce::Range<int> getMarkerColumns (float envelope) const;

    /** The envelope that the marker shows. */
    float getShownEnvelope() const noexcept        { return shownEnvelope; }

    class GraphBackground  : public juce::Component,
                             public juce::SettableTooltipClient
    {
    public:
        explicit GraphBackground (SaturatorGraph& ownerToUse) : owner (&ownerToUse) {}
        void paint (juce::Graphics&) override;
        void resized() override {}

        SaturatorGraph* owner;
    };

    std::function<void (ViewMode)> onViewModeChanged;
    juce::Rectangle<int> graphBounds;
    juce::NormalisableRange<float> amplitudeRange { 0.0f, 1.0f, 0.0f, 1.0f };
    juce::NormalisableRange<float> decibelRange { -30.0f, 6.0f, 0.0f, 1.0f };
    int decibelGridStep = 6;
    bool compact = false;
    Saturator* saturator = nullptr;
    GraphBackground background { *this };
    ViewMode viewMode = decibels;
    juce::Path curvePath, areaPath, identityPath, fullScalePath;
    juce::Colour curveColour, backgroundColour, textColour, disabledTextColour;
    bool viewModeMenuEnabled = false;

    /** Repaints what the saturator's change counter or envelope moved since the last tick. */
    void timerCallback() override;

private:

    const juce::NormalisableRange<float>& currentRange() const noexcept;
    float proportionOf (float value) const;
    float evaluate (float input) const;
    float readEnvelope() const;

    float shownEnvelope = 0.0f;

    /** Set while a repaint of some columns only waits to be painted: a paint then keeps the
        envelope the rest of the picture shows. */
    bool markerRepaintPending = false;

    DisplayTimerLink timerLink { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturatorGraph)
};

} // namespace vesk
