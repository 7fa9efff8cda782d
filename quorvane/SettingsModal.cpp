/*
 * Builds the settings dialog and keeps its scale choice in step with the shared settings file in
 * both directions. A pick in the scale box is written as a number and saved at once. A change
 * reported by the file listener makes the settings reload from disk, the box select again, and the
 * settings object notify its own listeners. The constructor registers two listeners, and the
 * destructor removes both.
 */
#include "quorvane/SettingsModal.h"

#include "quorvane/FolderReveal.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/QuorvaneLogger.h"
#include "quorvane/SettingsFile.h"

namespace quorvane
{
SettingsModal::SettingsModal (BoundedPropertiesFile& settingsFile, ToastManager* toastManager)
    : fileListener (settingsFile.getFile()),
      toasts (toastManager),
      settings (settingsFile)
{
    fileListener.addChangeListener (this);

    setTitle ("Settings");

    addAndMakeVisible (versionLabel);
    versionLabel.setText ("v" + ProductInfo::version(), juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::right);

    addAndMakeVisible (scaleBox);
    scaleBox.addItemList ({ "Tiny", "Small", "Normal", "Big", "Bigger", "Massive" }, 1);
    // The box is selected before this object becomes its listener, and without a notification, so
    // opening the dialog writes nothing back to the file.
    selectCurrentScale();
    scaleBox.addListener (this);

    addAndMakeVisible (scaleLabel);
    scaleLabel.setText ("GUI Scale", juce::dontSendNotification);
    scaleLabel.setJustificationType (juce::Justification::left);

    addAndMakeVisible (logButton);
    logButton.setButtonText ("Show Log File");
    logButton.onClick = [this] { revealInFileManager (logFolderOpener, QuorvaneLogger::getDefaultLogFile(), toasts); };
}

SettingsModal::~SettingsModal()
{
    scaleBox.removeListener (this);
    fileListener.removeChangeListener (this);
}

// ID 3 ("Normal") maps to 1.0, as do 0 (what getSelectedId gives when nothing is selected) and any
// other ID.
double SettingsModal::scaleForId (int itemId) noexcept
{
    switch (itemId)
    {
        case 1: return 0.5;
        case 2: return 0.75;
        case 4: return 1.25;
        case 5: return 1.5;
        case 6: return 2.0;
        default: return 1.0;
    }
}

// The comparison is done in float, so a stored double matches only if it rounds to the same float
// as a choice: 0.75 finds ID 2, while 1.1 or 3.0 finds 0.
int SettingsModal::idForScale (float scale) noexcept
{
    for (int id = 1; id <= 6; ++id)
        if ((float) scaleForId (id) == scale)
            return id;

    return 0;
}

void SettingsModal::selectCurrentScale()
{
    // The raw value, not the sanitised one: a value that is no choice shows no selection.
    const auto scale = (float) settings.getDoubleValue (SettingsFile::scaleKey, 1.0);
    scaleBox.setSelectedId (idForScale (scale), juce::dontSendNotification);
}

void SettingsModal::visibilityChanged()
{
    // Raises the box above the dialog's other children without taking keyboard focus.
    scaleBox.toFront (false);
}

void SettingsModal::resized()
{
    layoutContent (55);

    const auto x = contentBounds.getX();
    const auto y = contentBounds.getY();
    const auto p = inset;

    // jmax keeps the width from going negative when the content area is narrower than the two
    // insets.
    versionLabel.setBounds (x + p, y + p - 4, juce::jmax (0, contentBounds.getWidth() - 2 * p), 20);
    scaleLabel.setBounds (x + p, y + p + 50, 150, 20);
    scaleBox.setBounds (x + p + 190, y + p + 50, 150, 20);
    logButton.setBounds (x + p + 95, y + p + 90, 150, 20);
}

// The lock is held only for the check and the save, not while a failure is logged. With no unsaved
// changes nothing is written and the result is true.
bool SettingsModal::saveSettingsNow (BoundedPropertiesFile& settings)
{
    bool saved = true;
    {
        const juce::ScopedLock sl (settings.getLock());

        if (settings.needsToBeSaved())
            saved = settings.save();
    }

    if (saved)
        return true;

    juce::Logger::writeToLog ("Unable to save the custom settings...");

    const auto file = settings.getFile();

    if (! file.existsAsFile())
        juce::Logger::writeToLog ("   ...Settings file doesn't exist");
    else if (file.hasWriteAccess())
        juce::Logger::writeToLog ("   ...Settings file has write access");
    else
        juce::Logger::writeToLog ("   ...Settings file has no write access");

    const auto folder = file.getParentDirectory();

    if (folder.exists())
        juce::Logger::writeToLog (folder.hasWriteAccess() ? "   ...Parent folder has write access"
                                                          : "   ...Parent folder has no write access");
    else if (! folder.hasWriteAccess())
        juce::Logger::writeToLog ("   ...Parent folder doesn't exist, and cannot be created as we have no write access");

    return false;
}

void SettingsModal::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &scaleBox)
        return;

    // Saved at once rather than left to any delayed save, so another instance watching the file
    // sees the change soon.
    settings.setValue (SettingsFile::scaleKey, scaleForId (scaleBox.getSelectedId()));
    saveSettingsNow (settings);
}

void SettingsModal::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &fileListener)
        return;

    // Reloading first lets selectCurrentScale read the value just written elsewhere. The change
    // message then passes it on to whatever else listens to the settings object.
    settings.reload();
    selectCurrentScale();
    settings.sendChangeMessage();
}
} // namespace quorvane
