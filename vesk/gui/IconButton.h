#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk
{

/** A button that draws a black SVG icon over the look-and-feel's element background, recoloured at
    every paint to the text colour for its state. It clicks on mouse-down and reports right clicks.
*/
class IconButton : public juce::Button
{
public:
    /** svgData must be drawn in black; data that does not parse gives a button without an icon. */
    IconButton (const char* svgData, int svgDataSize, int iconMargin);
    ~IconButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Called on a press of the right mouse button. */
    std::function<void()> onRightClick;
    /** When set, the icon shows only while the button is toggled on. */
    bool iconOnlyWhenOn = false;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::unique_ptr<juce::Drawable> icon;
    int iconMargin = 5;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

/** An icon button that opens a file chooser on a click and accepts one dragged file with one of the
    given endings.
*/
class FileChooserIconButton : public IconButton,
                              public juce::FileDragAndDropTarget
{
public:
    FileChooserIconButton (const char* svgData, int svgDataSize, int iconMargin);
    ~FileChooserIconButton() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void (const juce::File&)> onFileChosen;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String startingLocation;
    juce::StringArray fileEndings;
    juce::String chooserTitle;

private:
    void openChooser();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileChooserIconButton)
};

} // namespace vesk
