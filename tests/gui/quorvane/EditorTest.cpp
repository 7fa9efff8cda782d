/*
 * Checks the editor's look and behaviour by opening it from a test `Instance`, driving it through
 * `EditorWindow` clicks and reading pixels from `editorSnapshot` images. Settings written before
 * an instance starts (theme, scale) decide what the editor shows when it opens. Most cases call
 * `dismissAllToasts` first so the toast layer does not cover what they inspect. The tests also
 * cover the top bar's preset navigation, bypass, theme cycling, toasts posted from other threads,
 * the update checker's timer and thread, and the version comparisons behind the update button.
 */
#include "support/EditorSupport.h"

#include "quorvane/AtomicFile.h"
#include "quorvane/QuorvaneEditor.h"

#include <thread>

using namespace vorn_gui_test;

namespace
{
// One row per theme: the name is written to the settings and names the test, and the four ARGB
// colours are what the snapshots are compared against.
struct ThemeColours
{
    const char* name;
    juce::uint32 background, panel, primary, warning;
};

// The order of these rows is also the order in which the parameterised test cases run.
const ThemeColours themes[] = {
    { "Default",      0xff141516, 0xff32363a, 0xff3470b7, 0xffe0624c },
    { "Ice",          0xffc1c1c1, 0xffdfdfdf, 0xffa7c7e7, 0xffe0624c },
    { "Night",        0xff111111, 0xff1c1c1c, 0xff7d3ddc, 0xffff2255 },
    { "TwentyTwenty", 0xff171b1f, 0xff32363a, 0xff3470b7, 0xffe0624c },
};

// Black at alpha 204 is about 0.8 opacity, so each channel keeps roughly a fifth of its value. For
// example, a channel of 0x14 (20) becomes about 4. This matches the colour the toast layer leaves
// over the editor's background.
juce::uint32 dimmed (juce::uint32 argb)
{
    // Black at alpha 204 over an opaque colour.
    const auto c = juce::Colour (argb).overlaidWith (juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 204));
    return c.getARGB();
}
} // namespace

//==============================================================================
class EditorThemes : public EditorWithoutFactoryContent, public ::testing::WithParamInterface<ThemeColours> {};

TEST_P (EditorThemes, TopBarBackgroundPanelsAndToastStrip)
{
    const auto& t = GetParam();
    // The theme and a scale of 1.0 must be on disk before the `Instance` is built, because the
    // editor reads them when it opens.
    writeSettings (t.name, 1.0);

    Instance instance;
    auto& editor = instance.openEditor();
    // `ASSERT` rather than `EXPECT`: every pixel coordinate below assumes the default 1068 x 800
    // size.
    ASSERT_EQ (editor.getWidth(), 1068);
    ASSERT_EQ (editor.getHeight(), 800);
    EXPECT_EQ (editor.getSharedLookAndFeel().getThemeName(), t.name);

    // The processor posted its missing-factory-presets error before the editor opened: the toast
    // layer covers and dims the editor, with the error strip at the top.
    auto& toasts = instance.processor->toastManager;
    ASSERT_EQ (toasts.getNumToasts(), 1);
    EXPECT_TRUE (toasts.isVisible());
    EXPECT_EQ (toasts.getBounds(), editor.getLocalBounds());
    // The strip is inset 10 px on each side, so 1068 - 2 x 10 = 1048 wide, with its top 20 px
    // down.
    EXPECT_EQ (toasts.getToast (0)->getBounds(), juce::Rectangle<int> (10, 20, 1048, 50));

    auto withToast = editorSnapshot (editor, juce::String ("editor_toast_") + t.name);
    // (900, 23) lies inside the strip, whose rows run from 20 to 70.
    EXPECT_TRUE (pixelIs (withToast, 900, 23, t.warning));
    // The editor's centre is dimmed by the toast layer, so it is checked against `dimmed
    // (background)` and not the plain background.
    EXPECT_TRUE (pixelIs (withToast, 500, 400, dimmed (t.background)));
    EXPECT_GT (countInk (withToast, { 15, 25, 400, 40 }, t.warning), 100); // the error text
    EXPECT_GT (countInk (withToast, { 988, 25, 60, 40 }, t.warning), 30);  // "DISMISS"

    // Once the toasts are gone, the layer hides and the second snapshot shows the bare editor.
    instance.dismissAllToasts();
    EXPECT_FALSE (toasts.isVisible());

    auto image = editorSnapshot (editor, juce::String ("editor_") + t.name);

    // Top bar: the panel body with its 1-px frame; the product name in its own colour.
    EXPECT_TRUE (pixelIs (image, 500, 2, t.panel));
    // Row 0 is still background while row 2 is panel, so the top bar's panel does not start at the
    // editor's very top row.
    EXPECT_TRUE (pixelIs (image, 500, 0, t.background));
    EXPECT_GT (countInk (image, { 20, 0, 136, 38 }, t.panel), 40);
    // The bypass switch is on (processing), so it shows the primary colour.
    EXPECT_TRUE (pixelIs (image, 1068 - 40 + 3, 12, t.primary, 20));
    // The product's content: the waveform graph between its grid lines and a panel below.
    EXPECT_TRUE (pixelIs (image, 300, 100, t.background));
    EXPECT_TRUE (pixelIs (image, 5, 700, t.panel));
    // The tooltip bar is a panel along the bottom edge.
    EXPECT_TRUE (pixelIs (image, 1000, 785, t.panel));
    // The tooltip bar spans rows 770 to 799. Row 771 is inside it and row 769, just above, is the
    // content's background.
    EXPECT_TRUE (pixelIs (image, 1000, 771, t.panel));
    EXPECT_TRUE (pixelIs (image, 1000, 769, t.background));
}

// The lambda names each case after its theme, for example
// `Themes/EditorThemes.TopBarBackgroundPanelsAndToastStrip/Night`.
INSTANTIATE_TEST_SUITE_P (Themes, EditorThemes, ::testing::ValuesIn (themes),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class EditorScales : public EditorTest, public ::testing::WithParamInterface<double> {};

TEST_P (EditorScales, SettingsScaleTimesHostScale)
{
    const auto scale = GetParam();
    writeSettings ("Default", scale);

    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();

    // The settings scale becomes the editor's whole transform while the host scale is still 1.
    EXPECT_EQ (editor.getTransform(), juce::AffineTransform::scale ((float) scale));
    EXPECT_EQ (instance.getEditor().getSettingsModal().getScaleBox().getSelectedId(),
               quorvane::SettingsModal::idForScale ((float) scale));

    auto image = editorSnapshot (editor, "editor_scale_" + juce::String (scale, 2));
    // The snapshot is in scaled pixels. At 0.75 this is `roundToInt (801.0)` = 801 wide and 600
    // high.
    EXPECT_EQ (image.getWidth(), juce::roundToInt (1068 * scale));
    EXPECT_EQ (image.getHeight(), juce::roundToInt (800 * scale));

    // Truncates rather than rounds. At 1.25, the switch's x of 1031 maps to 1288.
    const auto at = [scale] (int v) { return (int) (v * scale); };
    EXPECT_TRUE (pixelIs (image, at (500), at (400), Default::background));
    EXPECT_TRUE (pixelIs (image, at (500), at (20), Default::panel));
    EXPECT_TRUE (pixelIs (image, at (1000), at (785), Default::panel));
    // The switch uses the wider tolerance of 30, since its edges blend at fractional scales.
    EXPECT_TRUE (pixelIs (image, at (1068 - 40 + 3), at (13), Default::theme, 30));

    // A host scale multiplies; zero or less keeps the previous host scale.
    editor.setScaleFactor (2.0f);
    // The host's 2.0 multiplies the settings scale. At 0.75 the transform becomes 1.5.
    EXPECT_EQ (editor.getTransform(), juce::AffineTransform::scale ((float) scale * 2.0f));
    editor.setScaleFactor (0.0f);
    // A host scale of zero is ignored and the previous 2.0 stays.
    EXPECT_EQ (editor.getTransform(), juce::AffineTransform::scale ((float) scale * 2.0f));
    editor.setScaleFactor (-1.0f);
    // A negative host scale is also ignored, so the stored host scale remains 2.
    EXPECT_FLOAT_EQ (editor.getHostScale(), 2.0f);
}

// Case names are the scale in percent, for example 0.75 gives `x75` and 2.0 gives `x200`.
INSTANTIATE_TEST_SUITE_P (Scales, EditorScales, ::testing::Values (0.5, 0.75, 1.0, 1.25, 1.5, 2.0),
                          [] (const auto& info) { return "x" + std::to_string ((int) (info.param * 100)); });

TEST_F (EditorTest, UnusableScaleSettingsReadAsOne)
{
    for (auto text : { "0", "-2", "abc", "nan", "inf" })
    {
        {
            // The inner scope ends the `PropertiesFile` object after `saveIfNeeded`, so the value
            // is on disk before the `Instance` reads the settings.
            juce::PropertiesFile file (settingsFile(), quorvane::SettingsFile::getOptions());
            file.setValue ("scale", text);
            file.saveIfNeeded();
        }
        Instance instance;
        auto& editor = instance.openEditor();
        // Zero, negative and non-numeric text all give the identity transform, which is a scale of
        // one. The stream operator adds the failing text to the message.
        EXPECT_EQ (editor.getTransform(), juce::AffineTransform()) << text;
        EXPECT_EQ (editor.getSettingsModal().getScaleBox().getSelectedId(), text == juce::String ("0") ? 0 : 0);
    }

    {
        juce::PropertiesFile file (settingsFile(), quorvane::SettingsFile::getOptions());
        // A positive value that no menu entry offers is still applied as the transform.
        file.setValue ("scale", 1.3);
        file.saveIfNeeded();
    }
    Instance instance;
    auto& editor = instance.openEditor();
    EXPECT_EQ (editor.getTransform(), juce::AffineTransform::scale (1.3f));
    // No entry matches 1.3, so the scale box shows no selection (id 0).
    EXPECT_EQ (editor.getSettingsModal().getScaleBox().getSelectedId(), 0);
}

TEST_F (EditorTest, EditorSizeDefaultsAndIsKeptByTheProcessor)
{
    Instance instance;
    instance.dismissAllToasts();
    {
        auto& editor = instance.openEditor();
        // The content fills the space between the 38-px top bar and the 30-px tooltip bar: 800 -
        // 30 - 38 = 732 high, starting at y 38.
        EXPECT_EQ (editor.getContentBounds(), juce::Rectangle<int> (0, 38, 1068, 800 - 30 - 38));
        EXPECT_EQ (editor.getTopBar().getBounds(), juce::Rectangle<int> (0, 0, 1068, 38));
        EXPECT_EQ (editor.getTooltipPanel().getBounds(), juce::Rectangle<int> (0, 770, 1068, 30));
        EXPECT_EQ (editor.getSettingsModal().getBounds(), editor.getLocalBounds());
        EXPECT_EQ (editor.getSavePresetModal().getBounds(), editor.getLocalBounds());
        // The save-preset modal cannot be closed by the user, while the settings modal can.
        EXPECT_FALSE (editor.getSavePresetModal().closable);
        EXPECT_TRUE (editor.getSettingsModal().closable);
        // Space is not consumed by the editor, so the key stays available to the host.
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
        // The inner scope ends before `closeEditor` so the `editor` reference is not used after
        // the editor is destroyed.
        editor.setSize (1500, 900);
    }
    instance.closeEditor();
    // The processor stores the last size, and the reopened editor takes 1500 x 900 from it.
    EXPECT_EQ (instance.processor->editorWidth.load(), 1500);
    auto& reopened = instance.openEditor();
    EXPECT_EQ (reopened.getWidth(), 1500);
    EXPECT_EQ (reopened.getHeight(), 900);
}

//==============================================================================
namespace
{
/** Three user presets, so the top bar has somewhere to go. */
void writeUserPresets (TamrickAudioProcessor& p, const juce::StringArray& names)
{
    // Creates the user folder if needed, so the writes below have a place to go.
    auto& presets = p.presetManager;
    presets.ensureUserPresetFolder();

    for (auto& name : names)
    {
        auto xml = presets.createPresetXml (name, "about " + name, "Bass,Drums", "Tester");
        // `ASSERT_TRUE` inside a void helper only returns from the helper, so a failed write ends
        // the loop without failing the caller outright.
        ASSERT_TRUE (quorvane::AtomicFile::write (presets.userPresetFolder.getChildFile (name + ".qpre"),
                                                                  quorvane::PresetManager::presetXmlToText (*xml)));
    }

    // The manager only counts the new files after this rescan.
    presets.rescanPresets();
}
} // namespace

TEST_F (EditorWithoutFactoryContent, TopBarPresetNavigationMenuAndBypass)
{
    Instance instance;
    instance.dismissAllToasts();
    writeUserPresets (*instance.processor, { "Alpha", "Bravo", "Charlie" });
    auto& presets = instance.processor->presetManager;
    ASSERT_EQ (presets.getNumPresets(), 3);

    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& bar = editor.getTopBar();

    const auto index = [&presets] { return presets.getCurrentPresetIndex(); };
    ASSERT_EQ (index(), 0);
    EXPECT_FALSE (bar.previousButton.isEnabled());
    EXPECT_TRUE (bar.nextButton.isEnabled());
    EXPECT_FALSE (bar.updateButton.isEnabled());
    // Combo box ids are preset indices plus one: index 0 is id 1.
    EXPECT_EQ (bar.presetBox.getSelectedId(), 1);

    // The row is centred; the preset menu is 183 px wide on a wide editor.
    EXPECT_EQ (bar.presetBox.getWidth(), 183);
    // The switch is 25 x 20 and sits 40 px from the right edge, on the same row as the arrows.
    EXPECT_EQ (bar.bypassButton.getBounds(), juce::Rectangle<int> (1068 - 40, bar.nextButton.getY(), 25, 20));
    EXPECT_EQ (bar.nextButton.getY(), 9);

    window.clickCentre (bar.nextButton);
    EXPECT_EQ (index(), 1);
    EXPECT_TRUE (bar.previousButton.isEnabled());
    window.clickCentre (bar.nextButton);
    EXPECT_EQ (index(), 2);
    EXPECT_FALSE (bar.nextButton.isEnabled());
    EXPECT_EQ (bar.presetBox.getSelectedId(), 3);
    // The click on the disabled next button changes nothing.
    window.clickCentre (bar.nextButton); // disabled at the end: no wrap-around
    EXPECT_EQ (index(), 2);
    window.clickCentre (bar.previousButton);
    EXPECT_EQ (index(), 1);
    EXPECT_EQ (bar.presetBox.getText(), "Bravo");

    // The menu opens on a click; choosing an entry loads that preset.
    window.clickCentre (bar.presetBox);
    EXPECT_TRUE (bar.presetBox.isPopupActive());
    // Pumping lets the popup window appear before it is dismissed, and again so the dismissal
    // completes.
    EditorWindow::pump (50);
    juce::PopupMenu::dismissAllActiveMenus();
    EditorWindow::pump (50);
    EXPECT_EQ (bar.presetBox.getNumItems(), 3);
    EXPECT_EQ (bar.presetBox.getItemText (2), "Charlie");
    // Choosing an entry synchronously runs the same load as a menu pick: id 1 loads index 0.
    bar.presetBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (index(), 0);
    EXPECT_FALSE (bar.previousButton.isEnabled());

    // A preset loaded on another thread reaches the bar on the message thread.
    std::thread loader ([&presets] { presets.loadPreset (2); });
    loader.join();
    EXPECT_TRUE (pumpUntil ([&] { return bar.presetBox.getSelectedId() == 3; }));
    EXPECT_FALSE (bar.nextButton.isEnabled());

    // Bypass: the switch is on while processing; a click bypasses, another resumes.
    auto* enable = instance.processor->apvts.getRawParameterValue ("enable");
    EXPECT_TRUE (bar.bypassButton.getToggleState());
    window.clickCentre (bar.bypassButton);
    EXPECT_FALSE (bar.bypassButton.getToggleState());
    // Bypassing sets the `enable` parameter to 0, and resuming sets it back to 1.
    EXPECT_EQ (enable->load(), 0.0f);
    window.clickCentre (bar.bypassButton);
    EXPECT_EQ (enable->load(), 1.0f);
}

TEST_F (EditorWithoutFactoryContent, OnlyTheBuiltInPresetDisablesBothArrowsAndNarrowEditorsGetASmallerMenu)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    auto& bar = editor.getTopBar();
    // Without a factory folder there is no built-in entry and, here, no user preset either.
    EXPECT_LE (instance.processor->presetManager.getNumPresets(), 1);
    EXPECT_FALSE (bar.previousButton.isEnabled());
    EXPECT_FALSE (bar.nextButton.isEnabled());

    // The menu width switches at a bar width of 700: 699 gives 150 px and 700 gives 183 px.
    bar.setSize (699, 38);
    EXPECT_EQ (bar.presetBox.getWidth(), 150);
    bar.setSize (700, 38);
    EXPECT_EQ (bar.presetBox.getWidth(), 183);
}

TEST_F (EditorTest, ProductNameCyclesTheThemeAndSavesIt)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& bar = editor.getTopBar();
    auto& lf = editor.getSharedLookAndFeel();

    // Nine plain clicks leave the theme as it was and write nothing to the settings. Only the
    // tenth switches it.
    for (int i = 0; i < 9; ++i)
        window.clickCentre (bar.nameLabel);

    EXPECT_EQ (lf.getThemeName(), "Default");
    EXPECT_TRUE (settingOnDisk ("theme").isEmpty());

    window.clickCentre (bar.nameLabel);
    EXPECT_EQ (lf.getThemeName(), "Ice");
    EXPECT_EQ (settingOnDisk ("theme"), "Ice");
    // Under Ice, the name label is drawn in `0xff222222`.
    EXPECT_EQ (bar.nameLabel.findColour (juce::Label::textColourId).getARGB(), 0xff222222u);

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const juce::StringArray expected { "Night", "TwentyTwenty", "Default", "Ice" };
    // Shift-clicks step one theme each, saving each choice. After TwentyTwenty the sequence wraps
    // back to Default.
    for (auto& name : expected)
    {
        window.clickCentre (bar.nameLabel, shift);
        EXPECT_EQ (lf.getThemeName(), name);
        EXPECT_EQ (settingOnDisk ("theme"), name);
    }

    // The whole editor follows: the background is Ice's.
    auto image = editorSnapshot (editor, "editor_cycled_Ice");
    EXPECT_TRUE (pixelIs (image, 500, 400, 0xffc1c1c1));

    // A name not in the cycle moves to Default.
    EXPECT_EQ (quorvane::TopBar::nextThemeName ("Light"), "Default");
}

TEST_F (EditorWithoutFactoryContent, MissingManualShowsTwoToasts)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& toasts = instance.processor->toastManager;

    window.clickCentre (editor.getTopBar().manualButton);
    // The toasts arrive asynchronously, so the test pumps until both exist.
    ASSERT_TRUE (pumpUntil ([&] { return toasts.getNumToasts() == 2; }));
    EXPECT_EQ (toasts.getToast (0)->text, "ERROR: Sorry, we can't find the manual. Please reinstall the plugin.");
    EXPECT_EQ (toasts.getToast (1)->text, quorvane::AppFolders::commonProductFolder()
                                              .getChildFile ("Vorn Manual 1.0.1.pdf").getFullPathName());
    // The second toast stacks under the first: the first's y of 20 plus its height of 50 plus a
    // 10-px gap gives 80.
    EXPECT_EQ (toasts.getToast (1)->getY(), 80);
    EXPECT_TRUE (toasts.isVisible());

    auto image = editorSnapshot (editor, "editor_manual_toasts");
    EXPECT_TRUE (pixelIs (image, 900, 23, 0xffe0624c));
    // The first strip is the warning colour, and the second, holding the path, is panel-coloured.
    EXPECT_TRUE (pixelIs (image, 900, 83, Default::panel));

    // The update address adds a product path and a `pluginversion` query to the base address it is
    // given.
    EXPECT_EQ (quorvane::TopBar::getUpdateAddress ("https://example.com/"), "https://example.com/vorn?pluginversion=1.0.1");
}

TEST_F (EditorTest, ToastsPostedOnAnotherThreadAppearInTheOpenEditor)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    auto& toasts = instance.processor->toastManager;

    // The error is posted from a non-message thread, so the toast only shows after pumping. It is
    // still placed inside the open editor.
    std::thread poster ([&toasts] { toasts.showError ("Invalid preset"); });
    poster.join();
    ASSERT_TRUE (pumpUntil ([&] { return toasts.getNumToasts() == 1; }));
    EXPECT_TRUE (toasts.isVisible());
    EXPECT_EQ (toasts.getParentComponent(), &editor);
}

TEST_F (EditorTest, UpdateCheckerThreadStartsAfterFiveSecondsAndEndsAtOnce)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& bar = instance.openEditor().getTopBar();
    // The top bar itself is the update-check thread and its start timer.
    EXPECT_EQ (bar.getThreadName(), "updatechecker");
    // Right after opening, only the timer runs and the thread has not started.
    EXPECT_FALSE (bar.isThreadRunning());
    EXPECT_TRUE (bar.isTimerRunning());
    // The timer stops within 8 s, and the thread it starts ends within a further second.
    EXPECT_TRUE (pumpUntil ([&] { return ! bar.isTimerRunning(); }, 8000));
    EXPECT_TRUE (pumpUntil ([&] { return ! bar.isThreadRunning(); }, 1000));
    EXPECT_FALSE (bar.updateButton.isEnabled());
}

TEST (VersionCheck, ComparesThreeNumericParts)
{
    // Parts are compared as numbers, so 10 beats 9 even though "1.10" sorts before "1.9" as text.
    EXPECT_TRUE (quorvane::isVersionNewer ("1.10.0", "1.9.9"));
    // The two-part "1.0" does not count as newer than "0.9.9".
    EXPECT_FALSE (quorvane::isVersionNewer ("1.0", "0.9.9"));
    EXPECT_TRUE (quorvane::isVersionNewer ("", "1.0.0"));
    EXPECT_FALSE (quorvane::isVersionNewer ("1.0.1", "1.0.1"));
    // `isUpdateAvailable` is true when the second version is newer than the first. Equal or older
    // versions give false.
    EXPECT_TRUE (quorvane::isUpdateAvailable ("1.0.1", "1.0.2"));
    EXPECT_FALSE (quorvane::isUpdateAvailable ("1.0.2", "1.0.1"));
    EXPECT_FALSE (quorvane::isUpdateAvailable ("1.0.1", "1.0.1"));
    EXPECT_TRUE (quorvane::isUpdateAvailable ("abc", "def"));
}
