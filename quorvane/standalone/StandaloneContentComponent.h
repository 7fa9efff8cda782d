#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace quorvane
{
class StandaloneWindow;

/** The content of the standalone window: the processor's editor inside a margin, and in the top
    margin a strip with the options menu, the play head's time signature, tempo and position, Play
    and Stop, buttons that centre and size the window, and the menu of loops to play. */
class StandaloneContentComponent : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::ComponentListener,
                                   private juce::Timer
{
public:
    explicit StandaloneContentComponent (StandaloneWindow& ownerWindow);
    ~StandaloneContentComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::Rectangle<int> getSizeToContainEditor() const;
    juce::ComponentBoundsConstrainer* getEditorConstrainer() const;
    juce::AudioProcessorEditor* getEditor() const noexcept   { return editor.get(); }

    /** The audio folder's files as a menu; choosing one makes it the loop. */
    void showLoopFileMenu();

    /** The menu showLoopFileMenu shows, of this folder: an item of getLoopMenuItems for each
        file, which is read away from the message thread when it is chosen and then becomes the
        loop (loadLoopFileInBackground). */
    juce::PopupMenu makeLoopFileMenu (const juce::File& folder);

    /** The loop menu's text for a file: its name without the extension. */
    static juce::String getLoopMenuItemName (const juce::String& fullPath);

    struct LoopMenuItem
    {
        juce::File file;
        juce::String text;
    };

    /** The loop menu of a folder: its files in the order the folder lists them, without hidden
        ones (a name that starts with "."), each named by getLoopMenuItemName, or by its whole
        name where two items would read the same. */
    static std::vector<LoopMenuItem> getLoopMenuItems (const juce::File& folder);

    /** Reads the play head into the strip's labels; the timer calls it every 33 ms. */
    void updateTransportDisplay();

    int getMargin() const noexcept                           { return margin; }

    StandaloneWindow& owner;

    juce::TextButton optionsButton, playButton, stopButton, centreButton, sizeButton, audioFileButton;
    juce::Label timeSignatureLabel, bpmLabel, beatLabel, barLabel, tickLabel;

private:
    void timerCallback() override;
    void fitToEditor();
    void showOptionsMenu();
    void handleMenuResult (int result);
    static void menuCallback (int result, StandaloneContentComponent* component);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool preventResizingEditor = false;
    int margin = 30;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContentComponent)
};
} // namespace quorvane
