/*
 * Turns embedded JSON colour themes into this look-and-feel's colour IDs and draws sliders,
 * tree-view toggles and popup-menu headers with them. Applying a theme parses the document and
 * then runs three passes in a fixed order: theme keys are looked up and stored under their IDs,
 * then toolkit IDs and library widget IDs copy colours from what the first pass stored. Lookups
 * walk the "colours" object by dotted key, resolve "$name" references to the "variables" object
 * with an optional brighter or darker step, and fall back to fixed colours with a log line on any
 * miss. The drawing methods read these IDs back through findColour.
 */
#include "quorvane/QuorvaneLookAndFeel.h"

#include "quorvane/QuorvaneBinaryData.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace quorvane
{
namespace
{
    // Pairs a dotted path into the theme's "colours" object with the colour ID that path's colour
    // is stored under.
    struct ThemeKey
    {
        // Split on "." by getThemeColour; for example "slider.knob" is looked up as "knob" inside
        // "slider".
        const char* key;
        // Every source ID used by standardColours and widgetColours appears here, so the later
        // passes only read colours this table has set.
        int colourId;
    };

    // In the order they are applied.
    const ThemeKey themeKeys[] = {
        { "background.background",          0x5000008 },
        { "background.panel",               0x5000009 },
        { "elements.element",               0x5000001 },
        { "elements.elementborder",         0x5000002 },
        { "elements.disabledelement",       0x5000003 },
        { "elements.disabledelementborder", 0x5000004 },
        { "text.text",                      0x5000005 },
        { "text.highlightedtext",           0x5000006 },
        { "text.disabledtext",              0x5000007 },
        { "text.pluginname",                0x8000053 },
        { "slider.knob",                    0x8000060 },
        { "slider.ring",                    0x8000061 },
        { "slider.dot",                     0x8000062 },
        { "slider.track",                   0x8000063 },
        { "slider.trackbackground",         0x8000064 },
        { "theme.primary",                  0x5000000 },
        { "theme.secondary",                0x8000017 },
        { "theme.tertiary",                 0x8000018 },
        { "theme.warning",                  0x8000010 },
        { "correlationmeter.inphase",       0x8000070 },
        { "correlationmeter.outofphase",    0x8000071 },
        { "correlationmeter.middle",        0x8000072 },
        { "flock.predator",                 0x8000080 },
        { "pianoroll.blackrow",             0x8000093 },
        { "pianoroll.whiterow",             0x8000092 },
        { "pianoroll.blackkey",             0x8000091 },
        { "pianoroll.whitekey",             0x8000090 }
    };

    // Full ARGB words, so the alpha byte is included; transparent has zero alpha.
    constexpr juce::uint32 transparent = 0x00000000;
    constexpr juce::uint32 white = 0xFFFFFFFF;

    // A copied entry: the target takes the source ID's colour, or a fixed colour when source is 0.
    struct CopiedColour
    {
        // The ID that receives the colour.
        int targetId;
        // Zero selects the fixed colour and -1 selects the brightened primary; any other value is
        // an ID already set by applyThemeColours.
        int sourceId;
        // Read only when sourceId is zero; the other entries leave it at its default.
        juce::uint32 fixed = 0;
    };

    // Maps the toolkit's own component colour IDs onto theme-stored IDs, so stock buttons, labels,
    // editors, menus, lists and the MIDI keyboard follow the theme.
    const CopiedColour standardColours[] = {
        { juce::ResizableWindow::backgroundColourId,          0x5000008 },
        { juce::TextButton::buttonOnColourId,                 0x5000000 },
        { juce::TextButton::buttonColourId,                   0x5000001 },
        { juce::TextButton::textColourOnId,                   0x5000006 },
        { juce::TextButton::textColourOffId,                  0x5000005 },
        { juce::Label::textColourId,                          0x5000005 },
        { juce::Label::textWhenEditingColourId,               0x5000005 },
        { juce::Label::backgroundWhenEditingColourId,         0, transparent },
        { juce::Label::outlineWhenEditingColourId,            0, transparent },
        { juce::TextEditor::backgroundColourId,               0x5000001 },
        { juce::TextEditor::textColourId,                     0x5000005 },
        { juce::TextEditor::highlightColourId,                0x5000000 },
        { juce::TextEditor::highlightedTextColourId,          0x5000006 },
        { juce::TextEditor::outlineColourId,                  0x5000002 },
        { juce::TextEditor::focusedOutlineColourId,           0x5000002 },
        { juce::CaretComponent::caretColourId,                0x5000005 },
        { juce::ComboBox::textColourId,                       0x5000005 },
        { juce::PopupMenu::backgroundColourId,                0x5000001 },
        { juce::PopupMenu::highlightedBackgroundColourId,     0x5000008 },
        { juce::PopupMenu::textColourId,                      0x5000005 },
        { juce::PopupMenu::highlightedTextColourId,           0x5000006 },
        { juce::PopupMenu::headerTextColourId,                0x5000006 },
        { juce::Slider::trackColourId,                        0x5000002 },
        { juce::Slider::thumbColourId,                        0x5000001 },
        { juce::Slider::textBoxOutlineColourId,               0x5000002 },
        { juce::Slider::textBoxTextColourId,                  0x5000006 },
        { juce::Slider::textBoxBackgroundColourId,            0, transparent },
        { juce::Slider::textBoxHighlightColourId,             0x5000000 },
        { juce::ScrollBar::thumbColourId,                     0x5000000 },
        { juce::ScrollBar::trackColourId,                     0x5000002 },
        { juce::ListBox::backgroundColourId,                  0x5000008 },
        { juce::ListBox::outlineColourId,                     0x5000005 },
        { juce::ListBox::textColourId,                        0x5000005 },
        { juce::TreeView::backgroundColourId,                 0x5000008 },
        { juce::TreeView::selectedItemBackgroundColourId,     0x5000000 },
        { juce::TableHeaderComponent::backgroundColourId,     0x5000008 },
        { juce::TableHeaderComponent::highlightColourId,      0x5000008 },
        { juce::TableHeaderComponent::textColourId,           0x5000006 },
        { juce::TableHeaderComponent::outlineColourId,        0x5000008 },
        { juce::MidiKeyboardComponent::whiteNoteColourId,     0x8000090 },
        { juce::MidiKeyboardComponent::blackNoteColourId,     0x8000091 },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, 0x8000091 },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, -1 }, // primary brightened by 0.4
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0x5000000 },
        { juce::MidiKeyboardComponent::textLabelColourId,     0x8000091 },
        { juce::MidiKeyboardComponent::shadowColourId,        0, transparent },
        { juce::TooltipWindow::backgroundColourId,            0x5000000 },
        { juce::TooltipWindow::outlineColourId,               0, transparent },
        { juce::TooltipWindow::textColourId,                  0, white },
        { juce::ProgressBar::backgroundColourId,              0x5000008 },
        { juce::ProgressBar::foregroundColourId,              0x5000000 }
    };

    // Each entry copies a colour stored from themeKeys into an ID used by the library's widgets;
    // for example the first entry copies the "background.background" colour.
    const CopiedColour widgetColours[] = {
        { 0x8000021, 0x5000008 }, { 0x8000020, 0x5000009 },
        { 0x2000000, 0x5000008 }, { 0x2000002, 0x5000005 }, { 0x2000001, 0x5000005 }, { 0x2000003, 0x5000005 },
        { 0x2000030, 0x5000008 }, { 0x2000031, 0x5000000 }, { 0x2000032, 0x5000005 },
        { 0x2000041, 0x8000071 }, { 0x2000040, 0x8000070 }, { 0x2000042, 0x8000072 },
        { 0x2000043, 0x5000005 }, { 0x2000044, 0x5000008 },
        { 0x2000050, 0x5000008 }, { 0x2000051, 0x5000000 }, { 0x2000052, 0x5000005 }, { 0x2000053, 0x8000010 },
        { 0x2000061, 0x8000093 }, { 0x2000060, 0x8000092 }, { 0x2000062, 0x5000005 }, { 0x2000070, 0x5000000 },
        { 0x2000091, 0x5000008 }, { 0x2000090, 0x5000000 },
        { 0x2000080, 0x5000005 }, { 0x2000081, 0x5000008 },
        { 0x2000100, 0x5000005 },
        { 0x2000110, 0x5000008 }, { 0x2000111, 0x5000005 }
    };

    // The cast truncates toward zero, so 144.7 gives 144 and -55.0 gives 0 after the clamp.
    juce::uint8 toByte (float v) noexcept
    {
        // The channel formulas only leave 0..255 for amounts between -1 and 0; clamp like a byte cast
        // of a saturated value would.
        return (juce::uint8) juce::jlimit (0, 255, (int) v);
    }

    // LinearBar counts as horizontal here, so its thumb radius is taken from the slider's height.
    bool isHorizontal (juce::Slider::SliderStyle s) noexcept
    {
        return s == juce::Slider::LinearHorizontal || s == juce::Slider::LinearBar
            || s == juce::Slider::TwoValueHorizontal || s == juce::Slider::ThreeValueHorizontal;
    }

    // A slider without this property reads as false and gets the ordinary linear drawing.
    bool isVelocitySlider (juce::Slider& slider)
    {
        return (bool) slider.getProperties().getWithDefault ("vesk_velocity_slider", false);
    }

    // Negative sizes become zero, so callers can test isEmpty() instead of handling inverted
    // rectangles; a width of -3 gives 0.
    juce::Rectangle<float> clampedRect (float x, float y, float w, float h) noexcept
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }
}

QuorvaneLookAndFeel::QuorvaneLookAndFeel() = default;
QuorvaneLookAndFeel::~QuorvaneLookAndFeel() = default;

//==============================================================================
juce::StringArray QuorvaneLookAndFeel::getThemeNames()
{
    // These names must match the exact, case-sensitive comparisons in getThemeDocument.
    return { "Default", "Ice", "Night", "TwentyTwenty" };
}

juce::String QuorvaneLookAndFeel::getThemeDocument (const juce::String& name)
{
    // The embedded data carries an explicit size, so the text is decoded from that many bytes
    // rather than up to a terminator.
    const auto text = [] (const char* data, int size) { return juce::String::fromUTF8 (data, size); };

    if (name == "Default")      return text (BinaryData::Default_json, BinaryData::Default_jsonSize);
    if (name == "Ice")          return text (BinaryData::Ice_json, BinaryData::Ice_jsonSize);
    if (name == "Night")        return text (BinaryData::Night_json, BinaryData::Night_jsonSize);
    if (name == "TwentyTwenty") return text (BinaryData::TwentyTwenty_json, BinaryData::TwentyTwenty_jsonSize);

    // An unknown name gives empty text; applying that leaves the theme unparsed, so every key
    // falls back to the missing-section colour.
    return {};
}

void QuorvaneLookAndFeel::applyTheme (const juce::String& name)
{
    // The name is stored even when it matches no embedded theme.
    applyThemeDocument (name, getThemeDocument (name));
}

void QuorvaneLookAndFeel::applyThemeDocument (const juce::String& name, const juce::String& jsonText)
{
    themeName = name;
    // Text that fails to parse leaves a value with no object, which getThemeColour reports once
    // per key as a missing "colours" section.
    theme = juce::JSON::parse (jsonText);

    // The later passes copy what the first stored, so the order matters.
    applyThemeColours();
    // Must follow applyThemeColours: it copies colours from the IDs that pass stores.
    applyStandardColours();
    // Also depends only on IDs set by the first pass, so running it before or after the standard
    // pass gives the same result.
    applyWidgetColours();
}

void QuorvaneLookAndFeel::applyThemeColours()
{
    // Each lookup that fails still stores its fallback colour, so every listed ID is always set.
    for (const auto& k : themeKeys)
        setColour (k.colourId, getThemeColour (k.key));

    // These four IDs come from already stored colours: the warning, primary and panel IDs from the
    // table above, plus a fixed opaque white.
    setColour (0x2000020, findColour (0x8000010));
    setColour (0x2000021, findColour (0x5000000));
    setColour (0x2000022, findColour (0x5000009));
    setColour (0x2000023, juce::Colour (white));
}

void QuorvaneLookAndFeel::applyStandardColours()
{
    for (const auto& c : standardColours)
    {
        // The -1 case reproduces the theme's "brighter" step at its default amount, reading the
        // primary colour stored by the first pass.
        if (c.sourceId == -1)
            setColour (c.targetId, brighterBy (findColour (0x5000000), 0.4f));
        else if (c.sourceId == 0)
            setColour (c.targetId, juce::Colour (c.fixed));
        else
            setColour (c.targetId, findColour (c.sourceId));
    }
}

void QuorvaneLookAndFeel::applyWidgetColours()
{
    // No entry here is special-cased: every source is a plain ID lookup.
    for (const auto& c : widgetColours)
        setColour (c.targetId, findColour (c.sourceId));
}

//==============================================================================
juce::Colour QuorvaneLookAndFeel::getThemeColour (const juce::String& key) const
{
    // A theme that failed to parse, or whose top level is not an object, has no dynamic object and
    // takes this branch.
    auto* root = theme.getDynamicObject();

    if (root == nullptr || ! root->hasProperty ("colours"))
    {
        juce::Logger::writeToLog ("Unable to find the theme colours section in theme file");
        return juce::Colour (missingColoursSection);
    }

    // The walk starts at the "colours" object; each key part steps one level deeper.
    juce::var current = root->getProperty ("colours");
    juce::StringArray parts;
    // Consecutive dots produce empty parts, which the loop below skips.
    parts.addTokens (key, ".", "");

    for (const auto& part : parts)
    {
        // A walk that meets a number, array or other non-object has nothing more to look in.
        auto* object = current.getDynamicObject();

        if (object == nullptr)
            break;

        // A part that is empty or absent is skipped and the next part is looked up in the same
        // object; "text.text" finds the "text" object and then its "text" entry.
        if (part.isEmpty() || ! object->hasProperty (part))
            continue;

        const auto v = object->getProperty (part);

        // The first string met ends the walk, even if key parts remain.
        if (v.isString())
            return resolveValue (v.toString());

        // A non-string, such as a nested object, becomes the place the next part is looked in.
        current = v;
    }

    // Reached when the parts run out without a string, or when the walk meets a value that is not
    // an object.
    juce::Logger::writeToLog ("Unable to find the  colour '" + key + "' section in theme file");
    return juce::Colour (missingColour);
}

juce::Colour QuorvaneLookAndFeel::resolveValue (const juce::String& s) const
{
    // Plain values must be six hex digits; only values starting with "$" are references.
    if (! s.startsWith ("$"))
        return parseColour (s);

    auto name = s;
    juce::String op, amount;

    // A reference with spaces reads as "$name op amount"; for example "$primary darker 0.2" gives
    // name "$primary", op "darker" and amount "0.2".
    if (s.containsChar (' '))
    {
        juce::StringArray tokens;
        tokens.addTokens (s, " ", "");
        name = tokens[0];
        // Index 1 exists because the text contains a space; an out-of-range index on a StringArray
        // gives an empty string.
        op = tokens[1];

        if (tokens.size() > 2)
            amount = tokens[2];
    }

    // Every "$" is removed, not just the leading one, before the name is looked up.
    auto c = getThemeVariable (name.removeCharacters ("$"));
    // With no amount given the step is 0.4; text that is not a number reads as 0, which leaves the
    // colour unchanged.
    const auto k = amount.isEmpty() ? 0.4f : (float) amount.getDoubleValue();

    if (op == "brighter")
        return brighterBy (c, k);

    if (op == "darker")
        return darkerBy (c, k);

    // An unrecognised or missing operation returns the variable's colour unchanged.
    return c;
}

juce::Colour QuorvaneLookAndFeel::getThemeVariable (const juce::String& name) const
{
    auto* root = theme.getDynamicObject();

    if (root == nullptr || ! root->hasProperty ("variables"))
    {
        juce::Logger::writeToLog ("Unable to find the theme variables section in theme file");
        return juce::Colour (missingVariablesSection);
    }

    // A "variables" entry that is not an object gives null here and is reported as a missing
    // variable.
    auto* variables = root->getProperty ("variables").getDynamicObject();

    if (variables == nullptr || name.isEmpty() || ! variables->hasProperty (name))
    {
        juce::Logger::writeToLog ("Unable to find variable '" + name + "' in theme file");
        return juce::Colour (missingVariable);
    }

    // A variable's value must be a literal; another "$" reference here fails parseColour and gives
    // the invalid-literal colour.
    return parseColour (variables->getProperty (name).toString());
}

juce::Colour QuorvaneLookAndFeel::parseColour (const juce::String& text)
{
    // Lowercasing lets "1A2B3C" and "1a2b3c" both pass the digit check.
    const auto t = text.toLowerCase();

    // "1a2b3c" becomes 0xFF1A2B3C, fully opaque; "#1a2b3c" is seven characters and falls through
    // to the fallback.
    if (t.length() == 6 && t.containsOnly ("0123456789abcdef"))
        return juce::Colour ((juce::uint32) (0xFF000000u | (juce::uint32) t.getHexValue32()));

    juce::Logger::writeToLog ("The colour '" + text + "' appears to be invalid");
    return juce::Colour (invalidLiteral);
}

juce::Colour QuorvaneLookAndFeel::brighterBy (juce::Colour c, float amount) noexcept
{
    // 1 / (1 + k) is a division by zero at -1 and flips sign below it.
    if (! (amount > -1.0f) || ! std::isfinite (amount))
        return c;

    // With amount 0.4, f is about 0.714, so a channel of 100 becomes 255 - 155 × 0.714 = 144.3,
    // stored as 144; alpha is kept.
    const auto f = 1.0f / (1.0f + amount);
    const auto channel = [f] (juce::uint8 v) { return toByte (255.0f - (255.0f - (float) v) * f); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Colour QuorvaneLookAndFeel::darkerBy (juce::Colour c, float amount) noexcept
{
    if (! (amount > -1.0f) || ! std::isfinite (amount))
        return c;

    // With amount 0.4 a channel of 100 becomes 71.4, stored as 71; with amount -0.5, f is 2 and a
    // channel of 200 gives 400, clamped to 255.
    const auto f = 1.0f / (1.0f + amount);
    const auto channel = [f] (juce::uint8 v) { return toByte ((float) v * f); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

//==============================================================================
void QuorvaneLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                    juce::Colour, bool isOpen, bool)
{
    // A unit triangle later scaled into the box: when open it points down, when closed it points
    // right.
    juce::Path p;

    if (isOpen)
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    // The box is inset 2 px at each side and takes the middle half of the height; a 16 × 16 area
    // at the origin gives (2, 4, 12, 8).
    const auto box = clampedRect (area.getX() + 2.0f, area.getY() + area.getHeight() / 4.0f,
                                  area.getWidth() - 4.0f, area.getHeight() / 2.0f);

    // The ID stored from "text.highlightedtext"; the background colour and mouse-over flags are
    // not used.
    g.setColour (findColour (0x5000006));

    // An area narrower than 4 px gives an empty box, and nothing is drawn rather than scaling the
    // path into zero size.
    if (! box.isEmpty())
        g.fillPath (p, p.getTransformToScaleToFit (box, true, juce::Justification::centred));
}

int QuorvaneLookAndFeel::getTreeViewIndentSize (juce::TreeView&)
{
    // A fixed indent in pixels for every tree view, whatever its item height.
    return 12;
}

void QuorvaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName)
{
    // The popup-menu font made bold, coloured by the header ID that the standard pass set from the
    // theme.
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text is indented 12 px; the width is clamped at zero so a narrow area never gives a
    // negative rectangle.
    g.drawFittedText (sectionName, { area.getX() + 12, area.getY(), juce::jmax (0, area.getWidth() - 12), area.getHeight() },
                      juce::Justification::centredLeft, 1);
}

void QuorvaneLookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                                         int& idealWidth, int& idealHeight,
                                                                         const juce::PopupMenu::Options& options)
{
    // Sized as an ordinary item of the same text (the false marks it as not a separator), so
    // headers are as tall as the items under them.
    getIdealPopupMenuItemSizeWithOptions (text, false, standardMenuItemHeight, idealWidth, idealHeight, options);
}

juce::PopupMenu::Options QuorvaneLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Menus open inside the plug-in's editor, so they scale with it and stay within its window.
    juce::Component* parent = box.findParentComponentOfClass<juce::AudioProcessorEditor>();

    // A box outside any editor, for example in a standalone window, uses its top-level component
    // instead.
    if (parent == nullptr)
        parent = box.getTopLevelComponent();

    // The menu is at least as wide as the box, uses up to four columns and gives each item the
    // label's height.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (4)
        .withParentComponent (parent)
        .withStandardItemHeight (label.getHeight());
}

//==============================================================================
int QuorvaneLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // Velocity sliders draw no thumb, so getSliderLayout does not inset their track.
    if (isVelocitySlider (slider))
        return 0;

    const auto size = isHorizontal (slider.getSliderStyle()) ? slider.getHeight() : slider.getWidth();
    // Half the slider's cross-axis size, capped at 12; a horizontal slider 20 px high gives 10,
    // one 40 px high gives 12.
    return juce::jmin (12, (int) ((float) size * 0.5f));
}

juce::Slider::SliderLayout QuorvaneLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = slider.getHeight();
    const auto position = slider.getTextBoxPosition();
    const auto style = slider.getSliderStyle();
    const auto sideways = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;
    const auto isBar = style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    // Fixed text box height in pixels, whatever the font.
    constexpr int boxHeight = 15;

    // Side text boxes are kept at least 30 px narrower than the slider to leave room for the
    // track; width 100 with a requested 80 gives 70.
    const auto bw = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), sideways ? w - 30 : w));

    juce::Slider::SliderLayout layout;

    if (position != juce::Slider::NoTextBox)
    {
        if (isBar)
        {
            // Bar styles show their value across the whole slider, so the text box covers all of
            // it.
            layout.textBoxBounds = { 0, 0, w, h };
        }
        else
        {
            // Left and right boxes sit at the edges and others are centred; a centred 70 px box on
            // a 100 px slider starts at 15.
            const auto x = position == juce::Slider::TextBoxLeft ? 0
                         : position == juce::Slider::TextBoxRight ? w - bw
                                                                  : (w - bw) / 2;
            const auto y = position == juce::Slider::TextBoxAbove ? 0
                         : position == juce::Slider::TextBoxBelow ? h - boxHeight
                                                                  : (h - boxHeight) / 2;
            layout.textBoxBounds = { x, y, bw, boxHeight };
        }
    }

    // The knob is drawn at a fixed size, so its value text sits at a fixed height under it.
    if (style == juce::Slider::RotaryVerticalDrag)
        layout.textBoxBounds.setY (80);

    // Starts as the whole slider; the text box strip and thumb radius are removed below.
    juce::Rectangle<int> bounds (0, 0, w, h);

    if (isBar)
    {
        // Bars keep a 1 px margin on each side, clamped so a slider under 2 px gives zero size.
        bounds = { 1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2) };
    }
    else
    {
        switch (position)
        {
            case juce::Slider::TextBoxLeft:   bounds.removeFromLeft (juce::jmin (w, bw)); break;
            case juce::Slider::TextBoxRight:  bounds.removeFromRight (juce::jmin (w, bw)); break;
            case juce::Slider::TextBoxAbove:  bounds.removeFromTop (juce::jmin (h, boxHeight)); break;
            case juce::Slider::TextBoxBelow:  bounds.removeFromBottom (juce::jmin (h, boxHeight)); break;
            case juce::Slider::NoTextBox:
            default: break;
        }

        // Insetting by the thumb radius keeps a thumb at either end fully inside the slider; a 200
        // × 20 slider with a 50 px box on the right becomes (10, 0, 130, 20).
        const auto t = getSliderThumbRadius (slider);

        if (style == juce::Slider::LinearHorizontal || style == juce::Slider::TwoValueHorizontal
            || style == juce::Slider::ThreeValueHorizontal)
            bounds = { bounds.getX() + t, bounds.getY(), juce::jmax (0, bounds.getWidth() - 2 * t), bounds.getHeight() };
        else if (style == juce::Slider::LinearVertical || style == juce::Slider::TwoValueVertical
                 || style == juce::Slider::ThreeValueVertical)
            bounds = { bounds.getX(), bounds.getY() + t, bounds.getWidth(), juce::jmax (0, bounds.getHeight() - 2 * t) };
    }

    layout.sliderBounds = bounds;
    return layout;
}

void QuorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    // Mouse-over or dragging brightens the ring and value arc by 0.1; a channel of 200 becomes
    // 205.
    const auto hot = slider.isMouseOverOrDragging();
    const auto colour = [&slider] (int id) { return slider.findColour (id); };

    auto ring = enabled ? colour (knobRing) : colour (vesk::ColourIds::disabledElement);
    if (enabled && hot)
        ring = brighterBy (ring, 0.1f);

    g.setColour (ring);
    // The knob uses fixed coordinates centred at (30, 33) and ignores the bounds passed in: the
    // ring is 44 px across, the body 36 px.
    g.fillEllipse (8.0f, 11.0f, 44.0f, 44.0f);

    const auto border = colour (enabled ? vesk::ColourIds::elementBorder : vesk::ColourIds::disabledElementBorder);
    g.setColour (border);
    g.drawEllipse (9.0f, 12.0f, 42.0f, 42.0f, 2.0f);

    if (enabled)
    {
        const auto body = colour (knob);
        // The body is a vertical gradient from a slightly brightened colour at its top to the
        // plain colour at its bottom.
        g.setGradientFill (juce::ColourGradient (brighterBy (body, 0.15f), 0.0f, 12.0f, body, 0.0f, 51.0f, false));
    }
    else
    {
        g.setColour (colour (vesk::ColourIds::disabledElement));
    }
    g.fillEllipse (12.0f, 15.0f, 36.0f, 36.0f);

    g.setColour (border);
    g.drawEllipse (12.5f, 15.5f, 35.0f, 35.0f, 1.0f);

    // Interpolates the drawn angle; a position of 0.5 lies midway between the start and end
    // angles.
    const auto angle = (endAngle - startAngle) * position + startAngle;

    if (enabled)
    {
        // Subtracting π/2 converts the arc convention, where angle 0 points up, into the
        // cosine/sine convention, so the dot lands on the same angle as the arcs.
        const auto b = angle - 1.5707964f;
        // The dot's centre moves on a 9.75 px circle around the knob's centre, inside the body.
        const auto cx = 30.0f + 9.75f * std::cos (b);
        const auto cy = 33.0f + 9.75f * std::sin (b);
        g.setColour (colour (knobDot));
        g.fillEllipse (cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);
        g.setColour (colour (vesk::ColourIds::elementBorder));
        g.drawEllipse (cx - 3.5f + 0.5f, cy - 3.5f + 0.5f, 6.0f, 6.0f, 1.0f);
    }

    juce::Path track;
    // A 27 px radius circle around the same centre, outside the 22 px ring.
    track.addCentredArc (30.0f, 33.0f, 27.0f, 27.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (colour (sliderTrackBackground));
    g.strokePath (track, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // At the start angle the value arc would have zero length, so it is skipped, as it is when
    // disabled.
    if (enabled && angle != startAngle)
    {
        juce::Path value;
        value.addCentredArc (30.0f, 33.0f, 27.0f, 27.0f, 0.0f, startAngle, angle, true);
        auto arc = colour (sliderTrack);
        if (hot)
            arc = brighterBy (arc, 0.1f);
        g.setColour (arc);
        g.strokePath (value, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void QuorvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi,
                                            float pos, float lo, float hiPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Velocity sliders draw their own bar from the slider's values and ignore the positions passed
    // in.
    if (isVelocitySlider (slider))
    {
        drawVelocitySlider (g, slider);
        return;
    }

    const auto x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;
    const auto horizontal = isHorizontal (style);
    const auto cy = y + h * 0.5f;
    const auto cx = x + w * 0.5f;
    // The thumb's centre lies on the track's centre line, at the given position along the slider's
    // axis.
    const auto centre = horizontal ? juce::Point<float> (pos, cy) : juce::Point<float> (cx, pos);

    juce::Rectangle<float> track;

    // Only these four styles get a track; any other style keeps an empty track and no visible
    // fill.
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::TwoValueHorizontal)
        track = { x, cy - 2.5f, w, 5.0f };
    else if (style == juce::Slider::LinearVertical || style == juce::Slider::TwoValueVertical)
        track = { cx - 2.5f, y, 5.0f, h };

    g.setColour (slider.findColour (sliderTrackBackground));
    g.fillRoundedRectangle (track, 2.5f);

    // Disabled sliders show only the empty track, with no fill or thumb.
    if (! slider.isEnabled())
        return;

    juce::Rectangle<float> fill;

    // The fill runs from the start to the position, or between the two thumbs for two-value
    // sliders; vertical fills run from the position down to the bottom.
    if (style == juce::Slider::LinearHorizontal)
        fill = clampedRect (x, cy - 2.5f, pos - x, 5.0f);
    else if (style == juce::Slider::TwoValueHorizontal)
        fill = clampedRect (lo, cy - 2.5f, hiPos - lo, 5.0f);
    else if (style == juce::Slider::LinearVertical)
        fill = clampedRect (cx - 2.5f, juce::jmin (y + h, pos), 5.0f, y + h - pos);
    else
        fill = track;

    // The fill is inset 1 px inside the track; x = 10 and pos = 60 give a fill of (11, cy - 1.5,
    // 48, 3).
    fill = clampedRect (fill.getX() + 1.0f, fill.getY() + 1.0f, fill.getWidth() - 2.0f, fill.getHeight() - 2.0f);
    g.setColour (slider.findColour (vesk::ColourIds::themePrimary));
    g.fillRoundedRectangle (fill, 2.5f);

    // Every thumb is a 17 px circle centred on its position.
    const auto thumbAt = [] (juce::Point<float> p) { return juce::Rectangle<float> (17.0f, 17.0f).withCentre (p); };

    if (style == juce::Slider::TwoValueHorizontal)
    {
        // The lower thumb shows only its left arrow and the upper one only its right arrow.
        drawThumb (g, slider, thumbAt ({ lo, cy }), -1);
        drawThumb (g, slider, thumbAt ({ hiPos, cy }), 1);
    }
    else if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical)
    {
        drawThumb (g, slider, thumbAt (centre), 0);
    }
}

void QuorvaneLookAndFeel::drawThumb (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> r, int arrowMode)
{
    const auto body = slider.findColour (knob);
    g.setColour (body);
    g.fillEllipse (r);
    g.setColour (slider.findColour (vesk::ColourIds::elementBorder));
    g.drawEllipse (clampedRect (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f), 1.0f);

    const auto dot = slider.findColour (knobDot);

    // A theme that gives the dot the knob's colour shows plain thumbs without arrows.
    if (dot == body)
        return;

    // Truncating to whole pixels keeps the small triangles on pixel edges.
    auto cx = (int) (r.getX() + r.getWidth() * 0.5f);
    const auto cy = (int) (r.getY() + r.getHeight() * 0.5f);

    // One-arrow thumbs shift their centre 2 px toward the middle, opposite the arrow, so the
    // single arrow sits nearer the thumb's centre.
    if (arrowMode == -1)
        cx += 2;
    else if (arrowMode == 1)
        cx -= 2;

    const auto fx = (float) cx, fy = (float) cy;
    g.setColour (dot);

    // Mode -1 draws only the left arrow, 1 only the right, and 0 draws both.
    if (arrowMode < 1)
    {
        juce::Path left;
        left.addTriangle (fx - 1.0f, fy - 3.0f, fx - 1.0f, fy + 3.0f, fx - 4.0f, fy);
        g.fillPath (left);
    }

    if (arrowMode >= 0)
    {
        juce::Path right;
        right.addTriangle (fx + 1.0f, fy - 3.0f, fx + 1.0f, fy + 3.0f, fx + 4.0f, fy);
        g.fillPath (right);
    }
}

void QuorvaneLookAndFeel::drawVelocitySlider (juce::Graphics& g, juce::Slider& slider)
{
    const auto w = slider.getWidth();
    const auto h = (double) slider.getHeight();
    const auto& range = slider.getNormalisableRange();
    const auto twoValue = slider.getSliderStyle() == juce::Slider::TwoValueHorizontal
                       || slider.getSliderStyle() == juce::Slider::TwoValueVertical;
    // Values pass through the slider's normalisable range, so skewed ranges place the bar the same
    // way the slider maps its values.
    const auto proportion = [&range] (double v) { return (double) range.convertTo0to1 ((float) v); };
    // Maps a value to a pixel row with the maximum at the top; height 100, range 0..127 and value
    // 64 give 100 - 50.4, rounded to 50.
    const auto toY = [&] (double v) { return (int) std::nearbyint (h - h * proportion (v)); };

    double upper, lower, marker;

    if (twoValue)
    {
        upper = slider.getMaxValue();
        lower = slider.getMinValue();
        // The marker is the midpoint between the two values; it is used to place the bar when the
        // bar is too short.
        marker = (upper + lower) * 0.5;
    }
    else
    {
        const auto value = slider.getValue();
        upper = value;
        marker = value;

        // A range starting at zero or above fills up from its start; a range reaching below zero
        // fills between zero and the value, on whichever side the value lies.
        if (range.start >= 0.0f)
        {
            lower = range.start;
        }
        else
        {
            lower = juce::jmin (value, 0.0);
            upper = juce::jmax (value, 0.0);
        }
    }

    const auto top = toY (upper);
    const auto bottom = toY (lower);
    auto y = juce::jmin (top, bottom);
    auto height = bottom - y;
    // The bar's left edge is at the slider's horizontal centre, so the 7 px bar sits to the right
    // of the middle.
    const auto x = w / 2;

    // The colour comes from a string property on the slider, with the default string given here.
    const auto colour = juce::Colour::fromString (slider.getProperties()
                                                      .getWithDefault ("vesk_velocity_slider_colour", "#ffff0000")
                                                      .toString());

    // Bars shorter than 7 px become 7 px tall and are centred on the marker's row, so a
    // zero-length value still shows.
    if (height < 7)
    {
        height = 7;
        y = toY (marker) - 3;
    }

    const juce::Rectangle<float> bar ((float) x, (float) y, 7.0f, (float) height);

    // Two distinct values draw a translucent box (alpha 0x4C, about 30%) with a solid left edge
    // and top and bottom lines; equal values fall through to the solid rounded bar.
    if (twoValue && slider.getMinValue() != slider.getMaxValue())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x4C));
        g.fillRect (bar);
        g.setColour (colour);
        g.fillRect ((float) x, (float) y, 2.0f, (float) height);
        g.fillRect ((float) x, (float) y, 7.0f, 2.0f);
        g.fillRect ((float) x, (float) (y + height - 2), 7.0f, 2.0f);
    }
    else
    {
        g.setColour (colour);
        g.fillRoundedRectangle (bar, 2.0f);
    }
}

// Draws nothing for any orientation or mouse state.
void QuorvaneLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics&, int, int, bool, bool, bool)
{
}
} // namespace quorvane
