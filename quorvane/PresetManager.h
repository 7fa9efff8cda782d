#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/Preset.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorvane
{
class QuorvaneProcessor;
class ToastManager;

/** The processor's preset service: the preset index built from the factory and user preset
    folders, the current preset, loading, saving and the built-in default state.

    Any thread may load presets or read the index (hosts change programs and ask for program names
    on their own threads). The index and the current preset are guarded by indexLock, which is only
    ever held for short copies and never while another lock is taken. A load runs under the
    processor's state lock, like a host state restore, so the two never interleave. Listeners are
    always told on the message thread. */
class PresetManager : private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void presetSaved (Preset) {}
        virtual void presetLoaded (Preset) {}
    };

    /** Asks the user for the file to save to, starting at the proposed file, and calls back with
        the choice (an empty file when the user cancelled). */
    using SaveFileChooser = std::function<void (const juce::File& proposedFile,
                                                std::function<void (const juce::File&)> onChosen)>;

    /** Asks the user whether an existing file may be overwritten and calls back with the
        answer (true: overwrite). */
    using OverwriteQuestion = std::function<void (const juce::File& existingFile,
                                                  std::function<void (bool)> onAnswered)>;

    PresetManager (QuorvaneProcessor& processor,
                   std::function<void (juce::ValueTree)>* stateHook,
                   ToastManager* toasts);
    ~PresetManager() override;

    //==============================================================================
    /** {user folder, factory folder} of a product. */
    static std::pair<juce::File, juce::File> getPresetFolders (const juce::String& productName);

    /** The root tag of preset files and host state: the product name lower-cased without blanks. */
    static juce::String getStateType();
    static juce::String getStateType (const juce::String& productName);

    /** Rebuilds the index tree and the flat list from both folders. Files that are not regular
        files within the size bound, or that the state reader refuses, are left out, all of them
        counted in one log entry that names the first few; each real folder is scanned once,
        however many links lead to it. The scan of each folder is bounded (maxScanDepth,
        maxScanEntries); where a bound stopped it is said in the same log entry. */
    void rescanPresets();

    /** Folders more than this many levels below a preset folder are not scanned. */
    static constexpr int maxScanDepth = 16;

    /** The scan of a preset folder stops after this many files and folders (links followed),
        far beyond any real collection. It bounds the walk, not the reading: each ".qpre" file met
        is still read, up to 1 MB, so a folder of thousands of large files takes as long as
        reading them (a link that leads to "/" takes tens of milliseconds). */
    static constexpr int maxScanEntries = 10000;

    /** A scan's log entry names at most this many of the files and folders it passed over. */
    static constexpr int maxLoggedScanProblems = 20;

    /** Writes the log entry of a scan that ran while no logger was current. */
    void writePendingScanLog();

    /** The root folder node of one preset folder ("Factory" or "User"), sorted. */
    juce::ValueTree buildFolderTree (const juce::File& folder, const juce::String& rootName);

    static void sortFolderTree (juce::ValueTree folderNode);

    /** Order inside a folder: the built-in "Initial Patch", other presets named "Initial Patch",
        the remaining presets by name, then sub-folders by name; names compare by code point. */
    static int comparePresetNodes (const juce::ValueTree& a, const juce::ValueTree& b);

    int getNumPresets() const;
    juce::ValueTree getPresetTree() const;
    juce::Array<Preset> getPresetList() const;
    juce::StringArray getAllCategories() const;

    /** The preset menu: item IDs are preset index + 1. */
    juce::PopupMenu buildPresetMenu() const;
    static juce::PopupMenu buildFolderMenu (const juce::ValueTree& folderNode);

    //==============================================================================
    /** Stores the current state as the built-in first preset "Initial Patch". */
    void captureDefaultState();

    /** Loads the preset with this index; false when nothing was loaded. */
    bool loadPreset (int index);

    /** Loads the built-in default state, as the built-in first preset does; used when there is no
        preset at all and the host still selects its one program. */
    bool loadDefaultState();

    /** The name of the built-in default state, "Initial Patch". */
    static juce::String getDefaultStateName();
    bool loadPreviousPreset();
    bool loadNextPreset();
    bool loadRandomPreset();

    int getCurrentPresetIndex() const;
    Preset getCurrentPreset() const;
    Preset getPresetByIndex (int index) const;

    /** Makes the first preset with exactly this path current (or the first entry), silently. */
    void selectPresetByPath (const juce::String& path);

    bool presetExists (const juce::String& name) const;
    bool userPresetExists (const juce::String& name) const;
    bool factoryPresetExists (const juce::String& name) const;

    //==============================================================================
    /** Captures the state now and asks for the target file; the file is written when the user
        has chosen it. Call on the message thread. */
    void savePreset (const juce::String& name, const juce::String& description,
                     const juce::String& categories, const juce::String& author);

    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name, const juce::String& description,
                                                       const juce::String& categories, const juce::String& author);

    /** Checks the user preset folder and creates it when missing; false only when it could not
        be created. */
    bool ensureUserPresetFolder();

    /** Replaces the dialog used to choose the save target (tests answer it directly). */
    void setSaveFileChooser (SaveFileChooser chooser)     { saveFileChooser = std::move (chooser); }

    /** Replaces the question asked before a save replaces a file that the chooser did not warn
        about (tests answer it directly). */
    void setOverwriteQuestion (OverwriteQuestion question) { overwriteQuestion = std::move (question); }

    /** The file proposed to the user for a preset name. */
    juce::File getProposedPresetFile (const juce::String& name) const;

    /** The chosen file with the ".qpre" extension it needs to be listed. */
    static juce::File withPresetExtension (const juce::File& chosen);

    /** The preset file's text: JUCE's default XML text format with CR LF line ends. */
    static juce::String presetXmlToText (const juce::XmlElement& xml);

    //==============================================================================
    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** Set once a scan of the factory folder met a ".qpre" file. */
    bool factoryPresetsFound = false;
    juce::File factoryPresetFolder;
    juce::File userPresetFolder;

private:
    enum class NotificationKind { loaded, saved };

    void indexPresets (juce::ValueTree root, juce::Array<Preset>& list) const;
    bool loadEntry (const Preset* entry);

    /** The index record of the built-in "Initial Patch": the default state, no file. */
    static Preset getBuiltInPreset();
    void finishSave (const juce::File& chosenFile, const juce::String& text);
    void writeChosenPreset (const juce::File& target, const juce::String& text);
    void askBeforeOverwriting (const juce::File& existingFile, std::function<void (bool)> onAnswered);
    void postError (const juce::String& text) const;
    void logScanProblems();
    void notifyListeners (NotificationKind kind, const Preset& preset);
    void deliverPendingNotifications();
    void handleAsyncUpdate() override;
    void launchNativeChooser (const juce::File& proposedFile, std::function<void (const juce::File&)> onChosen);

    QuorvaneProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    std::shared_ptr<juce::XmlElement> defaultState;
    Preset currentPreset;
    ToastManager* toasts = nullptr;
    std::function<void (juce::ValueTree)>* stateHook = nullptr;
    juce::ValueTree presetsTree;
    juce::Array<Preset> presetList;
    std::unique_ptr<juce::FileChooser> saveChooser;
    SaveFileChooser saveFileChooser;
    OverwriteQuestion overwriteQuestion;
    juce::ScopedMessageBox overwriteMessageBox;
    juce::ListenerList<Listener> listeners;

    /** Guards presetsTree, presetList and currentPreset. */
    mutable juce::CriticalSection indexLock;

    /** What the scan running now passed over and where its bounds stopped it, and the log entry
        of a scan that ran before a logger existed. */
    juce::StringArray scanProblems, scanLimits;
    juce::String pendingLogEntry;

    /** Notifications waiting for the message thread, in the order they happened. */
    juce::CriticalSection notificationLock;
    std::vector<std::pair<NotificationKind, Preset>> pendingNotifications;
    bool deliveringNotifications = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace quorvane
