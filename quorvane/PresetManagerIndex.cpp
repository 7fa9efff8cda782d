#include "quorvane/PresetManager.h"

#include "quorvane/PresetKeys.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/StateReader.h"
#include "quorvane/ToastManager.h"

#include <deque>
#include <functional>
#include <set>
#include <tuple>
#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <dirent.h>
 #include <sys/stat.h>
#endif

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

    /** What makes a folder the same folder, however it was reached. */
    struct FolderIdentity
    {
        juce::uint64 device = 0, inode = 0;
        juce::String path;

        bool operator< (const FolderIdentity& other) const
        {
            return std::tie (device, inode, path) < std::tie (other.device, other.inode, other.path);
        }
    };

    /** A directory entry as the walk needs it, links followed. JUCE's own test takes a socket
        for a directory, so the type is asked for here. */
    struct EntryKind
    {
        bool isDirectory = false;
        FolderIdentity identity;

        static EntryKind of (const juce::File& file)
        {
           #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
            struct stat info {};
            if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
                return {};
            return { S_ISDIR (info.st_mode), { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, {} } };
           #else
            return { file.isDirectory(), { 0, 0, file.getLinkedTarget().getFullPathName() } };
           #endif
        }
    };

    /** Calls visit (file, isDirectory, isLink, identity) for each entry of a folder ("." and ".."
        left out) until it returns false. Only folders and links cost a look at the entry itself:
        a folder of thousands of plain files is listed from the directory alone. */
    template <typename Visit>
    void forEachEntry (const juce::File& folder, Visit&& visit)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
        if (dir == nullptr)
            return;

        const auto parentPath = juce::File::addTrailingSeparator (folder.getFullPathName());

        while (const auto* entry = ::readdir (dir))
        {
            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
            if (name == "." || name == "..")
                continue;

            const auto file = juce::File::createFileWithoutCheckingPath (parentPath + name);
            const bool isLink = entry->d_type == DT_LNK
                                || (entry->d_type == DT_UNKNOWN && file.isSymbolicLink());
            const bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN || isLink;
            const auto kind = mayBeFolder ? EntryKind::of (file) : EntryKind {};

            if (! visit (file, kind.isDirectory, isLink, kind.identity))
                break;
        }

        ::closedir (dir);
       #else
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto kind = EntryKind::of (entry.getFile());
            if (! visit (entry.getFile(), kind.isDirectory, entry.getFile().isSymbolicLink(), kind.identity))
                break;
        }
       #endif
    }

    /** Walks a preset folder and everything below it, each real folder once: a folder reached
        again (through a link, or a link that loops back) is passed over, so nothing is listed or
        read twice. Folders reached through links are walked after all the real ones, so a
        folder is listed where it really lies when it can be. Both kinds are walked breadth
        first, so when a bound stops the walk it is the deepest folders that are left out, and a
        small linked folder is walked before a huge one beside it is far in.

        The walk is bounded: folders more than maxDepth levels below the preset folder are not
        entered, and it stops after maxEntries directory entries (files and folders, links
        followed). A link to a huge tree, "/" among them, then costs a fraction of a second and
        the walk reports where it stopped, instead of taking minutes and listing every preset
        on the machine.

        Every file whose name ends in ".qpre" is handed over with the node of its folder, made
        the first time a preset is met below that folder (folders without presets stay out of
        the tree); each folder's "_description.txt" is read once, when its node is made. No
        recursion: a deep tree cannot exhaust the stack. */
    class PresetFolderWalk
    {
    public:
        using Log = std::function<void (const juce::String&)>;
        using OnPreset = std::function<void (const juce::File&, juce::ValueTree folderNode)>;

        PresetFolderWalk (const juce::File& rootFolder, juce::ValueTree rootNode, Log logFunction,
                          int maxDepthBelowRoot, int maxEntriesVisited)
            : log (std::move (logFunction)), maxDepth (maxDepthBelowRoot), maxEntries (maxEntriesVisited)
        {
            folders.push_back ({ rootFolder, {}, nullptr, rootNode, 0 });
        }

        void run (const OnPreset& onPreset)
        {
            seen.insert (EntryKind::of (folders.front().directory).identity);
            real.push_back (&folders.front());

            while (! real.empty() || ! linked.empty())
            {
                auto& queue = real.empty() ? linked : real;
                auto* folder = queue.front();
                queue.pop_front();

                if (folder->isLink && ! seen.insert (EntryKind::of (folder->directory).identity).second)
                {
                    log (folder->directory.getFullPathName() + ": a link to a folder already scanned");
                    continue;
                }

                if (! list (*folder, onPreset))
                    return;
            }
        }

        /** The folder being listed when the entry bound stopped the walk; none when it did not. */
        juce::File stoppedIn;

        /** The first folder left out for its depth, and how many were. */
        juce::File firstTooDeep;
        int foldersTooDeep = 0;

    private:
        struct Folder
        {
            juce::File directory;
            juce::String name;
            Folder* parent = nullptr;
            juce::ValueTree node;
            int depth = 0;
            bool isLink = false;            // the entry itself is a link; checked when its turn comes
            bool belowLink = false;         // reached through a link somewhere above it
        };

        /** Lists one folder; false when the entry bound stopped the walk in it. */
        bool list (Folder& folder, const OnPreset& onPreset)
        {
            bool complete = true;

            forEachEntry (folder.directory, [&] (const juce::File& file, bool isDirectory, bool isLink, const FolderIdentity& identity)
            {
                if (entriesVisited == maxEntries)
                {
                    stoppedIn = folder.directory;
                    complete = false;
                    return false;
                }

                ++entriesVisited;

                if (isDirectory)
                {
                    if (folder.depth >= maxDepth)
                    {
                        if (foldersTooDeep++ == 0)
                            firstTooDeep = file;
                        return true;
                    }

                    // A real folder is claimed when it is met; a link only when its turn comes,
                    // so that the real folders, walked first, claim what they hold.
                    if (! isLink && ! seen.insert (identity).second)
                        return true;

                    const bool belowLink = isLink || folder.belowLink;
                    folders.push_back ({ file, file.getFileName(), &folder, {}, folder.depth + 1, isLink, belowLink });
                    (belowLink ? linked : real).push_back (&folders.back());
                }
                else if (file.getFileName().endsWith (presetExtension))
                {
                    onPreset (file, nodeOf (folder));
                }

                return true;
            });

            return complete;
        }

        juce::ValueTree nodeOf (Folder& folder)
        {
            std::vector<Folder*> missing;
            for (auto* f = &folder; ! f->node.isValid(); f = f->parent)
                missing.push_back (f);

            for (auto it = missing.rbegin(); it != missing.rend(); ++it)
                makeNode (**it);

            return folder.node;
        }

        void makeNode (Folder& folder)
        {
            // Directories whose names differ only in case or blank versus underscore share a node.
            folder.node = folder.parent->node.getOrCreateChildWithName (folderType (folder.name), nullptr);
            folder.node.setProperty (folderNameProperty, folder.name, nullptr);

            const auto descriptionFile = folder.directory.getChildFile ("_description.txt");
            const auto description = StateReader::readFile (descriptionFile, StateReader::maxDescriptionBytes);

            if (description.status == StateReader::FileContents::Status::read)
                folder.node.setProperty (descriptionProperty,
                                         juce::String::createStringFromData (description.bytes.getData(), (int) description.bytes.getSize()),
                                         nullptr);
            else if (description.status == StateReader::FileContents::Status::refused)
                log (descriptionFile.getFullPathName() + ": " + description.reason);
        }

        Log log;
        const int maxDepth, maxEntries;
        int entriesVisited = 0;
        std::deque<Folder> folders;      // the walk's folders; a deque keeps their addresses
        std::deque<Folder*> real;        // folders not reached through links, walked first
        std::deque<Folder*> linked;      // folders reached through links, walked last
        std::set<FolderIdentity> seen;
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

    logScanProblems();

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

    const bool isFactoryRoot = rootName == factoryRootName;

    if (folder == factoryPresetFolder)
    {
        auto builtIn = root.getOrCreateChildWithName (presetType, nullptr);
        builtIn.copyPropertiesFrom (makeBuiltInPresetNode(), nullptr);
    }

    PresetFolderWalk walk (folder, root, [this] (const juce::String& line) { scanProblems.add (line); },
                           maxScanDepth, maxScanEntries);
    walk.run ([&] (const juce::File& file, juce::ValueTree node)
    {
        juce::ValueTree preset (presetType);
        preset.setProperty (pathProperty, file.getFullPathName(), nullptr);
        preset.setProperty (nameProperty, file.getFileNameWithoutExtension(), nullptr);
        preset.setProperty (factoryProperty, isFactoryRoot, nullptr);

        if (isFactoryRoot)
            factoryPresetsFound = true;

        const auto contents = StateReader::readFile (file, StateReader::maxStateBytes);

        if (contents.status != StateReader::FileContents::Status::read)
        {
            if (contents.status == StateReader::FileContents::Status::refused)
                scanProblems.add (file.getFullPathName() + ": " + contents.reason);
            return;
        }

        const auto header = StateReader::readPresetHeader (contents.bytes);

        if (header.outcome == StateReader::Outcome::refused)
            scanProblems.add (file.getFullPathName() + ": " + header.reason);

        if (header.outcome != StateReader::Outcome::read && header.outcome != StateReader::Outcome::foreign)
            return;

        preset.setProperty (authorProperty, header.author, nullptr);
        preset.setProperty (categoriesProperty, header.categories, nullptr);
        preset.setProperty (descriptionProperty, header.description, nullptr);

        if (header.outcome == StateReader::Outcome::read)
            node.appendChild (preset, nullptr);
    });

    // Where the bounds stopped the walk, in a line each: what is listed is only part of the folder.
    if (walk.stoppedIn != juce::File())
        scanLimits.add ("Preset scan stopped in " + walk.stoppedIn.getFullPathName() + ": more than "
                        + juce::String (maxScanEntries) + " files and folders below " + folder.getFullPathName()
                        + "; the rest is not listed");

    if (walk.foldersTooDeep > 0)
        scanLimits.add ("Preset scan stopped at " + walk.firstTooDeep.getFullPathName()
                        + (walk.foldersTooDeep > 1 ? " and " + juce::String (walk.foldersTooDeep - 1) + " other folders" : juce::String())
                        + ": more than " + juce::String (maxScanDepth) + " folder levels below " + folder.getFullPathName()
                        + "; deeper folders are not listed");

    sortFolderTree (root);
    return root;
}

void PresetManager::logScanProblems()
{
    if (scanProblems.isEmpty() && scanLimits.isEmpty())
        return;

    // One entry for the whole scan: each entry is written through to the disk, and a folder may
    // hold many files to pass over. Only the first few are named, so a scan that meets thousands
    // (a link to a huge tree) adds one entry of a few names, not an entry for each (the log shows
    // the entry's line breaks as \n, keeping it on one line).
    auto entry = scanLimits.joinIntoString ("\n");

    if (! scanProblems.isEmpty())
    {
        if (entry.isNotEmpty())
            entry << "\n";

        entry << "Preset scan passed over " << scanProblems.size() << (scanProblems.size() == 1 ? " entry:" : " entries:");
        for (int i = 0; i < juce::jmin (scanProblems.size(), maxLoggedScanProblems); ++i)
            entry << "\n  " << scanProblems[i];
        if (scanProblems.size() > maxLoggedScanProblems)
            entry << "\n  and " << (scanProblems.size() - maxLoggedScanProblems) << " more";
    }

    scanProblems.clear();
    scanLimits.clear();

    // Kept for later while no logger is current.
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (entry);
    else
        pendingLogEntry = entry;
}

void PresetManager::writePendingScanLog()
{
    if (const auto entry = std::exchange (pendingLogEntry, {}); entry.isNotEmpty())
        juce::Logger::writeToLog (entry);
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
