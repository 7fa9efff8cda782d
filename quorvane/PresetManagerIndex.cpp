#include "quorvane/PresetManager.h"

#include "quorvane/PresetKeys.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/ToastManager.h"

// The preset index: scanning the factory and user folders, numbering and sorting the presets,
// the preset menu and the lookups into the index.

namespace quorvane
{
using namespace presetkeys;

namespace
{
    const juce::String initialPatchName ("Initial Patch");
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
} // namespace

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

Preset PresetManager::getBuiltInPreset()
{
    Preset builtIn;
    builtIn.fromValueTree (makeBuiltInPresetNode());
    return builtIn;
}

juce::String PresetManager::getDefaultStateName()
{
    return initialPatchName;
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
} // namespace quorvane
