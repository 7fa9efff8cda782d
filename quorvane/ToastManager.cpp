/*
 * Shows a stack of message strips over the editor and keeps them until they are dismissed.
 * postMessage logs the text, with error types prefixed by displayedText, and then adds a Toast on
 * the message thread, either directly or through callAsync guarded by a weak reference. A Toast
 * sends a change message when its DISMISS field is clicked; the manager listens to every toast,
 * removes the sender and lays out the rest again. layoutToasts does nothing until the manager has
 * a parent, so posted toasts wait in the list and appear once the layer is parented and resized.
 */
#include "quorvane/ToastManager.h"

namespace quorvane
{
Toast::Toast (const juce::String& t, int ty, bool d)
    : text (t), type (ty), dismissable (d)
{
}

void Toast::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Error and fatalError share the error colour; any other type value, including one outside the
    // enum, falls to the message colour.
    const int colourId = (type == ToastType::error || type == ToastType::fatalError) ? toastErrorColourId
                       : type == ToastType::success                                 ? toastSuccessColourId
                                                                                     : toastMessageColourId;
    g.setColour (findColour (colourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (findColour (toastTextColourId));
    g.setFont (juce::FontOptions (16.0f));
    // The text is inset 5 px on each side, and jmax keeps the width and height at zero or more on
    // strips smaller than 10 px.
    g.drawText (text, juce::Rectangle<float> (5.0f, 5.0f, juce::jmax (0.0f, w - 10.0f), juce::jmax (0.0f, h - 10.0f)),
                juce::Justification::left, true);

    if (dismissable)
        g.drawText ("DISMISS", juce::Rectangle<float> (w - 70.0f, 0.0f, 60.0f, h), juce::Justification::centred, true);
}

void Toast::mouseDown (const juce::MouseEvent& e)
{
    // This hit test covers the right 70 px band where DISMISS is drawn. For example, on a 400 px
    // strip a rounded x of 331 or more sends the change message.
    if (dismissable && juce::roundToInt (e.position.x) > getWidth() - 70)
        sendChangeMessage();
}

//==============================================================================
ToastManager::ToastManager() = default;

ToastManager::~ToastManager()
{
    // Detaches from every toast before the OwnedArray deletes them, so no toast still lists the
    // manager while it is being destroyed.
    for (auto* toast : toastList)
        toast->removeChangeListener (this);
}

juce::String ToastManager::displayedText (const juce::String& text, int type)
{
    // For example, an error "Disk full" becomes "ERROR: Disk full", while success and message
    // texts pass through unchanged.
    return (type == ToastType::error || type == ToastType::fatalError) ? "ERROR: " + text : text;
}

void ToastManager::postMessage (const juce::String& text, int type, bool dismissable)
{
    const auto displayed = displayedText (text, type);
    // The log line is written on the calling thread at once, even if the toast is only added later
    // or never.
    juce::Logger::writeToLog (displayed);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        addToast (displayed, type, dismissable);
        return;
    }

    // Host threads (program changes, state restores) may post; components belong to the
    // message thread, so the toast is added there, if the layer still exists by then.
    juce::WeakReference<ToastManager> safeThis (this);
    juce::MessageManager::callAsync ([safeThis, displayed, type, dismissable]
    {
        if (auto* manager = safeThis.get())
            manager->addToast (displayed, type, dismissable);
    });
}

void ToastManager::addToast (const juce::String& displayed, int type, bool dismissable)
{
    auto* toast = toastList.add (new Toast (displayed, type, dismissable));
    toast->addChangeListener (this);
    layoutToasts();
}

void ToastManager::removeToast (int index)
{
    // An out-of-range index is ignored rather than asserted.
    if (! juce::isPositiveAndBelow (index, toastList.size()))
        return;

    toastList[index]->removeChangeListener (this);
    toastList.remove (index);
    layoutToasts();
}

void ToastManager::layoutToasts()
{
    // Without a parent, the toasts stay in the list unplaced, and resized lays them out once the
    // layer is added and sized.
    if (getParentComponent() == nullptr)
        return;

    for (int i = 0; i < toastList.size(); ++i)
    {
        auto* toast = toastList[i];
        toast->setVisible (true);
        if (toast->getParentComponent() != this)
            addChildComponent (toast);
        // Each strip is 50 px high at a 60 px pitch from y 20, so the third strip (i = 2) sits at
        // y 140. The width leaves a 10 px margin on each side.
        toast->setBounds (10, 20 + 60 * i, getWidth() - 20, 50);
    }

    // The empty layer is hidden, so it no longer dims the editor or takes its clicks.
    setVisible (! toastList.isEmpty());
    toFront (false);
}

void ToastManager::paint (juce::Graphics& g)
{
    toFront (false);
    // An alpha of 204 out of 255 gives black at 80% opacity behind the strips.
    g.fillAll (juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 204));
}

void ToastManager::resized()
{
    layoutToasts();
}

void ToastManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int i = 0; i < toastList.size(); ++i)
    {
        // Toasts are matched by pointer. A source that is not in the list removes nothing and only
        // triggers a relayout.
        if (toastList[i] == source)
        {
            toastList[i]->removeChangeListener (this);
            toastList.remove (i);
            break;
        }
    }
    layoutToasts();
}
} // namespace quorvane
