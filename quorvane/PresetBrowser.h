#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/CategoryBadge.h"
#include "quorvane/FilterOptionsToggle.h"
#include "quorvane/PresetDisplay.h"
#include "quorvane/PresetManager.h"
#include "quorvane/PresetTableView.h"
#include "quorvane/PresetTree.h"

#include <memory>

namespace quorvane
{
/** The editor's preset browser: the folder tree of the preset index, behind a draggable divider
    the table of the presets below the chosen folder, and a sidebar with the current preset's
    details, the category filter and a "Random" button. A click on a row or an arrow key loads that
    preset. The filter selection lives as long as the browser (the editor), so it survives closing
    and reopening it. */
class PresetBrowser : public juce::Component,
                      public PresetManager::Listener
{
public:
    /** The toast layer tells the user when a preset's folder could not be opened. */
    PresetBrowser (PresetManager&, ToastManager* toasts);
    ~PresetBrowser() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void presetLoaded (Preset) override;
    void presetSaved (Preset) override;

    void refreshDisplay();
    void selectCurrentRow();
    void setTreeRoot (juce::ValueTree);

    /** Re-marks the badges, filters the table and selects the current preset's row. */
    void applyCategoryFilter();

    /** One badge per category of the preset list: duplicates ignoring case dropped (the first
        spelling in index order stays), sorted ignoring case. */
    static juce::StringArray collectCategories (const juce::Array<Preset>& presets);

    const juce::StringArray& getSelectedCategories() const noexcept   { return selectedCategories; }
    int getNumCategoryBadges() const noexcept                         { return categoryBadges.size(); }
    CategoryBadge* getCategoryBadge (int i) const noexcept            { return categoryBadges[i]; }

    PresetTree& getFolderTree() noexcept                             { return presetTree; }
    PresetTableView& getTableView() noexcept                          { return tableView; }
    PresetDisplay& getPresetDisplay() noexcept                        { return presetDisplay; }
    juce::Label& getFilterLabel() noexcept                            { return filterLabel; }
    juce::TextButton& getRandomButton() noexcept                      { return randomButton; }
    FilterOptionsToggle& getShowToggle() noexcept                     { return showToggle; }
    FilterOptionsToggle& getMatchToggle() noexcept                    { return matchToggle; }
    juce::StretchableLayoutResizerBar& getResizerBar() noexcept       { return *resizerBar; }

private:
    void showCurrentIndex();
    void rebuildCategoryBadges();
    void loadRandomRow();
    void updateRandomButton();
    void followPresetManager (bool indexWasRescanned);

    PresetTree presetTree;
    PresetTableView tableView;
    PresetDisplay presetDisplay;
    PresetManager& presetManager;
    juce::Label filterLabel;
    juce::OwnedArray<CategoryBadge> categoryBadges;
    juce::StringArray selectedCategories;
    juce::TextButton randomButton;
    FilterOptionsToggle showToggle { "Show", "Hide" };
    FilterOptionsToggle matchToggle { "All", "Any" };
    bool showMatches = true;
    bool matchAll = true;
    juce::StretchableLayoutManager layoutManager;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace quorvane
