/*
 * Builds the main window, its plug-in holder and its content, then places the window at the stored
 * position pulled onto a display, or centres it on the main display. On destruction it writes its
 * position back, stops playback, and tears the content down before the holder. Some window
 * managers put the window lower and further right by the size of their frame, so a 100 ms timer
 * and moved() keep calling checkPlacement. They do so for up to placementCheckMs, cut to
 * framedPlacementMs once a frame is known, and move the window back when it is found offset.
 * resetToDefaultState removes the content and the processor, then rebuilds them in reverse order.
 */
#include "quorvane/standalone/StandaloneWindow.h"

#include "quorvane/standalone/StandaloneContentComponent.h"
#include "quorvane/standalone/StandaloneSettingsKeys.h"

namespace quorvane
{
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                    juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                    const juce::String& preferredDefaultDeviceName,
                                    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                    const juce::Array<PluginInOuts>& constrainToConfiguration)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setConstrainer (&decoratorConstrainer);
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    pluginHolder = std::make_unique<StandalonePluginHolder> (settingsToUse, takeOwnershipOfSettings,
                                                             preferredDefaultDeviceName, preferredSetupOptions,
                                                             constrainToConfiguration);
    // setContentOwned sizes the window to fit its content, so getWidth and getHeight below already
    // give the content's size.
    updateContent();

    const auto initialBounds = getInitialBounds (pluginHolder->settings.get(), getWidth(), getHeight());

    if (getConstrainer() != nullptr)
        setBoundsConstrained (initialBounds);
    else
        setBounds (initialBounds);

    // Records where the window was put and until when to watch it, and then polls checkPlacement
    // every 100 ms.
    placedAt = getPosition();
    placementCheckEnd = juce::Time::getMillisecondCounter() + placementCheckMs;
    placementCheck.startTimer (100);

    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue (standalonekeys::windowX, getX());
        props->setValue (standalonekeys::windowY, getY());
    }

    // Audio stops first. The content and the constrainer's pointer to it go before the holder, so
    // nothing shown refers to a destroyed processor.
    pluginHolder->stopPlaying();
    clearContentComponent();
    decoratorConstrainer.setMainContentComponent (nullptr);
    pluginHolder = nullptr;
}

juce::Rectangle<int> StandaloneWindow::getInitialBounds (juce::PropertySet* settings, int width, int height)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    // With no display known, the window keeps its size at the origin.
    if (displays.displays.isEmpty())
        return { width, height };

    if (settings != nullptr)
    {
        const auto x = settings->getIntValue (standalonekeys::windowX, noStoredPosition);
        const auto y = settings->getIntValue (standalonekeys::windowY, noStoredPosition);

        if (x != noStoredPosition && y != noStoredPosition)
        {
            if (const auto* display = displays.getDisplayForRect ({ x, y, width, height }))
            {
                const auto area = display->userArea;
                // Example: user area from 0 to 1920, width 800, stored x 1500 gives jlimit (0,
                // 1120, 1500) = 1120. A window wider than the area gets an upper bound of jmax (0,
                // negative) = 0, so it starts at the area's left edge.
                return { juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - width), x),
                         juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - height), y),
                         width, height };
            }
        }
    }

    const auto area = displays.getPrimaryDisplay()->userArea;
    // Example: a 1920 x 1080 area and an 800 x 600 window give (560, 240).
    return { area.getX() + area.getWidth() / 2 - width / 2, area.getY() + area.getHeight() / 2 - height / 2, width, height };
}

StandaloneContentComponent* StandaloneWindow::getContent() const
{
    return dynamic_cast<StandaloneContentComponent*> (getContentComponent());
}

void StandaloneWindow::updateContent()
{
    // The constrainer gets the raw pointer before the window takes ownership of the content.
    auto* content = new StandaloneContentComponent (*this);
    decoratorConstrainer.setMainContentComponent (content);
    setContentOwned (content, true);
}

void StandaloneWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    // The constrainer forgets the content before the content is deleted, and the content goes
    // before the processor it shows.
    decoratorConstrainer.setMainContentComponent (nullptr);
    clearContentComponent();
    pluginHolder->deletePlugin();

    // Removing the stored filter state means the settings keep nothing from the processor being
    // replaced.
    if (auto* props = pluginHolder->settings.get())
        props->removeValue (standalonekeys::filterState);

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void StandaloneWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
}

void StandaloneWindow::moved()
{
    juce::DocumentWindow::moved();

    if (checkPlacement())
        placementCheck.stopTimer();
}

bool StandaloneWindow::checkPlacement()
{
    const auto now = juce::Time::getMillisecondCounter();

    // With no placement recorded or the deadline passed, the placement is forgotten and the timer
    // may stop.
    if (! placedAt.has_value() || now > placementCheckEnd)
    {
        placedAt.reset();
        return true;
    }

    // The window is already mapped while it is built (JUCE maps it when it changes its title bar
    // and its resizability). Placed before the window manager has told JUCE the size of its
    // frame, JUCE asks for the position without taking the frame off, and the manager puts the
    // frame there: the window comes up lower and to the right by the frame's top and left border
    // (20 and 1 pixels under openbox), and is stored there at the end. Found there, it goes back,
    // for as long as the manager may still be placing it after it framed it.
    auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();

    if (! isShowing() || ! frame || frame->isEmpty())
        return false;

    // Once a frame is known, at most framedPlacementMs is left to watch.
    if (placementCheckEnd - now > framedPlacementMs)
        placementCheckEnd = now + framedPlacementMs;

    // Example: placed at (100, 100) with a frame of left 1 and top 20, a window found at (101,
    // 120) is moved back to (100, 100).
    if (getPosition() == *placedAt + juce::Point<int> (frame->getLeft(), frame->getTop()))
        setTopLeftPosition (*placedAt);

    return false;
}
} // namespace quorvane
