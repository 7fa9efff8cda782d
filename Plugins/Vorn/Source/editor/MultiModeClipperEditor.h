#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "vesk/gui/IconButton.h"
#include "vesk/gui/Panel.h"
#include "vesk/gui/ParameterLabelSlider.h"
#include "vesk/gui/SaturatorGraph.h"

#include "dsp/MultiModeClipper.h"
#include "vesk/gui/MessageThreadUpdater.h"

namespace vesk { class Saturator; }

/** The panel of one clipper section: threshold, shape and makeup knobs, the mode menu, the
    section's transfer curve and the enable and link switches in the header.

    It also keeps the graph's view (decibels or amplitude) of its section in the "graph_modes"
    child of the parameter state, so presets and the host's state carry it. The owner sets the
    panel's title (its component name) and colours.
*/
class MultiModeClipperEditor : public vesk::Panel,
                               public juce::SettableTooltipClient
{
public:
    /** The inner arrangement, chosen by the panel's width. */
    enum class LayoutClass { wide, medium, narrow, narrowest };

    MultiModeClipperEditor (MultiModeClipper& clipper, juce::String sectionId, juce::AudioProcessorValueTreeState& state);
    ~MultiModeClipperEditor() override;

    /** Shows the view stored for this section: 1 is amplitude, anything else (or nothing) decibels. */
    void restoreGraphMode();
    /** Writes the view of this section into "graph_modes". */
    void storeGraphMode (vesk::SaturatorGraph::ViewMode mode);
    /** "clipper_" followed by the section ID. */
    juce::String makeGraphModeKey() const;

    /** "Clippers" and "Enhancers" sections with the clipper's modes; item ID = mode ID + 1. */
    juce::PopupMenu buildModeMenu() const;

    void updateShapeControl();
    void updateEnablement();

    /** The clipper's mode-change callback; any thread, allocates nothing. */
    void handleModeChange();

    static LayoutClass getLayoutClass (int width) noexcept;

    const juce::String& getSectionId() const noexcept     { return sectionId; }
    vesk::Saturator* getShownSaturator() const noexcept   { return shownSaturator; }
    bool isModeChangePending() const noexcept             { return modeChangeUpdater.isUpdatePending(); }

    void lookAndFeelChanged() override;
    void resizeContent() override;

    //==============================================================================
    quorvane::ParameterLabelSlider thresholdSlider, shapeSlider, makeupSlider;
    vesk::SaturatorGraph graph;
    juce::ComboBox modeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;
    juce::Label modeLabel;
    vesk::IconButton enableButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
    vesk::IconButton linkButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> linkAttachment;

private:
    void setModeChangeCallback (std::function<void()> callback);
    void showCurrentMode();
    bool isShapeUsed() const;
    float getRoundedValue (const juce::String& prefix) const;

    MultiModeClipper* clipper = nullptr;
    vesk::Saturator* shownSaturator = nullptr;
    juce::String sectionId;
    juce::AudioProcessorValueTreeState* state = nullptr;

    /** The processor's state lock when the tree belongs to the framework's processor; the graph
        views are read and written under it, as host saves and restores are. */
    juce::CriticalSection ownStateLock;
    const juce::CriticalSection* stateLock = &ownStateLock;

    vesk::MessageThreadUpdater modeChangeUpdater { *this, [this] { showCurrentMode(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiModeClipperEditor)
};
