/*
 * Shows the presets below one folder node of the index as a table of name, author, categories and
 * description, filtered by category. setFolder flattens the folder's subtree into allPresets, and
 * filterRows copies the presets that pass the current filter into rows, which every table callback
 * reads. Each change of folder or filter therefore goes through filterRows before the table
 * repaints. Clicks and the up and down keys only hand the chosen preset's index to
 * onPresetSelected; selectRowForPresetIndex maps an index back to a row. A right-click offers to
 * reveal the preset's file.
 */
#include "quorvane/PresetTableView.h"

#include "quorvane/FolderReveal.h"
#include "vesk/gui/VeskColourIds.h"

namespace quorvane
{
PresetTableView::PresetTableView (ToastManager* toastManager)
    : toasts (toastManager)
{
    addAndMakeVisible (table);

    // Visible, resizable, draggable and on the header's column menu; not sortable.
    constexpr int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                        | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;

    auto& header = table.getHeader();
    // Name starts at 150 pixels and the others at 100; each column keeps at least 100, and -1
    // leaves its width without a maximum.
    header.addColumn ("Name", nameColumn, 150, 100, -1, flags);
    header.addColumn ("Author", authorColumn, 100, 100, -1, flags);
    header.addColumn ("Categories", categoriesColumn, 100, 100, -1, flags);
    header.addColumn ("Description", descriptionColumn, 100, 100, -1, flags);

    // The arrow keys are this view's: the list box would move its selection without loading.
    table.setWantsKeyboardFocus (false);
}

PresetTableView::~PresetTableView() = default;

//==============================================================================
void PresetTableView::setFolder (const juce::ValueTree& folderNode)
{
    // Cleared first so a second call replaces the list instead of adding to it.
    allPresets.clear();

    // Presets in nested folders join one flat list, in the order the tree holds them.
    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& node)
    {
        for (const auto& child : node)
        {
            if (child.hasType ("preset"))
            {
                Preset preset;
                preset.fromValueTree (child);
                allPresets.add (preset);
            }
            else
            {
                walk (child);
            }
        }
    };

    walk (folderNode);
    filterRows();
}

// With selected {Bass, Lead} and a preset's {Bass}, missing ends as {Lead}. "All" with show is
// then false, and "any" with show is true (1 < 2). With show off, "any" passes only presets
// holding none of the selected, where missing keeps its full size.
bool PresetTableView::passesFilter (const juce::StringArray& presetCategories, const juce::StringArray& selected,
                                    bool show, bool all)
{
    if (selected.isEmpty())
        return true;

    // removeString is case-sensitive here and drops every copy, so a category must match exactly
    // to count.
    auto missing = selected;
    for (const auto& category : presetCategories)
        missing.removeString (category, false);

    if (all)
        return show ? missing.isEmpty() : ! missing.isEmpty();

    return show ? missing.size() < selected.size() : missing.size() == selected.size();
}

void PresetTableView::filterRows()
{
    // clearQuick keeps the array's storage for the refill.
    rows.clearQuick();

    for (const auto& preset : allPresets)
        if (passesFilter (preset.categories, selectedCategories, showMatches, matchAll))
            rows.add (preset);

    table.updateContent();
    table.repaint();
}

void PresetTableView::setFilter (const juce::StringArray& categories, bool show, bool all)
{
    selectedCategories = categories;
    showMatches = show;
    matchAll = all;
    filterRows();
}

void PresetTableView::selectRowForPresetIndex (int index)
{
    for (int row = 0; row < rows.size(); ++row)
    {
        if (rows.getReference (row).presetIndex == index)
        {
            table.selectRow (row);
            return;
        }
    }

    // The preset is not among the filtered rows, so no row stays highlighted for it.
    table.deselectAllRows();
}

int PresetTableView::getRandomPresetIndex() const
{
    if (rows.isEmpty())
        return -1;

    // nextInt (n) gives 0 to n - 1, so any shown row may be picked; -1 above means there is none.
    return rows[juce::Random::getSystemRandom().nextInt (rows.size())].presetIndex;
}

//==============================================================================
bool PresetTableView::keyPressed (const juce::KeyPress& key)
{
    const auto selected = table.getSelectedRow();

    // With no selection the key is not used and passes on to other components.
    if (selected < 0)
        return false;

    if (key.getKeyCode() == juce::KeyPress::upKey)
    {
        // At either end the key is left unused rather than wrapping around.
        if (selected == 0)
            return false;

        onPresetSelected (rows[selected - 1].presetIndex);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::downKey)
    {
        if (selected >= getNumRows() - 1)
            return false;

        onPresetSelected (rows[selected + 1].presetIndex);
        return true;
    }

    return false;
}

void PresetTableView::resized()
{
    table.setBounds (getLocalBounds());

    auto& header = table.getHeader();
    const auto w = getWidth();

    // Below 400 pixels, name and author shrink to 140 and 70 and description is hidden.
    if (w < 400)
    {
        header.setColumnWidth (nameColumn, 140);
        header.setColumnWidth (authorColumn, 70);
        header.setColumnVisible (descriptionColumn, false);
    }
    else
    {
        // Description takes the rest; once hidden by a narrow layout it stays hidden until the
        // user shows it again from the header's column menu.
        const auto rest = w - header.getColumnWidth (nameColumn) - header.getColumnWidth (authorColumn)
                            - header.getColumnWidth (categoriesColumn);
        // At 600 pixels with columns of 150, 100 and 100, description gets the remaining 250.
        header.setColumnWidth (descriptionColumn, rest);
    }
}

//==============================================================================
int PresetTableView::getNumRows()
{
    // The empty table keeps one row for its message.
    return juce::jmax (1, rows.size());
}

void PresetTableView::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    // With no presets, the single row from getNumRows carries the message instead of a selection
    // fill.
    if (rows.isEmpty())
    {
        g.setColour (findColour (vesk::ColourIds::text));
        g.drawFittedText ("No presets found", 0, 0, width, height, juce::Justification::centred, 1);
        return;
    }

    if (rowIsSelected)
        g.fillAll (findColour (vesk::ColourIds::themePrimary));
}

juce::String PresetTableView::cellText (const Preset& preset, int columnId)
{
    switch (columnId)
    {
        case nameColumn:        return preset.name;
        case authorColumn:      return preset.author;
        case categoriesColumn:  return preset.categories.joinIntoString (", ");
        case descriptionColumn: return Preset::shownDescription (preset.description);
        default:                return {};
    }
}

void PresetTableView::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // This also skips the message row of an empty table, which has no preset behind it.
    if (rows.isEmpty() || ! juce::isPositiveAndBelow (rowNumber, rows.size()))
        return;

    g.setColour (findColour (vesk::ColourIds::highlightedText));
    // Text starts 4 pixels in from the cell's left edge and is cut with an ellipsis when too long.
    g.drawText (cellText (rows.getReference (rowNumber), columnId), juce::Rectangle<int> (4, 0, width - 4, height),
                juce::Justification::centredLeft, true);
}

void PresetTableView::cellClicked (int rowNumber, int, const juce::MouseEvent& e)
{
    // The message row of an empty table does nothing when clicked.
    if (rows.isEmpty())
        return;

    if (e.mods.isPopupMenu())
    {
        showRowMenu (rowNumber);
        return;
    }

    if (juce::isPositiveAndBelow (rowNumber, rows.size()))
        onPresetSelected (rows.getReference (rowNumber).presetIndex);
}

void PresetTableView::showRowMenu (int rowNumber)
{
    juce::PopupMenu menu;

    // The menu outlives this call and may outlive the view (the editor can close while it is
    // open): its action checks that the view still exists and looks the row up only then.
    juce::Component::SafePointer<PresetTableView> safeThis (this);
    menu.addItem ("Reveal location", [safeThis, rowNumber]
    {
        if (safeThis == nullptr)
            return;

        // The row is looked up in the rows as they stand when the item is chosen; an index out of
        // range gives an empty preset.
        const auto preset = juce::isPositiveAndBelow (rowNumber, safeThis->rows.size())
                                ? safeThis->rows.getReference (rowNumber)
                                : Preset();

        // The built-in Initial Patch has no path, so nothing is revealed for it.
        if (preset.path.isNotEmpty())
            revealInFileManager (safeThis->folderOpener, juce::File (preset.path), safeThis->toasts);
    });

    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition().withParentComponent (this));
}
} // namespace quorvane
