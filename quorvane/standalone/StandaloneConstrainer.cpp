/*
 * Applies the editor's own size limits to the whole standalone window. It strips the window's
 * content border from the proposed bounds and lets the editor's constrainer adjust the rest. It
 * then adds the border back and re-anchors the edge opposite the dragged one. With no content
 * component or no editor constrainer, the default rules apply.
 */
#include "quorvane/standalone/StandaloneConstrainer.h"

#include "quorvane/standalone/StandaloneContentComponent.h"

namespace quorvane
{
void StandaloneConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                         const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                         bool isStretchingBottom, bool isStretchingRight)
{
    auto* editorConstrainer = contentComponent != nullptr ? contentComponent->getEditorConstrainer() : nullptr;

    if (editorConstrainer == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                       isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    // The border stays zero outside a ResizableWindow, so the editor then judges the full bounds.
    juce::BorderSize<int> border;

    if (auto* window = contentComponent->findParentComponentOfClass<juce::ResizableWindow>())
        border = window->getContentComponentBorder();

    const auto requested = bounds;
    auto inner = border.subtractedFrom (bounds);
    editorConstrainer->checkBounds (inner, border.subtractedFrom (previousBounds), limits, isStretchingTop,
                                    isStretchingLeft, isStretchingBottom, isStretchingRight);
    // Only the size the editor allowed is kept; the position returns to the requested one before
    // the anchoring below.
    bounds = border.addedTo (inner).withPosition (requested.getPosition());

    if (isStretchingTop && ! isStretchingBottom)
        bounds.setY (previousBounds.getBottom() - bounds.getHeight());
    else if (isStretchingBottom && ! isStretchingTop)
        bounds.setY (previousBounds.getY());

    // Example: the right edge is at 900 and the left is dragged to 50. If the editor clamps the
    // width to 700, x becomes 900 - 700 = 200, so the right edge holds still. When both or neither
    // side stretches, the requested position stands.
    if (isStretchingLeft && ! isStretchingRight)
        bounds.setX (previousBounds.getRight() - bounds.getWidth());
    else if (isStretchingRight && ! isStretchingLeft)
        bounds.setX (previousBounds.getX());
}
} // namespace quorvane
