/*
 * Draws the library's widgets and several JUCE widgets from the ColourIds colours, with one
 * embedded typeface. Every font passes through getFontWithHeight(), which scales the requested
 * height by 1.6. Buttons and combo boxes share drawElementBackground(), the scrollbar and panel
 * share the one-pixel inset, and popup menu items take their tick from an embedded SVG. Disabled
 * states use the dedicated disabled colour IDs or, through getDisabledColour(), a darkened copy of
 * the enabled colour.
 */
#include "vesk/gui/VeskLibLookAndFeel.h"

#include "vesk/VeskBinaryData.h"
#include "vesk/gui/MusicGridLines.h"

#include <cmath>

namespace vesk
{

namespace
{
    // Each colour channel is scaled by this and truncated, so 255 becomes 182.
    constexpr float disabledFactor = 0.71428573f;

    juce::Rectangle<float> insetHalfPixel (juce::Rectangle<float> r)
    {
        // Moving half a pixel in on each side puts a one-pixel stroke on pixel centres so it stays
        // inside the bounds: 0, 0, 100 by 20 becomes 0.5, 0.5, 99 by 19.
        return { r.getX() + 0.5f, r.getY() + 0.5f,
                 juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
    }

    juce::Rectangle<int> insetOnePixel (juce::Rectangle<int> r)
    {
        // Width and height never go below zero for bounds under two pixels.
        return { r.getX() + 1, r.getY() + 1, juce::jmax (0, r.getWidth() - 2), juce::jmax (0, r.getHeight() - 2) };
    }
}

VeskLibLookAndFeel::VeskLibLookAndFeel() = default;
VeskLibLookAndFeel::~VeskLibLookAndFeel() = default;

//==============================================================================
juce::Font VeskLibLookAndFeel::getFontWithHeight (float height)
{
    // Requested heights are scaled by 1.6 and clamped, so 10 gives 16. Whatever family is named,
    // getTypefaceForFont() answers every font with the same embedded typeface.
    const auto h = juce::jlimit (0.1f, 10000.0f, height * 1.6f);
    return juce::Font (juce::FontOptions ("DromFont", "Regular", h)).withExtraKerningFactor (-0.027f);
}

juce::Colour VeskLibLookAndFeel::getDisabledColour (juce::Colour c) noexcept
{
    // Alpha is kept, so transparency does not change with enablement.
    return juce::Colour ((juce::uint8) (disabledFactor * (float) c.getRed()),
                         (juce::uint8) (disabledFactor * (float) c.getGreen()),
                         (juce::uint8) (disabledFactor * (float) c.getBlue()),
                         c.getAlpha());
}

juce::Colour VeskLibLookAndFeel::findColourForState (const juce::Component& component, int colourId)
{
    const auto c = component.findColour (colourId);
    return component.isEnabled() ? c : getDisabledColour (c);
}

void VeskLibLookAndFeel::recolourIcon (juce::Drawable& icon, juce::Colour target)
{
    // Icons are drawn in black at any opacity: each partly transparent black, and then opaque
    // black, becomes the target colour at the same alpha, 256 replacements in all.
    for (int alpha = 0; alpha < 255; ++alpha)
        icon.replaceColour (juce::Colours::black.withAlpha ((juce::uint8) alpha), target.withAlpha ((juce::uint8) alpha));

    icon.replaceColour (juce::Colours::black, target);
}

void VeskLibLookAndFeel::drawElementBackground (juce::Graphics& g, juce::Component& component,
                                                juce::Rectangle<float> bounds,
                                                bool enabled, bool toggled, bool highlighted)
{
    const auto r = insetHalfPixel (bounds);

    auto draw = [&] (juce::Colour colour, bool fill)
    {
        g.setColour (colour);

        if (fill)
            g.fillRoundedRectangle (r, cornerSize);
        else
            g.drawRoundedRectangle (r, cornerSize, 1.0f);
    };

    // Enabled toggled elements take themePrimary and other enabled elements take element,
    // lightened by 10% when highlighted. Disabled ones use their own colour IDs whatever the
    // toggle or highlight.
    if (enabled)
    {
        auto body = component.findColour (toggled ? ColourIds::themePrimary : ColourIds::element);

        if (highlighted)
            body = body.brighter (0.1f);

        draw (body, true);
        draw (component.findColour (ColourIds::elementBorder), false);
    }
    else
    {
        draw (component.findColour (ColourIds::disabledElement), true);
        draw (component.findColour (ColourIds::disabledElementBorder), false);
    }
}

//==============================================================================
juce::Typeface::Ptr VeskLibLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // The font argument is ignored, so every font resolves to this embedded typeface.
    return juce::Typeface::createSystemTypefaceFor (BinaryData::Nunito_600SemiBold_ttf,
                                                    (size_t) BinaryData::Nunito_600SemiBold_ttfSize);
}

juce::Path VeskLibLookAndFeel::getTickShape (float height)
{
    auto icon = juce::Drawable::createFromImageData (BinaryData::check_svg, (size_t) BinaryData::check_svgSize);

    // Undecodable image data gives an empty tick, which drawPopupMenuItem() skips.
    if (icon == nullptr)
        return {};

    auto path = icon->getOutlineAsPath();

    // The tick is scaled to fit a height-by-height square, keeping its proportions; a zero or
    // negative height leaves the SVG's own size.
    if (! path.isEmpty() && height > 0.0f)
        path.applyTransform (path.getTransformToScaleToFit (0.0f, 0.0f, height, height, true, juce::Justification::centred));

    return path;
}

//==============================================================================
void VeskLibLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool, bool)
{
    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    // The track is inset one pixel and drawn with rounded corners.
    g.fillRoundedRectangle (insetOnePixel ({ x, y, width, height }).toFloat(), 4.0f);

    // The thumb spans the bar's full breadth and runs along its axis from thumbStartPosition.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle (insetOnePixel (thumb).toFloat(), 4.0f);
}

//==============================================================================
void VeskLibLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool)
{
    // The colour JUCE passes is ignored; buttons take the shared element background with their
    // toggle state.
    drawElementBackground (g, button, button.getLocalBounds().toFloat(),
                           button.isEnabled(), button.getToggleState(), shouldDrawButtonAsHighlighted);
}

juce::Font VeskLibLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getFontWithHeight (10.0f);
}

void VeskLibLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // The disabled state wins over the toggle state.
    const auto colourId = ! button.isEnabled() ? (int) ColourIds::disabledText
                        : button.getToggleState() ? (int) juce::TextButton::textColourOnId
                                                  : (int) juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
void VeskLibLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Disabled editors get no outline.
    if (! editor.isEnabled())
        return;

    // Focus on a child counts; read-only editors keep the plain outline.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void VeskLibLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

int VeskLibLookAndFeel::getPopupMenuBorderSize()
{
    return 5;
}

juce::Font VeskLibLookAndFeel::getPopupMenuFont()
{
    return getFontWithHeight (10.0f);
}

void VeskLibLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Separators report a fixed 50 by 15.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 15;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardMenuItemHeight <= 0)
    {
        // With no standard height, the item is 1.4 font heights: the 16-pixel menu font gives
        // 22.4, so 22.
        idealHeight = (int) std::nearbyint (font.getHeight() * 1.4f); // halves go to the even neighbour
    }
    else
    {
        // The font is shrunk so the item is at least 1.3 font heights tall: a standard height of
        // 20 limits the 16-pixel font to about 15.4.
        if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font.setHeight ((float) standardMenuItemHeight / 1.3f);

        idealHeight = standardMenuItemHeight;
    }

    // The width is the text width rounded up plus two item heights of margin: 40.2 pixels of text
    // at height 22 gives 41 + 44 = 85.
    idealWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (font, text)) + idealHeight * 2;
}

void VeskLibLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                            bool hasSubMenu, const juce::String& text,
                                            const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // A one-pixel line about halfway down, 5 pixels in from each side; a 15-pixel row puts it
        // 7 pixels down.
        r.removeFromTop (juce::jlimit (0, r.getHeight(), juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f)));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto colour = findColour (juce::PopupMenu::textColourId);

    // Only active items highlight; inactive ones darken the text instead.
    if (isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else if (! isActive)
    {
        colour = colour.darker (0.7f);
    }

    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    // Text starts 18 pixels in, which leaves room for the tick.
    g.drawFittedText (text, { area.getX() + 18, area.getY(), juce::jmax (0, area.getWidth() - 18), area.getHeight() },
                      juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        const auto w = (float) area.getWidth();
        const auto m = (float) (area.getHeight() / 2);
        juce::Path arrow;
        // A right-pointing arrow 3 pixels wide and 6 high, placed 12 to 15 pixels from the right.
        arrow.addTriangle (w - 15.0f, m - 3.0f, w - 15.0f, m + 3.0f, w - 12.0f, m);
        g.fillPath (arrow);
    }

    if (isTicked)
    {
        // The tick box sits 6 pixels in from the top-left. It is as tall as the row less 12 and
        // 1/1.3 of that wide, capped by the row's width: a 22-pixel row gives 10 high and 8 wide.
        const auto tickHeight = juce::jmax (0, area.getHeight() - 12);
        const auto k = (float) tickHeight / 1.3f;
        const juce::Rectangle<int> box (area.getX() + 6, area.getY() + 6,
                                        juce::jmin (juce::jmax (0, area.getWidth() - 12), juce::roundToInt (k)),
                                        tickHeight);
        auto tick = getTickShape (k);

        if (! box.isEmpty() && ! tick.isEmpty())
        {
            // The shape is refitted into the integer box, so the height passed to getTickShape()
            // only sets its starting size.
            tick.applyTransform (tick.getTransformToScaleToFit (box.toFloat(), true, juce::Justification::centred));
            g.fillPath (tick);
        }
    }
}

//==============================================================================
void VeskLibLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    // Combo boxes share the element background but never show as toggled or highlighted.
    drawElementBackground (g, box, { 0.0f, 0.0f, (float) w, (float) h }, box.isEnabled(), false, false);

    const auto m = (float) (h / 2);
    juce::Path arrow;
    // A downward arrow 6 pixels wide and 4 high, placed 9 to 15 pixels from the right edge.
    arrow.addTriangle ((float) w - 15.0f, m - 2.0f, (float) w - 9.0f, m - 2.0f, (float) w - 12.0f, m + 2.0f);
    g.setColour (findColour (box.isEnabled() ? ColourIds::text : ColourIds::disabledText));
    g.fillPath (arrow);
}

juce::Font VeskLibLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // 6 scales to 9.6 pixels.
    return getFontWithHeight (6.0f);
}

void VeskLibLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text is inset 6 pixels on each side, and its width never goes negative.
    label.setBounds (6, 0, juce::jmax (0, box.getWidth() - 12), box.getHeight());
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void VeskLibLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background is filled even while editing; only the text is left to the editor.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
        return;

    g.setFont (getLabelFont (label));
    g.setColour (label.findColour (label.isEnabled() ? (int) juce::Label::textColourId : (int) ColourIds::disabledText));
    // getLabelBorderSize() is zero, so the text area is the whole label.
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.drawText (label.getText(), textArea, label.getJustificationType(), true);
}

juce::Font VeskLibLookAndFeel::getLabelFont (juce::Label& label)
{
    // JUCE's default label heights stand for the library's standard text size.
    const auto height = label.getFont().getHeight();

    // A label left at 14 or 15 gets the standard 10, drawn at 16 pixels; any other height is
    // scaled by 1.6, so 16 becomes 25.6.
    if (juce::exactlyEqual (height, 15.0f) || juce::exactlyEqual (height, 14.0f))
        return getFontWithHeight (10.0f);

    return getFontWithHeight (height);
}

juce::BorderSize<int> VeskLibLookAndFeel::getLabelBorderSize (juce::Label&)
{
    return { 0, 0, 0, 0 };
}

//==============================================================================
void VeskLibLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto fw = (float) w;
    const auto fh = (float) h;
    juce::Path corner;
    // A triangle fills the lower-right corner from 30% along each side, one pixel in from the
    // edges. A hovered or dragged resizer gets the first colour string and an idle one gets the
    // second.
    corner.addTriangle (0.3f * fw, fh - 1.0f, fw - 1.0f, 0.3f * fh, fw - 1.0f, fh - 1.0f);
    g.setColour (juce::Colour::fromString ((isMouseOver || isMouseDragging) ? "#FFFFFFFF" : "#FF888888"));
    g.fillPath (corner);
}

void VeskLibLookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&)
{
    g.setColour (findColour (ColourIds::elementBorder));
    // A one-pixel frame, drawn the same whatever border size JUCE passes.
    g.drawRect (0, 0, w, h, 1);
}

//==============================================================================
void VeskLibLookAndFeel::drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> bounds, Panel& panel)
{
    // The frame colour fills everything, then the body covers all but a one-pixel edge, which is
    // left as the frame.
    g.fillAll (panel.findColour (ColourIds::panelFrame));
    g.setColour (panel.findColour (ColourIds::panelBody));
    g.fillRect (insetOnePixel (bounds));
}

void VeskLibLookAndFeel::drawMusicGrid (juce::Graphics& g, MusicGridBase& grid)
{
    // The grid's width, its length in ticks, its getGridTicks() value and its time signature go to
    // drawMusicGridLines() with the musicGridLines colour.
    drawMusicGridLines (g, grid.findColour (ColourIds::musicGridLines), grid.getWidth(), grid.getLengthInTicks(),
                        grid.getGridTicks(), grid.getTimeSignature());
}

} // namespace vesk
