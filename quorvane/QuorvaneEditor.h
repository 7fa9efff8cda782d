#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "vesk/gui/DisplayTimer.h"
#include "vesk/gui/TooltipPanel.h"

#include "quorvane/PresetBrowser.h"
#include "quorvane/QuorvaneLookAndFeel.h"
#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/SavePresetModal.h"
#include "quorvane/SettingsModal.h"
#include "quorvane/TopBar.h"

#include <memory>

namespace quorvane
{
/** The maker's editor frame: the top bar, the tooltip bar, the dialogs as full-size layers, the
    preset browser and the processor's toast layer; the product lays out the area between the bars.

    Every open editor of the process shares one look-and-feel, installed as JUCE's default while any
    editor holds it. The theme and interface scale come from the processor's settings file and are
    re-applied whenever that file broadcasts a change.

    The editor holds its window's display timer: every display and cross-thread update inside it
    runs on that one timer. */
class QuorvaneEditor : public juce::AudioProcessorEditor,
                       public juce::ChangeListener,
                       public PresetManager::Listener,
                       public juce::ValueTree::Listener,
                       public vesk::DisplayTimer::Holder
{
public:
    explicit QuorvaneEditor (QuorvaneProcessor&);
    ~QuorvaneEditor() override;

    /** Holds the process-wide look-and-feel; the last holder to let go removes it as JUCE's
        default and destroys it. */
    struct DLAF
    {
        DLAF();
        ~DLAF();

        static std::shared_ptr<DLAF> getShared();

        /** The shared look-and-feel while some editor holds it, else nullptr. */
        static QuorvaneLookAndFeel* getCurrent();

        QuorvaneLookAndFeel lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE (DLAF)
    };

    //==============================================================================
    /** Change messages from broadcasters other than the settings file. */
    virtual void handleChangeMessage (juce::ChangeBroadcaster*) {}
    /** The product lays out its widgets inside getContentBounds(). */
    virtual void layoutContent() = 0;
    /** Extra painting after the background. */
    virtual void paintContent (juce::Graphics&) {}
    /** The parameter state was replaced; may run on the thread that replaced it. */
    virtual void stateReplaced() {}

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void setScaleFactor (float newScale) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void presetSaved (Preset) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    vesk::DisplayTimer& getDisplayTimer() override      { return displayTimer; }

    void applyTheme();
    void reloadSettings();
    juce::Rectangle<int> getContentBounds() const;

    float getHostScale() const noexcept                 { return hostScale; }
    QuorvaneProcessor& getQuorvaneProcessor() noexcept  { return processor; }
    QuorvaneLookAndFeel& getSharedLookAndFeel() noexcept { return sharedLookAndFeel->lookAndFeel; }
    SavePresetModal& getSavePresetModal() noexcept      { return savePresetModal; }
    SettingsModal& getSettingsModal() noexcept          { return settingsModal; }
    TopBar& getTopBar() noexcept                        { return topBar; }
    vesk::TooltipPanel& getTooltipPanel() noexcept      { return tooltipPanel; }
    PresetBrowser& getPresetBrowser() noexcept          { return presetBrowser; }

    /** Shows the preset browser when it is hidden, hides it when it is shown. */
    void togglePresetBrowser();
    bool isPresetBrowserOpen() const;

    static constexpr int topBarHeight = 38;
    static constexpr int tooltipBarHeight = 30;

protected:
    QuorvaneProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;

private:
    // First in, last out: it outlives every display that joins it.
    vesk::DisplayTimer displayTimer;
    std::shared_ptr<DLAF> sharedLookAndFeel;
    SavePresetModal savePresetModal;
    SettingsModal settingsModal;
    ToastManager* toasts = nullptr;
    TopBar topBar;
    float hostScale = 1.0f;
    vesk::TooltipPanel tooltipPanel;
    PresetBrowser presetBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneEditor)
};
} // namespace quorvane
