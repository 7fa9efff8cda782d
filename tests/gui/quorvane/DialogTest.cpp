#include "support/EditorSupport.h"
#include "support/HostLocale.h"
#include "support/LogWatch.h"
#include "support/StandInOpener.h"

#include "quorvane/QuorvaneEditor.h"
#include "quorvane/QuorvaneLogger.h"

#include <cstdlib>
#include <optional>

using namespace vorn_gui_test;

namespace
{
struct LogFolderLaunchCase
{
    const char* name;
    std::optional<juce::String> openerEnd;  // the stand-in's last command; none: no opener on PATH
    const char* reason;                     // the logged reason
};

const std::vector<LogFolderLaunchCase> logFolderLaunchCases {
    { "NoOpenerOnThePath", std::nullopt, "xdg-open was not found on the PATH" },
    { "OpenerFails", "exit 4", "xdg-open exited with status 4" },
    { "OpenerIsKilled", "kill -TERM $$", "xdg-open was ended by signal 15" },
};

class LogFolderLaunch : public EditorTest, public testing::WithParamInterface<int> {};
} // namespace

//==============================================================================
TEST_F (EditorTest, SettingsDialogScaleIsSavedAtOnceAndApplied)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& settings = editor.getSettingsModal();

    EXPECT_FALSE (settings.isVisible());
    window.clickCentre (editor.getTopBar().settingsButton);
    ASSERT_TRUE (settings.isVisible());
    EXPECT_EQ (settings.getTitle(), "Settings");
    EXPECT_EQ (settings.getVersionLabel().getText(), "v1.0.1");
    EXPECT_EQ (settings.getContentBounds(), juce::Rectangle<int> (1068 / 2 - 170, 100, 380, 145));
    EXPECT_EQ (settings.getScaleBox().getSelectedId(), 3);
    EXPECT_EQ (settings.getScaleBox().getItemText (5), "Massive");

    auto image = editorSnapshot (editor, "editor_settings_dialog");
    EXPECT_TRUE (pixelIs (image, 300, 100, juce::Colour (Default::background).overlaidWith (juce::Colour (0xBB000000)).getARGB()));
    EXPECT_TRUE (pixelIs (image, 1068 / 2 - 170 + 5, 100 + 140, Default::panel));

    struct Choice { int id; const char* stored; float transform; };
    const Choice choices[] = { { 6, "2.0", 2.0f }, { 1, "0.5", 0.5f }, { 2, "0.75", 0.75f },
                               { 4, "1.25", 1.25f }, { 5, "1.5", 1.5f }, { 3, "1.0", 1.0f } };

    for (const auto& c : choices)
    {
        settings.getScaleBox().setSelectedId (c.id, juce::sendNotificationSync);
        // Saved at once, before the change message arrives.
        EXPECT_EQ (settingOnDisk ("scale"), c.stored) << c.id;
        EXPECT_TRUE (pumpUntil ([&] { return editor.getTransform() == juce::AffineTransform::scale (c.transform); }))
            << c.id;
        EXPECT_TRUE (settings.isVisible());
    }

    // A click inside the box keeps the dialog; one beside it closes it.
    const auto box = settings.getContentBounds();
    window.click (settings, box.getTopLeft());
    EXPECT_TRUE (settings.isVisible());
    window.click (settings, { box.getRight(), box.getY() + 10 });
    EXPECT_FALSE (settings.isVisible());
}

TEST_F (EditorTest, SettingsDialogScaleIsStoredTheSameUnderAHostsLocale)
{
    const vorn_test::ScopedGlobalLocale host (vorn_test::decimalCommaLocale());
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    auto& settings = editor.getSettingsModal();

    struct Choice { int id; const char* stored; float transform; };
    const Choice choices[] = { { 4, "1.25", 1.25f }, { 6, "2.0", 2.0f }, { 2, "0.75", 0.75f } };

    for (const auto& c : choices)
    {
        settings.getScaleBox().setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (settingOnDisk ("scale"), c.stored) << c.id;
        EXPECT_TRUE (pumpUntil ([&] { return editor.getTransform() == juce::AffineTransform::scale (c.transform); }))
            << c.id;
    }
}

TEST_F (EditorTest, ModalBoxIsCentredInLowWindows)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    auto& settings = editor.getSettingsModal();

    // The box is 145 high; it stays at y 100 only while 100 px and the box fit strictly inside.
    settings.setSize (600, 246);
    EXPECT_EQ (settings.getContentBounds(), juce::Rectangle<int> (300 - 170, 100, 380, 145));
    settings.setSize (600, 245);
    EXPECT_EQ (settings.getContentBounds(), juce::Rectangle<int> (300 - 190, 122 - 72, 380, 145));
    settings.setSize (600, 240);
    EXPECT_EQ (settings.getContentBounds(), juce::Rectangle<int> (300 - 190, 120 - 72, 380, 145));
}

TEST_F (EditorTest, LogButtonKeepsTheDialogOpen)
{
    // Revealing a folder runs the desktop's opener, "xdg-open" on the path; a stand-in first on
    // the path writes down what it was asked to open.
    const auto tools = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("vorn-opener", "");
    ASSERT_TRUE (tools.createDirectory());
    const auto opened = tools.getChildFile ("opened.txt");
    const auto opener = tools.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const juce::String path (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    setenv ("PATH", (tools.getFullPathName() + ":" + path).toRawUTF8(), 1);
    const juce::ScopeGuard restore { [&] { setenv ("PATH", path.toRawUTF8(), 1); tools.deleteRecursively(); } };

    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& settings = editor.getSettingsModal();
    window.clickCentre (editor.getTopBar().settingsButton);
    ASSERT_TRUE (settings.isVisible());
    EXPECT_EQ (settings.getLogButton().getButtonText(), "Show Log File");

    window.clickCentre (settings.getLogButton());
    ASSERT_TRUE (pumpUntil ([&] { return opened.existsAsFile() && opened.getSize() > 0; }));
    EXPECT_EQ (opened.loadFileAsString(), instance.processor->getLogger().getLogFile().getParentDirectory().getFullPathName());
    EXPECT_TRUE (settings.isVisible());
}

// "Show Log File" opens the log's folder through the desktop's opener; a launch that fails says
// so as the manual button does: an error toast, the log file's path for finding it by hand, and
// a log line with the reason. The dialog stays open.
TEST_P (LogFolderLaunch, AFailedLaunchIsToldWithToastsAndALogLine)
{
    const auto& c = logFolderLaunchCases[(size_t) GetParam()];
    const vorn_test::RecordingOpener opener (c.openerEnd);
    const auto logFile = quorvane::QuorvaneLogger::getDefaultLogFile();

    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& settings = editor.getSettingsModal();
    auto& toasts = instance.processor->toastManager;
    window.clickCentre (editor.getTopBar().settingsButton);
    ASSERT_TRUE (settings.isVisible());
    const vorn_test::LogWatch log;

    window.clickCentre (settings.getLogButton());

    if (c.openerEnd.has_value())
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! opener.launchedWith().isEmpty(); }, 5000)) << "the opener was not started";
        EXPECT_EQ (opener.launchedWith(), juce::StringArray (logFile.getParentDirectory().getFullPathName()));
    }

    ASSERT_TRUE (pumpUntil ([&] { return toasts.getNumToasts() == 2; }, 5000)) << "toasts: " << toasts.getNumToasts();
    EXPECT_EQ (toasts.getToast (0)->text, "ERROR: Sorry, we couldn't open the folder.");
    EXPECT_EQ (toasts.getToast (1)->text, logFile.getFullPathName());
    EXPECT_TRUE (toasts.isVisible());
    EXPECT_TRUE (settings.isVisible());

    const auto logged = log.text();
    EXPECT_TRUE (logged.contains ("Could not open the folder " + logFile.getParentDirectory().getFullPathName() + ": " + c.reason))
        << logged;

    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (toasts.getNumToasts(), 2) << "reported once";
}

INSTANTIATE_TEST_SUITE_P (Launches, LogFolderLaunch, testing::Range (0, (int) logFolderLaunchCases.size()),
                          [] (const auto& info) { return std::string (logFolderLaunchCases[(size_t) info.param].name); });

//==============================================================================
TEST_F (EditorTest, TwoInstancesFollowOneSettingsChange)
{
    Instance first, second;
    first.dismissAllToasts();
    second.dismissAllToasts();
    auto& a = first.openEditor();
    auto& b = second.openEditor();
    EditorWindow windowA (a);

    EXPECT_EQ (&a.getSharedLookAndFeel(), &b.getSharedLookAndFeel());

    // The file's write time must move even within the second the editors were opened in.
    windowA.clickCentre (a.getTopBar().settingsButton);
    a.getSettingsModal().getScaleBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (settingOnDisk ("scale"), "1.25");

    EXPECT_TRUE (pumpUntil ([&] { return a.getTransform() == juce::AffineTransform::scale (1.25f); }));
    // The other instance sees the file change through its dialog's watcher, although that dialog is closed.
    EXPECT_FALSE (b.getSettingsModal().isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return b.getTransform() == juce::AffineTransform::scale (1.25f); }, 3000));
    EXPECT_EQ (b.getSettingsModal().getScaleBox().getSelectedId(), 4);
    EXPECT_EQ (second.processor->getSettings().getValue ("scale"), "1.25");

    // A theme change from one bar recolours both editors and reaches the other's settings.
    a.getTopBar().mouseDown (mouseEvent (a.getTopBar().nameLabel, {}, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (settingOnDisk ("theme"), "Ice");
    EXPECT_TRUE (pumpUntil ([&] { return second.processor->getSettings().getValue ("theme") == "Ice"; }, 3000));
    auto image = editorSnapshot (b, "editor_second_instance_ice");
    EXPECT_TRUE (pixelIs (image, (int) (500 * 1.25), (int) (400 * 1.25), 0xffc1c1c1));
}

//==============================================================================
namespace
{
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.moveCaretToEnd();
    editor.insertTextAtCaret (text);
}
} // namespace

TEST_F (EditorTest, SavePresetDialogFiltersTypingAndSavesThroughTheChooser)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& presets = instance.processor->presetManager;
    juce::File proposed;
    const auto target = presets.userPresetFolder.getChildFile ("Sub").getChildFile ("My Preset (2).qpre");
    bool answerChooser = false;
    presets.setSaveFileChooser ([&] (const juce::File& p, std::function<void (const juce::File&)> onChosen)
    {
        proposed = p;
        target.getParentDirectory().createDirectory();
        onChosen (answerChooser ? target : juce::File());
    });

    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& dialog = editor.getSavePresetModal();

    window.clickCentre (editor.getTopBar().saveButton);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Save Preset");
    EXPECT_EQ (dialog.getContentBounds(), juce::Rectangle<int> (1068 / 2 - 170, 100, 380, 270));
    EXPECT_TRUE (presets.userPresetFolder.isDirectory());
    // The current preset is no file of its own: the fields open empty.
    EXPECT_TRUE (dialog.getNameEditor().isEmpty());
    editorSnapshot (editor, "editor_save_dialog");

    // What typing drops.
    struct TypingCase { juce::TextEditor* field; const char* typed; const char* kept; };
    const TypingCase typing[] = {
        { &dialog.getNameEditor(), "My-Preset's. (2)_é", "MyPresets (2)_" },
        { &dialog.getCategoriesEditor(), "Bass, Lead 2,Pad", "Bass,Lead,Pad" },
        { &dialog.getAuthorEditor(), "Jo-Ann O'Neil 3", "JoAnn ONeil 3" },
        { &dialog.getDescriptionEditor(), "Any text - even 'this'.", "Any text - even 'this'." },
    };
    for (const auto& t : typing)
    {
        t.field->clear();
        typeInto (*t.field, juce::String::fromUTF8 (t.typed));
        EXPECT_EQ (t.field->getText(), t.kept) << t.typed;
    }

    dialog.getNameEditor().clear();
    typeInto (dialog.getNameEditor(), juce::String::repeatedString ("a", 45));
    EXPECT_EQ (dialog.getNameEditor().getText().length(), 40);
    dialog.getNameEditor().clear();
    typeInto (dialog.getNameEditor(), "My Preset (2)");

    // A click beside the box beeps and keeps the dialog.
    window.click (dialog, { 5, 5 });
    EXPECT_TRUE (dialog.isVisible());

    // A cancelled chooser keeps the dialog open with the texts.
    window.clickCentre (dialog.getSaveButton());
    EXPECT_TRUE (proposed.getFileName().startsWith ("My Preset (2)"));
    EXPECT_EQ (proposed.getParentDirectory(), presets.userPresetFolder);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getNameEditor().getText(), "My Preset (2)");

    answerChooser = true;
    window.clickCentre (dialog.getSaveButton());
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog.isVisible(); }));

    auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "vorn");
    EXPECT_EQ (xml->getStringAttribute ("author"), "JoAnn ONeil 3");
    EXPECT_EQ (xml->getStringAttribute ("categories"), "Bass,Lead,Pad");
    EXPECT_EQ (xml->getStringAttribute ("description"), "Any text - even 'this'.");

    auto& toasts = instance.processor->toastManager;
    ASSERT_TRUE (pumpUntil ([&] { return toasts.getNumToasts() > 0; }));
    EXPECT_EQ (toasts.getToast (toasts.getNumToasts() - 1)->text, "Preset saved");
    EXPECT_EQ (presets.getCurrentPreset().name, "My Preset (2)");
    EXPECT_EQ (editor.getTopBar().presetBox.getText(), "My Preset (2)");
    instance.dismissAllToasts();

    // Reopening refills name, categories and description from the saved preset; the author stays.
    window.clickCentre (editor.getTopBar().saveButton);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getNameEditor().getText(), "My Preset (2)");
    EXPECT_EQ (dialog.getCategoriesEditor().getText(), "Bass,Lead,Pad");
    EXPECT_EQ (dialog.getDescriptionEditor().getText(), "Any text - even 'this'.");
    EXPECT_EQ (dialog.getAuthorEditor().getText(), "JoAnn ONeil 3");

    window.clickCentre (dialog.getCancelButton());
    EXPECT_FALSE (dialog.isVisible());

    // The editor hides the dialog on every saved preset, also when it is already hidden.
    editor.presetSaved ({});
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (EditorTest, SavePresetDialogSavesTheTypedNameWithoutABlankAtItsEnd)
{
    // Mended: of "Ünïcode/.. Test-1 (ok)_x' #€" the field keeps "ncode Test1 (ok)_x ", ending in a
    // blank, and the file saved was "ncode Test1 (ok)_x .qpre". The field's characters stay.
    Instance instance;
    instance.dismissAllToasts();
    auto& presets = instance.processor->presetManager;
    juce::File proposed;
    presets.setSaveFileChooser ([&] (const juce::File& p, std::function<void (const juce::File&)> onChosen)
    {
        proposed = p;
        onChosen (p);
    });

    auto& editor = instance.openEditor();
    EditorWindow window (editor);
    auto& dialog = editor.getSavePresetModal();
    window.clickCentre (editor.getTopBar().saveButton);
    ASSERT_TRUE (dialog.isVisible());

    typeInto (dialog.getNameEditor(), juce::String::fromUTF8 ("Ünïcode/.. Test-1 (ok)_x' #€"));
    EXPECT_EQ (dialog.getNameEditor().getText(), "ncode Test1 (ok)_x ");

    window.clickCentre (dialog.getSaveButton());
    const auto saved = presets.userPresetFolder.getChildFile ("ncode Test1 (ok)_x.qpre");
    EXPECT_EQ (proposed, saved);
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (presets.userPresetFolder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (presets.getCurrentPreset().name, "ncode Test1 (ok)_x");
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog.isVisible(); }));
}

namespace
{
/** A run of CJK ideographs without a blank, as a Japanese or Chinese description is written. */
juce::String ideographs (int count)
{
    juce::String s;
    for (int i = 0; i < count; ++i)
        s << juce::String::charToString ((juce::juce_wchar) (0x4e00 + (i * 37) % 0x51a6));
    return s;
}

/** A plug-in instance with its editor in a window, whose save dialog's file chooser answers with
    one file. */
struct SaveDialogScene
{
    explicit SaveDialogScene (const juce::File& chosen)
    {
        presets.setSaveFileChooser ([chosen] (const juce::File&, std::function<void (const juce::File&)> onChosen) { onChosen (chosen); });
    }

    static Instance& withoutToasts (Instance& i) { i.dismissAllToasts(); return i; }

    Instance instance;
    quorvane::PresetManager& presets { instance.processor->presetManager };
    quorvane::QuorvaneEditor& editor { withoutToasts (instance).openEditor() };
    EditorWindow window { editor };
    quorvane::SavePresetModal& dialog { editor.getSavePresetModal() };
    juce::TextEditor& description { dialog.getDescriptionEditor() };
};
} // namespace

// Mended: the description took text of any length and wrapped it at the field's width; JUCE lays a
// long run without blanks out again for every line, so a paste of 4 KB of CJK text held the
// message thread for over half a minute. It now keeps a bound and one line that runs on sideways,
// and a longer one stored by other means opens cut, the file untouched until the user saves.
TEST_F (EditorTest, SavePresetDialogKeepsTheDescriptionToItsBoundOnOneLine)
{
    const auto bound = quorvane::Preset::maxDescriptionLength;
    const auto stored = ideographs (3 * bound);
    const auto file = vorn_test::writeFile (vorn_test::userPresets().getChildFile ("Long.qpre"),
                                            vorn_test::presetText ({}, "vorn", "Tester", "Bass", stored));
    const auto bytesBefore = file.loadFileAsString();

    SaveDialogScene scene (file);
    auto& [instance, presets, editor, window, dialog, description] = scene;

    // Pasted or typed: what fits is kept, on one line.
    window.clickCentre (editor.getTopBar().saveButton);
    ASSERT_TRUE (dialog.isVisible());
    const auto oneLine = description.getTextHeight();
    description.grabKeyboardFocus();
    juce::SystemClipboard::copyTextToClipboard (ideographs (1400));
    description.paste();
    EXPECT_EQ (description.getText(), ideographs (bound));
    EXPECT_EQ (description.getTextHeight(), oneLine);
    typeInto (description, "x");
    EXPECT_EQ (description.getTotalNumChars(), bound);
    window.clickCentre (dialog.getCancelButton());

    // A stored description beyond the bound opens cut; the file keeps it whole.
    ASSERT_TRUE (presets.loadPreset (presets.getNumPresets() - 1));
    ASSERT_EQ (presets.getCurrentPreset().description, stored);
    window.clickCentre (editor.getTopBar().saveButton);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (description.getText(), stored.substring (0, bound));
    EXPECT_EQ (description.getTextHeight(), oneLine);
    EXPECT_EQ (file.loadFileAsString(), bytesBefore);

    // Saved again, the preset keeps what the dialog showed, and reads it back whole.
    window.clickCentre (dialog.getSaveButton());
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog.isVisible(); }));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("description"), stored.substring (0, bound));
    EXPECT_EQ (presets.getCurrentPreset().description, stored.substring (0, bound));
    ASSERT_TRUE (presets.loadPreset (presets.getCurrentPresetIndex()));
    EXPECT_EQ (instance.processor->apvts.state.getProperty ("description").toString(), stored.substring (0, bound));
}

namespace
{
juce::String codepoints (std::initializer_list<juce::juce_wchar> characters)
{
    juce::String s;
    for (auto c : characters)
        s << juce::String::charToString (c);
    return s;
}
} // namespace

// Mended in JUCE (patches/juce/11-break-inside-glyph-cluster.patch): the line breaking rules allow
// a break before a skin tone that follows an emoji other than a modifier base, inside the cluster
// HarfBuzz makes of the two. JUCE's shaping read past the glyphs there, and such a description
// crashed the host as it was pasted; where the cluster ended a run of its own, the skin tone was
// shaped a second time, alone, and drawn twice.
TEST_F (EditorTest, SavePresetDialogTakesEmojiModifierSequencesInItsDescription)
{
    const auto penWithSkinTone = codepoints ({ 0x1F58B, 0x1F3FC });
    const auto letterAndPen = codepoints ({ 'x' }) + penWithSkinTone;
    const auto maqaf = codepoints ({ 0x05BE });  // a right-to-left hyphen, which no line may start with
    struct HostileText { const char* name; juce::String text; };
    const HostileText texts[] = {
        { "emoji, emoji, skin tone", codepoints ({ 0x1F501 }) + penWithSkinTone },
        { "skin tone alone", codepoints ({ 0x1F3FC }) },
        { "skin tone after letters", codepoints ({ 'a', 'b', 0x1F3FC, 'c', 'd' }) },
        { "skin tones in a row", letterAndPen + codepoints ({ 0x1F3FC, 0x1F3FC }) },
        { "skin tone, then right to left", letterAndPen + maqaf },
        { "variation selector, skin tone", codepoints ({ 'x', 0x2764, 0xFE0F, 0x1F3FC }) },
        { "joined family, skin tone", codepoints ({ 'x', 0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x1F3FC }) },
        { "right to left, skin tone", codepoints ({ 0x05D0, 0x05D1, 0x1F3FC, 0x05D2 }) },
        { "repeated", juce::String::repeatedString (codepoints ({ 0x1F501 }) + penWithSkinTone + " ", 40) },
    };

    const auto file = vorn_test::userPresets().getChildFile ("Emoji.qpre");
    SaveDialogScene scene (file);
    auto& [instance, presets, editor, window, dialog, description] = scene;
    window.clickCentre (editor.getTopBar().saveButton);
    ASSERT_TRUE (dialog.isVisible());
    const auto oneLine = description.getTextHeight();

    // The hyphen runs right to left, the pen and its skin tone left to right: each is laid out on
    // its own, and the two together are as wide as the two apart.
    const auto widthOf = [&] (const juce::String& text)
    {
        description.setText (text);
        description.setCaretPosition (0);
        const auto start = description.getCaretRectangle().getX();
        description.moveCaretToEnd();
        return description.getCaretRectangle().getX() - start;
    };
    EXPECT_NEAR (widthOf (letterAndPen + maqaf), widthOf (letterAndPen) + widthOf (maqaf), 1);

    // Pasted, drawn, and walked over with the caret and a selection.
    juce::String all;
    for (const auto& t : texts)
    {
        description.clear();
        description.grabKeyboardFocus();
        juce::SystemClipboard::copyTextToClipboard (t.text);
        description.paste();
        EXPECT_EQ (description.getText(), t.text) << t.name;
        EXPECT_EQ (description.getTextHeight(), oneLine) << t.name;
        dialog.createComponentSnapshot (dialog.getLocalBounds());

        for (int i = 0; i <= t.text.length(); ++i)
        {
            description.setCaretPosition (i);
            EXPECT_EQ (description.getCaretPosition(), i) << t.name;
        }
        description.setHighlightedRegion ({ 1, t.text.length() });
        dialog.createComponentSnapshot (dialog.getLocalBounds());
        all << t.text;
    }

    // All of them saved in one description come back whole, in the file and in the dialog.
    ASSERT_LE (all.length(), quorvane::Preset::maxDescriptionLength);
    description.setText (all);
    typeInto (dialog.getNameEditor(), "Emoji");
    window.clickCentre (dialog.getSaveButton());
    ASSERT_TRUE (pumpUntil ([&] { return ! dialog.isVisible(); }));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("description"), all);

    auto& toasts = instance.processor->toastManager;
    ASSERT_TRUE (pumpUntil ([&] { return toasts.getNumToasts() > 0; }));
    instance.dismissAllToasts();
    window.clickCentre (editor.getTopBar().saveButton);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (description.getText(), all);
    editorSnapshot (editor, "editor_save_dialog_emoji_description");
}

TEST_F (EditorTest, PresetSavedOffTheMessageThreadHidesTheDialogThere)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    auto& dialog = editor.getSavePresetModal();
    dialog.setVisible (true);

    std::thread other ([&editor] { editor.presetSaved ({}); });
    other.join();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog.isVisible(); }));
}

//==============================================================================
namespace
{
bool sharedLookAndFeelIsDefault()
{
    auto* shared = quorvane::QuorvaneEditor::DLAF::getCurrent();
    return shared != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == shared;
}

bool noSharedLookAndFeel()
{
    return quorvane::QuorvaneEditor::DLAF::getCurrent() == nullptr
        && dynamic_cast<quorvane::QuorvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) == nullptr;
}
} // namespace

TEST_F (EditorTest, SharedLookAndFeelLivesExactlyAsLongAsSomeEditor)
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    Instance instances[3];
    for (auto& i : instances)
        i.dismissAllToasts();

    EXPECT_TRUE (noSharedLookAndFeel());

    // Each step opens (+) or closes (-) the editor of one instance; after it, some editor is open or none.
    struct Step { int instance; bool open; };
    const Step steps[] = {
        { 0, true }, { 1, true }, { 0, false }, { 2, true }, { 1, false }, { 0, true }, { 2, false }, { 0, false },
        { 2, true }, { 2, false },
        { 1, true }, { 0, true }, { 2, true }, { 2, false }, { 1, false }, { 0, false },
    };

    const quorvane::QuorvaneLookAndFeel* current = nullptr;

    for (size_t s = 0; s < std::size (steps); ++s)
    {
        auto& step = steps[s];
        auto& inst = instances[step.instance];

        if (step.open)
        {
            auto& editor = inst.openEditor();
            EditorWindow::pump (10);
            EXPECT_EQ (&editor.getLookAndFeel(), quorvane::QuorvaneEditor::DLAF::getCurrent()) << s;
        }
        else
        {
            inst.closeEditor();
        }

        const auto anyOpen = std::any_of (std::begin (instances), std::end (instances),
                                          [] (auto& i) { return i.editor != nullptr; });

        if (anyOpen)
        {
            EXPECT_TRUE (sharedLookAndFeelIsDefault()) << s;

            // One object while editors overlap; a new one only after all had closed.
            if (current != nullptr && step.open)
                EXPECT_TRUE (quorvane::QuorvaneEditor::DLAF::getCurrent() == current || s == 8 || s == 10) << s;

            current = quorvane::QuorvaneEditor::DLAF::getCurrent();
        }
        else
        {
            EXPECT_TRUE (noSharedLookAndFeel()) << s;
            current = nullptr;
        }
    }

    // The toast layer outlives the editors and has no parent left.
    EXPECT_EQ (instances[0].processor->toastManager.getParentComponent(), nullptr);
}

TEST_F (EditorTest, SharedLookAndFeelIsOneObjectForEveryHolder)
{
    auto first = quorvane::QuorvaneEditor::DLAF::getShared();
    auto second = quorvane::QuorvaneEditor::DLAF::getShared();
    EXPECT_EQ (first.get(), second.get());
    EXPECT_TRUE (sharedLookAndFeelIsDefault());

    first.reset();
    EXPECT_TRUE (sharedLookAndFeelIsDefault());
    second.reset();
    EXPECT_TRUE (noSharedLookAndFeel());
}

TEST_F (EditorTest, FailedSettingsSaveIsLoggedAndTheDialogStaysOpen)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    auto& settings = editor.getSettingsModal();
    settings.setVisible (true);

    // A folder where the settings file should be: the save cannot succeed.
    ASSERT_TRUE (settingsFile().createDirectory());
    auto log = instance.processor->getLogger().getLogFile();
    log.deleteFile();

    settings.getScaleBox().setSelectedId (5, juce::sendNotificationSync);

    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_GE (lines.size(), 3);
    const auto tail = [&lines] (int fromEnd) { return lines[lines.size() - fromEnd].fromFirstOccurrenceOf (" ", false, false)
                                                                                  .fromFirstOccurrenceOf (" ", false, false); };
    EXPECT_EQ (tail (3), "Unable to save the custom settings...");
    EXPECT_EQ (tail (2), "   ...Settings file doesn't exist");
    EXPECT_EQ (tail (1), "   ...Parent folder has write access");
    EXPECT_TRUE (settings.isVisible());
    EXPECT_EQ (settings.getScaleBox().getSelectedId(), 5);

    settingsFile().deleteRecursively();
}
