/*
 * Draws an SVG icon, recoloured for the button's state, over the look-and-feel's button
 * background, and lets only the left mouse button drive clicks while a right press goes to a
 * callback. FileChooserIconButton builds on it: a click opens an asynchronous file chooser, and a
 * single dragged file with a matching ending is taken as a drop. The toggle state does two jobs,
 * picking the colours in paintButton and lighting the button while a file is dragged over it.
 */
#include "vesk/gui/IconButton.h"

#include "vesk/gui/VeskColourIds.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

namespace vesk
{

IconButton::IconButton (const char* svgData, int svgDataSize, int margin)
    : juce::Button ("Icon Button"),
      iconMargin (margin)
{
    setButtonText ("Icon Button");

    // A null pointer or a size of zero or less leaves icon null, and paintButton then draws only
    // the background.
    if (svgData != nullptr && svgDataSize > 0)
        icon = juce::Drawable::createFromImageData (svgData, (size_t) svgDataSize);

    // With this the click fires on the press itself, which mouseDown passes on only for the left
    // button.
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
}

IconButton::~IconButton() = default;

void IconButton::mouseDown (const juce::MouseEvent& e)
{
    // A right press never reaches juce::Button, so it neither clicks nor changes the pressed look.
    // A middle press does nothing.
    if (e.mods.isLeftButtonDown())
        juce::Button::mouseDown (e);
    else if (e.mods.isRightButtonDown() && onRightClick)
        onRightClick();
}

void IconButton::mouseDrag (const juce::MouseEvent& e)
{
    // Drags with any other button are dropped, so the button state only ever sees left-button
    // gestures.
    if (e.mods.isLeftButtonDown())
        juce::Button::mouseDrag (e);
}

void IconButton::mouseUp (const juce::MouseEvent& e)
{
    // A mouse-up carries the buttons that were down before the release.
    if (e.mods.isLeftButtonDown())
        juce::Button::mouseUp (e);
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The toggle state selects the background colour, whether the icon shows and the icon colour.
    const auto on = getToggleState();
    getLookAndFeel().drawButtonBackground (g, *this,
                                           findColour (on ? juce::TextButton::buttonOnColourId
                                                          : juce::TextButton::buttonColourId),
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if ((iconOnlyWhenOn && ! on) || icon == nullptr)
        return;

    // The disabled colour wins over the toggle state, so a disabled button that is on still gets
    // disabledText.
    const auto colourId = ! isEnabled() ? (int) ColourIds::disabledText
                        : on ? (int) ColourIds::highlightedText
                             : (int) ColourIds::text;
    // The copy is recoloured, not the stored icon, so the icon keeps its original colours for the
    // next paint.
    auto copy = icon->createCopy();
    VeskLibLookAndFeel::recolourIcon (*copy, findColour (colourId));

    // For example a 30x24 button with margin 5 gives the area (5, 5, 20, 14). A margin of half the
    // width or height or more gives an empty area, and nothing is drawn.
    const auto m = iconMargin;
    const juce::Rectangle<float> area ((float) m, (float) m,
                                       (float) juce::jmax (0, getWidth() - 2 * m),
                                       (float) juce::jmax (0, getHeight() - 2 * m));

    // onlyReduceInSize shrinks a large icon to fit but never enlarges a small one.
    if (! area.isEmpty())
        copy->drawWithin (g, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

//==============================================================================
FileChooserIconButton::FileChooserIconButton (const char* svgData, int svgDataSize, int margin)
    : IconButton (svgData, svgDataSize, margin)
{
    // Because the base class triggers on mouse-down, the chooser opens on the left press.
    onClick = [this] { openChooser(); };
}

FileChooserIconButton::~FileChooserIconButton() = default;

void FileChooserIconButton::openChooser()
{
    juce::StringArray patterns;

    // Each ending becomes a wildcard, so ".wav" and ".aif" give the filter "*.wav,*.aif".
    for (auto& ending : fileEndings)
        patterns.add ("*" + ending);

    // The chooser is kept as a member so it outlives launchAsync, which needs that. A second click
    // replaces it and destroys the earlier chooser.
    fileChooser = std::make_unique<juce::FileChooser> (chooserTitle, juce::File (startingLocation), patterns.joinIntoString (","));
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<FileChooserIconButton> (this)] (const juce::FileChooser& chooser)
                              {
                                  // The SafePointer turns null if the button was deleted while the
                                  // dialog was open.
                                  if (safeThis == nullptr)
                                      return;

                                  const auto file = chooser.getResult();

                                  // A cancelled dialog gives a file that does not exist, so
                                  // onFileChosen is not called.
                                  if (file.existsAsFile() && safeThis->onFileChosen)
                                      safeThis->onFileChosen (file);
                              });
}

bool FileChooserIconButton::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Drags of several files are refused. The ending test uses case-sensitive String::endsWith, so
    // ".WAV" does not match ".wav".
    if (files.size() != 1)
        return false;

    for (auto& ending : fileEndings)
        if (files[0].endsWith (ending))
            return true;

    return false;
}

void FileChooserIconButton::fileDragEnter (const juce::StringArray&, int, int)
{
    // The toggle state serves as the drop highlight: the button paints its on colour and, with
    // iconOnlyWhenOn, shows its icon.
    setToggleState (true, juce::dontSendNotification);
}

void FileChooserIconButton::fileDragExit (const juce::StringArray&)
{
    setToggleState (false, juce::dontSendNotification);
}

void FileChooserIconButton::filesDropped (const juce::StringArray& files, int, int)
{
    setToggleState (false, juce::dontSendNotification);

    // The dropped path is passed on without the existence check that the chooser path makes.
    if (files.size() == 1 && onFileChosen)
        onFileChosen (juce::File (files[0]));
}

void FileChooserIconButton::mouseExit (const juce::MouseEvent& e)
{
    // Leaving with the mouse clears the toggle state even when the owner set it.
    setToggleState (false, juce::dontSendNotification);
    IconButton::mouseExit (e);
}

} // namespace vesk
