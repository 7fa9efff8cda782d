#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{

/** A text button that reports right clicks to its owner instead of pressing, and can turn into an
    in-place text field to rename it.
*/
class BetterTextButton : public juce::TextButton
{
public:
    BetterTextButton();
    ~BetterTextButton() override;

    /** Starts renaming in place: the caption moves into a text field over the button. */
    void showTextEditor();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    /** Called with the button on a press of the right mouse button; does nothing by default. */
    std::function<void (BetterTextButton*)> onRightClick = [] (BetterTextButton*) {};
    /** Called whenever the rename field closes, with the text it holds: the typed text after return
        or loss of focus, the old text after escape. Does nothing by default.
    */
    std::function<void (BetterTextButton*, juce::String)> onTextEdited = [] (BetterTextButton*, juce::String) {};

protected:
    /** A label that reports the text of its editor as the editor closes: the label itself only
        takes over the typed text after its onEditorHide has run.
    */
    class EditLabel : public juce::Label
    {
    public:
        std::function<void (const juce::String&)> onEditorClosing;

    protected:
        void editorAboutToBeHidden (juce::TextEditor*) override;
    };

    EditLabel editLabel;
    juce::String textBeingEdited;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterTextButton)
};

} // namespace vesk
