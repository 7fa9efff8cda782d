/*
 * Turns a TextButton into one that sends right clicks to onRightClick instead of pressing, and
 * that can be renamed in place through a hidden EditLabel covering its whole area.
 * showTextEditor() moves the caption into the label and opens its editor. As the editor closes,
 * EditLabel reports the text it holds, and the button forwards that text to onTextEdited.
 */
#include "vesk/gui/BetterTextButton.h"

namespace vesk
{

void BetterTextButton::EditLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    juce::Label::editorAboutToBeHidden (editor);

    // This runs after the base class but before the label copies the editor's text in; without an
    // editor it falls back to the label's own text.
    if (onEditorClosing)
        onEditorClosing (editor != nullptr ? editor->getText() : getText());
}

BetterTextButton::BetterTextButton()
{
    addChildComponent (editLabel);
    editLabel.setText ({}, juce::dontSendNotification);
    editLabel.setEditable (true, false, false);
    editLabel.setJustificationType (juce::Justification::centred);
    editLabel.onEditorShow = [this]
    {
        if (auto* editor = editLabel.getCurrentTextEditor())
            editor->setJustification (juce::Justification::centred);
    };
    editLabel.onEditorClosing = [this] (const juce::String& text)
    {
        if (onTextEdited)
            onTextEdited (this, text);
    };

    setBufferedToImage (true);
}

BetterTextButton::~BetterTextButton() = default;

void BetterTextButton::showTextEditor()
{
    textBeingEdited = getButtonText();
    // The caption is cleared so it is not drawn under the edit field; nothing in this class puts
    // it back.
    setButtonText ({});
    editLabel.setText (textBeingEdited, juce::sendNotification);
    editLabel.setVisible (true);
    editLabel.showEditor();
}

void BetterTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (this);

        return;
    }

    juce::TextButton::mouseDown (e);
}

void BetterTextButton::mouseDrag (const juce::MouseEvent& e)
{
    // Right-button drags and releases are swallowed as well, so the base class never sees half a
    // click after mouseDown() returned early.
    if (! e.mods.isRightButtonDown())
        juce::TextButton::mouseDrag (e);
}

void BetterTextButton::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::TextButton::mouseUp (e);
}

void BetterTextButton::resized()
{
    juce::TextButton::resized();
    editLabel.setBounds (getLocalBounds());
}

} // namespace vesk
