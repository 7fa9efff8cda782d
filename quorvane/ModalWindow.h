#pragma once

#include "vesk/gui/Panel.h"

namespace quorvane
{
/** A dialog inside the editor: a full-size layer that dims everything under it and shows a titled
    box. A click beside the box closes the dialog, or beeps when it is not closable. */
class ModalWindow : public juce::Component
{
public:
    ModalWindow();
    ~ModalWindow() override;

    void setTitle (const juce::String& newTitle);
    juce::String getTitle() const                       { return title; }

    /** Places the box for content of the given inner height below the header; subclasses call it
        first in their resized(). */
    void layoutContent (int innerHeight);

    /** A 20-px row inside the box below its header; a negative width spans the inner width. */
    void placeRow (juce::Component& component, int dx, int dy, int width = -1);

    juce::Rectangle<int> getInnerBounds() const;
    juce::Rectangle<int> getContentBounds() const       { return contentBounds; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool closable = true;

protected:
    juce::String title { "Modal Window" };
    juce::Rectangle<int> contentBounds;
    int headerHeight = 50;
    int inset = 20;
    vesk::Panel contentPanel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalWindow)
};
} // namespace quorvane
