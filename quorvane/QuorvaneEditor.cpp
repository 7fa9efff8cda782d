#include "quorvane/QuorvaneEditor.h"

#include "quorvane/SettingsFile.h"

namespace quorvane
{
namespace
{
    struct SharedLookAndFeelRecord
    {
        juce::SpinLock lock;
        std::weak_ptr<QuorvaneEditor::DLAF> instance;
    };

    SharedLookAndFeelRecord& sharedRecord()
    {
        static SharedLookAndFeelRecord record;
        return record;
    }
}

//==============================================================================
QuorvaneEditor::DLAF::DLAF()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

QuorvaneEditor::DLAF::~DLAF()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

std::shared_ptr<QuorvaneEditor::DLAF> QuorvaneEditor::DLAF::getShared()
{
    auto& record = sharedRecord();
    const juce::SpinLock::ScopedLockType sl (record.lock);

    if (auto existing = record.instance.lock())
        return existing;

    auto created = std::make_shared<DLAF>();
    record.instance = created;
    return created;
}

QuorvaneLookAndFeel* QuorvaneEditor::DLAF::getCurrent()
{
    auto& record = sharedRecord();
    const juce::SpinLock::ScopedLockType sl (record.lock);

    // Only ever asked on the message thread, where the last holder also lets go, so the object
    // stays alive after this temporary hold ends.
    if (auto existing = record.instance.lock())
        return &existing->lookAndFeel;

    return nullptr;
}

//==============================================================================
QuorvaneEditor::QuorvaneEditor (QuorvaneProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      apvts (p.apvts),
      sharedLookAndFeel (DLAF::getShared()),
      savePresetModal (p.presetManager, &p.toastManager),
      settingsModal (p.getSettings(), &p.toastManager),
      toasts (&p.toastManager),
      topBar (*this),
      presetBrowser (p.presetManager, &p.toastManager)
{
    processor.getSettings().reload();
    setScaleFactor (-1.0f);
    applyTheme();

    processor.getSettings().addChangeListener (this);
    processor.presetManager.addListener (this);
    apvts.state.addListener (this);

    addAndMakeVisible (topBar);
    addAndMakeVisible (tooltipPanel);
    addChildComponent (*toasts);
    addChildComponent (savePresetModal);
    savePresetModal.closable = false;
    addChildComponent (settingsModal);

    // Always on top: while open the browser stays above the dialogs and the toasts.
    addChildComponent (presetBrowser);
    presetBrowser.setAlwaysOnTop (true);
}

QuorvaneEditor::~QuorvaneEditor()
{
    processor.getSettings().removeChangeListener (this);
    processor.presetManager.removeListener (this);
    apvts.state.removeListener (this);

    // The toast layer belongs to the processor and waits there for the next editor.
    if (toasts != nullptr)
        removeChildComponent (toasts);
}

void QuorvaneEditor::applyTheme()
{
    sharedLookAndFeel->lookAndFeel.applyTheme (SettingsFile::readTheme (processor.getSettings()));
    sendLookAndFeelChange();
}

void QuorvaneEditor::reloadSettings()
{
    processor.getSettings().reload();
    setScaleFactor (-1.0f);
    applyTheme();
}

void QuorvaneEditor::setScaleFactor (float newScale)
{
    if (newScale > 0.0f)
        hostScale = newScale;

    const auto scale = (float) SettingsFile::readScale (processor.getSettings()) * hostScale;
    juce::AudioProcessorEditor::setScaleFactor (scale);
}

juce::Rectangle<int> QuorvaneEditor::getContentBounds() const
{
    return { 0, topBarHeight, getWidth(), getHeight() - tooltipBarHeight - topBarHeight };
}

void QuorvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (vesk::ColourIds::background));
    paintContent (g);
}

bool QuorvaneEditor::keyPressed (const juce::KeyPress&)
{
    return false;
}

void QuorvaneEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    sendLookAndFeelChange();

    topBar.setBounds (0, 0, w, topBarHeight);
    tooltipPanel.setBounds (0, h - tooltipBarHeight, w, tooltipBarHeight);

    layoutContent();

    toasts->setBounds (0, 0, w, h);
    settingsModal.setBounds (0, 0, w, h);
    savePresetModal.setBounds (0, 0, w, h);

    // The toast layer raises itself whenever it paints; were it not in front already, that
    // reordering in the middle of the parent's paint would paint it twice and dim the editor twice.
    settingsModal.toFront (false);
    savePresetModal.toFront (false);
    toasts->toFront (false);

    presetBrowser.setBounds (getContentBounds());
}

void QuorvaneEditor::togglePresetBrowser()
{
    presetBrowser.setVisible (! presetBrowser.isVisible());
}

bool QuorvaneEditor::isPresetBrowserOpen() const
{
    return presetBrowser.isVisible();
}

void QuorvaneEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.getSettings())
        reloadSettings();
    else
        handleChangeMessage (source);
}

void QuorvaneEditor::presetSaved (Preset)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        savePresetModal.setVisible (false);
        return;
    }

    // The dialog is a component: hide it on the message thread, if this editor still exists.
    juce::Component::SafePointer<QuorvaneEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->savePresetModal.setVisible (false);
    });
}

void QuorvaneEditor::valueTreeRedirected (juce::ValueTree&)
{
    stateReplaced();
}
} // namespace quorvane
