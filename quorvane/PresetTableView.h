#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/DesktopOpener.h"
#include "quorvane/Preset.h"

#include <functional>

namespace quorvane
{
class ToastManager;

/** The browser's table of the presets below one folder, narrowed by the category filter. A click
    on a row, or an arrow key, asks for that preset through onPresetSelected; the selection itself
    follows the preset that is then current. A row's menu opens the folder that holds its preset
    in the desktop's file manager, and tells through the toast layer when that failed. */
class PresetTableView : public juce::Component,
                        public juce::TableListBoxModel
{
public:
    enum ColumnIds
    {
        nameColumn = 2,
        authorColumn = 3,
        categoriesColumn = 4,
        descriptionColumn = 5
    };

    explicit PresetTableView (ToastManager* toasts);
    ~PresetTableView() override;

    /** Lists every preset below the folder node, depth first in the index order. */
    void setFolder (const juce::ValueTree& folderNode);

    /** Keeps the presets of the folder that pass the category filter. */
    void filterRows();
    void setFilter (const juce::StringArray& categories, bool showMatches, bool matchAll);

    /** Whether a preset with these categories passes the filter (no category selected: all do). */
    static bool passesFilter (const juce::StringArray& presetCategories, const juce::StringArray& selected,
                              bool showMatches, bool matchAll);

    /** Selects the first row of that preset, or no row when none shows it. */
    void selectRowForPresetIndex (int index);

    /** The presetIndex of a random row; -1 without rows. */
    int getRandomPresetIndex() const;

    const juce::Array<Preset>& getRows() const noexcept   { return rows; }

    //==============================================================================
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;

    static juce::String cellText (const Preset&, int columnId);

    std::function<void (int)> onPresetSelected = [] (int) {};

    juce::TableListBox table { juce::String(), this };

private:
    void showRowMenu (int rowNumber);

    juce::Array<Preset> allPresets, rows;
    juce::StringArray selectedCategories;
    bool showMatches = true;
    bool matchAll = true;
    ToastManager* toasts = nullptr;

    /** Opens a preset's folder; a failure it finds after the view is gone is not told. */
    DesktopOpener folderOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTableView)
};
} // namespace quorvane
