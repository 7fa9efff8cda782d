#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvane
{
/** The kinds of toast; errors are prefixed "ERROR: ". */
enum ToastType
{
    error = 0,
    success = 1,
    message = 2,
    fatalError = 3
};

/** Colour IDs read by the toasts; the theme fills them. */
enum ToastColourIds
{
    toastErrorColourId   = 0x2000020,
    toastSuccessColourId = 0x2000021,
    toastMessageColourId = 0x2000022,
    toastTextColourId    = 0x2000023
};

/** One message strip. A click on its "DISMISS" field asks the manager to remove it. */
class Toast : public juce::Component,
              public juce::ChangeBroadcaster
{
public:
    Toast (const juce::String& text, int type, bool dismissable);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    const juce::String text;
    const int type;
    const bool dismissable;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};

/** The processor's message layer. It outlives editors: toasts posted while no editor shows the
    layer wait in it and appear when an editor gives the layer a parent and a size. While it holds
    toasts it covers the editor, dims it and takes its clicks. */
class ToastManager : public juce::Component,
                     public juce::ChangeListener
{
public:
    ToastManager();
    ~ToastManager() override;

    /** Logs the text at once from any thread; the component work happens on the message thread. */
    void postMessage (const juce::String& text, int type, bool dismissable);

    void showError (const juce::String& text)        { postMessage (text, ToastType::error, true); }
    void showMessage (const juce::String& text)      { postMessage (text, ToastType::message, true); }
    void showSuccess (const juce::String& text)      { postMessage (text, ToastType::success, true); }
    void showFatalError (const juce::String& text)   { postMessage (text, ToastType::fatalError, false); }

    void removeToast (int index);
    void layoutToasts();

    int getNumToasts() const noexcept               { return toastList.size(); }
    Toast* getToast (int index) const noexcept      { return toastList[index]; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    static juce::String displayedText (const juce::String& text, int type);

private:
    void addToast (const juce::String& displayed, int type, bool dismissable);

    juce::OwnedArray<Toast> toastList;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ToastManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToastManager)
};
} // namespace quorvane
