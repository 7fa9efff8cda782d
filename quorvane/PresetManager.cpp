#include "quorvane/PresetManager.h"

#include "quorvane/AtomicFile.h"
#include "quorvane/PresetKeys.h"
#include "quorvane/PresetName.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/StateReader.h"
#include "quorvane/ToastManager.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <unistd.h>
#endif

// The preset manager's files: loading a preset into the state, saving the state as a preset, and
// telling the listeners. The index of presets is in PresetManagerIndex.cpp.

namespace quorvane
{
using namespace presetkeys;

namespace
{
    /** Whether files can be written there. JUCE answers yes for root without asking the file
        system, which misses read-only mounts; access() tells for everyone. */
    bool canWriteTo (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        if (file.exists())
            return ::access (file.getFullPathName().toRawUTF8(), W_OK) == 0;
       #endif
        return file.hasWriteAccess();
    }

    /** The file of this name in the folder. juce::File::getChildFile and getSiblingFile take a
        name that starts with "~" for a path of its own (another user's home, or one relative to
        the working directory), and a preset's name can start with anything. */
    juce::File fileIn (const juce::File& folder, const juce::String& fileName)
    {
        return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName);
    }
} // namespace
//==============================================================================
PresetManager::PresetManager (QuorvaneProcessor& p, std::function<void (juce::ValueTree)>* hook, ToastManager* t)
    : processor (p),
      apvts (p.apvts),
      toasts (t),
      stateHook (hook)
{
    const auto folders = getPresetFolders (ProductInfo::productName());
    userPresetFolder = folders.first;
    factoryPresetFolder = folders.second;

    rescanPresets();

    const juce::ScopedLock sl (indexLock);
    if (! presetList.isEmpty())
        currentPreset = presetList.getFirst();
}

PresetManager::~PresetManager()
{
    cancelPendingUpdate();
    saveChooser.reset();
}

std::pair<juce::File, juce::File> PresetManager::getPresetFolders (const juce::String& productName)
{
    auto presetsIn = [&productName] (const juce::File& dataFolder)
    {
        return dataFolder.getChildFile (ProductInfo::makerName()).getChildFile (productName).getChildFile ("Presets");
    };

    return { presetsIn (AppFolders::userData()), presetsIn (AppFolders::commonData()) };
}

juce::String PresetManager::getStateType()
{
    return getStateType (ProductInfo::productName());
}

juce::String PresetManager::getStateType (const juce::String& productName)
{
    return productName.toLowerCase().removeCharacters (" ");
}

//==============================================================================
//==============================================================================
void PresetManager::captureDefaultState()
{
    processor.aboutToSaveState (true, true);
    auto state = apvts.copyState();
    processor.stateCaptured (state, true);
    defaultState = state.createXml();
    processor.stateSaved (true, true);
}

bool PresetManager::loadPreset (int index)
{
    Preset target;
    bool found = false;
    {
        const juce::ScopedLock sl (indexLock);
        for (const auto& preset : presetList)
        {
            if (preset.presetIndex == index)
            {
                target = preset;
                found = true;
            }
        }
    }

    return loadEntry (found ? &target : nullptr);
}

bool PresetManager::loadDefaultState()
{
    const auto builtIn = getBuiltInPreset();
    return loadEntry (&builtIn);
}

bool PresetManager::loadEntry (const Preset* entry)
{
    const bool found = entry != nullptr;
    const auto target = found ? *entry : Preset();

    // Only the built-in entry is the captured default state; any entry with a file loads that
    // file, also a user preset at index 0 when there is no factory folder.
    const bool isInitial = found && target.isBuiltIn();
    bool invalidPreset = false;

    {
        // A preset replaces the whole state as a host restore does, so it takes the same lock
        // first: the two never interleave, and the tree's and the processing lock follow.
        const juce::ScopedLock stateLock (processor.stateLock);

        processor.aboutToLoadState (true, isInitial);

        if (! found)
            return false;

        juce::ValueTree state;

        if (isInitial)
        {
            if (defaultState == nullptr)
                return false;

            state = juce::ValueTree::fromXml (*defaultState);
        }
        else
        {
            // The file may have changed since the scan: it is checked again as it is read. A
            // file that is gone or not XML loads nothing; one the reader refuses is as invalid
            // as another product's preset.
            const auto contents = StateReader::readFile (juce::File (target.path), StateReader::maxStateBytes);
            if (contents.status == StateReader::FileContents::Status::unreadable)
                return false;

            const auto loaded = contents.status == StateReader::FileContents::Status::read
                                    ? StateReader::readPreset (contents.bytes, apvts)
                                    : StateReader::Result { StateReader::Outcome::refused, contents.reason, {} };

            if (loaded.outcome == StateReader::Outcome::malformed)
                return false;

            if (loaded.outcome == StateReader::Outcome::refused)
                juce::Logger::writeToLog ("Refused preset " + target.path + ": " + loaded.reason);

            invalidPreset = loaded.outcome != StateReader::Outcome::read;
            state = loaded.state;

            if (invalidPreset)
                state = defaultState != nullptr ? juce::ValueTree::fromXml (*defaultState) : juce::ValueTree();
        }

        if (! state.isValid())
            return false;

        if (invalidPreset)
            postError ("Invalid preset");

        if (stateHook != nullptr && *stateHook)
            (*stateHook) (state.createCopy());

        apvts.replaceState (state);

        {
            const juce::ScopedLock sl (indexLock);
            currentPreset = target;
        }

        processor.stateLoaded (true, isInitial);
    }

    // The host shows the current program: it hears that it changed, whoever chose it.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));

    notifyListeners (NotificationKind::loaded, target);
    return true;
}

bool PresetManager::loadPreviousPreset()
{
    return loadPreset (getCurrentPresetIndex() - 1);
}

bool PresetManager::loadNextPreset()
{
    return loadPreset (getCurrentPresetIndex() + 1);
}

bool PresetManager::loadRandomPreset()
{
    const auto numPresets = getNumPresets();
    return loadPreset (numPresets > 0 ? juce::Random::getSystemRandom().nextInt (numPresets) : 0);
}

int PresetManager::getCurrentPresetIndex() const
{
    const juce::ScopedLock sl (indexLock);
    return currentPreset.presetIndex;
}

Preset PresetManager::getCurrentPreset() const
{
    const juce::ScopedLock sl (indexLock);
    return currentPreset;
}

void PresetManager::selectPresetByPath (const juce::String& path)
{
    const juce::ScopedLock sl (indexLock);

    for (const auto& preset : presetList)
    {
        if (preset.path == path)
        {
            currentPreset = preset;
            return;
        }
    }

    if (! presetList.isEmpty())
        currentPreset = presetList.getFirst();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml (const juce::String& /*name*/, const juce::String& description,
                                                                  const juce::String& categories, const juce::String& author)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock sl (processor.stateLock);
        processor.aboutToSaveState (true, false);
        state = apvts.copyState();
        processor.stateCaptured (state, false);
    }

    auto xml = state.createXml();
    if (xml == nullptr)
        return {};

    xml->removeAttribute (presetPathProperty);
    xml->setAttribute (authorProperty, author);
    xml->setAttribute (descriptionProperty, description);
    xml->setAttribute (categoriesProperty, categories);
    return xml;
}

void PresetManager::savePreset (const juce::String& name, const juce::String& description,
                                const juce::String& categories, const juce::String& author)
{
    auto xml = createPresetXml (name, description, categories, author);
    if (xml == nullptr)
    {
        postError ("Couldn't save preset!");
        return;
    }

    const auto text = presetXmlToText (*xml);

    juce::WeakReference<PresetManager> safeThis (this);
    auto onChosen = [safeThis, text] (const juce::File& chosen)
    {
        if (auto* manager = safeThis.get())
            manager->finishSave (chosen, text);
    };

    const auto proposed = getProposedPresetFile (name);

    if (saveFileChooser)
        saveFileChooser (proposed, std::move (onChosen));
    else
        launchNativeChooser (proposed, std::move (onChosen));
}

void PresetManager::launchNativeChooser (const juce::File& proposedFile, std::function<void (const juce::File&)> onChosen)
{
    saveChooser = std::make_unique<juce::FileChooser> ("Choose the location to save...", proposedFile, "*" + presetExtension, true);

    const auto flags = juce::FileBrowserComponent::saveMode
                     | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    saveChooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
    {
        onChosen (chooser.getResult());
    });
}

juce::File PresetManager::getProposedPresetFile (const juce::String& name) const
{
    // Cleaned again after JUCE's legal name: the characters it drops may leave a blank at an end.
    const auto legal = juce::File::createLegalFileName (PresetName::clean (name));
    return fileIn (userPresetFolder, PresetName::clean (legal) + presetExtension);
}

juce::File PresetManager::withPresetExtension (const juce::File& chosen)
{
    const auto fileName = chosen.getFileName();

    if (fileName.endsWith (presetExtension))
        return chosen;

    // "Name.QPRE" becomes "Name.qpre": the scan only lists the lower-case extension.
    if (fileName.endsWithIgnoreCase (presetExtension))
        return fileIn (chosen.getParentDirectory(), fileName.dropLastCharacters (presetExtension.length()) + presetExtension);

    return fileIn (chosen.getParentDirectory(), fileName + presetExtension);
}

juce::String PresetManager::presetXmlToText (const juce::XmlElement& xml)
{
    // JUCE's default format already ends lines with CR LF; a bare LF (from a text element, say)
    // is made CR LF too so every line end in the file is the same.
    return xml.toString().replace ("\r\n", "\n").replace ("\n", "\r\n");
}

void PresetManager::finishSave (const juce::File& chosenFile, const juce::String& text)
{
    if (chosenFile.getFullPathName().isEmpty())
        return;

    // A preset's name is its file's name, and the chooser takes any name the user types: it is
    // cleaned as the dialog's is. With nothing visible left (a hidden ".qpre", only blanks or
    // characters that show nothing) it could not be told apart in the browser, the menu or the
    // host's program list.
    const auto withExtension = withPresetExtension (chosenFile);
    const auto name = PresetName::clean (withExtension.getFileName().dropLastCharacters (presetExtension.length()));

    if (name.isEmpty())
    {
        postError ("Couldn't save preset!");
        return;
    }

    const auto target = fileIn (withExtension.getParentDirectory(), name + presetExtension);

    // The chooser warned about the name the user typed; with the extension added or the name
    // cleaned that is another file, which may exist too and must not be replaced without asking.
    if (target != chosenFile && target.exists())
    {
        juce::WeakReference<PresetManager> safeThis (this);
        askBeforeOverwriting (target, [safeThis, target, text] (bool overwrite)
        {
            if (auto* manager = safeThis.get(); manager != nullptr && overwrite)
                manager->writeChosenPreset (target, text);
        });
        return;
    }

    writeChosenPreset (target, text);
}

void PresetManager::askBeforeOverwriting (const juce::File& existingFile, std::function<void (bool)> onAnswered)
{
    if (overwriteQuestion)
    {
        overwriteQuestion (existingFile, std::move (onAnswered));
        return;
    }

    // The same question, in the same words, that the file chooser asks about an existing file.
    const auto options = juce::MessageBoxOptions::makeOptionsOkCancel (
        juce::MessageBoxIconType::WarningIcon,
        TRANS ("File already exists"),
        TRANS ("There's already a file called: FLNM").replace ("FLNM", existingFile.getFullPathName())
            + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
        TRANS ("Overwrite"),
        TRANS ("Cancel"));

    overwriteMessageBox = juce::AlertWindow::showScopedAsync (options, [onAnswered = std::move (onAnswered)] (int result)
    {
        onAnswered (result != 0);
    });
}

void PresetManager::writeChosenPreset (const juce::File& target, const juce::String& text)
{
    if (juce::String reason; ! AtomicFile::write (target, text, &reason))
    {
        juce::Logger::writeToLog ("Couldn't save the preset " + target.getFullPathName() + ": " + reason);
        postError ("Couldn't save preset!");
        return;
    }

    processor.stateSaved (true, false);
    processor.updateHostDisplay();

    const auto previousPath = getCurrentPreset().path;
    rescanPresets();

    Preset saved;
    {
        // Indices move when a file is added, so the current preset is found again by its path:
        // the new file when it is listed, else the preset that was current before.
        const juce::ScopedLock sl (indexLock);
        const auto targetPath = target.getFullPathName();
        bool found = false;

        for (const auto& preset : presetList)
        {
            if (preset.path == targetPath)
            {
                currentPreset = preset;
                found = true;
            }
        }

        if (! found)
        {
            for (const auto& preset : presetList)
            {
                if (preset.path == previousPath)
                {
                    currentPreset = preset;
                    found = true;
                    break;
                }
            }
        }

        if (! found && ! presetList.isEmpty())
            currentPreset = presetList.getFirst();

        saved = currentPreset;
    }

    processor.updateHostDisplay();

    if (toasts != nullptr)
        toasts->postMessage ("Preset saved", ToastType::success, true);
    else
        juce::Logger::writeToLog ("Preset saved");

    notifyListeners (NotificationKind::saved, saved);
}

bool PresetManager::ensureUserPresetFolder()
{
    if (userPresetFolder.getFullPathName().isNotEmpty() && userPresetFolder.isDirectory())
    {
        if (! canWriteTo (userPresetFolder))
            postError ("Unable to write to user preset folder: " + userPresetFolder.getFullPathName());

        return true;
    }

    juce::Logger::writeToLog ("Creating user preset folder: " + userPresetFolder.getFullPathName());
    const auto result = userPresetFolder.createDirectory();

    if (result.wasOk())
        return true;

    postError ("Unable to create user preset folder: " + result.getErrorMessage());

    const auto productFolder = userPresetFolder.getParentDirectory();
    const auto makerFolder = productFolder.getParentDirectory();

    if (! canWriteTo (makerFolder))
        postError ("No permission to write to top-level presets folder: " + makerFolder.getFullPathName());

    if (productFolder.getFullPathName().isNotEmpty() && productFolder.exists() && ! canWriteTo (productFolder))
        postError ("No permission to write to exisitng Quorvane preset folder: " + productFolder.getFullPathName());

    return false;
}

//==============================================================================
void PresetManager::addListener (Listener* l)
{
    if (l != nullptr)
        listeners.add (l);
}

void PresetManager::removeListener (Listener* l)
{
    listeners.remove (l);
}

void PresetManager::notifyListeners (NotificationKind kind, const Preset& preset)
{
    {
        const juce::ScopedLock sl (notificationLock);
        pendingNotifications.emplace_back (kind, preset);
    }

    // Listeners are components: they hear about changes on the message thread only, in order.
    if (juce::MessageManager::existsAndIsCurrentThread())
        deliverPendingNotifications();
    else
        triggerAsyncUpdate();
}

void PresetManager::deliverPendingNotifications()
{
    // A listener that loads a preset from its callback queues a notification; the loop below
    // delivers it after the ones before it rather than in the middle of them.
    if (deliveringNotifications)
        return;

    const juce::ScopedValueSetter<bool> delivering (deliveringNotifications, true);

    for (;;)
    {
        std::pair<NotificationKind, Preset> next;
        {
            const juce::ScopedLock sl (notificationLock);
            if (pendingNotifications.empty())
                return;

            next = std::move (pendingNotifications.front());
            pendingNotifications.erase (pendingNotifications.begin());
        }

        if (next.first == NotificationKind::loaded)
            listeners.call ([&next] (Listener& l) { l.presetLoaded (next.second); });
        else
            listeners.call ([&next] (Listener& l) { l.presetSaved (next.second); });
    }
}

void PresetManager::handleAsyncUpdate()
{
    deliverPendingNotifications();
}

void PresetManager::postError (const juce::String& text) const
{
    if (toasts != nullptr)
        toasts->showError (text);
    else
        juce::Logger::writeToLog (ToastManager::displayedText (text, ToastType::error));
}
} // namespace quorvane
