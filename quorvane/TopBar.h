#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "vesk/gui/IconButton.h"
#include "vesk/gui/Panel.h"

#include "quorvane/DesktopOpener.h"
#include "quorvane/PresetManager.h"

#include <memory>

namespace quorvane
{
class QuorvaneEditor;
class QuorvaneProcessor;
class SavePresetModal;
class SettingsModal;
class ToastManager;

/** The bar along the editor's upper edge: product name, preset browser button, preset menu and
    navigation, save, manual, update (kept disabled), settings and the bypass switch. Clicking the
    product name ten times, or once with shift, cycles the colour theme. */
class TopBar : public juce::Component,
               public juce::Button::Listener,
               public juce::ComboBox::Listener,
               public juce::ChangeListener,
               public PresetManager::Listener,
               public juce::Thread,
               public juce::ChangeBroadcaster,
               public juce::Timer
{
public:
    explicit TopBar (QuorvaneEditor& editor);
    ~TopBar() override;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void presetSaved (Preset) override;
    void presetLoaded (Preset) override;
    void run() override;
    void timerCallback() override;

    void refreshPresetControls();
    void rebuildPresetMenu();

    /** The browser button shows whether the editor's preset browser is open. */
    void updateBrowserButton();

    /** The theme that follows the given one when cycling; names outside the cycle go to "Default". */
    static juce::String nextThemeName (const juce::String& current);

    /** Where the user manual is expected: product + " Manual " + version + ".pdf" in the product's
        common data folder. */
    static juce::File getManualFile();

    /** The update page for this product and version under a site root. */
    static juce::String getUpdateAddress (const juce::String& siteRoot);

    vesk::IconButton previousButton, nextButton, saveButton;
    juce::ComboBox presetBox;
    vesk::IconButton manualButton, updateButton, settingsButton, bypassButton, browserButton;
    juce::Label nameLabel;

private:
    /** Runs the preset-control refresh on the message thread, whichever thread told the bar. */
    void refreshOnMessageThread();
    void keepToastsInFront();

    vesk::Panel backgroundPanel;

    QuorvaneProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    ToastManager* toasts = nullptr;
    SavePresetModal* savePresetModal = nullptr;
    SettingsModal* settingsModal = nullptr;
    QuorvaneEditor& editor;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    bool updateAvailable = false;
    int clickCount = 0;

    /** Opens the manual and reports a launch that failed; stops watching when the bar goes. */
    DesktopOpener manualOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

/** True when either is empty, else when both have three numeric parts and a is the newer one. */
bool isVersionNewer (const juce::String& a, const juce::String& b);
bool isUpdateAvailable (const juce::String& current, const juce::String& latest);
} // namespace quorvane
