#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "vesk/gui/MessageThreadUpdater.h"
#include "vesk/gui/SpectrumAnalyser.h"

#include <memory>

class SpectrumAccumulator;

/** The strip above the band sections in the Multi Band layout: the input spectrum on a
    log-frequency axis, split into low, mid and high bands at the two crossovers. The crossover
    bars can be dragged, and each band has mute, solo and enable buttons. Every edit goes to the
    parameters with host gestures.
*/
class ThreeBandSplitterEditor : public vesk::SpectrumAnalyser,
                                public juce::AudioProcessorValueTreeState::Listener
{
public:
    struct Band
    {
        juce::Rectangle<int> bounds, muteBounds, soloBounds, enableBounds;
        juce::Colour colour;
        int index = 0;
        juce::RangedAudioParameter* mute = nullptr;
        juce::RangedAudioParameter* solo = nullptr;
        juce::RangedAudioParameter* enable = nullptr;

        bool isMuted() const;
        bool isEnabled() const;
        /** 0 low, 1 mid, 2 high, 3 none. */
        int getSoloIndex() const;
        bool isSoloed() const         { return getSoloIndex() == index; }
        bool isSoloActive() const     { return getSoloIndex() < 3; }

        void toggleMute();
        void toggleSolo();
        void toggleEnable();
    };

    struct HoverState
    {
        Band* band = nullptr;
        int crossover = -1;           // -1 none, 0 low/mid, 1 mid/high
        bool overMute = false, overSolo = false, overEnable = false;
    };

    ThreeBandSplitterEditor (SpectrumAccumulator* source, juce::AudioProcessorValueTreeState& state,
                             juce::String lowCrossoverId, juce::String highCrossoverId);
    ~ThreeBandSplitterEditor() override;

    /** Reads the button colours from the theme and stores the band colours; called once. */
    void setBandColours (juce::Colour low, juce::Colour mid, juce::Colour high);

    void updateBandGeometry();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void graphBoundsChanged() override;
    void enablementChanged() override;
    void visibilityChanged() override;

    juce::String getTooltip() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    //==============================================================================
    const juce::Array<Band>& getBands() const noexcept        { return bands; }
    const HoverState& getHoverState() const noexcept          { return hover; }
    int getCrossoverX (int crossover) const noexcept          { return crossover == 0 ? lowCrossoverX : highCrossoverX; }
    juce::Rectangle<int> getHandleBounds (int crossover) const noexcept { return crossover == 0 ? lowHandle : highHandle; }
    bool isDraggingCrossover() const noexcept                 { return draggedCrossover != nullptr; }

    juce::Colour muteColour, soloColour, enableColour, offColour, backgroundColour;

    /** The frequency under an x of the component, on the graph's axis. */
    double frequencyAtX (int x) const;

private:
    /** The spectrum's change, or any change of what the bands, buttons and handles show. */
    bool pictureChanged() override;

    void updateHover (juce::Point<int> position);
    void endCrossoverGesture();
    juce::RangedAudioParameter* getCrossoverParameter (int crossover) const;
    float getCrossoverFrequency (const juce::String& parameterId) const;

    void drawBand (juce::Graphics&, const Band&);
    void drawBandButton (juce::Graphics&, const juce::String& text, juce::Rectangle<int> bounds, juce::Colour colour,
                         bool on, bool active, bool hovered);
    void drawCrossoverHandle (juce::Graphics&, juce::Rectangle<int> bounds, bool hovered);

    juce::StringArray getListenedParameterIds() const;

    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::String lowCrossoverId, highCrossoverId;
    int lowCrossoverX = -1, highCrossoverX = -1;
    juce::Rectangle<int> lowHandle, highHandle;
    juce::Array<Band> bands;
    HoverState hover;
    std::unique_ptr<juce::Drawable> filledIcon, activeIcon, inactiveIcon;

    /** The crossover parameter whose gesture is open, until the drag ends or is interrupted. */
    juce::RangedAudioParameter* draggedCrossover = nullptr;

    /** Parameter changes, from any thread; the repaint timer collects them before it looks at
        the picture. */
    vesk::MessageThreadUpdater geometryUpdater { *this, [this] { updateBandGeometry(); } };

    /** Everything of the bands, buttons and handles that a paint draws differently. */
    struct BandPicture
    {
        int lowX = -1, highX = -1, soloIndex = 3;
        bool muted[3] {}, enabled[3] {};
        int hoveredBand = -1, hoveredCrossover = -1;
        bool overMute = false, overSolo = false, overEnable = false, componentEnabled = true;

        bool operator== (const BandPicture&) const = default;
    };

    BandPicture getBandPicture() const;
    BandPicture shownBands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeBandSplitterEditor)
};
