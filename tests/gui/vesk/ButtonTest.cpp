/*
 * Checks how the vesk buttons look and respond, by painting them into snapshots and feeding them
 * made-up mouse, key and file-drag events. The IconButton cases recolour an SVG icon for each
 * enabled and toggled state and check where it sits inside the margin. The BetterTextButton cases
 * cover right-click reporting and the inline rename label. The FileChooserIconButton case covers
 * which dragged files it takes. Each parameterised suite gets one struct per case, and the
 * struct's name also names the snapshot and the test instance.
 */
#include "support/GuiTestSupport.h"

#include "vesk/gui/BetterTextButton.h"
#include "vesk/gui/IconButton.h"

using namespace vorn_gui_test;

namespace
{
    // The embedded check icon used by most cases below. Its byte count goes with it because the
    // button is built from raw data plus a size.
    const char* const checkSvg = vesk::BinaryData::check_svg;
    const int checkSvgSize = vesk::BinaryData::check_svgSize;

    // Blends ink over base by the given fraction: alpha 0 gives base, 1 gives ink, and 0.5 gives
    // the midpoint of each channel.
    juce::Colour over (juce::uint32 base, juce::uint32 ink, float alpha)
    {
        return juce::Colour (base).interpolatedWith (juce::Colour (ink), alpha);
    }
}

// One state to check: the two flags set on the button, the body colour expected behind the icon,
// the colour the icon's ink must be recoloured to, and a name for the snapshot and the test
// instance.
struct IconStateCase { bool enabled, toggled; juce::uint32 body, ink; const char* name; };

class VeskIconButtonState : public ::testing::TestWithParam<IconStateCase> {};

TEST_P (VeskIconButtonState, IconRecolouredForTheState)
{
    const auto& p = GetParam();
    // The 5 matches the inset the checks below rely on: on a 40 x 30 button, the icon may only
    // cover x 5..35 and y 5..25.
    vesk::IconButton button (checkSvg, checkSvgSize, 5);
    button.setSize (40, 30);
    button.setToggleState (p.toggled, juce::dontSendNotification);
    button.setEnabled (p.enabled);
    const auto image = snapshot (button, juce::String ("iconbutton_") + p.name);

    // Pixel (3, 15) lies in the margin, so it must show the body colour for the state.
    EXPECT_TRUE (pixelIs (image, 3, 15, p.body));
    const juce::Rectangle<int> iconArea (5, 5, 30, 20);
    // More than 40 pixels that differ from the body inside the icon area show the icon was drawn
    // at all. Its strongest ink must then be within 3 per channel of the state's ink colour.
    EXPECT_GT (countInk (image, iconArea, p.body), 40);
    EXPECT_LE (channelDistance (strongestInk (image, iconArea, p.body), juce::Colour (p.ink)), 3) << p.name;
    // Nothing of the icon in the margin, and no black left anywhere.
    EXPECT_EQ (countInk (image, { 2, 2, 36, 3 }, p.body, 20), 0);
    EXPECT_EQ (countInk (image, { 2, 25, 36, 3 }, p.body, 20), 0);
    EXPECT_EQ (countInk (image, { 2, 2, 3, 26 }, p.body, 20), 0);
    EXPECT_EQ (countInk (image, { 35, 2, 3, 26 }, p.body, 20), 0);
    // Fitted keeping proportions and centred: as much ink left of the middle as right of it.
    const auto left = countInk (image, { 5, 5, 15, 20 }, p.body, 20);
    const auto right = countInk (image, { 20, 5, 15, 20 }, p.body, 20);
    // The check icon's ink splits between x 5..20 and x 20..35 when centred. The halves may differ
    // by a fifth of the total: for example, 200 and 160 pass, since 40 is within 72.
    EXPECT_NEAR (left, right, (left + right) / 5);
}

// Off uses the element body with text ink, on uses the theme body with highlighted-text ink, and
// both disabled states share the disabled colours whatever the toggle.
INSTANTIATE_TEST_SUITE_P (Cases, VeskIconButtonState, ::testing::Values (
    IconStateCase { true, false, Default::element, Default::text, "off" },
    IconStateCase { true, true, Default::theme, Default::highlightedText, "on" },
    IconStateCase { false, true, Default::disabledElement, Default::disabledText, "disabled_on" },
    IconStateCase { false, false, Default::disabledElement, Default::disabledText, "disabled_off" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VeskIconButton, TranslucentBlackKeepsItsTransparency)
{
    // A 20 x 20 square filled black at half opacity. Black counts as ink and is recoloured, but
    // the 0.5 opacity must carry through to the result.
    const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 20\">"
                            "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#000000\" fill-opacity=\"0.5\"/></svg>");
    vesk::IconButton button (svg.toRawUTF8(), (int) svg.getNumBytesAsUTF8(), 5);
    button.setSize (30, 30);
    const auto image = snapshot (button, "iconbutton_translucent");
    // The centre pixel must be text ink at half strength over the element body.
    EXPECT_TRUE (pixelIs (image, 15, 15, over (Default::element, Default::text, 0.5f).getARGB(), 4));
}

TEST (VeskIconButton, SmallOrUnparsableIconsDrawOnlyTheBackground)
{
    vesk::IconButton tiny (checkSvg, checkSvgSize, 5);
    // At 10 x 10 with a margin of 5 there is no room left for the icon, so only the body is drawn.
    tiny.setSize (10, 10);
    const auto small = snapshot (tiny, "iconbutton_tiny");
    EXPECT_EQ (countInk (small, { 1, 1, 8, 8 }, Default::element, 20), 0);

    // Eighteen bytes that are no SVG: the button must still paint its body and the border at x 0.
    vesk::IconButton broken ("this is no picture", 18, 5);
    broken.setSize (40, 30);
    const auto image = snapshot (broken, "iconbutton_unparsable");
    EXPECT_EQ (countInk (image, { 2, 2, 36, 26 }, Default::element, 20), 0);
    EXPECT_TRUE (pixelIs (image, 0, 15, Default::border, 40));

    // A null pointer with size 0 gives a button with no icon at all, so its centre is plain
    // element colour.
    vesk::IconButton none (nullptr, 0, 5);
    none.setSize (20, 20);
    const auto empty = snapshot (none, "iconbutton_null");
    EXPECT_EQ (countInk (empty, { 2, 2, 16, 16 }, Default::element, 20), 0);
    EXPECT_TRUE (pixelIs (empty, 10, 10, Default::element));
    // The tiny button's centre must also be plain body, not a shrunken icon.
    EXPECT_TRUE (pixelIs (small, 5, 5, Default::element));
}

TEST (VeskIconButton, IconOnlyWhenOn)
{
    vesk::IconButton button (checkSvg, checkSvgSize, 5);
    // With iconOnlyWhenOn, the off state shows no ink in the icon area. Toggling on brings the
    // icon back over the theme body.
    button.iconOnlyWhenOn = true;
    button.setSize (40, 30);
    EXPECT_EQ (countInk (snapshot (button, "iconbutton_only_on_off"), { 5, 5, 30, 20 }, Default::element), 0);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (countInk (snapshot (button, "iconbutton_only_on_on"), { 5, 5, 30, 20 }, Default::theme), 40);
}

TEST (VeskIconButton, NameAndFocus)
{
    vesk::IconButton button (checkSvg, checkSvgSize, 5);
    // A default name is used as both name and caption when none is passed, and the button stays
    // out of keyboard focus.
    EXPECT_EQ (button.getName(), "Icon Button");
    EXPECT_EQ (button.getButtonText(), "Icon Button");
    EXPECT_FALSE (button.getWantsKeyboardFocus());
}

// One mouse case: the modifiers held, whether onRightClick is set, the click counts expected after
// press, drag and release, and the instance name.
struct IconMouseCase { juce::ModifierKeys mods; bool hasRightClick; int clicks, rightClicks; const char* name; };

class VeskIconButtonMouse : public ::testing::TestWithParam<IconMouseCase> {};

TEST_P (VeskIconButtonMouse, PressesByButton)
{
    const auto& p = GetParam();
    vesk::IconButton button (checkSvg, checkSvgSize, 5);
    button.setSize (40, 30);
    button.setVisible (true);
    int clicks = 0, rightClicks = 0;
    button.onClick = [&] { ++clicks; };
    if (p.hasRightClick)
        button.onRightClick = [&] { ++rightClicks; };

    // The count is checked right after mouseDown because a left press fires onClick on the press
    // itself. The later drag and release must not fire it again.
    button.mouseDown (mouseEvent (button, { 20.0f, 15.0f }, p.mods));
    EXPECT_EQ (clicks, p.clicks) << "clicked on the press itself";
    button.mouseDrag (mouseEvent (button, { 22.0f, 15.0f }, p.mods, 1, { 20.0f, 15.0f }));
    button.mouseUp (mouseEvent (button, { 22.0f, 15.0f }, p.mods));
    EXPECT_EQ (clicks, p.clicks);
    EXPECT_EQ (rightClicks, p.rightClicks);
}

// Right fires onRightClick only when one is set and never fires onClick. Middle fires neither.
INSTANTIATE_TEST_SUITE_P (Cases, VeskIconButtonMouse, ::testing::Values (
    IconMouseCase { leftButton, true, 1, 0, "left" },
    IconMouseCase { rightButton, true, 0, 1, "right" },
    IconMouseCase { rightButton, false, 0, 0, "right_without_callback" },
    IconMouseCase { middleButton, true, 0, 0, "middle" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (VeskBetterTextButton, RightClickReportsWithoutPressing)
{
    // A toggling text button. A right-click must report the button through onRightClick and leave
    // both onClick and the toggle state alone, while a left click toggles and fires onClick.
    vesk::BetterTextButton button;
    button.setButtonText ("Mid / Side");
    button.setClickingTogglesState (true);
    button.setSize (80, 24);
    button.setVisible (true);
    int clicks = 0;
    vesk::BetterTextButton* reported = nullptr;
    button.onClick = [&] { ++clicks; };
    button.onRightClick = [&] (vesk::BetterTextButton* b) { reported = b; };

    click (button, { 40.0f, 12.0f }, rightButton);
    EXPECT_EQ (reported, &button);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button.getToggleState());

    click (button, { 40.0f, 12.0f }, leftButton);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.getToggleState());

    vesk::BetterTextButton plain; // the default right-click callback does nothing
    plain.setSize (80, 24);
    plain.setVisible (true);
    plain.setClickingTogglesState (true);
    click (plain, { 40.0f, 12.0f }, rightButton);
    // Clearing the callback must be handled too: a right-click with no callback set must still not
    // toggle.
    plain.onRightClick = nullptr;
    click (plain, { 40.0f, 12.0f }, rightButton);
    EXPECT_FALSE (plain.getToggleState());
}

// One rename case: the key that closes the editor, the text typed, the text the button must
// report, and the name. A key of 0 closes the editor by hiding it, as a focus loss would.
struct RenameCase { int key; juce::String typed, reported; const char* name; };

class VeskBetterTextButtonRename : public ::testing::TestWithParam<RenameCase> {};

TEST_P (VeskBetterTextButtonRename, EditorReportsTheTextWhenItCloses)
{
    const auto& p = GetParam();
    DesktopWindow window (200, 60);
    vesk::BetterTextButton button;
    window.addAndMakeVisible (button);
    button.setBounds (10, 10, 120, 30);
    button.setButtonText ("Preset A");

    juce::StringArray reports;
    button.onTextEdited = [&] (vesk::BetterTextButton* b, juce::String text)
    {
        EXPECT_EQ (b, &button);
        reports.add (text);
    };

    // Opening the editor empties the button's own caption. The old caption moves to the label,
    // child 0, which covers the whole button.
    button.showTextEditor();
    EXPECT_EQ (button.getButtonText(), "");

    auto* label = dynamic_cast<juce::Label*> (button.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (label->isVisible());
    EXPECT_EQ (label->getBounds(), button.getLocalBounds());
    EXPECT_EQ (label->getText(), "Preset A");
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);

    // The second argument sends a change message, so the label sees the typed text as an edit
    // before the editor closes.
    editor->setText (p.typed, true);
    if (p.key != 0)
        editor->keyPressed (juce::KeyPress (p.key));
    else
        label->hideEditor (false); // what a loss of focus does

    // The editor posts return and escape to itself as command messages.
    for (int i = 0; i < 50 && reports.isEmpty(); ++i)
        DesktopWindow::pump (5);

    // There is exactly one report per close. Escape reports the caption from before the edit;
    // return and focus loss report what was typed, since the label keeps changes when focus is
    // lost.
    ASSERT_EQ (reports.size(), 1);
    EXPECT_EQ (reports[0], p.reported);
    // The owner restores the caption; until then it stays empty and the label stays up.
    EXPECT_EQ (button.getButtonText(), "");
    EXPECT_TRUE (label->isVisible());
}

INSTANTIATE_TEST_SUITE_P (Cases, VeskBetterTextButtonRename, ::testing::Values (
    RenameCase { juce::KeyPress::returnKey, "Preset B", "Preset B", "return" },
    RenameCase { juce::KeyPress::escapeKey, "Preset B", "Preset A", "escape" },
    RenameCase { 0, "Preset C", "Preset C", "focus_lost" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The label exists from construction. It stays hidden until showTextEditor and opens on one click,
// not two.
TEST (VeskBetterTextButton, LabelIsHiddenAndOpensOnASingleClick)
{
    vesk::BetterTextButton button;
    auto* label = dynamic_cast<juce::Label*> (button.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_FALSE (label->isVisible());
    EXPECT_TRUE (label->isEditableOnSingleClick());
    EXPECT_FALSE (label->isEditableOnDoubleClick());
    EXPECT_FALSE (label->doesLossOfFocusDiscardChanges());
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    // The button has a cached component image, so its drawing is buffered.
    EXPECT_NE (button.getCachedComponentImage(), nullptr);
}

TEST (VeskFileChooserIconButton, AcceptsOneDraggedFileWithAKnownEnding)
{
    vesk::FileChooserIconButton button (checkSvg, checkSvgSize, 5);
    // Endings are compared as given, so .WAV does not match .wav. The drag must also carry exactly
    // one file.
    button.fileEndings = { ".wav", ".flac" };
    juce::File chosen;
    button.onFileChosen = [&] (const juce::File& f) { chosen = f; };

    struct Case { juce::StringArray files; bool interested; };
    for (const auto& c : { Case { { "/tmp/loop.wav" }, true }, Case { { "/tmp/loop.flac" }, true },
                           Case { { "/tmp/loop.WAV" }, false }, Case { { "/tmp/loop.mp3" }, false },
                           Case { { "/tmp/a.wav", "/tmp/b.wav" }, false }, Case { {}, false } })
        EXPECT_EQ (button.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    // Entering with an accepted file turns the toggle on as a highlight, and leaving turns it off.
    // A drop clears it as well and reports the file through onFileChosen.
    button.fileDragEnter ({ "/tmp/loop.wav" }, 1, 1);
    EXPECT_TRUE (button.getToggleState());
    button.fileDragExit ({ "/tmp/loop.wav" });
    EXPECT_FALSE (button.getToggleState());
    button.fileDragEnter ({ "/tmp/loop.wav" }, 1, 1);
    button.filesDropped ({ "/tmp/loop.wav" }, 1, 1);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (chosen, juce::File ("/tmp/loop.wav"));
}
