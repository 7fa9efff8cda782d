/*
 * Lays out a dialog box on a full-size layer. A subclass's resized calls layoutContent to set
 * contentBounds, then uses placeRow or getInnerBounds to place its controls inside that box,
 * offset by the inset and the header. mouseDown treats a click that lands on the layer outside the
 * box as a request to close.
 */
#include "quorvane/ModalWindow.h"

namespace quorvane
{
ModalWindow::ModalWindow()
{
    addAndMakeVisible (contentPanel);
    setTitle ("Modal Window");
}

ModalWindow::~ModalWindow() = default;

void ModalWindow::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    contentPanel.setName (title);
}

void ModalWindow::layoutContent (int innerHeight)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // With the default inset of 20 the box is 380 wide; a content height of 200 makes it 290 high.
    const auto boxWidth = 340 + 2 * inset;
    const auto boxHeight = innerHeight + 2 * inset + headerHeight;

    // Half the inner width left of the centre, so the box sits slightly right of the exact centre.
    auto x = w / 2 - 170;
    auto y = 100;

    // When the box would not fit below the 100-px top margin it is centred both ways instead: a
    // box 290 high in a 380-px window gets y 45.
    if (boxHeight + 100 >= h)
    {
        x = w / 2 - boxWidth / 2;
        y = h / 2 - boxHeight / 2;
    }

    contentBounds = { x, y, boxWidth, boxHeight };
    contentPanel.setBounds (contentBounds);
}

void ModalWindow::placeRow (juce::Component& component, int dx, int dy, int width)
{
    component.setBounds (contentBounds.getX() + inset + dx,
                         contentBounds.getY() + inset + dy + 50,
                         width >= 0 ? width : juce::jmax (0, contentBounds.getWidth() - 2 * inset),
                         20);
}

juce::Rectangle<int> ModalWindow::getInnerBounds() const
{
    // The fixed 50 skips the header. Both sizes are clamped, so a tiny box yields an empty
    // rectangle rather than a negative one.
    return { contentBounds.getX() + inset,
             contentBounds.getY() + inset + 50,
             juce::jmax (0, contentBounds.getWidth() - 2 * inset),
             juce::jmax (0, juce::jmax (0, contentBounds.getHeight() - 50) - 2 * inset) };
}

void ModalWindow::mouseDown (const juce::MouseEvent& e)
{
    const juce::Point<int> p ((int) e.position.x, (int) e.position.y);

    if (contentBounds.contains (p))
        return;

    if (closable)
        setVisible (false);
    else
        getLookAndFeel().playAlertSound();
}

void ModalWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour::fromString ("#BB000000"));
}
} // namespace quorvane
