#include "quorvane/SavePresetModal.h"

#include "quorvane/PresetManager.h"

namespace quorvane
{
SavePresetModal::SavePresetModal (PresetManager& manager, ToastManager* toastManager)
    : presetManager (manager),
      toasts (toastManager)
{
    addAndMakeVisible (saveButton);
    saveButton.setButtonText ("Save");
    saveButton.addListener (this);

    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText ("Cancel");
    cancelButton.addListener (this);

    // The description's lines run on sideways instead of wrapping at the field's width: JUCE
    // wraps a run without blanks (CJK, emoji) by laying out the rest of the run again for every
    // line, at a cost that grows with the square of its length. The field is one row high.
    const auto setUp = [this] (juce::TextEditor& editor, bool multiLine)
    {
        addAndMakeVisible (editor);
        editor.setMultiLine (multiLine, false);
        editor.clear();
    };

    setUp (nameEditor, false);
    nameEditor.setInputRestrictions (40, nameCharacters);
    setUp (descriptionEditor, true);
    descriptionEditor.setInputRestrictions (Preset::maxDescriptionLength);
    // One row high: a scroll bar would cover the row, and the view follows the caret anyway.
    descriptionEditor.setScrollbarsShown (false);
    // The displays beneath the dialog repaint 30 times a second; the text is not laid out and
    // drawn again with them.
    descriptionEditor.setBufferedToImage (true);
    setUp (categoriesEditor, false);
    categoriesEditor.setInputRestrictions (100, categoryCharacters);
    setUp (authorEditor, false);
    authorEditor.setInputRestrictions (100, nameCharacters);

    const auto addLabel = [this] (juce::Label& label, const juce::String& text)
    {
        addAndMakeVisible (label);
        label.setText (text, juce::dontSendNotification);
    };

    addLabel (nameLabel, "Name");
    addLabel (categoriesLabel, "Categories");
    addLabel (descriptionLabel, "Description");
    addLabel (authorLabel, "Author");

    setTitle ("Save Preset");
}

SavePresetModal::~SavePresetModal()
{
    saveButton.removeListener (this);
    cancelButton.removeListener (this);
}

void SavePresetModal::resized()
{
    layoutContent (180);

    const auto x = contentBounds.getX() + inset;
    const auto y = contentBounds.getY() + inset;
    const auto iw = juce::jmax (0, contentBounds.getWidth() - 2 * inset);

    nameLabel.setBounds (x, y + 50, iw, 20);
    nameEditor.setBounds (x, y + 70, iw, 20);
    descriptionLabel.setBounds (x, y + 100, iw, 20);
    descriptionEditor.setBounds (x, y + 120, iw, 20);
    categoriesLabel.setBounds (x, y + 150, 160, 20);
    categoriesEditor.setBounds (x, y + 170, 160, 20);
    authorLabel.setBounds (x + 180, y + 150, 160, 20);
    authorEditor.setBounds (x + 180, y + 170, 160, 20);
    cancelButton.setBounds (x, y + 210, 150, 20);
    saveButton.setBounds (x + iw - 150, y + 210, 150, 20);
}

void SavePresetModal::visibilityChanged()
{
    if (! isVisible())
        return;

    if (! presetManager.ensureUserPresetFolder())
    {
        setVisible (false);
        return;
    }

    nameEditor.clear();
    categoriesEditor.clear();
    descriptionEditor.clear();

    const auto current = presetManager.getCurrentPreset();

    if (current.name != "Initial Patch")
    {
        nameEditor.setText (current.name, true);
        categoriesEditor.setText (current.categories.joinIntoString (","), true);
        descriptionEditor.setText (Preset::shownDescription (current.description), true);
    }

    saveButton.toFront (false);
    cancelButton.toFront (false);
}

void SavePresetModal::buttonClicked (juce::Button* b)
{
    if (b == &cancelButton)
    {
        setVisible (false);
        return;
    }

    if (b == &saveButton)
        presetManager.savePreset (nameEditor.getText(), descriptionEditor.getText(),
                                  categoriesEditor.getText(), authorEditor.getText());
}
} // namespace quorvane
