#pragma once

#include "quorvane/BoundedPropertiesFile.h"
#include "quorvane/DesktopOpener.h"
#include "quorvane/FileListener.h"
#include "quorvane/ModalWindow.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quorvane
{
class ToastManager;

/** The settings dialog: the product version, the interface scale and a button that opens the
    log file's folder in the desktop's file manager, telling through the toast layer when that
    failed. It saves the settings file at once after a change and watches that file, so a change
    written by another plug-in instance reaches this editor within about a second. */
class SettingsModal : public ModalWindow,
                      public juce::Button::Listener,
                      public juce::ChangeBroadcaster,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener
{
public:
    SettingsModal (BoundedPropertiesFile& settings, ToastManager* toasts);
    ~SettingsModal() override;

    void visibilityChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The scale stored for a choice: 0.5, 0.75, 1.25, 1.5 or 2.0 for IDs 1, 2, 4, 5, 6, else 1.0. */
    static double scaleForId (int itemId) noexcept;
    /** The choice whose scale equals the value exactly, 0 for none. */
    static int idForScale (float scale) noexcept;

    /** Saves the settings now when they have unsaved changes; logs why when that fails. */
    static bool saveSettingsNow (BoundedPropertiesFile& settings);

    juce::ComboBox& getScaleBox() noexcept          { return scaleBox; }
    juce::TextButton& getLogButton() noexcept       { return logButton; }
    juce::Label& getVersionLabel() noexcept         { return versionLabel; }
    FileListener& getFileListener() noexcept        { return fileListener; }

private:
    void selectCurrentScale();

    juce::Label versionLabel;
    juce::ComboBox scaleBox;
    juce::Label scaleLabel;
    juce::TextButton logButton;
    FileListener fileListener;
    ToastManager* toasts = nullptr;
    BoundedPropertiesFile& settings;

    /** Opens the log's folder; a failure it finds after the dialog is gone is not told. */
    DesktopOpener logFolderOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsModal)
};
} // namespace quorvane
