/*
 * A titled, opaque container: paint asks the look-and-feel for the background when it implements
 * Panel::LookAndFeelMethods, then adds a separator under the title and, for collapsible panels, a
 * chevron. Clicks in the top 50 px flip the collapsed flag and report it through
 * onCollapsedChanged. The panel listens to itself for name changes to keep the title label and
 * separator in step, and resized places the title before handing over to resizeContent.
 */
#include "vesk/gui/Panel.h"

#include "vesk/gui/VeskColourIds.h"
#include "vesk/VeskBinaryData.h"

namespace vesk
{

namespace
{
    constexpr int headerClickHeight = 50;
    constexpr int chevronSize = 10;

    // Recolours the black of the SVG to the given colour; returns null when the data does not
    // parse, and drawChevron then draws nothing.
    std::unique_ptr<juce::Drawable> makeChevron (const char* svg, int size, juce::Colour colour)
    {
        auto drawable = juce::Drawable::createFromImageData (svg, (size_t) size);

        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::black, colour);

        return drawable;
    }
}

Panel::Panel()
{
    addAndMakeVisible (titleLabel);
    titleLabel.setFont (getLookAndFeel().getLabelFont (titleLabel).withHeight (19.0f));
    titleLabel.setJustificationType (juce::Justification::topLeft);
    titleLabel.setText (getName(), juce::dontSendNotification);
    // Clicks on the title belong to the panel's header.
    titleLabel.setInterceptsMouseClicks (false, false);
    titleLabel.setMouseClickGrabsKeyboardFocus (false);

    // Listening to itself is how componentNameChanged hears of setName; the destructor removes the
    // listener again.
    addComponentListener (this);
    margin = 20;
    separatorY = 42;
    setOpaque (true);
    setBufferedToImage (true);
}

Panel::~Panel()
{
    removeComponentListener (this);
}

int Panel::getContentTop() const
{
    // Titled: 42 + 18 = 60 with the default separator; untitled: the margin, 20.
    return getName().isNotEmpty() ? separatorY + 18 : margin;
}

juce::Rectangle<int> Panel::getContentBounds() const
{
    const auto top = getContentTop();
    // Example: a titled 300 x 200 panel gives {20, 60, 260, 120}; jmax keeps a small panel from a
    // negative size.
    return { margin, top,
             juce::jmax (0, getWidth() - 2 * margin),
             juce::jmax (0, getHeight() - margin - top) };
}

juce::Rectangle<int> Panel::getHeaderButtonBounds (int index) const
{
    // Negative indices fall back to slot 0. With width 300 and margin 20, index 1 starts at x =
    // 300 - 20 - 25 - 30 = 225.
    index = juce::jmax (0, index);
    return { getWidth() - margin - 25 - 30 * index, 15, 25, 20 };
}

void Panel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

    // A look-and-feel without LookAndFeelMethods gets the frame and body fill below.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->drawPanelBackground (g, bounds, *this);
    }
    else
    {
        // A foreign look-and-feel: still fill every pixel, as the panel is opaque.
        g.fillAll (findColour (ColourIds::panelFrame));
        g.setColour (findColour (ColourIds::panelBody));
        g.fillRect (bounds.reduced (1));
    }

    const auto colour = findColour (isEnabled() ? ColourIds::text : ColourIds::disabledText);

    // The separator uses the text colour of the enabled state and disappears while collapsed or
    // untitled.
    if (getName().isNotEmpty() && ! isCollapsed())
    {
        g.setColour (colour);
        g.fillRect (margin, separatorY, juce::jmax (0, getWidth() - 2 * margin), 1);
    }

    if (collapsible)
        drawChevron (g);
}

void Panel::drawChevron (juce::Graphics& g)
{
    // If either chevron is missing, both are made again from the embedded SVGs.
    if (chevronDown == nullptr || chevronUp == nullptr)
    {
        // The colour is fixed here, when the chevrons are first needed.
        const auto colour = findColour (ColourIds::text);
        chevronDown = makeChevron (BinaryData::chevron_down_svg, BinaryData::chevron_down_svgSize, colour);
        chevronUp = makeChevron (BinaryData::chevron_up_svg, BinaryData::chevron_up_svgSize, colour);
    }

    auto* chevron = collapsed ? chevronUp.get() : chevronDown.get();

    if (chevron == nullptr)
        return;

    // Right-aligned at the margin and centred on the title: with the title at y 10 and 30 high,
    // the 10 px box starts at y 20.
    const juce::Rectangle<float> box ((float) (getWidth() - margin - chevronSize),
                                      (float) (titleLabel.getY() + titleLabel.getHeight() / 2 - chevronSize / 2),
                                      (float) chevronSize, (float) chevronSize);
    // onlyReduceInSize keeps the SVG from being scaled up past its own size.
    chevron->drawWithin (g, box, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void Panel::resized()
{
    // The title runs to the right edge, over the header button slots; resizeContent follows so
    // subclasses see the final size.
    titleLabel.setBounds (margin, 10, juce::jmax (0, getWidth() - margin), 30);
    resizeContent();
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    // Only the top 50 px count as header. collapsed flips even when the panel is not collapsible,
    // though isCollapsed then still reports false.
    if (e.position.y >= (float) headerClickHeight)
        return;

    collapsed = ! collapsed;

    if (onCollapsedChanged)
        onCollapsedChanged();
}

void Panel::componentNameChanged (juce::Component&)
{
    titleLabel.setText (getName(), juce::dontSendNotification);
    repaint(); // the separator comes and goes with the name
}

} // namespace vesk
