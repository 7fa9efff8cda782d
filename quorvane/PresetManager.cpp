#include "PresetManager.h"
#include "ProductInfo.h"
#include "QuorvaneProcessor.h"
#include "ToastManager.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <unistd.h>
#endif

namespace quorvane
{
namespace
{
    const juce::Identifier presetsType ("presets");
    const juce::Identifier presetType ("preset");
    const juce::Identifier folderNameProperty ("folder_name");
    const juce::Identifier descriptionProperty ("description");
    const juce::Identifier nameProperty ("name");
    const juce::Identifier pathProperty ("path");
    const juce::Identifier factoryProperty ("factory");
    const juce::Identifier authorProperty ("author");
    const juce::Identifier categoriesProperty ("categories");
    const juce::Identifier presetIndexProperty ("preset_index");

    const juce::String initialPatchName ("Initial Patch");
    const juce::String presetExtension (".qpre");
    const juce::String factoryRootName ("Factory");
    const juce::String userRootName ("User");

    juce::Identifier folderType (const juce::String& folderName)
    {
        return "f_" + folderName.replaceCharacter (' ', '_').toLowerCase();
    }

    juce::ValueTree makeBuiltInPresetNode()
    {
        juce::ValueTree node (presetType);
        node.setProperty (nameProperty, initialPatchName, nullptr);
        node.setProperty (authorProperty, ProductInfo::makerName(), nullptr);
        node.setProperty (factoryProperty, true, nullptr);
        node.setProperty (descriptionProperty, "A blank patch", nullptr);
        node.setProperty (categoriesProperty, "Tools", nullptr);
        return node;
    }

    int sign (int comparison) noexcept
    {
        return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
    }

    struct PresetNodeComparator
    {
        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            return PresetManager::comparePresetNodes (a, b);
        }
    };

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

    std::filesystem::path toFileSystemPath (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return std::filesystem::path (file.getFullPathName().toWideCharPointer());
       #else
        return std::filesystem::path (file.getFullPathName().toStdString());
       #endif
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
void PresetManager::rescanPresets()
{
    // The new index is built aside and swapped in whole, so readers on other threads always see
    // one complete scan.
    juce::ValueTree tree (presetsType);
    tree.appendChild (buildFolderTree (factoryPresetFolder, factoryRootName), nullptr);
    tree.appendChild (buildFolderTree (userPresetFolder, userRootName), nullptr);

    juce::Array<Preset> list;
    indexPresets (tree, list);

    const juce::ScopedLock sl (indexLock);
    presetsTree = tree;
    presetList.swapWith (list);
}

juce::ValueTree PresetManager::buildFolderTree (const juce::File& folder, const juce::String& rootName)
{
    juce::ValueTree root (folderType (rootName));
    root.setProperty (folderNameProperty, rootName, nullptr);

    if (! folder.isDirectory())
        return root;

    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*" + presetExtension);
    const bool isFactoryRoot = rootName == factoryRootName;

    if (folder == factoryPresetFolder)
    {
        auto builtIn = root.getOrCreateChildWithName (presetType, nullptr);
        builtIn.copyPropertiesFrom (makeBuiltInPresetNode(), nullptr);
    }

    const auto separator = juce::String::charToString (juce::File::getSeparatorChar());

    for (const auto& file : files)
    {
        auto parts = juce::StringArray::fromTokens (file.getRelativePathFrom (folder), separator, "");
        parts.removeEmptyStrings();

        if (parts.isEmpty())
            continue;

        // Only the last part names the file; everything before it is a folder, even a folder
        // whose own name ends in ".qpre".
        auto node = root;
        auto directory = folder;

        for (int i = 0; i < parts.size() - 1; ++i)
        {
            const auto& part = parts[i];
            directory = directory.getChildFile (part);

            node = node.getOrCreateChildWithName (folderType (part), nullptr);
            node.setProperty (folderNameProperty, part, nullptr);

            const auto descriptionFile = directory.getChildFile ("_description.txt");
            if (descriptionFile.existsAsFile())
                node.setProperty (descriptionProperty, descriptionFile.loadFileAsString(), nullptr);
        }

        // On file systems that ignore case the wildcard also finds ".QPRE"; only ".qpre" counts.
        if (! parts[parts.size() - 1].endsWith (presetExtension))
            continue;

        juce::ValueTree preset (presetType);
        preset.setProperty (pathProperty, file.getFullPathName(), nullptr);
        preset.setProperty (nameProperty, file.getFileNameWithoutExtension(), nullptr);
        preset.setProperty (factoryProperty, isFactoryRoot, nullptr);

        if (isFactoryRoot)
            factoryPresetsFound = true;

        if (auto xml = juce::parseXML (file))
        {
            const auto state = juce::ValueTree::fromXml (*xml);

            if (state.isValid())
            {
                preset.setProperty (authorProperty, state.getProperty (authorProperty), nullptr);
                preset.setProperty (categoriesProperty, state.getProperty (categoriesProperty), nullptr);
                preset.setProperty (descriptionProperty, state.getProperty (descriptionProperty), nullptr);

                if (state.getType().toString() == getStateType())
                    node.appendChild (preset, nullptr);
            }
        }
    }

    sortFolderTree (root);
    return root;
}

void PresetManager::sortFolderTree (juce::ValueTree folderNode)
{
    PresetNodeComparator comparator;
    folderNode.sort (comparator, nullptr, false);

    for (auto child : folderNode)
        sortFolderTree (child);
}

int PresetManager::comparePresetNodes (const juce::ValueTree& a, const juce::ValueTree& b)
{
    const bool aIsInitial = a.getProperty (nameProperty).toString() == initialPatchName;
    const bool bIsInitial = b.getProperty (nameProperty).toString() == initialPatchName;

    if (aIsInitial && bIsInitial)
    {
        // The built-in one (no file) goes first; two user presets of that name are equal.
        const bool aIsBuiltIn = ! a.hasProperty (pathProperty);
        const bool bIsBuiltIn = ! b.hasProperty (pathProperty);

        if (aIsBuiltIn != bIsBuiltIn)
            return aIsBuiltIn ? -1 : 1;

        return 0;
    }

    if (aIsInitial)
        return -1;
    if (bIsInitial)
        return 1;

    const bool aIsPreset = a.hasType (presetType);
    const bool bIsPreset = b.hasType (presetType);

    if (aIsPreset != bIsPreset)
        return aIsPreset ? -1 : 1;

    const auto& key = aIsPreset ? nameProperty : folderNameProperty;
    return sign (a.getProperty (key).toString().compare (b.getProperty (key).toString()));
}

void PresetManager::indexPresets (juce::ValueTree root, juce::Array<Preset>& list) const
{
    int counter = 0;

    std::function<void (juce::ValueTree)> walk = [&] (juce::ValueTree node)
    {
        for (auto child : node)
        {
            if (child.hasType (presetType))
            {
                child.setProperty (presetIndexProperty, counter++, nullptr);
                Preset preset;
                preset.fromValueTree (child);
                list.add (preset);
            }
            else
            {
                walk (child);
            }
        }
    };

    walk (root);
}

int PresetManager::getNumPresets() const
{
    const juce::ScopedLock sl (indexLock);
    return presetList.size();
}

juce::ValueTree PresetManager::getPresetTree() const
{
    const juce::ScopedLock sl (indexLock);
    return presetsTree;
}

juce::Array<Preset> PresetManager::getPresetList() const
{
    const juce::ScopedLock sl (indexLock);
    return presetList;
}

juce::StringArray PresetManager::getAllCategories() const
{
    juce::StringArray categories;

    for (const auto& preset : getPresetList())
    {
        categories.addArray (preset.categories);
        categories.removeDuplicates (true);
    }

    return categories;
}

juce::PopupMenu PresetManager::buildPresetMenu() const
{
    // A published index tree is never changed again, so the menu is built from it unlocked.
    const auto tree = getPresetTree();

    juce::PopupMenu menu (buildFolderMenu (tree.getChildWithName (folderType (factoryRootName))));
    menu.addSeparator();
    menu.addSubMenu (userRootName, buildFolderMenu (tree.getChildWithName (folderType (userRootName))), true);
    return menu;
}

juce::PopupMenu PresetManager::buildFolderMenu (const juce::ValueTree& folderNode)
{
    juce::PopupMenu menu;

    for (const auto& child : folderNode)
    {
        if (child.hasType (presetType))
            menu.addItem ((int) child.getProperty (presetIndexProperty) + 1,
                          child.getProperty (nameProperty).toString(), true, false);
        else
            menu.addSubMenu (child.getProperty (folderNameProperty).toString(), buildFolderMenu (child), true);
    }

    return menu;
}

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
    Preset builtIn;
    builtIn.fromValueTree (makeBuiltInPresetNode());
    return loadEntry (&builtIn);
}

juce::String PresetManager::getDefaultStateName()
{
    return initialPatchName;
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
            auto xml = juce::parseXML (juce::File (target.path));
            if (xml == nullptr)
                return false;

            xml->setTagName (xml->getTagName().toLowerCase());
            state = juce::ValueTree::fromXml (*xml);

            if (state.getType().toString() != getStateType())
            {
                invalidPreset = true;
                state = defaultState != nullptr ? juce::ValueTree::fromXml (*defaultState) : juce::ValueTree();
            }
        }

        if (! state.isValid())
            return false;

        removeNonFiniteParameterValues (state, &apvts);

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

Preset PresetManager::getPresetByIndex (int index) const
{
    {
        const juce::ScopedLock sl (indexLock);

        if (index == 0)
            return presetList.isEmpty() ? currentPreset : presetList.getFirst();

        for (const auto& preset : presetList)
            if (preset.presetIndex == index)
                return preset;
    }

    if (toasts != nullptr)
        toasts->showError ("Invalid preset index: " + juce::String (index));
    else
        juce::Logger::writeToLog ("ERROR: Invalid preset to get by index: " + juce::String (index));

    return {};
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

bool PresetManager::presetExists (const juce::String& name) const
{
    const auto wanted = name.toLowerCase();
    for (const auto& preset : getPresetList())
        if (preset.name.toLowerCase() == wanted)
            return true;
    return false;
}

bool PresetManager::userPresetExists (const juce::String& name) const
{
    const auto wanted = name.toLowerCase();
    for (const auto& preset : getPresetList())
        if (! preset.isFactory && preset.name.toLowerCase() == wanted)
            return true;
    return false;
}

bool PresetManager::factoryPresetExists (const juce::String& name) const
{
    const auto wanted = name.toLowerCase();
    for (const auto& preset : getPresetList())
        if (preset.isFactory && preset.name.toLowerCase() == wanted)
            return true;
    return false;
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

    xml->removeAttribute ("preset_path");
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
    return userPresetFolder.getChildFile (juce::File::createLegalFileName (name) + presetExtension);
}

juce::File PresetManager::withPresetExtension (const juce::File& chosen)
{
    const auto fileName = chosen.getFileName();

    if (fileName.endsWith (presetExtension))
        return chosen;

    // "Name.QPRE" becomes "Name.qpre": the scan only lists the lower-case extension.
    if (fileName.endsWithIgnoreCase (presetExtension))
        return chosen.getSiblingFile (fileName.dropLastCharacters (presetExtension.length()) + presetExtension);

    return chosen.getSiblingFile (fileName + presetExtension);
}

juce::String PresetManager::presetXmlToText (const juce::XmlElement& xml)
{
    // JUCE's default format already ends lines with CR LF; a bare LF (from a text element, say)
    // is made CR LF too so every line end in the file is the same.
    return xml.toString().replace ("\r\n", "\n").replace ("\n", "\r\n");
}

bool PresetManager::writeFileAtomically (const juce::File& target, const juce::String& text)
{
    if (! target.getParentDirectory().isDirectory() || target.isDirectory())
        return false;

    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // The temporary file lies next to the target (same file system, so the rename is atomic),
    // hidden and without the preset extension, so a scan never lists a half-written file.
    juce::TemporaryFile temporary (target.getSiblingFile (target.getFileName() + ".tmp"), juce::TemporaryFile::useHiddenFile);
    const auto& temporaryFile = temporary.getFile();

    {
        juce::FileOutputStream out (temporaryFile, 16384);

        if (! out.openedOk())
            return false;

        if (! out.write (bytes, numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // The stream ignores a short write of its last buffer; the size on disk tells.
    if (temporaryFile.getSize() != (juce::int64) numBytes)
        return false;

    std::error_code error;
    std::filesystem::rename (toFileSystemPath (temporaryFile), toFileSystemPath (target), error);
    return ! error;
}

void PresetManager::finishSave (const juce::File& chosenFile, const juce::String& text)
{
    if (chosenFile.getFullPathName().isEmpty())
        return;

    const auto target = withPresetExtension (chosenFile);

    // The chooser warned about the name the user typed; with the extension added that is another
    // file, which may exist too and must not be replaced without asking.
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
    if (! writeFileAtomically (target, text))
    {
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

void PresetManager::removeNonFiniteParameterValues (juce::ValueTree& state)
{
    removeNonFiniteParameterValues (state, nullptr);
}

void PresetManager::removeNonFiniteParameterValues (juce::ValueTree& state, const juce::AudioProcessorValueTreeState* current)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        auto child = state.getChild (i);
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        const auto value = child.getProperty ("value");
        const auto number = (double) value;
        if (std::isfinite (number) && ! (value.isString() && value.toString().trim().isEmpty()))
            continue;

        // A PARAM entry that is missing altogether would reset its parameter to the default, so
        // a known parameter gets its current value instead: the bad value is simply ignored.
        const auto* valueNow = current != nullptr ? current->getRawParameterValue (child.getProperty ("id").toString()) : nullptr;

        if (valueNow != nullptr)
            child.setProperty ("value", valueNow->load(), nullptr);
        else
            state.removeChild (i, nullptr);
    }
}
} // namespace quorvane
