/*
 * Lays out the standalone window's content: a row of 20-pixel-high controls at the top and the
 * processor's editor, or a generic one, placed at the margin. This component is sized to the
 * editor plus the margin on each side. Size flows both ways. The editor's own resizes reach
 * fitToEditor through the component listener. Outside resizes go through resized, which asks the
 * editor's constrainer and then follows the editor. preventResizingEditor stops the two paths from
 * feeding each other. Buttons act through the owner window and its plugin holder, and a 33 ms
 * timer refreshes the transport labels from the play head.
 */
#include "quorvane/standalone/StandaloneContentComponent.h"

#include "quorvane/standalone/StandalonePluginHolder.h"
#include "quorvane/standalone/StandaloneWindow.h"

#include <cmath>
#include <map>

namespace quorvane
{
namespace
{
    constexpr int backgroundColourId = 0x5000008;
}

StandaloneContentComponent::StandaloneContentComponent (StandaloneWindow& ownerWindow)
    : owner (ownerWindow)
{
    // With no processor there is no editor, and the component holds only the controls.
    if (auto* processor = owner.getAudioProcessor())
        editor.reset (processor->hasEditor() ? processor->createEditorIfNeeded()
                                             : new juce::GenericAudioProcessorEditor (*processor));

    if (editor != nullptr)
    {
        // The listener is added first, and fitToEditor sizes this component around the editor
        // before it is shown.
        editor->addComponentListener (this);
        fitToEditor();
        addAndMakeVisible (editor.get());
    }

    optionsButton.setButtonText ("Options");
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);
    addAndMakeVisible (optionsButton);

    for (auto [button, text] : { std::pair { &playButton, "Play" }, std::pair { &centreButton, "Centre" },
                                 std::pair { &sizeButton, "Size" }, std::pair { &stopButton, "Stop" } })
    {
        button->setButtonText (text);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    timeSignatureLabel.setText ("x/x", juce::dontSendNotification);
    bpmLabel.setText ("x BPM", juce::dontSendNotification);

    // These placeholders remain until the timer finds a play head position.
    for (auto* label : { &barLabel, &beatLabel, &tickLabel })
    {
        label->setText ("x.", juce::dontSendNotification);
        label->setJustificationType (juce::Justification::right);
    }

    // Small enough that "93 BPM" fits its 40 pixels.
    for (auto* label : { &timeSignatureLabel, &bpmLabel, &barLabel, &beatLabel, &tickLabel })
    {
        label->setFont (juce::FontOptions (8.0f));
        label->setBorderSize ({ 1, 1, 1, 1 });
        addAndMakeVisible (*label);
    }

    audioFileButton.setButtonText ("Audio File");
    audioFileButton.onClick = [this] { showLoopFileMenu(); };
    addAndMakeVisible (audioFileButton);

    startTimer (33);
}

StandaloneContentComponent::~StandaloneContentComponent()
{
    stopTimer();

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);

        // The processor is told its editor is going before the unique_ptr deletes it, since the
        // editor came from createEditorIfNeeded.
        if (auto* processor = owner.getAudioProcessor())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

//==============================================================================
void StandaloneContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    const auto* processor = owner.getAudioProcessor();
    const auto isMidiEffect = processor != nullptr && processor->isMidiEffect();

    g.setColour (juce::Colours::white);
    g.drawText (isMidiEffect ? "Midi Effect" : "Audio Plugin", juce::Rectangle<int> (0, 40, getWidth(), 50),
                juce::Justification::centred, true);
}

void StandaloneContentComponent::resized()
{
    optionsButton.setBounds (0, 0, 60, 20);
    timeSignatureLabel.setBounds (70, 0, 30, 20);
    bpmLabel.setBounds (100, 0, 40, 20);
    barLabel.setBounds (160, 0, 30, 20);
    beatLabel.setBounds (175, 0, 30, 20);
    tickLabel.setBounds (200, 0, 30, 20);
    playButton.setBounds (250, 0, 50, 20);
    stopButton.setBounds (300, 0, 50, 20);
    centreButton.setBounds (350, 0, 50, 20);
    sizeButton.setBounds (400, 0, 50, 20);
    audioFileButton.setBounds (500, 0, 80, 20);

    if (editor == nullptr)
        return;

    if (preventResizingEditor)
    {
        // The editor's position is scaled by its transform, so the margin is divided by its scale
        // factor. Example: with a margin of 10 at scale 2, m is 5, which shows 10 pixels in.
        const auto m = juce::roundToInt ((float) margin / juce::Component::getApproximateScaleFactorForComponent (editor.get()));
        editor->setTopLeftPosition (m, m);
        return;
    }

    // Resized from outside: the editor gets the area inside the margins, judged by its own
    // constrainer, and this component then follows the editor's answer. Handing it the whole area
    // instead would add the margins once more on every resize.
    const auto area = getLocalBounds().reduced (margin).toFloat();
    // A transformed editor would move a plain position, so the corner is taken through the inverse
    // transform to land on the area's corner once drawn.
    const auto topLeft = area.getTopLeft().transformedBy (editor->getTransform().inverted());
    // getLocalArea expresses the area's size in the editor's own units, which its constrainer
    // judges.
    editor->setBoundsConstrained (editor->getLocalArea (this, area).withPosition (topLeft).toNearestInt());

    // An editor already at its limit does not move and so does not report back; follow it anyway.
    fitToEditor();
}

void StandaloneContentComponent::fitToEditor()
{
    // The flag is held through the setSize below, so the resized call it triggers only places the
    // editor. Without it, resized would ask the editor to resize again, which would report back
    // here.
    const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);

    if (editor == nullptr)
        return;

    const auto rect = getSizeToContainEditor();
    // Example: a 400 x 300 editor at scale 1 with a margin of 10 gives 420 x 320.
    setSize (rect.getWidth() + 2 * margin, rect.getHeight() + 2 * margin);
}

void StandaloneContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    fitToEditor();
}

juce::Rectangle<int> StandaloneContentComponent::getSizeToContainEditor() const
{
    // The rectangle is in this component's coordinates, so a transformed editor is measured at its
    // shown size.
    if (editor != nullptr)
        return getLocalArea (editor.get(), editor->getLocalBounds());

    return {};
}

juce::ComponentBoundsConstrainer* StandaloneContentComponent::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

//==============================================================================
void StandaloneContentComponent::buttonClicked (juce::Button* button)
{
    auto* holder = owner.getPluginHolder();

    if (button == &optionsButton)
    {
        showOptionsMenu();
    }
    else if (button == &playButton)
    {
        holder->restartPlayhead();
    }
    else if (button == &stopButton)
    {
        holder->stopPlayhead();
    }
    else if (button == &centreButton)
    {
        // The window's centre goes to half the primary display's total width and height.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            owner.setCentrePosition (display->totalArea.getWidth() / 2, display->totalArea.getHeight() / 2);
    }
    else if (button == &sizeButton)
    {
        owner.setSize (1098, 830);
    }
}

void StandaloneContentComponent::showOptionsMenu()
{
    juce::PopupMenu m;
    m.addItem (1, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (2, TRANS ("Save current state..."));
    m.addItem (3, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (4, TRANS ("Reset to default state"));

    // forComponent hands menuCallback a null component if this one is deleted before the menu
    // closes.
    m.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuCallback, this));
}

void StandaloneContentComponent::menuCallback (int result, StandaloneContentComponent* component)
{
    // A result of 0 means the menu was dismissed without a choice.
    if (component != nullptr && result != 0)
        component->handleMenuResult (result);
}

void StandaloneContentComponent::handleMenuResult (int result)
{
    switch (result)
    {
        case 1: owner.getPluginHolder()->showAudioSettingsDialog(); break;
        case 2: owner.getPluginHolder()->askUserToSaveState ({}); break;
        case 3: owner.getPluginHolder()->askUserToLoadState ({}); break;
        // Nothing after this call may touch members.
        case 4: owner.resetToDefaultState(); break; // destroys this component
        default: break;
    }
}

juce::String StandaloneContentComponent::getLoopMenuItemName (const juce::String& fullPath)
{
    return juce::File (fullPath).getFileNameWithoutExtension();
}

std::vector<StandaloneContentComponent::LoopMenuItem> StandaloneContentComponent::getLoopMenuItems (const juce::File& folder)
{
    std::vector<LoopMenuItem> items;

    // Hidden files (.DS_Store, a file named ".wav") are no loops.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (! file.getFileName().startsWithChar ('.'))
            items.push_back ({ file, getLoopMenuItemName (file.getFullPathName()) });

    // Items that read the same ("Drum Loop.wav" and "Drum Loop.flac") show the whole file name,
    // which no two files of a folder share; again, until no two read the same.
    for (bool changed = true; changed;)
    {
        // The names are counted afresh on each pass, since a renamed item may now clash with
        // another. Example: "A.wav", "A.flac" and "A.wav.mp3" first read "A", "A", "A.wav". The
        // first two become their full names, and the next pass renames "A.wav.mp3", whose text now
        // clashes with "A.wav".
        std::map<juce::String, int> readings;
        for (const auto& item : items)
            ++readings[item.text];

        changed = false;
        for (auto& item : items)
        {
            // An item already showing its full name is left alone. Full names are unique in a
            // folder, so the loop ends.
            if (readings[item.text] > 1 && item.text != item.file.getFileName())
            {
                item.text = item.file.getFileName();
                changed = true;
            }
        }
    }

    return items;
}

juce::PopupMenu StandaloneContentComponent::makeLoopFileMenu (const juce::File& folder)
{
    juce::PopupMenu m;
    // A menu item may be chosen after this component is gone, for example after a reset, so the
    // callback checks the SafePointer.
    juce::Component::SafePointer<StandaloneContentComponent> safeThis (this);

    // A large file takes a while to read: it is read away from the window, which goes on answering.
    for (const auto& item : getLoopMenuItems (folder))
        m.addItem (item.text, true, false, [safeThis, file = item.file]
        {
            if (safeThis != nullptr)
                safeThis->owner.getPluginHolder()->loadLoopFileInBackground (file);
        });

    return m;
}

void StandaloneContentComponent::showLoopFileMenu()
{
    makeLoopFileMenu (StandalonePluginHolder::getAudioFolder())
        .showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (audioFileButton.getScreenBounds())
                                                  .withParentComponent (this));
}

//==============================================================================
void StandaloneContentComponent::timerCallback()
{
    updateTransportDisplay();
}

void StandaloneContentComponent::updateTransportDisplay()
{
    auto* processor = owner.getAudioProcessor();
    auto* playHead = processor != nullptr ? processor->getPlayHead() : nullptr;

    // With no play head or no position, the labels keep their last text.
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return;

    if (const auto signature = position->getTimeSignature())
        timeSignatureLabel.setText (juce::String (signature->numerator) + "/" + juce::String (signature->denominator),
                                    juce::dontSendNotification);

    if (const auto bpm = position->getBpm())
        bpmLabel.setText (juce::String (*bpm) + " BPM", juce::dontSendNotification);

    // Bar and beat count four quarters to a bar, from 1. Example: a ppq of 9.25 gives q = 9, beat
    // 9 % 4 + 1 = 2, bar 9 / 4 + 1 = 3 and tick 250.
    const auto ppq = position->getPpqPosition().orFallback (0.0);
    const auto whole = std::floor (ppq);
    const auto q = (long long) whole;

    beatLabel.setText (juce::String (q % 4 + 1) + ".", juce::dontSendNotification);
    barLabel.setText (juce::String (q / 4 + 1) + ".", juce::dontSendNotification);
    // The tick is thousandths of a quarter, padded to three digits, so 0.05 shows as "050".
    tickLabel.setText (juce::String ((int) ((ppq - whole) * 1000.0)).paddedLeft ('0', 3), juce::dontSendNotification);
}
} // namespace quorvane
