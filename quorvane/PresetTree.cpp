/*
 * Shows the folders of a preset index as a tree, one PresetTreeItem per node that is not of type
 * "preset". An item builds its sub-items only while it is open and drops them when it closes, so a
 * folder's children are read from the node each time it opens. Selecting an item passes its node
 * to the owner's onFolderSelected. setRootNode reuses the existing root item, opens it, selects
 * its first folder and shows the open/close buttons only when one of the first two folders has
 * sub-folders.
 */
#include "quorvane/PresetTree.h"

#include "quorvane/Preset.h"
#include "quorvane/PresetKeys.h"
#include "quorvane/QuorvaneBinaryData.h"
#include "vesk/gui/VeskColourIds.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

namespace quorvane
{
namespace
{
    const juce::Identifier presetType ("preset");

    bool isFolder (const juce::ValueTree& node)
    {
        // Any node type other than "preset" counts as a folder.
        return ! node.hasType (presetType);
    }
}

//==============================================================================
PresetTreeItem::PresetTreeItem (juce::ValueTree folderNode, PresetTree* ownerTree)
    : node (std::move (folderNode)),
      owner (ownerTree)
{
    // Set once here from the node given at construction.
    for (const auto& child : node)
        if (isFolder (child))
            hasSubFolders = true;

    // Only nodes whose type starts with "f_" get a tooltip; the others keep an empty one.
    if (node.getType().toString().startsWith ("f_"))
        tooltip = Preset::shownDescription (node.getProperty (presetkeys::descriptionProperty).toString());

    // The factory root shows its sub-folders from the start; the user root starts closed.
    if (node.hasType ("f_factory"))
        setOpen (true);
}

PresetTreeItem::~PresetTreeItem() = default;

bool PresetTreeItem::mightContainSubItems()
{
    return hasSubFolders;
}

void PresetTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // Closing frees the sub-items; opening again rebuilds them from the node.
    if (isNowOpen)
        buildSubItems();
    else
        clearSubItems();
}

void PresetTreeItem::buildSubItems()
{
    // Cleared first so that a rebuild never leaves two items for one folder.
    clearSubItems();

    for (const auto& child : node)
        if (isFolder (child))
            addSubItem (new PresetTreeItem (child, owner));
}

void PresetTreeItem::setNode (juce::ValueTree newNode)
{
    node = std::move (newNode);
    buildSubItems();
}

void PresetTreeItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && owner != nullptr)
        owner->onFolderSelected (node);
}

juce::String PresetTreeItem::getTooltip()
{
    return tooltip;
}

void PresetTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    // The folder name is preferred; a node without one shows its name property.
    auto text = node.getProperty (presetkeys::folderNameProperty).toString();
    if (text.isEmpty())
        text = node.getProperty (presetkeys::nameProperty).toString();

    if (auto* view = getOwnerView())
        g.setColour (view->findColour (vesk::ColourIds::highlightedText));

    // The text starts after a square as wide as the row is high, plus 4: for a row 24 high it
    // starts at x 28.
    g.drawText (text, juce::Rectangle<int> (height + 4, 0, width - height - 4, height),
                juce::Justification::centredLeft, true);

    if (owner == nullptr || owner->getFolderIcon() == nullptr)
        return;

    // The icon is inset by 5 on each side: a row 24 high gets a 14 by 14 icon at (5, 5); jmax
    // keeps the side at 0 or more on rows under 10 high.
    const auto side = (float) juce::jmax (0, height - 10);
    owner->getFolderIcon()->drawWithin (g, { 5.0f, 5.0f, side, side }, juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
PresetTree::PresetTree()
{
    folderIcon = juce::Drawable::createFromImageData (BinaryData::folder_svg, (size_t) BinaryData::folder_svgSize);
    if (folderIcon != nullptr)
        vesk::VeskLibLookAndFeel::recolourIcon (*folderIcon, juce::Colours::white);

    addAndMakeVisible (treeView);
    treeView.setDefaultOpenness (false);
    treeView.setMultiSelectEnabled (false);
    treeView.setRootItemVisible (false);

    // The arrow keys belong to the preset table; the tree's view and its viewport would take
    // them for moving between folders.
    setWantsKeyboardFocus (false);
    treeView.setWantsKeyboardFocus (false);
    if (auto* viewport = treeView.getViewport())
        viewport->setWantsKeyboardFocus (false);
}

PresetTree::~PresetTree()
{
    // rootItem is destroyed before treeView, so the view must stop pointing at it first.
    treeView.setRootItem (nullptr);
}

void PresetTree::resized()
{
    treeView.setBounds (getLocalBounds());
}

void PresetTree::setRootNode (juce::ValueTree newRoot)
{
    rootNode = std::move (newRoot);

    // The same item object stays the one the tree view holds.
    if (rootItem != nullptr)
        rootItem->setNode (rootNode);
    else
        rootItem = std::make_unique<PresetTreeItem> (rootNode, this);

    treeView.setRootItem (rootItem.get());
    rootItem->setOpen (true);

    // Selecting with deselectOthers runs itemSelectionChanged, which reports the folder through
    // onFolderSelected.
    if (auto* first = rootItem->getSubItem (0))
        first->setSelected (true, true);

    if (rootItem->getNumSubItems() > 1)
    {
        const auto folderHasSubFolders = [this] (int i)
        {
            return rootItem->getSubItem (i)->mightContainSubItems();
        };

        // Only the first two folders are checked.
        const auto showButtons = folderHasSubFolders (0) || folderHasSubFolders (1);
        if (treeView.areOpenCloseButtonsVisible() != showButtons)
            treeView.setOpenCloseButtonsVisible (showButtons);
    }
}
} // namespace quorvane
