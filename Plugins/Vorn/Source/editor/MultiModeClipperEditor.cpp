/*
 * Edits one clipper section: a graph of the current curve, threshold, shape and makeup knobs, a
 * mode box, and enable and link switches, all bound to that section's parameters in the value tree
 * state. Mode changes arrive through a callback fired under the processing lock. handleModeChange
 * only triggers modeChangeUpdater, while showCurrentMode refreshes the graph and shape knob from
 * the clipper. The graph's view mode is kept per section in a child of the state tree, read and
 * written under the processor's state lock. resizeContent picks one of four layouts from the panel
 * width.
 */
#include "editor/MultiModeClipperEditor.h"

#include "ParameterIDs.h"
#include "PluginProcessor.h"
#include "VornBinaryData.h"

#include <cmath>

namespace
{
    constexpr int iconInset = 5;
    constexpr int knobWidth = 60;
    constexpr int knobHeight = 95;
    constexpr int rowHeight = 20;

    juce::FlexItem fixed (juce::Component& c, float w, float h)
    {
        return juce::FlexItem (c).withWidth (w).withHeight (h);
    }
}

//==============================================================================
MultiModeClipperEditor::MultiModeClipperEditor (MultiModeClipper& clipperToEdit, juce::String sectionIdToUse,
                                                juce::AudioProcessorValueTreeState& stateToUse)
    : thresholdSlider ("Threshold", makeThresholdID (sectionIdToUse), stateToUse),
      shapeSlider (clipperToEdit.getCurrentKnobLabel(), makeShapeID (sectionIdToUse), stateToUse),
      makeupSlider ("Makeup", makeGainID (sectionIdToUse), stateToUse),
      modeBox (juce::String()),
      modeLabel (juce::String()),
      enableButton (VornBinaryData::section_enable_svg, VornBinaryData::section_enable_svgSize, iconInset),
      linkButton (VornBinaryData::section_link_svg, VornBinaryData::section_link_svgSize, iconInset),
      clipper (&clipperToEdit),
      sectionId (std::move (sectionIdToUse)),
      state (&stateToUse)
{
    // stateLock is set only when the processor is of this framework type. restoreGraphMode and
    // storeGraphMode lock it.
    if (auto* framework = dynamic_cast<quorvane::QuorvaneProcessor*> (&state->processor))
        stateLock = &framework->stateLock;

    addAndMakeVisible (graph);
    // The graph starts with the curve current at construction; later curves come in through
    // updateShapeControl.
    graph.setSaturator (clipper->getCurrentSaturator());
    graph.viewModeMenuEnabled = true;
    restoreGraphMode();
    graph.setTooltip ("Clipper Shape: Preview the shape and current level. Right click for more options");
    graph.onViewModeChanged = [this] (vesk::SaturatorGraph::ViewMode mode) { storeGraphMode (mode); };

    addAndMakeVisible (thresholdSlider);
    thresholdSlider.setTooltip ("Threshold: Values above this will be clipped");
    addAndMakeVisible (shapeSlider);
    shapeSlider.setTooltip ("Shape: The shape of the clipper");
    addAndMakeVisible (makeupSlider);
    makeupSlider.setTooltip ("Makeup: Gain to apply to the output of the clipper");

    // The attachment is made while the box is empty, so the current item is selected afterwards.
    addAndMakeVisible (modeBox);
    // Menu item ids are the mode id + 1, because a combo box reserves id 0 for "no selection". The
    // same offset is used when the current mode is selected below.
    modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (*state, makeModeID (sectionId), modeBox);
    *modeBox.getRootMenu() = buildModeMenu();
    // Without a notification: a late one would hand the box's item back to the parameter and
    // could undo a change the host made in the meantime.
    modeBox.setSelectedId (juce::roundToInt (getRoundedValue (ParameterIDs::modePrefix)) + 1, juce::dontSendNotification);
    modeBox.setTooltip ("Mode: Set the clipper mode");

    addAndMakeVisible (modeLabel);
    modeLabel.setText ("Mode", juce::dontSendNotification);
    modeLabel.setTooltip ("Clipper Mode: Select a clipper mode");
    modeLabel.setBufferedToImage (true);

    // Shared setup for the two header switches. It binds the button to its section parameter,
    // shows the parameter's current state without notifying, and re-evaluates control enablement
    // whenever the button changes.
    const auto setUpSwitch = [this] (vesk::IconButton& button, std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
                                     const juce::String& prefix, const juce::String& tooltip)
    {
        addAndMakeVisible (button);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*state, makeSectionParameterID (prefix, sectionId), button);
        button.setToggleState (getRoundedValue (prefix) != 0.0f, juce::dontSendNotification);
        button.setBufferedToImage (true);
        button.setTooltip (tooltip);
        button.setClickingTogglesState (true);
        button.onStateChange = [this] { updateEnablement(); };
    };

    setUpSwitch (enableButton, enableAttachment, ParameterIDs::enablePrefix, "Enable: Enable the clipper section");
    setUpSwitch (linkButton, linkAttachment, ParameterIDs::linkPrefix, "Link: Boost makeup gain to compensation for the threshold");

    // Recorded before the callback is installed, so the first update below shows the curve that is
    // current now.
    shownSaturator = clipper->getCurrentSaturator();
    setModeChangeCallback ([this] { handleModeChange(); });

    updateShapeControl();
    updateEnablement();
}

MultiModeClipperEditor::~MultiModeClipperEditor()
{
    // Under the processing lock: once this returns no parameter change is inside the callback.
    setModeChangeCallback (nullptr);
}

// Goes through the plugin's processor when the state belongs to it, and otherwise writes
// onModeChange on the clipper directly. The destructor clears the callback through this same path.
void MultiModeClipperEditor::setModeChangeCallback (std::function<void()> callback)
{
    if (auto* product = dynamic_cast<TamrickAudioProcessor*> (&state->processor))
        product->setModeChangeCallback (*clipper, std::move (callback));
    else
        clipper->onModeChange = std::move (callback);
}

float MultiModeClipperEditor::getRoundedValue (const juce::String& prefix) const
{
    // Rounds the raw value so that a switch or choice parameter reads as a whole number: 0.6 reads
    // as 1. A missing parameter reads as 0.
    if (auto* value = state->getRawParameterValue (makeSectionParameterID (prefix, sectionId)))
        return (float) juce::roundToInt (value->load());

    return 0.0f;
}

//==============================================================================
juce::String MultiModeClipperEditor::makeGraphModeKey() const
{
    // One key per section, so each section's graph keeps its own view mode.
    return "clipper_" + sectionId;
}

void MultiModeClipperEditor::restoreGraphMode()
{
    double stored = 0.0;
    {
        const juce::ScopedLock sl (*stateLock);
        // getOrCreateChildWithName may add the child to the state tree, which is why even this
        // read holds the state lock.
        auto modes = state->state.getOrCreateChildWithName (ParameterIDs::graphModes, nullptr);
        stored = (double) modes.getProperty (makeGraphModeKey(), 0);
    }

    // A preset or chunk may hold anything here; only 1 means amplitude.
    graph.setViewMode (stored == 1.0 ? vesk::SaturatorGraph::amplitude : vesk::SaturatorGraph::decibels);
}

void MultiModeClipperEditor::storeGraphMode (vesk::SaturatorGraph::ViewMode mode)
{
    const juce::ScopedLock sl (*stateLock);
    auto modes = state->state.getOrCreateChildWithName (ParameterIDs::graphModes, nullptr);
    // Written as the enum's integer value.
    modes.setProperty (makeGraphModeKey(), (int) mode, nullptr);
}

//==============================================================================
juce::PopupMenu MultiModeClipperEditor::buildModeMenu() const
{
    juce::PopupMenu menu;

    // Adds a header, then every mode of one category in the clipper's list order, with ids offset
    // by one as for the selected item.
    const auto addCategory = [this, &menu] (const juce::String& header, int category)
    {
        menu.addSectionHeader (header);

        for (const auto& mode : clipper->modes)
            if (mode.category == category)
                menu.addItem (mode.id + 1, mode.name, true, false);
    };

    // Only categories 0 and 2 are listed, so a mode with any other category never appears in the
    // menu.
    addCategory ("Clippers", MultiModeClipper::clipperCategory);
    menu.addSeparator();
    addCategory ("Enhancers", MultiModeClipper::enhancerCategory);
    return menu;
}

void MultiModeClipperEditor::handleModeChange()
{
    // Runs inside the processing lock on whichever thread changed the mode, so it only triggers
    // the updater and touches no components.
    modeChangeUpdater.trigger();
}

void MultiModeClipperEditor::showCurrentMode()
{
    shownSaturator = clipper->getCurrentSaturator();
    updateShapeControl();
}

// Hides the shape knob for the modes named "Hard" and "Soft II": if the current curve belongs to
// either of them, this returns false. Any other curve, including one that belongs to no mode,
// keeps the knob shown.
bool MultiModeClipperEditor::isShapeUsed() const
{
    for (const auto& mode : clipper->modes)
        if (mode.saturator == clipper->getCurrentSaturator() && (mode.name == "Hard" || mode.name == "Soft II"))
            return false;

    return true;
}

void MultiModeClipperEditor::updateShapeControl()
{
    // The graph takes the curve saved in shownSaturator, while the knob title and visibility read
    // the clipper's current state.
    graph.setSaturator (shownSaturator);
    graph.rebuildCurve();
    shapeSlider.setTitle (clipper->getCurrentKnobLabel());
    shapeSlider.setVisible (isShapeUsed());
}

void MultiModeClipperEditor::updateEnablement()
{
    // Reads the clipper's own flag rather than the enable button's toggle state. Makeup is
    // additionally disabled while the link switch is on.
    const auto on = clipper->isEnabled();
    const auto linked = getRoundedValue (ParameterIDs::linkPrefix) != 0.0f;

    thresholdSlider.setEnabled (on);
    shapeSlider.setEnabled (on);
    graph.setEnabled (on);
    modeBox.setEnabled (on);
    modeLabel.setEnabled (on);
    makeupSlider.setEnabled (on && ! linked);
}

//==============================================================================
void MultiModeClipperEditor::lookAndFeelChanged()
{
    // The owner sets the section colour on this panel; every direct child takes it as its own.
    const auto& ownProperties = getProperties();

    // Copies each of this panel's "jcclr_" properties, where JUCE keeps the colours set with
    // setColour, onto every direct child. colourChanged is called only on children where some
    // value actually differed.
    for (auto* child : getChildren())
    {
        auto& childProperties = child->getProperties();
        bool changed = false;

        for (int i = 0; i < ownProperties.size(); ++i)
        {
            const auto name = ownProperties.getName (i);

            if (! name.toString().startsWith ("jcclr_"))
                continue;

            const auto& value = ownProperties.getValueAt (i);

            if (childProperties[name] != value)
            {
                childProperties.set (name, value);
                changed = true;
            }
        }

        if (changed)
            child->colourChanged();
    }
}

// Decided on the whole panel width: above 550 is wide, 260 to 550 is medium, 200 to 259 is narrow,
// and below 200 is narrowest.
MultiModeClipperEditor::LayoutClass MultiModeClipperEditor::getLayoutClass (int width) noexcept
{
    if (width > 550)  return LayoutClass::wide;
    if (width >= 260) return LayoutClass::medium;
    if (width >= 200) return LayoutClass::narrow;
    return LayoutClass::narrowest;
}

void MultiModeClipperEditor::resizeContent()
{
    const auto content = getContentBounds();
    const auto contentF = content.toFloat();

    // The two switches sit in the header, outside the content area.
    enableButton.setBounds (getHeaderButtonBounds (0));
    linkButton.setBounds (getHeaderButtonBounds (1));

    using Flex = juce::FlexBox;
    const auto layoutClass = getLayoutClass (getWidth());

    // The narrow and narrowest layouts drop the caption and show the box alone.
    modeLabel.setVisible (layoutClass == LayoutClass::wide || layoutClass == LayoutClass::medium);
    modeLabel.setJustificationType (layoutClass == LayoutClass::wide ? juce::Justification::centred
                                                                     : juce::Justification::centredLeft);

    // Wide layout: a square graph as tall as the content on the left, a 20-pixel gap, and a column
    // with the mode box and the three knobs taking the remaining width.
    if (layoutClass == LayoutClass::wide)
    {
        Flex modeColumn;
        modeColumn.flexDirection = Flex::Direction::column;
        modeColumn.items.add (juce::FlexItem (modeLabel).withHeight (rowHeight));
        modeColumn.items.add (juce::FlexItem (modeBox).withHeight (rowHeight));

        Flex controls;
        controls.flexDirection = Flex::Direction::column;
        controls.justifyContent = Flex::JustifyContent::spaceAround;
        controls.items.add (juce::FlexItem (modeColumn).withHeight (2.0f * rowHeight));
        controls.items.add (juce::FlexItem (thresholdSlider).withHeight (knobHeight));
        controls.items.add (juce::FlexItem (makeupSlider).withHeight (knobHeight));
        controls.items.add (juce::FlexItem (shapeSlider).withHeight (knobHeight));

        Flex row;
        row.flexDirection = Flex::Direction::row;
        row.justifyContent = Flex::JustifyContent::spaceBetween;
        row.items.add (fixed (graph, contentF.getHeight(), contentF.getHeight())
                           .withMargin (juce::FlexItem::Margin (0.0f, 20.0f, 0.0f, 0.0f)));
        row.items.add (juce::FlexItem (controls).withFlex (1.0f));
        row.performLayout (contentF);
        return;
    }

    Flex column;
    column.flexDirection = Flex::Direction::column;
    column.justifyContent = Flex::JustifyContent::flexStart;

    const auto gap = layoutClass == LayoutClass::medium ? 20.0f : 10.0f;
    const auto belowGap = juce::FlexItem::Margin (0.0f, 0.0f, gap, 0.0f);
    // This first, flexible item is an empty spacer that takes whatever height the rows below
    // leave. The graph is fitted into it after layout.
    column.items.add (juce::FlexItem().withFlex (1.0f).withMargin (belowGap));

    Flex modeRow, knobRow;
    modeRow.flexDirection = Flex::Direction::row;
    modeRow.items.add (fixed (modeLabel, knobWidth, rowHeight));
    modeRow.items.add (juce::FlexItem (modeBox).withFlex (1.0f).withHeight (rowHeight));

    knobRow.flexDirection = Flex::Direction::row;
    knobRow.justifyContent = Flex::JustifyContent::spaceAround;

    // Medium puts the three knobs in one row, narrow puts threshold and makeup in a row with shape
    // below, and narrowest stacks all three.
    if (layoutClass == LayoutClass::medium)
    {
        column.items.add (juce::FlexItem (modeRow).withHeight (rowHeight).withMargin (belowGap));

        for (auto* knob : { &thresholdSlider, &shapeSlider, &makeupSlider })
            knobRow.items.add (fixed (*knob, knobWidth, knobHeight));

        column.items.add (juce::FlexItem (knobRow).withHeight (knobHeight));
    }
    else if (layoutClass == LayoutClass::narrow)
    {
        column.items.add (juce::FlexItem (modeBox).withHeight (rowHeight).withMargin (belowGap));

        for (auto* knob : { &thresholdSlider, &makeupSlider })
            knobRow.items.add (juce::FlexItem (*knob).withWidth (knobWidth));

        column.items.add (juce::FlexItem (knobRow).withHeight (knobHeight).withMargin (belowGap));
        column.items.add (juce::FlexItem (shapeSlider).withHeight (knobHeight));
    }
    else
    {
        column.items.add (juce::FlexItem (modeBox).withHeight (rowHeight).withMargin (belowGap));
        column.items.add (juce::FlexItem (thresholdSlider).withHeight (knobHeight).withMargin (belowGap));
        column.items.add (juce::FlexItem (shapeSlider).withHeight (knobHeight).withMargin (belowGap));
        column.items.add (juce::FlexItem (makeupSlider).withHeight (knobHeight));
    }

    column.performLayout (contentF);

    // The graph is the largest square that fits the free area, centred in it.
    const auto freeArea = column.items.getReference (0).currentBounds.toNearestInt();
    // The start size only fixes the square aspect ratio. setBoundsToFit with false may grow or
    // shrink it, so a 300 by 180 free area gives a 180 by 180 graph centred in it.
    const auto start = layoutClass == LayoutClass::medium ? 100 : 10;
    graph.setSize (start, start);
    graph.setBoundsToFit (freeArea, juce::Justification::centred, false);

    if (layoutClass == LayoutClass::medium)
    {
        // Caption and box span exactly the graph's width.
        const auto rowBounds = column.items.getReference (1).currentBounds;
        modeRow.performLayout (juce::Rectangle<float> ((float) graph.getX(), rowBounds.getY(),
                                                       (float) juce::jmax (0, graph.getWidth()), rowBounds.getHeight()));
    }
}
