#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quorvane
{
class PresetTree;

/** One folder of the preset index in the browser's tree. Presets are not items: the table next to
    the tree lists them. */
class PresetTreeItem : public juce::TreeViewItem
{
public:
    PresetTreeItem (juce::ValueTree folderNode, PresetTree* owner);
    ~PresetTreeItem() override;

    bool mightContainSubItems() override;
    void itemOpennessChanged (bool isNowOpen) override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getTooltip() override;

    /** One item per sub-folder of the node, in the index order. */
    void buildSubItems();
    void setNode (juce::ValueTree newNode);

    const juce::ValueTree& getNode() const noexcept   { return node; }

private:
    juce::ValueTree node;
    PresetTree* owner = nullptr;
    juce::String tooltip;
    bool hasSubFolders = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeItem)
};

/** The folder tree of the preset index: the "Factory" and "User" roots and their sub-folders. It
    keeps the index tree it was given, even after the preset manager has rescanned. */
class PresetTree : public juce::Component
{
public:
    PresetTree();
    ~PresetTree() override;

    void resized() override;

    /** Shows this index tree and selects its first folder ("Factory"), which reports it through
        onFolderSelected. */
    void setRootNode (juce::ValueTree newRoot);

    /** The white folder icon drawn in front of every folder name. */
    const juce::Drawable* getFolderIcon() const noexcept   { return folderIcon.get(); }

    std::function<void (juce::ValueTree)> onFolderSelected = [] (juce::ValueTree) {};

    juce::ValueTree rootNode;
    juce::TreeView treeView { juce::String() };
    std::unique_ptr<PresetTreeItem> rootItem;

private:
    std::unique_ptr<juce::Drawable> folderIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTree)
};
} // namespace quorvane
