/*
 * Tests the standalone window of the Quorvane product through its real components. The fixture
 * gives each test a fresh folder under the home directory and a PropertiesFile inside it. It opens
 * a StandaloneWindow on that file and pumps the message loop so layout and timers run before
 * anything is checked. Tests reach the content component, its editor and the plugin holder to
 * check layout, the transport display, resizing and constraining, stored position and state, the
 * audio settings dialog, reset, the loop-file menu and quitting. Tests that need the whole
 * application build QuorvaneStandaloneApp themselves and call initialise and shutdown in order.
 */
#include "support/HostileLoops.h"
#include "support/ProductEditorSupport.h"

#include "quorvane/standalone/QuorvaneStandaloneApp.h"
#include "quorvane/standalone/StandaloneContentComponent.h"
#include "quorvane/standalone/StandaloneSettingsComponent.h"
#include "quorvane/standalone/StandaloneWindow.h"
#include "support/HeldFolderLock.h"
#include "support/LogWatch.h"

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;
using quorvane::StandaloneContentComponent;
using quorvane::StandaloneWindow;

namespace
{
// Fixture owning the temporary folder, the settings file and at most one open window; open()
// replaces any window already held.
class StandaloneWindowTest : public ProductEditorTest
{
protected:
    void SetUp() override
    {
        ProductEditorTest::SetUp();
        // getNonexistentChildFile picks a "case" name not yet present, so a folder left behind by
        // an earlier run never clashes with this one.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("vorn-standalone-window")
                     .getNonexistentChildFile ("case", "");
        folder.createDirectory();
        juce::PropertiesFile::Options options;
        // A value of zero or less stops JUCE from saving on each change, so the file is written
        // only when a save is asked for or the object is destroyed.
        options.millisecondsBeforeSaving = -1;
        settings = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Vorn.settings"), options);
    }

    void TearDown() override
    {
        // The window is given a raw pointer to the settings, so it must go first; the settings are
        // destroyed next, and only then is the folder deleted.
        window = nullptr;
        settings = nullptr;
        folder.deleteRecursively();
        ProductEditorTest::TearDown();
    }

    StandaloneWindow& open()
    {
        // The settings pointer is only lent; the fixture keeps ownership, which is why TearDown
        // orders the resets.
        window = std::make_unique<StandaloneWindow> ("Vorn", juce::Colours::black, settings.get(), false);
        window->setVisible (true);
        // 100 ms of pumping lets the first layout and display tick happen, so callers can assert
        // on bounds and label text straight away.
        pump (100);
        return *window;
    }

    // Both helpers dereference without a null check, so they are valid only after open() and once
    // the content holds an editor, as the first test asserts.
    StandaloneContentComponent& content()        { return *window->getContent(); }
    juce::AudioProcessorEditor& editor()         { return *content().getEditor(); }

    // The user area leaves out task bars and docks, so it is the area the window position is
    // expected to stay inside.
    static juce::Rectangle<int> userArea()       { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea; }

    juce::File folder;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandaloneWindow> window;
};

float inGain (juce::AudioProcessor& processor)
{
    // getValue returns the normalised 0 to 1 value, not the gain itself; the reference
    // dynamic_cast throws std::bad_cast if the processor is some other type.
    return dynamic_cast<quorvane::QuorvaneProcessor&> (processor).apvts.getParameter ("in_gain")->getValue();
}
} // namespace

//==============================================================================
TEST_F (StandaloneWindowTest, EditorSitsInsideTheMarginsUnderTheStrip)
{
    auto& w = open();
    ASSERT_NE (window->getContent(), nullptr);
    ASSERT_NE (content().getEditor(), nullptr);

    // 1128 x 860 is the 1068 x 800 editor plus a 30 pixel margin on each side (1068 + 60, 800 +
    // 60), and the editor starts at (30, 30), below the 20 pixel strip.
    EXPECT_EQ (content().getBounds().withPosition (0, 0), juce::Rectangle<int> (1128, 860));
    EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (30, 30, 1068, 800));
    EXPECT_EQ (w.getContentComponent()->getWidth(), 1128);
    EXPECT_TRUE (w.isUsingNativeTitleBar());
    EXPECT_TRUE (w.isResizable());

    // Expected bounds of each strip control, all 20 pixels tall at the top of the content.
    const struct { juce::Component* control; juce::Rectangle<int> bounds; } strip[] = {
        { &content().optionsButton, { 0, 0, 60, 20 } },      { &content().timeSignatureLabel, { 70, 0, 30, 20 } },
        { &content().bpmLabel, { 100, 0, 40, 20 } },         { &content().barLabel, { 160, 0, 30, 20 } },
        { &content().beatLabel, { 175, 0, 30, 20 } },        { &content().tickLabel, { 200, 0, 30, 20 } },
        { &content().playButton, { 250, 0, 50, 20 } },       { &content().stopButton, { 300, 0, 50, 20 } },
        { &content().centreButton, { 350, 0, 50, 20 } },     { &content().sizeButton, { 400, 0, 50, 20 } },
        { &content().audioFileButton, { 500, 0, 80, 20 } } };
    for (const auto& s : strip)
    {
        // The control's name is streamed so a failure says which control is out of place.
        EXPECT_EQ (s.control->getBounds(), s.bounds) << s.control->getName();
        EXPECT_TRUE (s.control->isVisible());
    }

    // First start with no stored position: centred on the main display.
    const auto area = userArea();
    // Integer division, as the window uses: with a 1920 wide area at x 0 the left edge is 960 -
    // 564 = 396.
    EXPECT_EQ (w.getX(), area.getX() + area.getWidth() / 2 - 1128 / 2);
    EXPECT_EQ (w.getY(), area.getY() + area.getHeight() / 2 - 860 / 2);

    pump (100);
    // With no playback the display shows the defaults: 4/4 at 93 BPM, bar 1, beat 1, tick 000.
    EXPECT_EQ (content().timeSignatureLabel.getText(), "4/4");
    EXPECT_EQ (content().bpmLabel.getText(), "93 BPM");
    EXPECT_EQ (content().barLabel.getText(), "1.");
    EXPECT_EQ (content().beatLabel.getText(), "1.");
    EXPECT_EQ (content().tickLabel.getText(), "000");

    const auto image = snapshot (content(), "standalone-content");
    // Points inside the left margin and the bottom-right margin must show only the background
    // colour.
    EXPECT_TRUE (pixelIs (image, 10, 400, Default::background));
    EXPECT_TRUE (pixelIs (image, 1115, 845, Default::background));
    // More than 200 pixels of the strip area differ from the background, which shows the strip was
    // painted.
    EXPECT_GT (countInk (image, { 0, 0, 580, 20 }, Default::background), 200);
}

TEST_F (StandaloneWindowTest, TransportShowsBarBeatAndThousandths)
{
    open();
    auto* holder = window->getPluginHolder();

    // 5.5 quarter notes and a little: bar 2, beat 2, half a beat.
    holder->playhead.prepare (44100.0);
    // At 93 BPM a quarter note lasts 60 / 93 s, about 28452 samples at 44100 Hz, so 156500 samples
    // is about 5.5006 quarters: bar 2 (quarters 4 to 8), beat 2, and a tick of (5.5006 - 5) x 1000
    // = 500.
    holder->playhead.advance (156500);
    const auto ppq = holder->playhead.getPpqPosition();
    ASSERT_GT (ppq, 5.5);
    content().updateTransportDisplay();
    EXPECT_EQ (content().barLabel.getText(), "2.");
    EXPECT_EQ (content().beatLabel.getText(), "2.");
    // The expected tick is built the same way the display should build it: the thousandths of the
    // beat, truncated and padded to three digits.
    EXPECT_EQ (content().tickLabel.getText(), juce::String ((int) ((ppq - 5.0) * 1000.0)).paddedLeft ('0', 3));

    // Four more quarters put the position near 9.5 quarters, which falls in bar 3.
    holder->playhead.advance (4 * 28452);
    content().updateTransportDisplay();
    EXPECT_EQ (content().barLabel.getText(), "3.");

    // Play starts again at 1. 1. 000 from the display's next tick (late on a slow build); Stop
    // holds the display.
    content().playButton.triggerClick();
    // The reset shows up only on the display's next tick, so the test waits for it rather than
    // pumping a fixed time.
    EXPECT_TRUE (pumpUntil ([&] { return content().barLabel.getText() == "1."; }));
    EXPECT_EQ (content().tickLabel.getText(), "000");
    content().stopButton.triggerClick();
    pump (60);
    EXPECT_FALSE (holder->playhead.isPlaying());
}

TEST_F (StandaloneWindowTest, ResizedFromOutsideItTakesTheSizeItWasGivenAndNoMore)
{
    auto& w = open();

    // Each size is asked for twice, so a second identical request must not move or grow anything.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        w.setSize (1400, 1000);
        pump (60);
        EXPECT_EQ (w.getWidth(), 1400) << attempt;
        EXPECT_EQ (w.getHeight(), 1000) << attempt;
        // 1400 - 60 = 1340 and 1000 - 60 = 940: the editor takes every pixel inside the margins.
        EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (30, 30, 1340, 940)) << attempt;
    }

    // Below the editor's minimum the editor stays at its minimum, and the window holds it with
    // its margins; asked again, nothing moves.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        w.setSize (900, 700);
        pump (60);

        // 977 x 800 is the editor's minimum; the window holds it with its margins, 977 + 60 = 1037
        // wide and 800 + 60 = 860 tall.
        EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (30, 30, 977, 800)) << attempt;
        EXPECT_EQ (w.getWidth(), 1037) << attempt;
        EXPECT_EQ (w.getHeight(), 860) << attempt;
    }
}

TEST_F (StandaloneWindowTest, ConstrainerKeepsTheEdgeOppositeTheDraggedOne)
{
    auto& w = open();
    // checkBounds takes the flags top, left, bottom, right in that order, saying which edge is
    // being dragged.
    auto* constrainer = w.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    const juce::Rectangle<int> previous (100, 100, 1300, 900);

    auto fromTop = juce::Rectangle<int> (100, 60, 1300, 940);
    // Dragged from the top, the bottom edge stays at 1000, and 940 is tall enough to be kept as
    // asked.
    constrainer->checkBounds (fromTop, previous, userArea(), true, false, false, false);
    EXPECT_EQ (fromTop.getBottom(), previous.getBottom());
    EXPECT_EQ (fromTop.getHeight(), 940);

    // Too narrow for the editor, dragged by the left edge: the editor's minimum, right edge kept.
    auto fromLeft = juce::Rectangle<int> (800, 100, 600, 900);
    // 600 is too narrow, so the width becomes 977 and the right edge stays at 1400.
    constrainer->checkBounds (fromLeft, previous, userArea(), false, true, false, false);
    EXPECT_EQ (fromLeft.getWidth(), 977);
    EXPECT_EQ (fromLeft.getRight(), previous.getRight());

    auto fromRight = juce::Rectangle<int> (140, 100, 500, 900);
    // Dragged from the right, the left edge stays at 100 while the width rises to 977.
    constrainer->checkBounds (fromRight, previous, userArea(), false, false, false, true);
    EXPECT_EQ (fromRight.getX(), previous.getX());
    EXPECT_EQ (fromRight.getWidth(), 977);

    auto fromBottom = juce::Rectangle<int> (100, 130, 1300, 300);
    // Dragged from the bottom, the top stays at 100 while the height rises to 800.
    constrainer->checkBounds (fromBottom, previous, userArea(), false, false, true, false);
    EXPECT_EQ (fromBottom.getY(), previous.getY());
    EXPECT_EQ (fromBottom.getHeight(), 800);
}

TEST_F (StandaloneWindowTest, StoredPositionIsPulledOntoTheDisplay)
{
    const auto area = userArea();
    const auto centred = juce::Point<int> (area.getX() + area.getWidth() / 2 - 1128 / 2,
                                           area.getY() + area.getHeight() / 2 - 860 / 2);
    // Stored positions and the expected result: partly off the left or top gives the centred
    // position, one fully on the display is kept, one far past the bottom right is pulled to the
    // right and bottom edges, one far left is clamped to the top-left corner, and a window bigger
    // than the area goes to the top-left corner.
    const struct { int x, y, w, h; juce::Point<int> expected; } cases[] = {
        { -100, -100, 1128, 860, centred },
        { -100, 300, 1128, 860, centred },
        { 200, 150, 1128, 860, { 200, 150 } },
        { 5000, 4000, 1128, 860, { area.getRight() - 1128, area.getBottom() - 860 } },
        { -3000, -20, 1128, 860, { area.getX(), area.getY() } },
        { 300, 300, 3000, 2000, { area.getX(), area.getY() } } };

    for (const auto& c : cases)
    {
        juce::PropertySet stored;
        stored.setValue ("windowX", c.x);
        stored.setValue ("windowY", c.y);
        const auto bounds = StandaloneWindow::getInitialBounds (&stored, c.w, c.h);
        // For the x = -100 cases the centred point is recomputed from the case's own size; with
        // 1128 x 860 it equals centred.
        if (c.w == 1128 && c.x == -100)
            EXPECT_EQ (bounds.getPosition(), juce::Point<int> (area.getX() + area.getWidth() / 2 - c.w / 2,
                                                               area.getY() + area.getHeight() / 2 - c.h / 2));
        else
            EXPECT_EQ (bounds.getPosition(), c.expected) << c.x << ", " << c.y;
    }
    // With no settings at all the window is centred.
    EXPECT_EQ (StandaloneWindow::getInitialBounds (nullptr, 1128, 860).getPosition(), centred);
}

TEST_F (StandaloneWindowTest, PositionAndStateSurviveTheNextStart)
{
    auto& w = open();
    w.setTopLeftPosition (210, 160);
    pump (60);
    const auto position = w.getPosition();
    w.getPluginHolder()->processor->getParameters(); // the processor is there
    // setValueNotifyingHost takes a normalised value, so 0.8 is what inGain must read back after
    // the next start.
    dynamic_cast<quorvane::QuorvaneProcessor&> (*w.getAudioProcessor()).apvts.getParameter ("in_gain")->setValueNotifyingHost (0.8f);
    w.getPluginHolder()->savePluginState();
    window = nullptr;

    // The stored position is checked only after the window is gone, and it must equal where the
    // window really ended up.
    EXPECT_EQ (settings->getIntValue ("windowX"), position.x);
    EXPECT_EQ (settings->getIntValue ("windowY"), position.y);

    auto& again = open();
    // The second window reads the same settings file, so both position and processor state come
    // back.
    EXPECT_EQ (again.getPosition(), position);
    EXPECT_FLOAT_EQ (inGain (*again.getAudioProcessor()), 0.8f);
}

TEST_F (StandaloneWindowTest, ClosingWithTheAudioSettingsDialogOpenTakesTheDialogFirst)
{
    auto& w = open();
    w.getPluginHolder()->showAudioSettingsDialog();
    pump (100);

    auto* dialog = w.getPluginHolder()->getAudioSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    // The dialog is modal, so closing the window while it is open is the case under test.
    EXPECT_TRUE (dialog->isCurrentlyModal());
    auto* settingsContent = dynamic_cast<quorvane::StandaloneSettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (settingsContent, nullptr);
    EXPECT_TRUE (settingsContent->getMuteButton().isVisible());
    EXPECT_EQ (settingsContent->getMuteLabel().getText(), "Feedback Loop:");
    EXPECT_EQ (settingsContent->getMuteButton().getButtonText(), "Mute audio input");
    snapshot (*dialog, "standalone-audio-settings");

    // The toggle changes the stored setting, not the sound.
    settingsContent->getMuteButton().triggerClick();
    pump (60);
    EXPECT_FALSE (w.getPluginHolder()->isInputMuted());

    juce::Component::SafePointer<juce::Component> watch (dialog);
    // The SafePointer becomes null once the dialog is deleted, which proves the dialog went with
    // the window.
    window = nullptr; // the device manager goes with the window; the dialog must not outlive it
    EXPECT_EQ (watch.getComponent(), nullptr);
    pump (60);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The default passed is true, so reading false shows the click was stored under
    // shouldMuteInput.
    EXPECT_FALSE (settings->getBoolValue ("shouldMuteInput", true));
}

TEST_F (StandaloneWindowTest, ResetGivesAFreshProcessorAndEditorAndForgetsTheState)
{
    auto& w = open();
    auto* oldContent = w.getContent();
    dynamic_cast<quorvane::QuorvaneProcessor&> (*w.getAudioProcessor()).apvts.getParameter ("in_gain")->setValueNotifyingHost (0.8f);
    w.getPluginHolder()->savePluginState();
    // savePluginState writes the processor state under filterState; reset must remove that key.
    ASSERT_TRUE (settings->containsKey ("filterState"));

    juce::Component::SafePointer<juce::Component> watch (oldContent);
    // Reset deletes the old content component, which the SafePointer shows by turning null.
    w.resetToDefaultState();
    pump (60);

    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_FALSE (settings->containsKey ("filterState"));
    ASSERT_NE (w.getContent(), nullptr);
    ASSERT_NE (w.getContent()->getEditor(), nullptr);
    // The new editor must be the new processor's active editor, and the player must feed that same
    // processor.
    EXPECT_EQ (w.getAudioProcessor()->getActiveEditor(), w.getContent()->getEditor());
    EXPECT_EQ (w.getPluginHolder()->player.getCurrentProcessor(), w.getAudioProcessor());
    EXPECT_NE (inGain (*w.getAudioProcessor()), 0.8f);
}

TEST_F (StandaloneWindowTest, CentreAndSizeButtonsPlaceTheWindow)
{
    auto& w = open();
    w.setTopLeftPosition (50, 60);
    pump (60);

    content().centreButton.triggerClick();
    pump (60);
    const auto total = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    // The window centre must land on the middle of the primary display's total area, not its user
    // area.
    EXPECT_EQ (w.getBounds().getCentre(), juce::Point<int> (total.getWidth() / 2, total.getHeight() / 2));

    const auto before = w.getPosition();
    content().sizeButton.triggerClick();
    pump (60);
    // The size button changes only the size; the top-left corner stays where it was.
    EXPECT_EQ (w.getPosition(), before);
    // 1098 x 830 asked: the editor gets 1038 x 770 inside the margins, which its minimum height
    // of 800 turns into 1038 x 800.
    EXPECT_EQ (w.getWidth(), 1098);
    EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (30, 30, 1038, 800));
}

// Another instance holds both settings folders' locks, stopped, while the GUI scale is changed and
// the application quits: the log file names what each file lost, the processor's scale and the
// application's window position, though the processor is gone before the application's settings
// are stored.
TEST_F (StandaloneWindowTest, QuitWithTheSettingsFoldersLockedNamesWhatWasLostInTheLogFile)
{
    const auto pluginFolder = quorvane::SettingsFile::getFile().getParentDirectory();
    const auto applicationFolder = quorvane::QuorvaneStandaloneApp::getSettingsOptions().getDefaultFile().getParentDirectory();
    ASSERT_TRUE (pluginFolder.createDirectory().wasOk());
    ASSERT_TRUE (applicationFolder.createDirectory().wasOk());
    const vorn_test::LogWatch log;

    {
        // Both locks must be held before the application starts, so every save it tries fails.
        vorn_test::HeldFolderLock pluginLock (pluginFolder);
        vorn_test::HeldFolderLock applicationLock (applicationFolder);
        ASSERT_TRUE (pluginLock.held && applicationLock.held);

        quorvane::QuorvaneStandaloneApp app;
        app.initialise ({});
        ASSERT_NE (app.getMainWindow(), nullptr);
        pump (100);
        auto* editor = dynamic_cast<quorvane::QuorvaneEditor*> (app.getMainWindow()->getContent()->getEditor());
        ASSERT_NE (editor, nullptr);
        // Choosing id 5 with a synchronous notification changes the GUI scale at once, which marks
        // the scale setting as unsaved.
        editor->getSettingsModal().getScaleBox().setSelectedId (5, juce::sendNotificationSync);
        pump (100);
        // Shutdown runs inside the scope, while both locks are still held, so both save attempts
        // meet locked folders.
        app.shutdown();
    }

    const auto text = log.text();
    // The plugin settings line names only scale and ends with CRLF.
    EXPECT_TRUE (text.contains ("Couldn't save the settings file " + quorvane::SettingsFile::getFile().getFullPathName()
                                + ": its folder stayed locked by another process or instance for 2000 ms; these settings were not saved: scale\r\n")) << text;

    // Only the list of lost keys after the fixed prefix is kept, up to the line end.
    const auto applicationLine = text.fromFirstOccurrenceOf ("Couldn't save the settings file " + applicationFolder.getChildFile ("Vorn.settings").getFullPathName()
                                                             + ": its folder stayed locked by another process or instance for 2000 ms; these settings were not saved: ", false, false)
                                     .upToFirstOccurrenceOf ("\r\n", false, false);
    // The keys are split on commas and spaces and checked with contains, so their order in the
    // line does not matter.
    const auto lost = juce::StringArray::fromTokens (applicationLine, ", ", {});
    EXPECT_TRUE (lost.contains ("windowX") && lost.contains ("windowY")) << text;
}

// The "Audio File" menu of a folder: one item a loop, hidden files left out, and choosing an item
// reads its file away from the message thread, which keeps the window answering; the loop that
// played plays until the file is read.
TEST_F (StandaloneWindowTest, ALoopChosenFromTheMenuIsReadWhileTheWindowGoesOn)
{
    open();
    auto& holder = *window->getPluginHolder();
    const auto defaultLength = holder.getLoopBuffer().getNumSamples();
    ASSERT_GT (defaultLength, 0);

    const auto audio = folder.getChildFile ("Audio");
    ASSERT_TRUE (audio.createDirectory());
    // A hidden file in the folder must not appear as a menu item.
    ASSERT_TRUE (audio.getChildFile (".DS_Store").replaceWithText ("x"));
    juce::AudioBuffer<float> loop (2, 3000);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 3000; ++n)
            loop.setSample (c, n, 0.25f * std::sin ((float) n / 40.0f));
    ASSERT_TRUE (vorn_test::hostile_loops::writeFile (audio.getChildFile ("Pick.wav"),
                                                      vorn_test::hostile_loops::encoded (juce::WavAudioFormat(), loop)));

    juce::StringArray texts;
    std::function<void()> choose;
    const auto menu = content().makeLoopFileMenu (audio);
    // Every item's text is collected and the action of the last item is kept; with one item that
    // is the item for Pick.wav.
    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
    {
        texts.add (item.getItem().text);
        choose = item.getItem().action;
    }
    ASSERT_EQ (texts, juce::StringArray ("Pick"));
    ASSERT_NE (choose, nullptr);

    choose();
    // Straight after choosing, the read is still going and the old loop, with its default length,
    // keeps playing.
    EXPECT_TRUE (holder.isReadingLoopFile());
    EXPECT_EQ (holder.getLoopBuffer().getNumSamples(), defaultLength);

    // Waits at most 30000 ms in 10 ms pumps, so the message thread keeps running while the file is
    // read.
    for (int waited = 0; holder.isReadingLoopFile() && waited < 30000; waited += 10)
        pump (10);
    EXPECT_FALSE (holder.isReadingLoopFile());
    EXPECT_EQ (holder.getLoopBuffer().getNumSamples(), 3000);
    EXPECT_EQ (holder.getLoopBuffer().getNumChannels(), 2);
}

// Both quit paths stop the message loop for good, so this one runs alone in its process (as
// ctest runs every test) and last in this file.
TEST_F (StandaloneWindowTest, QuitRequestsSaveTheStateAndCloseDialogsBeforeQuitting)
{
    // The application is checked before initialise: its name, its version, that more than one
    // instance may run, and where its settings file lives.
    quorvane::QuorvaneStandaloneApp app;
    EXPECT_EQ (app.getApplicationName(), "Vorn");
    EXPECT_EQ (app.getApplicationVersion(), "1.0.1");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    auto* userSettings = app.getUserSettings();
    EXPECT_EQ (userSettings->getFile(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                            .getChildFile ("Vorn/Vorn.settings"));

    app.initialise ({});
    ASSERT_NE (app.getMainWindow(), nullptr);
    pump (100);
    app.getMainWindow()->getPluginHolder()->showAudioSettingsDialog();
    pump (100);
    ASSERT_NE (app.getMainWindow()->getPluginHolder()->getAudioSettingsDialog(), nullptr);

    // The first quit request with the dialog open saves the state but does not stop the message
    // loop.
    app.systemRequestedQuit();
    EXPECT_TRUE (userSettings->containsKey ("filterState"));
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    // Removing the key lets the test see that the second request saves again.
    userSettings->removeValue ("filterState");

    // The dialog is gone at once; 100 ms later the request comes again, saves again and quits.
    pump (50);
    EXPECT_EQ (app.getMainWindow()->getPluginHolder()->getAudioSettingsDialog(), nullptr);
    // Waits up to 40 x 10 ms for the repeated request to stop the message loop.
    for (int i = 0; i < 40 && ! juce::MessageManager::getInstance()->hasStopMessageBeenSent(); ++i)
        pump (10);
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_TRUE (userSettings->containsKey ("filterState"));

    app.shutdown();
    EXPECT_EQ (app.getMainWindow(), nullptr);
    // The settings file is read as XML; each stored value is an element whose name attribute is
    // the key.
    const auto saved = juce::parseXML (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                           .getChildFile ("Vorn/Vorn.settings"));
    ASSERT_NE (saved, nullptr);
    for (const auto* key : { "filterState", "windowX", "windowY", "shouldMuteInput" })
        EXPECT_NE (saved->getChildByAttribute ("name", key), nullptr) << key;
}
