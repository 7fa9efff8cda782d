#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk
{

/** The library's titled container: an opaque, framed background drawn by the look-and-feel, the
    component name as a title with a separator under it, a content area for subclasses and fixed
    slots for small header buttons.
*/
class Panel : public juce::Component,
              public juce::ComponentListener
{
public:
    /** Implemented by every look-and-feel that can draw a panel's background. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual void drawPanelBackground (juce::Graphics&, juce::Rectangle<int> bounds, Panel&) = 0;
    };

    Panel();
    ~Panel() override;

    /** The area below the header, inset by the margin; never of negative size. */
    juce::Rectangle<int> getContentBounds() const;
    /** Top of the content: below the separator when titled, else the margin. */
    int getContentTop() const;
    /** 25 by 20 slot in the header; index 0 is the rightmost, each further index 30 px left. */
    juce::Rectangle<int> getHeaderButtonBounds (int index) const;
    bool isCollapsed() const noexcept { return collapsible && collapsed; }

    /** Subclasses place their children here; called at the end of every resized(). */
    virtual void resizeContent() {}

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void componentNameChanged (juce::Component&) override;

    /** Called after every click in the header. */
    std::function<void()> onCollapsedChanged;

protected:
    juce::Label titleLabel;
    int margin = 20;
    int separatorY = 42;
    bool collapsed = false;
    bool collapsible = false;
    std::unique_ptr<juce::Drawable> chevronDown, chevronUp;

private:
    void drawChevron (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace vesk
