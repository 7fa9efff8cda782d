#pragma once

#include "quorvane/ModalWindow.h"

namespace quorvane
{
class PresetManager;
class ToastManager;

/** The dialog in which the user names and describes the current state before it is saved as a
    user preset. It hands the four texts to the preset manager and closes when the manager reports
    the saved preset, or when the user cancels. */
class SavePresetModal : public ModalWindow,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster
{
public:
    SavePresetModal (PresetManager& presetManager, ToastManager* toasts);
    ~SavePresetModal() override;

    void visibilityChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr const char* nameCharacters = "QWERTYUIOPASDFGHJKLZXCVBNM qwertyuiopasdfghjklzxcvbnm1234567890()_";
    static constexpr const char* categoryCharacters = "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm,";

    juce::TextEditor& getNameEditor() noexcept          { return nameEditor; }
    juce::TextEditor& getCategoriesEditor() noexcept    { return categoriesEditor; }
    juce::TextEditor& getDescriptionEditor() noexcept   { return descriptionEditor; }
    juce::TextEditor& getAuthorEditor() noexcept        { return authorEditor; }
    juce::TextButton& getSaveButton() noexcept          { return saveButton; }
    juce::TextButton& getCancelButton() noexcept        { return cancelButton; }

private:
    juce::TextButton cancelButton, saveButton;
    juce::Label nameLabel, categoriesLabel, descriptionLabel, authorLabel;
    juce::TextEditor nameEditor, categoriesEditor, descriptionEditor, authorEditor;
    PresetManager& presetManager;
    ToastManager* toasts = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetModal)
};
} // namespace quorvane
