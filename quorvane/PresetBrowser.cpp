/*
 * Keeps three views of the preset manager's index in step. The folder tree picks the folder the
 * table shows, the table loads a clicked preset through the manager, and the sidebar shows the
 * current preset and holds the category filter. The manager's load and save notifications come
 * back through followPresetManager, which refreshes the display and the selected row, or reloads
 * the whole index after a save while the browser is visible. The badges, the two toggles and
 * selectedCategories all feed applyCategoryFilter, which marks the badges, filters the table,
 * reselects the current row and enables Random.
 */
#include "quorvane/PresetBrowser.h"

#include "vesk/gui/VeskColourIds.h"

#include <cmath>

namespace quorvane
{
PresetBrowser::PresetBrowser (PresetManager& manager, ToastManager* toasts)
    : tableView (toasts),
      presetManager (manager)
{
    addAndMakeVisible (presetTree);
    addAndMakeVisible (tableView);
    addAndMakeVisible (presetDisplay);

    tableView.onPresetSelected = [this] (int index)
    {
        // The list box has already selected the clicked row; a load that fails sends no
        // notification, so the selection goes back to the preset that is still current.
        if (! presetManager.loadPreset (index))
            selectCurrentRow();

        // Refreshed either way, so the display matches whatever the manager now holds.
        refreshDisplay();
    };

    presetTree.onFolderSelected = [this] (juce::ValueTree folder)
    {
        // A new folder changes the rows, so the current preset's row is selected again and Random
        // is rechecked.
        tableView.setFolder (folder);
        tableView.selectRowForPresetIndex (presetManager.getCurrentPresetIndex());
        updateRandomButton();
    };

    // Only the table takes keys, so arrow keys move through presets rather than folders.
    presetTree.setWantsKeyboardFocus (false);
    tableView.setWantsKeyboardFocus (true);
    setOpaque (true);

    presetManager.addListener (this);

    addAndMakeVisible (filterLabel);
    filterLabel.setText ("Category Filter", juce::dontSendNotification);

    addAndMakeVisible (randomButton);
    randomButton.setButtonText ("Random");
    randomButton.setTooltip ("Random Preset: Select a random preset from the list");
    randomButton.onClick = [this] { loadRandomRow(); };

    showToggle.setTooltips ("Show: Show any presets which match the filter",
                            "Hide: Hide any presets which match the filter");
    addAndMakeVisible (showToggle);
    showToggle.onChange = [this]
    {
        // Show chosen means matching presets are shown; Hide chosen means they are hidden.
        showMatches = showToggle.isFirstSelected();
        applyCategoryFilter();
    };

    matchToggle.setTooltips ("All: Presets must match all categories",
                             "Any: Presets can match any category");
    addAndMakeVisible (matchToggle);
    matchToggle.onChange = [this]
    {
        matchAll = matchToggle.isFirstSelected();
        applyCategoryFilter();
    };

    // Tree from 200 to 400 px, preferring 200; divider fixed at 8 px; table from nothing up to the
    // full width, preferring 95 percent, since JUCE reads negative sizes as proportions.
    layoutManager.setItemLayout (0, 200.0, 400.0, 200.0);
    layoutManager.setItemLayout (1, 8.0, 8.0, 8.0);
    layoutManager.setItemLayout (2, 0.0, -1.0, -0.95);

    // Drawn as nothing by the look-and-feel: an invisible 8-px drag zone between tree and table.
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layoutManager, 1, true);
    addAndMakeVisible (*resizerBar);
}

PresetBrowser::~PresetBrowser()
{
    presetManager.removeListener (this);
}

//==============================================================================
void PresetBrowser::visibilityChanged()
{
    // Each time the browser is shown it reloads the index and gives keyboard focus to the table;
    // hiding it does nothing.
    if (! isVisible())
        return;

    showCurrentIndex();
    tableView.grabKeyboardFocus();
}

void PresetBrowser::showCurrentIndex()
{
    // The badges are rebuilt before the filter marks them, and resized runs last so newly created
    // badges get their bounds.
    presetTree.setRootNode (presetManager.getPresetTree());
    refreshDisplay();
    selectCurrentRow();
    rebuildCategoryBadges();
    applyCategoryFilter();
    resized();
}

void PresetBrowser::presetLoaded (Preset)  { followPresetManager (false); }
void PresetBrowser::presetSaved (Preset)   { followPresetManager (true); }

void PresetBrowser::followPresetManager (bool indexWasRescanned)
{
    // The preset manager tells its listeners on the message thread; should a notification ever
    // come from another thread (a host's program change), it is moved there before any component
    // is touched.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::Component::SafePointer<PresetBrowser> safeThis (this);
        juce::MessageManager::callAsync ([safeThis, indexWasRescanned]
        {
            if (safeThis != nullptr)
                safeThis->followPresetManager (indexWasRescanned);
        });
        return;
    }

    // A save rescans the index and renumbers the presets: an open browser takes the new index at
    // once, or its rows would load the presets that now hold their old numbers.
    if (indexWasRescanned && isVisible())
    {
        showCurrentIndex();
        return;
    }

    // A load, or a save while hidden, only moves the display and the selected row; a hidden
    // browser reloads the index when it is next shown.
    refreshDisplay();
    selectCurrentRow();
}

void PresetBrowser::refreshDisplay()
{
    presetDisplay.setPreset (presetManager.getCurrentPreset());
}

void PresetBrowser::selectCurrentRow()
{
    tableView.selectRowForPresetIndex (presetManager.getCurrentPresetIndex());
}

void PresetBrowser::setTreeRoot (juce::ValueTree tree)
{
    presetTree.setRootNode (tree);
    refreshDisplay();
    selectCurrentRow();
}

//==============================================================================
juce::StringArray PresetBrowser::collectCategories (const juce::Array<Preset>& presets)
{
    // Example: presets with "Bass" and then "bass, Lead" give "Bass" and "Lead".
    juce::StringArray categories;

    for (const auto& preset : presets)
    {
        categories.addArray (preset.categories);
        categories.removeDuplicates (true);
    }

    categories.sort (true);
    return categories;
}

void PresetBrowser::rebuildCategoryBadges()
{
    // Clearing deletes the old badges, which also takes them off this component.
    // selectedCategories is kept, so a filter survives the rebuild.
    categoryBadges.clear();

    for (const auto& category : collectCategories (presetManager.getPresetList()))
    {
        auto* badge = categoryBadges.add (new CategoryBadge (category));
        addAndMakeVisible (badge);
        badge->setTooltip ("Category Filter: Show only presets with a category of '" + category
                           + "'. Multiple filters can be selected. Right click to clear filters.");

        badge->onSelect = [this] (juce::String name)
        {
            // addIfNotAlreadyThere keeps the list free of duplicates if a badge reports selection
            // twice.
            selectedCategories.addIfNotAlreadyThere (name);
            applyCategoryFilter();
        };

        badge->onDeselect = [this] (juce::String name)
        {
            // Removal compares with case, matching the names the badges were built from.
            selectedCategories.removeString (name, false);
            applyCategoryFilter();
        };

        // A right-click on any badge clears the whole selection.
        badge->onRightClick = [this]
        {
            selectedCategories.clear();
            applyCategoryFilter();
        };
    }
}

void PresetBrowser::applyCategoryFilter()
{
    for (auto* badge : categoryBadges)
    {
        // Badges are re-marked from the list, so callers only need to change selectedCategories.
        badge->selected = selectedCategories.contains (badge->name);
        badge->repaint();
    }

    // Filtering can drop or restore the current preset's row, so the selection and Random are
    // updated after it.
    tableView.setFilter (selectedCategories, showMatches, matchAll);
    selectCurrentRow();
    updateRandomButton();
}

void PresetBrowser::updateRandomButton()
{
    // Enabled exactly while the table has a preset to choose from, whether a filter or an empty
    // folder emptied it.
    randomButton.setEnabled (! tableView.getRows().isEmpty());
}

void PresetBrowser::loadRandomRow()
{
    const auto& rows = tableView.getRows();
    if (rows.isEmpty())
        return;

    // The built-in "Initial Patch" is never a random choice: drawing it does nothing.
    const auto index = rows[juce::Random::getSystemRandom().nextInt (rows.size())].presetIndex;
    if (index > 0)
        presetManager.loadPreset (index);
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (findColour (vesk::ColourIds::background));

    g.setColour (findColour (vesk::ColourIds::panel));
    // One-pixel lines at the right edges of the tree and the table separate the three areas.
    g.fillRect (presetTree.getRight(), 0, 1, getHeight());
    g.fillRect (tableView.getRight(), 0, 1, getHeight());
}

void PresetBrowser::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Example: 900 wide gives a 200-px sidebar at x 705 that is 190 wide, and leaves 690 px for
    // tree, divider and table starting at x 5.
    const auto sidebar = w < 700 ? 150 : 200;
    const auto columnX = w - sidebar + 5;
    const auto columnWidth = sidebar - 10;
    const auto innerHeight = juce::jmax (0, h - 10);

    presetDisplay.setBounds (columnX, 5, columnWidth, innerHeight);

    juce::Component* columns[] = { &presetTree, resizerBar.get(), &tableView };
    // Laid out left to right, and each column is given the full inner height.
    layoutManager.layOutComponents (columns, 3, 5, 5, (w - 10) - sidebar, innerHeight, false, true);

    filterLabel.setVisible (! categoryBadges.isEmpty());

    if (categoryBadges.isEmpty())
    {
        // Nothing to filter: no label or switches, and Random stays in the sidebar rather than
        // over the corner of the tree.
        showToggle.setBounds ({});
        matchToggle.setBounds ({});
        randomButton.setBounds (columnX, h - 25, columnWidth, 20);
        repaint();
        return;
    }

    const juce::Font measuringFont (juce::FontOptions (14.0f));

    juce::FlexBox flow;
    flow.flexDirection = juce::FlexBox::Direction::row;
    flow.flexWrap = juce::FlexBox::Wrap::wrap;
    // Rows of badges are packed against the bottom of their area, which ends 55 px above the
    // bottom edge, so the badges grow upwards as categories are added.
    flow.alignContent = juce::FlexBox::AlignContent::flexEnd;
    flow.alignItems = juce::FlexBox::AlignItems::flexStart;
    flow.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto* badge : categoryBadges)
    {
        // Each badge is as wide as its name in 14-pt text plus 10 px, never narrower since the
        // minimum width is the same, 16 px high, with 2 px of space to its right and below.
        const auto width = std::ceil (juce::GlyphArrangement::getStringWidth (measuringFont, badge->name)) + 10.0f;
        flow.items.add (juce::FlexItem (*badge).withWidth (width).withHeight (16.0f)
                            .withMinWidth (width).withMinHeight (16.0f)
                            .withFlex (0.0f, 1.0f)
                            .withMargin ({ 0.0f, 2.0f, 2.0f, 0.0f }));
    }

    flow.performLayout (juce::Rectangle<int> (columnX, 5, columnWidth, juce::jmax (0, h - 60)));

    // The label sits 50 px above the top badge, and the toggles go 25 px below the label's top,
    // filling the gap before the badges.
    const auto firstBadgeTop = categoryBadges.getFirst()->getY();
    filterLabel.setBounds (columnX, firstBadgeTop - 50, columnWidth, 20);

    juce::FlexBox toggles;
    toggles.flexDirection = juce::FlexBox::Direction::row;
    toggles.flexWrap = juce::FlexBox::Wrap::noWrap;
    toggles.alignItems = juce::FlexBox::AlignItems::stretch;
    // The two toggles share the label's width equally, with a 20-px gap to the right of Show.
    toggles.items.add (juce::FlexItem (showToggle).withFlex (1.0f).withMargin ({ 0.0f, 20.0f, 0.0f, 0.0f }));
    toggles.items.add (juce::FlexItem (matchToggle).withFlex (1.0f));
    toggles.performLayout (juce::Rectangle<int> (filterLabel.getX(), filterLabel.getY() + 25, filterLabel.getWidth(), 16));

    // Random sits at the foot of the sidebar, 25 px above the bottom edge.
    randomButton.setBounds (columnX, h - 25, columnWidth, 20);
    repaint();
}
} // namespace quorvane
