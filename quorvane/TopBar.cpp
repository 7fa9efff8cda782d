/*
 * Builds the editor's top strip of preset, dialog, manual, update, settings and bypass controls.
 * Clicks are routed to the processor's preset manager, the editor's preset browser and dialogs,
 * and the processor's toast layer. The preset box and arrows are kept in step by
 * refreshPresetControls, which runs after local clicks and, through refreshOnMessageThread, after
 * the preset manager reports a save or load from any thread. The bypass switch is tied to the
 * enable parameter through a ButtonAttachment. A one-shot five-second timer starts the bar's
 * thread, and free functions compare dotted three-part versions.
 */
#include "quorvane/TopBar.h"

#include "quorvane/CommonParameterIDs.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/QuorvaneBinaryData.h"
#include "quorvane/QuorvaneEditor.h"
#include "quorvane/SettingsFile.h"

namespace quorvane
{
namespace
{
    // The maker's web site; the update page hangs below it.
    constexpr const char* makerSiteRoot = "https://www.quorvane.com/";
}

TopBar::TopBar (QuorvaneEditor& ed)
    : juce::Thread ("updatechecker"),
      previousButton (BinaryData::chevron_left_svg, BinaryData::chevron_left_svgSize, 5),
      nextButton (BinaryData::chevron_right_svg, BinaryData::chevron_right_svgSize, 5),
      saveButton (BinaryData::floppy_svg, BinaryData::floppy_svgSize, 5),
      presetBox (juce::String()),
      manualButton (BinaryData::question_svg, BinaryData::question_svgSize, 5),
      updateButton (BinaryData::refresh_svg, BinaryData::refresh_svgSize, 5),
      settingsButton (BinaryData::cog_svg, BinaryData::cog_svgSize, 5),
      bypassButton (BinaryData::power_svg, BinaryData::power_svgSize, 5),
      browserButton (BinaryData::table_svg, BinaryData::table_svgSize, 5),
      processor (ed.getQuorvaneProcessor()),
      apvts (processor.apvts),
      toasts (&processor.toastManager),
      savePresetModal (&ed.getSavePresetModal()),
      settingsModal (&ed.getSettingsModal()),
      editor (ed)
{
    addAndMakeVisible (backgroundPanel);
    addAndMakeVisible (nameLabel);
    nameLabel.setText ({}, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    // The label forwards its mouse events to the bar, so clicks on the product name reach
    // mouseDown and drive theme cycling.
    nameLabel.addMouseListener (this, false);

    addAndMakeVisible (presetBox);
    presetBox.setText ("Initial Patch", juce::dontSendNotification);
    *presetBox.getRootMenu() = processor.presetManager.buildPresetMenu();
    // Combo IDs are preset indices plus one, so ID 1 is preset 0; refreshPresetControls and
    // comboBoxChanged use the same mapping.
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.addListener (this);
    presetBox.setWantsKeyboardFocus (false);
    presetBox.setTooltip ("Select a preset");

    const auto addButton = [this] (vesk::IconButton& b, const juce::String& tooltip, bool listen)
    {
        addAndMakeVisible (b);
        if (listen)
            b.addListener (this);
        b.setTooltip (tooltip);
    };

    addButton (browserButton, "Open the preset browser", true);
    addButton (previousButton, "Previous preset", true);
    addButton (nextButton, "Next preset", true);
    addButton (saveButton, "Save the current state as a preset", true);
    addButton (updateButton, "Check for updates", true);
    // The update button starts disabled; only changeListenerCallback enables it, and only from
    // updateAvailable.
    updateButton.setEnabled (false);
    addButton (manualButton, "Open the user manual", true);
    addButton (settingsButton, "Open the plugin settings", true);
    // The bypass button gets no listener here, because its state goes through the parameter
    // attachment instead.
    addButton (bypassButton, "Bypass the processing", false);

    bypassButton.setClickingTogglesState (true);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, ParameterIDs::enable, bypassButton);

    // Shows the parameter's current value at once; a value that rounds to 0 shows the switch off.
    if (auto* enable = apvts.getRawParameterValue (ParameterIDs::enable))
        bypassButton.setToggleState (juce::roundToInt (enable->load()) != 0, juce::dontSendNotification);

    processor.presetManager.addListener (this);
    refreshPresetControls();

    // The bar broadcasts to itself, so a change message it sends is handled on the message thread
    // in changeListenerCallback.
    addChangeListener (this);

    setWantsKeyboardFocus (false);
    nameLabel.setText (ProductInfo::productName(), juce::dontSendNotification);
    nameLabel.setFont (juce::Font (juce::FontOptions (juce::String(), 16.0f, juce::Font::plain)));

    // The timer first fires after 5000 ms.
    startTimer (5000);
}

TopBar::~TopBar()
{
    // Preset callbacks are detached first, and stopThread waits up to 200 ms for the thread before
    // the members go.
    processor.presetManager.removeListener (this);
    removeChangeListener (this);
    stopTimer();
    stopThread (200);
    setLookAndFeel (nullptr);
    bypassAttachment.reset();
}

//==============================================================================
void TopBar::refreshPresetControls()
{
    const auto i = processor.presetManager.getCurrentPresetIndex();
    const auto n = processor.presetManager.getNumPresets();

    previousButton.setEnabled (i > 0);
    // For example, with 5 presets at index 4 the next button is disabled, and at index 0 the
    // previous button is disabled.
    nextButton.setEnabled (i < n - 1);
    rebuildPresetMenu();
    // This uses dontSendNotification, so selecting the ID here does not call comboBoxChanged and
    // reload the preset.
    presetBox.setSelectedId (i + 1, juce::dontSendNotification);
}

void TopBar::rebuildPresetMenu()
{
    *presetBox.getRootMenu() = processor.presetManager.buildPresetMenu();
}

void TopBar::updateBrowserButton()
{
    browserButton.setToggleState (editor.isPresetBrowserOpen(), juce::dontSendNotification);
}

void TopBar::refreshOnMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        refreshPresetControls();
        return;
    }

    // SafePointer drops the refresh if the bar is deleted before the queued call runs.
    juce::Component::SafePointer<TopBar> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->refreshPresetControls();
    });
}

void TopBar::presetSaved (Preset)   { refreshOnMessageThread(); }
void TopBar::presetLoaded (Preset)  { refreshOnMessageThread(); }

//==============================================================================
void TopBar::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    backgroundPanel.setBounds (0, 0, w, h);
    // The panel is sent behind the controls even though it was the first child added.
    backgroundPanel.toBack();
    nameLabel.setBounds (20, 0, 136, h);

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignContent = juce::FlexBox::AlignContent::center;
    row.alignItems = juce::FlexBox::AlignItems::center;
    row.justifyContent = juce::FlexBox::JustifyContent::center;

    const auto item = [] (juce::Component& c, float width, float right, float left = 0.0f)
    {
        return juce::FlexItem (c).withWidth (width).withHeight (20.0f).withMargin ({ 0.0f, right, 0.0f, left });
    };

    row.items.add (item (browserButton, 25.0f, 5.0f));
    // The preset box narrows from 183 to 150 px when the bar is under 700 px wide.
    row.items.add (item (presetBox, w >= 700 ? 183.0f : 150.0f, 11.0f));
    row.items.add (item (previousButton, 25.0f, 1.0f));
    row.items.add (item (nextButton, 25.0f, 1.0f));
    row.items.add (item (saveButton, 25.0f, 12.0f));
    row.items.add (item (manualButton, 25.0f, 1.0f));
    row.items.add (item (updateButton, 25.0f, 1.0f));
    row.items.add (item (settingsButton, 25.0f, 0.0f, 11.0f));
    // The items are centred across the whole bar. Margins run top, right, bottom, left, so the
    // second value is the gap after each item.
    row.performLayout (juce::Rectangle<int> (0, 0, w, h));

    // Bypass sits outside the flex row, 40 px from the right edge, at the height the flexbox gave
    // the next button.
    bypassButton.setBounds (w - 40, nextButton.getY(), 25, 20);
}

void TopBar::lookAndFeelChanged()
{
    // The theme's pluginName colour is used when the look and feel defines it; otherwise the name
    // is opaque white.
    const auto colour = getLookAndFeel().isColourSpecified (QuorvaneLookAndFeel::pluginName)
                            ? findColour (QuorvaneLookAndFeel::pluginName)
                            : juce::Colour (0xFFFFFFFF);
    nameLabel.setColour (juce::Label::textColourId, colour);
}

//==============================================================================
juce::File TopBar::getManualFile()
{
    return AppFolders::commonProductFolder()
        .getChildFile (ProductInfo::productName() + " Manual " + ProductInfo::version() + ".pdf");
}

juce::String TopBar::getUpdateAddress (const juce::String& siteRoot)
{
    // Uses only the product name's first word, escaped. The whole address is lowercased, including
    // the site root and the version.
    const auto page = juce::URL::addEscapeChars (ProductInfo::productName().upToFirstOccurrenceOf (" ", false, false), false);
    return (siteRoot + page + "?pluginversion=" + ProductInfo::version()).toLowerCase();
}

void TopBar::keepToastsInFront()
{
    // Shown toasts cover dialogs too; raising the layer here spares it raising itself mid-paint.
    if (toasts->isVisible())
        toasts->toFront (false);
}

void TopBar::buttonClicked (juce::Button* b)
{
    const auto& presets = processor.presetManager;
    const auto current = presets.getCurrentPresetIndex();

    // Every dialog, and the manual, opens with the browser closed; stepping through presets
    // leaves it open.
    if (b != &browserButton && b != &nextButton && b != &previousButton && editor.isPresetBrowserOpen())
    {
        editor.togglePresetBrowser();
        updateBrowserButton();
    }

    if (b == &saveButton)
    {
        savePresetModal->setVisible (true);
        // The save dialog takes keyboard focus with toFront (true); the settings dialog below does
        // not.
        savePresetModal->toFront (true);
        keepToastsInFront();
    }
    else if (b == &browserButton)
    {
        editor.togglePresetBrowser();
        updateBrowserButton();
    }
    else if (b == &nextButton)
    {
        // The arrows are disabled at the ends of the list by refreshPresetControls, which keeps
        // current + 1 and current - 1 within range for normal clicks.
        processor.presetManager.loadPreset (current + 1);
    }
    else if (b == &previousButton)
    {
        processor.presetManager.loadPreset (current - 1);
    }
    else if (b == &settingsButton)
    {
        settingsModal->setVisible (true);
        settingsModal->toFront (false);
        keepToastsInFront();
    }
    else if (b == &manualButton)
    {
        const auto manual = getManualFile();

        if (! manual.existsAsFile())
        {
            // Two toasts follow: the error first, then the full path so the user can find the
            // file.
            toasts->showError ("Sorry, we can't find the manual. Please reinstall the plugin.");
            toasts->showMessage (manual.getFullPathName());
        }
        else
        {
            // A launch that fails is told as a missing manual is: the error, then the path, so
            // the user can open it by hand.
            manualOpener.open (manual, [this, manual] (const juce::String& reason)
            {
                // The failure reason goes only to the log; the toasts show the error and the path.
                juce::Logger::writeToLog ("Could not open the manual " + manual.getFullPathName() + ": " + reason);
                toasts->showError ("Sorry, we couldn't open the manual.");
                toasts->showMessage (manual.getFullPathName());
            });
        }
    }
    else if (b == &updateButton)
    {
        juce::URL (getUpdateAddress (makerSiteRoot)).launchInDefaultBrowser();
    }

    // Only these three buttons can change the current preset; the browser, the dialogs and the
    // manual leave it as it is.
    if (b == &saveButton || b == &nextButton || b == &previousButton)
        refreshPresetControls();
}

void TopBar::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetBox)
        return;

    // A combo ID minus one gives the preset index; for example, ID 4 loads preset 3.
    processor.presetManager.loadPreset (presetBox.getSelectedId() - 1);
    refreshPresetControls();
}

void TopBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only change messages the bar sends itself are handled.
    if (source == this)
        updateButton.setEnabled (updateAvailable);
}

void TopBar::run()
{
}

void TopBar::timerCallback()
{
    // Stopping the timer first makes this a one-shot, so the thread is started only once.
    stopTimer();
    startThread();
}

//==============================================================================
juce::String TopBar::nextThemeName (const juce::String& current)
{
    // The cycle runs Default, Ice, Night, TwentyTwenty and back to Default.
    if (current == "Default") return "Ice";
    if (current == "Ice")     return "Night";
    if (current == "Night")   return "TwentyTwenty";
    return "Default";
}

void TopBar::mouseDown (const juce::MouseEvent& e)
{
    // Clicks 1 to 9 without shift return early; the tenth click, or any shift-click, changes the
    // theme and resets the count.
    ++clickCount;

    if (clickCount <= 9 && ! e.mods.isShiftDown())
        return;

    clickCount = 0;
    auto& settings = processor.getSettings();
    // The next theme is worked out from the stored one, written back and saved before the editor
    // reapplies it.
    settings.setValue (SettingsFile::themeKey, nextThemeName (SettingsFile::readTheme (settings)));
    settings.saveIfNeeded();
    editor.applyTheme();
}

//==============================================================================
bool isVersionNewer (const juce::String& a, const juce::String& b)
{
    // An empty version on either side counts as newer, so isUpdateAvailable returns false when
    // either side is empty and the two differ.
    if (a.isEmpty() || b.isEmpty())
        return true;

    juce::StringArray pa, pb;
    pa.addTokens (a, ".", "");
    pb.addTokens (b, ".", "");

    // Anything other than exactly three dot-separated parts on either side is not newer.
    if (pa.size() != 3 || pb.size() != 3)
        return false;

    for (int i = 0; i < 3; ++i)
    {
        const auto x = pa[i].getIntValue();
        const auto y = pb[i].getIntValue();

        // Parts compare as numbers, not text, so "1.10.0" is newer than "1.9.0".
        if (x > y) return true;
        if (x < y) return false;
    }

    // Equal versions are not newer.
    return false;
}

bool isUpdateAvailable (const juce::String& current, const juce::String& latest)
{
    if (current == latest)
        return false;

    // An update is available when the current version is not newer than the latest. For example,
    // current "1.2.0" against latest "1.3.0" gives isVersionNewer false, so this returns true.
    return ! isVersionNewer (current, latest);
}
} // namespace quorvane
