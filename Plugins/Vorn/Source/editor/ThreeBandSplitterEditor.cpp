/*
 * Draws the low, mid and high bands over the spectrum analyser and turns mouse input into
 * parameter edits. Parameter changes can arrive on any thread through the value-tree listener, and
 * they only trigger geometryUpdater. The repaint timer then runs updateBandGeometry to recompute
 * the band, handle and button rectangles before the analyser's own tick. pictureChanged compares a
 * BandPicture snapshot with the last one shown, so a paint follows only a visible difference.
 * Mouse moves fill the hover state that painting, clicks and tooltips read. A crossover drag keeps
 * one host gesture open in draggedCrossover until the mouse is released, the editor is destroyed,
 * disabled or hidden.
 */
#include "editor/ThreeBandSplitterEditor.h"

#include "analysis/SpectrumAccumulator.h"
#include "ParameterIDs.h"
#include "VornBinaryData.h"

#include <cmath>
#include <utility>

namespace
{
    // Each band's round buttons are buttonSize pixels across, and buttonSpacing is the distance
    // between their left edges, which leaves a 5-pixel gap between neighbours.
    constexpr int buttonSize = 20;
    constexpr int buttonSpacing = 25;
    // The draggable area is centred on each crossover line. updateHover tests it before the bands,
    // so within 10 pixels of a crossover the handle wins over the band beneath it.
    constexpr int handleWidth = 20;

    // These are indexed by band index 0, 1 and 2. The constructor and getListenedParameterIds
    // build each band's mute and enable IDs from bandSectionIds, and bandNames gives the tooltip
    // prefix in the same order.
    const juce::StringArray bandSectionIds { ParameterIDs::lowBand, ParameterIDs::midBand, ParameterIDs::highBand };
    const juce::StringArray bandNames { "Low", "Mid", "High" };

    // Bracketing a single value change with begin and end means a button press reaches the host as
    // one complete edit.
    void setAsGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }

    // The current state comes from rounding the normalised value, so anything at or above 0.5
    // counts as on; the result is 1 for off and 0 for on.
    float toggledValue (const juce::RangedAudioParameter& parameter)
    {
        return juce::roundToInt (parameter.getValue()) == 0 ? 1.0f : 0.0f;
    }
}

//==============================================================================
bool ThreeBandSplitterEditor::Band::isMuted() const
{
    // A band whose parameter lookup failed reads as not muted instead of dereferencing null.
    return mute != nullptr && juce::roundToInt (mute->getValue()) != 0;
}

bool ThreeBandSplitterEditor::Band::isEnabled() const
{
    return enable != nullptr && juce::roundToInt (enable->getValue()) != 0;
}

// All three bands point at the same solo parameter, which holds one choice for the whole splitter.
int ThreeBandSplitterEditor::Band::getSoloIndex() const
{
    if (solo == nullptr)
        return ParameterIDs::soloNone;

    const auto& range = solo->getNormalisableRange();
    // The normalised value is clamped before it is mapped into the choice range and snapped, and
    // the result is rounded to a whole choice index.
    return juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, solo->getValue()))));
}

void ThreeBandSplitterEditor::Band::toggleMute()
{
    if (mute != nullptr)
        setAsGesture (*mute, toggledValue (*mute));
}

void ThreeBandSplitterEditor::Band::toggleEnable()
{
    if (enable != nullptr)
        setAsGesture (*enable, toggledValue (*enable));
}

// Pressing S on the soloed band clears the solo. Pressing it on another band moves the single solo
// there: with mid (1) soloed, low's S sets the choice to 0.
void ThreeBandSplitterEditor::Band::toggleSolo()
{
    if (solo == nullptr)
        return;

    const auto choice = isSoloed() ? (float) ParameterIDs::soloNone : (float) index;
    const auto& range = solo->getNormalisableRange();
    // The choice is snapped to a legal value and converted back to 0..1, because
    // setValueNotifyingHost takes a normalised value.
    setAsGesture (*solo, range.convertTo0to1 (range.snapToLegalValue (choice)));
}

//==============================================================================
ThreeBandSplitterEditor::ThreeBandSplitterEditor (SpectrumAccumulator* sourceToUse, juce::AudioProcessorValueTreeState& stateToUse,
                                                  juce::String lowId, juce::String highId)
    : vesk::SpectrumAnalyser (sourceToUse),
      state (&stateToUse),
      lowCrossoverId (std::move (lowId)),
      highCrossoverId (std::move (highId))
{
    // Every parameter the picture depends on is listened to, so automation of the crossovers,
    // solo, enable or mute reaches the geometry updater.
    for (const auto& id : getListenedParameterIds())
        state->addParameterListener (id, this);

    paintFlags = frequencyLabels | spectrumFill;
    minimumDecibels = -100;
    fillAlpha = 0.1f;

    // Each band gets its own mute and enable parameters but the shared solo parameter. A missing
    // or non-ranged parameter leaves the pointer null, and every Band method checks for that.
    for (int i = 0; i < 3; ++i)
    {
        Band band;
        band.index = i;
        band.mute = dynamic_cast<juce::RangedAudioParameter*> (state->getParameter (makeMuteID (bandSectionIds[i])));
        band.solo = dynamic_cast<juce::RangedAudioParameter*> (state->getParameter (ParameterIDs::soloBand));
        band.enable = dynamic_cast<juce::RangedAudioParameter*> (state->getParameter (makeEnableID (bandSectionIds[i])));
        bands.add (band);
    }

    // Three separate drawables are made from the same image data so that setBandColours can
    // recolour each one differently.
    for (auto* icon : { &filledIcon, &activeIcon, &inactiveIcon })
        *icon = juce::Drawable::createFromImageData (VornBinaryData::section_enable_svg, (size_t) VornBinaryData::section_enable_svgSize);
}

ThreeBandSplitterEditor::~ThreeBandSplitterEditor()
{
    // Listeners are removed by rebuilding the same ID list the constructor registered.
    for (const auto& id : getListenedParameterIds())
        state->removeParameterListener (id, this);

    // Closing the editor in the middle of a drag still ends the host's gesture.
    endCrossoverGesture();
}

juce::StringArray ThreeBandSplitterEditor::getListenedParameterIds() const
{
    // The list holds 3 + 2 × 3 = 9 IDs: both crossovers, the shared solo, and each band's enable
    // and mute.
    juce::StringArray ids { lowCrossoverId, highCrossoverId, ParameterIDs::soloBand };

    for (const auto& id : bandSectionIds)
    {
        ids.add (makeEnableID (id));
        ids.add (makeMuteID (id));
    }

    return ids;
}

void ThreeBandSplitterEditor::setBandColours (juce::Colour low, juce::Colour mid, juce::Colour high)
{
    muteColour = findColour (0x8000010);
    enableColour = findColour (0x5000000);
    offColour = findColour (0x5000007);
    backgroundColour = findColour (0x5000008);
    // soloColour is not read from the theme; it is enableColour with its hue shifted.
    soloColour = enableColour.withRotatedHue (-0.2f);

    const std::pair<juce::Drawable*, juce::Colour> icons[] = {
        { filledIcon.get(), backgroundColour }, { activeIcon.get(), enableColour }, { inactiveIcon.get(), offColour }
    };

    // Each icon's black is replaced with its own colour. The filled icon uses the background
    // colour for drawing on a lit button, the active icon the enable colour and the inactive icon
    // the off colour. Null icons, from image data that did not parse, are skipped.
    for (auto& [icon, colour] : icons)
        if (icon != nullptr)
            icon->replaceColour (juce::Colours::black, colour);

    // Band colours go in the order the constructor created the bands: 0 low, 1 mid, 2 high.
    bands.getReference (0).colour = low;
    bands.getReference (1).colour = mid;
    bands.getReference (2).colour = high;
}

//==============================================================================
void ThreeBandSplitterEditor::parameterChanged (const juce::String&, float)
{
    // Host automation calls this on the audio thread, where posting a message would allocate.
    geometryUpdater.trigger();
}

void ThreeBandSplitterEditor::timerCallback()
{
    // A change from the audio thread shows in this tick's picture.
    geometryUpdater.handleUpdateNowIfNeeded();

    // The analyser's tick runs only after any pending geometry update has been applied.
    vesk::SpectrumAnalyser::timerCallback();
}

ThreeBandSplitterEditor::BandPicture ThreeBandSplitterEditor::getBandPicture() const
{
    BandPicture picture;
    picture.lowX = lowCrossoverX;
    picture.highX = highCrossoverX;
    // The solo index is read from band 0 alone because every band shares the solo parameter.
    picture.soloIndex = bands.getReference (0).getSoloIndex();

    for (int i = 0; i < 3; ++i)
    {
        picture.muted[i] = bands.getReference (i).isMuted();
        picture.enabled[i] = bands.getReference (i).isEnabled();
    }

    // Hover stores a pointer into bands, but the picture keeps the index so that pictures compare
    // by value.
    picture.hoveredBand = hover.band != nullptr ? hover.band->index : -1;
    picture.hoveredCrossover = hover.crossover;
    picture.overMute = hover.overMute;
    picture.overSolo = hover.overSolo;
    picture.overEnable = hover.overEnable;
    picture.componentEnabled = isEnabled();
    return picture;
}

bool ThreeBandSplitterEditor::pictureChanged()
{
    // Hover and parameter changes repaint on the next tick as well, not by themselves.
    const auto spectrumChanged = vesk::SpectrumAnalyser::pictureChanged();
    // Both checks run before the ||, so the analyser's own change tracking and shownBands are
    // updated on every call, even when the other check already reports a change.
    const auto picture = getBandPicture();
    const auto bandsChanged = ! (picture == shownBands);
    shownBands = picture;
    return spectrumChanged || bandsChanged;
}

void ThreeBandSplitterEditor::graphBoundsChanged()
{
    updateBandGeometry();
}

float ThreeBandSplitterEditor::getCrossoverFrequency (const juce::String& parameterId) const
{
    // An unknown ID gives 0 Hz instead of a null dereference.
    if (auto* value = state->getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}

// This runs from graphBoundsChanged and, through geometryUpdater, after any listened parameter
// change. For a graph from x 0 to 600 with crossovers at 200 and 400, low spans 0–200, mid 200–400
// and high 400–600, and each handle reaches 10 pixels either side of its line.
void ThreeBandSplitterEditor::updateBandGeometry()
{
    const auto g = graphBounds;

    lowCrossoverX = (int) frequencyToX (getCrossoverFrequency (lowCrossoverId));
    highCrossoverX = (int) frequencyToX (getCrossoverFrequency (highCrossoverId));

    auto& low = bands.getReference (0);
    auto& mid = bands.getReference (1);
    auto& high = bands.getReference (2);

    // jmax clamps each width at zero, so a crossover outside the graph or crossovers in reverse
    // order give empty bands instead of negative widths.
    low.bounds = { juce::jmin (lowCrossoverX, g.getX()), g.getY(), juce::jmax (lowCrossoverX - g.getX(), 0), g.getHeight() };
    mid.bounds = { juce::jmin (highCrossoverX, lowCrossoverX), g.getY(), juce::jmax (highCrossoverX - lowCrossoverX, 0), g.getHeight() };
    high.bounds = { highCrossoverX, g.getY(), juce::jmax (g.getRight() - highCrossoverX, 0), g.getHeight() };

    lowHandle = { lowCrossoverX - handleWidth / 2, g.getY(), handleWidth, g.getHeight() };
    highHandle = { highCrossoverX - handleWidth / 2, g.getY(), handleWidth, g.getHeight() };

    for (auto& band : bands)
    {
        // Buttons sit 10 pixels below the graph's top, with solo centred in the band, mute one
        // spacing to its left and enable one to its right. For a 200-pixel band starting at x 0,
        // solo is at 90, mute at 65 and enable at 115.
        const auto y = g.getY() + 10;
        const auto soloX = band.bounds.getX() + (band.bounds.getWidth() - buttonSize) / 2;
        band.soloBounds = { soloX, y, buttonSize, buttonSize };
        band.muteBounds = band.soloBounds.translated (-buttonSpacing, 0);
        band.enableBounds = band.soloBounds.translated (buttonSpacing, 0);
    }
}

//==============================================================================
void ThreeBandSplitterEditor::paintOverChildren (juce::Graphics& g)
{
    // Band fills and buttons are drawn only while the component is enabled; the frame and both
    // handles are always drawn.
    if (isEnabled())
        for (const auto& band : bands)
            drawBand (g, band);

    const auto line = findColour (lineColourId);
    g.setColour (line);
    g.drawRect (graphBounds, 1);

    drawCrossoverHandle (g, lowHandle, hover.crossover == 0);
    drawCrossoverHandle (g, highHandle, hover.crossover == 1);
}

void ThreeBandSplitterEditor::drawBand (juce::Graphics& g, const Band& band)
{
    const auto hovered = hover.band == &band;
    // The hovered band's fill is stronger, and both gradients fade to half their alpha at the
    // bottom.
    const auto alpha = hovered ? 0.3f : 0.2f;
    const auto area = band.bounds.toFloat();

    g.setGradientFill (juce::ColourGradient::vertical (band.colour.withAlpha (alpha), area.getY(),
                                                       band.colour.withAlpha (alpha * 0.5f), area.getBottom()));
    g.fillRect (band.bounds);

    const auto soloActive = band.isSoloActive();
    const auto soloed = band.isSoloed();

    // While any band is soloed, mute shows as inactive on every band and enable stays active only
    // on the soloed band; solo is always active.
    drawBandButton (g, "M", band.muteBounds, muteColour, band.isMuted(), ! soloActive, hovered && hover.overMute);
    drawBandButton (g, "S", band.soloBounds, soloColour, soloed, true, hovered && hover.overSolo);
    drawBandButton (g, {}, band.enableBounds, enableColour, band.isEnabled(), ! soloActive || soloed, hovered && hover.overEnable);
}

void ThreeBandSplitterEditor::drawBandButton (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> bounds,
                                              juce::Colour colour, bool on, bool active, bool hovered)
{
    // An inactive button uses offColour whatever its state, and hovering brightens either colour.
    auto c = active ? colour : offColour;

    if (hovered)
        c = c.brighter (0.4f);

    const auto area = bounds.toFloat();
    g.setColour (backgroundColour.withAlpha (0.5f));
    g.fillEllipse (area);

    // The icon area is inset 5 pixels on every side, so a 20-pixel button gets a 10 × 10 area;
    // jmax keeps the size from going negative on smaller buttons.
    const juce::Rectangle<float> iconArea ((float) bounds.getX() + 5.0f, (float) bounds.getY() + 5.0f,
                                           (float) juce::jmax (0, bounds.getWidth() - 10),
                                           (float) juce::jmax (0, bounds.getHeight() - 10));
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    const auto drawIcon = [&] (juce::Drawable* icon)
    {
        if (icon != nullptr && ! iconArea.isEmpty())
            icon->drawWithin (g, iconArea, placement, 1.0f);
    };

    // Only a button that is both on and active is filled, with its text or the filled icon in the
    // background colour. Any other button is an outline, with its text in the button colour or the
    // active or inactive icon.
    if (on && active)
    {
        g.setColour (c);
        g.fillEllipse (area);

        if (text.isNotEmpty())
        {
            g.setColour (backgroundColour);
            g.drawText (text, bounds, juce::Justification::centred, true);
        }
        else
        {
            drawIcon (filledIcon.get());
        }
    }
    else
    {
        g.setColour (c);
        g.drawEllipse (area, 1.0f);

        if (text.isNotEmpty())
            g.drawText (text, bounds, juce::Justification::centred, true);
        else
            drawIcon (active ? activeIcon.get() : inactiveIcon.get());
    }
}

void ThreeBandSplitterEditor::drawCrossoverHandle (juce::Graphics& g, juce::Rectangle<int> bounds, bool hovered)
{
    // An unhovered handle is dimmed to 80 % brightness.
    const auto colour = findColour (lineColourId).withMultipliedBrightness (hovered ? 1.0f : 0.8f);
    const auto cx = bounds.getX() + bounds.getWidth() / 2;
    const auto y = bounds.getY();
    const auto h = bounds.getHeight();

    g.setColour (colour);
    // The handle is a 2-pixel line on its centre with an 8-pixel round knob at mid-height.
    g.drawRect (cx - 1, y, 2, h, 1);
    g.fillRoundedRectangle ((float) (cx - 4), (float) (y + h / 2 - 4), 8.0f, 8.0f, 8.0f);
}

//==============================================================================
void ThreeBandSplitterEditor::updateHover (juce::Point<int> position)
{
    // Hover starts empty on every call, so flags from a previous position never survive.
    hover = {};

    if (! graphBounds.contains (position))
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    // Handles are tested before bands and return early, so a crossover hover never also sets a
    // band.
    if (lowHandle.contains (position))
        hover.crossover = 0;
    else if (highHandle.contains (position))
        hover.crossover = 1;

    if (hover.crossover >= 0)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        return;
    }

    // The first band that contains the point wins, since neighbouring bands share an edge at each
    // crossover.
    for (auto& band : bands)
    {
        if (band.bounds.contains (position))
        {
            hover.band = &band;
            hover.overMute = band.muteBounds.contains (position);
            hover.overSolo = band.soloBounds.contains (position);
            hover.overEnable = band.enableBounds.contains (position);
            break;
        }
    }

    // Anywhere inside the graph that is not a handle, the cursor is a pointing hand, even where no
    // band is hit.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ThreeBandSplitterEditor::mouseMove (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    updateHover (e.getPosition());
}

void ThreeBandSplitterEditor::mouseExit (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // Only the crossover hover is cleared here.
    hover.crossover = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

juce::RangedAudioParameter* ThreeBandSplitterEditor::getCrossoverParameter (int crossover) const
{
    // A negative value means no crossover; 0 selects the low crossover ID and any other value the
    // high one.
    if (crossover < 0)
        return nullptr;

    return dynamic_cast<juce::RangedAudioParameter*> (state->getParameter (crossover == 0 ? lowCrossoverId : highCrossoverId));
}

void ThreeBandSplitterEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // A press without a preceding move (a touch, or a click right after a layout change) sees
    // the same hover state a move would have made.
    const auto position = e.getPosition();
    updateHover (position);

    if (hover.crossover >= 0)
    {
        // Any gesture still open is closed before another begins, so begin and end calls stay
        // paired.
        endCrossoverGesture();

        // Only a crossover with a ranged parameter starts a drag. Without one, draggedCrossover
        // stays null and mouseDrag does nothing.
        if (auto* parameter = getCrossoverParameter (hover.crossover))
        {
            draggedCrossover = parameter;
            parameter->beginChangeGesture();
        }

        return;
    }

    if (auto* band = hover.band)
    {
        // Button hits are tested in the order mute, solo, enable; a press inside a band but
        // outside its buttons changes nothing.
        if (band->muteBounds.contains (position))
            band->toggleMute();
        else if (band->soloBounds.contains (position))
            band->toggleSolo();
        else if (band->enableBounds.contains (position))
            band->toggleEnable();
    }
}

// This inverts the log-frequency axis: the graph's left edge gives minimumFrequency and its right
// edge maximumFrequency. With 20 Hz to 20 kHz over 600 pixels, the quotient is 1000 and its log10
// is 3, so x 300 past the left gives 20 × 10^1.5, about 632 Hz.
double ThreeBandSplitterEditor::frequencyAtX (int x) const
{
    const auto quotient = (double) (maximumFrequency / minimumFrequency);
    return minimumFrequency * std::pow (10.0, (x - graphBounds.getX()) * std::log10 (quotient) / graphBounds.getWidth());
}

void ThreeBandSplitterEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || draggedCrossover == nullptr)
        return;

    // Without a graph width there is no frequency under the pointer.
    if (graphBounds.getWidth() <= 0 || minimumFrequency <= 0 || maximumFrequency / minimumFrequency <= 1)
        return;

    // Past the graph's edges the pointer still maps along the same axis; snapToLegalValue keeps
    // the result inside the parameter's range before it is normalised.
    const auto frequency = (float) frequencyAtX (e.x);
    const auto& range = draggedCrossover->getNormalisableRange();
    draggedCrossover->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (frequency)));
}

void ThreeBandSplitterEditor::mouseUp (const juce::MouseEvent&)
{
    // The gesture ends even if the component was disabled during the drag; endCrossoverGesture
    // does nothing when no drag is open.
    endCrossoverGesture();
}

void ThreeBandSplitterEditor::endCrossoverGesture()
{
    // std::exchange clears the pointer before the gesture ends, so a later call from mouseUp, the
    // destructor or a state change finds nothing to end twice.
    if (auto* parameter = std::exchange (draggedCrossover, nullptr))
        parameter->endChangeGesture();
}

void ThreeBandSplitterEditor::enablementChanged()
{
    vesk::SpectrumAnalyser::enablementChanged();

    // Bypass switched on in the middle of a drag: the host still gets the end of the gesture.
    if (! isEnabled())
        endCrossoverGesture();
}

void ThreeBandSplitterEditor::visibilityChanged()
{
    // Hidden by a layout change in the middle of a drag.
    if (! isVisible())
        endCrossoverGesture();
}

//==============================================================================
juce::String ThreeBandSplitterEditor::getTooltip()
{
    // Button tooltips take priority, then the handles, and otherwise a general hint; the hover
    // state from the last move decides which text is returned.
    if (auto* band = hover.band)
    {
        const auto name = bandNames[band->index];

        if (hover.overMute)
            return name + " Band Mute: Toggle the mute of this band";

        if (hover.overSolo)
            return name + " Band Solo: Toggle the solo status of this band";

        if (hover.overEnable)
            return name + " Band Enable: Toggle the clipper enablement";
    }

    if (hover.crossover == 0)
        return "Low/Mid Crossover: Drag to adjust the crossover frequency of the low and mid bands";

    if (hover.crossover == 1)
        return "Mid/High Crossover: Drag to adjust the crossover frequency of the mid and high bands";

    return "Band Editor: Change band frequencies by dragging the vertical bars";
}
