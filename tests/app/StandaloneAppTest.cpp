#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "X11Display.h"
#include "quorvane/QuorvaneProcessor.h"
#include "support/HeldFolderLock.h"
#include "support/HostileLoops.h"
#include "support/HostileSettings.h"
#include "support/LogWatch.h"
#include "support/PresetFixture.h"
#include "support/TimeScale.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using vorn_app_test::WindowGeometry;
using vorn_app_test::X11Display;

namespace
{
juce::File home()                { return juce::File (juce::String (std::getenv ("HOME"))); }
juce::File settingsFile()        { return home().getChildFile (".config/Vorn/Vorn.settings"); }

/** The built application as a process of its own, its output kept in a file. */
class App
{
public:
    explicit App (const juce::File& outputFile) : output (outputFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        const char* path = VORN_STANDALONE_APP;
        char* argv[] = { const_cast<char*> (path), nullptr };
        if (posix_spawn (&pid, path, &actions, nullptr, argv, environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~App()
    {
        if (running())
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }

    bool running()
    {
        if (pid == 0 || exited)
            return false;
        if (waitpid (pid, &status, WNOHANG) == pid)
            exited = true;
        return ! exited;
    }

    /** True once the process ended by itself within the time. */
    bool waitForExit (int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs && running(); waited += 20)
            juce::Thread::sleep (20);
        return ! running();
    }

    bool exitedCleanly() const { return exited && WIFEXITED (status); }
    int exitCode() const       { return exited && WIFEXITED (status) ? WEXITSTATUS (status) : -1; }
    juce::String log() const   { return output.loadFileAsString(); }

    pid_t pid = 0;

private:
    juce::File output;
    int status = 0;
    bool exited = false;
};

unsigned long waitForWindow (const X11Display& x11, const juce::String& title, App& app, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs && app.running(); waited += 50)
    {
        const auto found = x11.findWindows (title.toStdString(), (int) app.pid);
        if (! found.empty())
            return found.front();
        juce::Thread::sleep (50);
    }
    return 0;
}

/** Closes the window as its close button does and waits for the application to quit: a plain
    close must do, with no other input to the window, however busy its message thread is. */
bool closeAndWaitForExit (const X11Display& x11, unsigned long window, App& app)
{
    x11.close (window);
    return app.waitForExit (60000 * vorn_test::timeScale);
}

/** The application's main window once it has stayed the same X window for a second: JUCE makes
    the window anew when its title bar or resizability changes while it starts. */
unsigned long waitForMainWindow (const X11Display& x11, App& app)
{
    auto window = waitForWindow (x11, "Vorn", app);
    for (int stable = 0, i = 0; window != 0 && stable < 20 && i < 600; ++i)
    {
        juce::Thread::sleep (50);
        const auto now = waitForWindow (x11, "Vorn", app);
        stable = (now == window && x11.geometry (now).width > 0) ? stable + 1 : 0;
        window = now;
    }
    return window;
}

/** The first window of the application at the editor's size (at least 1000 pixels wide), waited
    for at most limitMs or until the application ends; 0 when there was none. */
unsigned long waitForEditorSizedWindow (const X11Display& x11, App& app, double limitMs)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        const auto left = limitMs - std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        if (left <= 0.0 || ! app.running())
            return 0;
        if (const auto window = waitForWindow (x11, "Vorn", app, (int) left); window != 0 && x11.geometry (window).width >= 1000)
            return window;
        juce::Thread::sleep (20);
    }
}

/** Waits until the window's geometry has stayed the same for a second (or, given a wanted size,
    until it has that size and then stays), at most 15 s. */
WindowGeometry settledGeometry (const X11Display& x11, unsigned long window, int wantedWidth = 0, int wantedHeight = 0)
{
    for (int i = 0; i < 600 && wantedWidth > 0; ++i)
    {
        const auto now = x11.geometry (window);
        if (now.width == wantedWidth && now.height == wantedHeight)
            break;
        juce::Thread::sleep (50);
    }

    auto last = x11.geometry (window);
    int stable = 0;
    for (int i = 0; i < 300 && stable < 20; ++i)
    {
        juce::Thread::sleep (50);
        const auto now = x11.geometry (window);
        stable = (now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height) ? stable + 1 : 0;
        last = now;
    }
    return last;
}

juce::Image toImage (const vorn_app_test::Pixels& pixels)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, pixels.width), juce::jmax (1, pixels.height), true);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));
    return image;
}

void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    juce::File dir (VORN_SNAPSHOT_DIR);
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

int inkPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                    + std::abs (c.getBlue() - background.getBlue()) > 60)
                ++n;
        }
    return n;
}

std::unique_ptr<juce::XmlElement> readSettings()
{
    return juce::parseXML (settingsFile());
}

juce::String settingValue (const juce::XmlElement& settings, const juce::String& key)
{
    if (auto* value = settings.getChildByAttribute ("name", key))
        return value->getStringAttribute ("val");
    return {};
}

/** The processor state a "filterState" holds, as the product reads it: its input gain. */
float inputGainOf (const juce::String& filterState)
{
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (filterState))
        return -1000.0f;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    auto* gain = dynamic_cast<quorvane::QuorvaneProcessor&> (*processor).apvts.getParameter ("in_gain");
    return gain->convertFrom0to1 (gain->getValue());
}

juce::String filterStateWithInputGain (float decibels)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* gain = dynamic_cast<quorvane::QuorvaneProcessor&> (*processor).apvts.getParameter ("in_gain");
    gain->setValueNotifyingHost (gain->convertTo0to1 (decibels));
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    return chunk.toBase64Encoding();
}

class StandaloneApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! x11.isOpen())
            GTEST_SKIP() << "needs an X display (scripts/test provides one)";

        // ALSA's default is the null device: the audio runs, nothing needs a sound card.
        home().getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type null\n}\n");
        settingsFile().getParentDirectory().deleteRecursively();
    }

    X11Display x11;
};
} // namespace

//==============================================================================
TEST_F (StandaloneApp, ShowsItsWindowResizesClosesWithTheDialogOpenAndRestoresOnTheNextStart)
{
    const auto screen = x11.screen();
    WindowGeometry moved;

    {
        App app (home().getChildFile ("first-run.log"));
        const auto window = waitForMainWindow (x11, app);
        ASSERT_NE (window, 0u) << app.log();

        // First start: the editor and its margins, centred on the display.
        auto g = settledGeometry (x11, window, 1128, 860);
        EXPECT_EQ (g.width, 1128);
        EXPECT_EQ (g.height, 860);
        EXPECT_EQ (g.x, screen.width / 2 - 1128 / 2);
        EXPECT_EQ (g.y, screen.height / 2 - 860 / 2);

        // Photographed once it has drawn itself: the margins in the theme's background colour.
        const juce::Colour background (0xff141516);
        auto shot = toImage (x11.grab (window));
        for (int i = 0; i < 150 && inkPixels (shot, { 0, 30, 30, 800 }, background) >= 10; ++i)
        {
            juce::Thread::sleep (100);
            shot = toImage (x11.grab (window));
        }
        saveSnapshot (shot, "standalone-app");
        EXPECT_LT (inkPixels (shot, { 0, 30, 30, 800 }, background), 10) << "left margin";
        EXPECT_GT (inkPixels (shot, { 0, 0, 580, 20 }, background), 300) << "strip";
        EXPECT_GT (inkPixels (shot, { 30, 30, 1068, 800 }, background), 20000) << "editor";

        // Resized from outside it takes the size it was given, and a second request changes nothing.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            x11.resize (window, 1300, 960);
            g = settledGeometry (x11, window, 1300, 960);
            EXPECT_EQ (g.width, 1300) << attempt;
            EXPECT_EQ (g.height, 960) << attempt;
        }

        // Moved by the window manager (its frame goes to the point, the window inside it).
        x11.move (window, 150, 100);
        g = settledGeometry (x11, window);
        EXPECT_NEAR (g.x, 150, 40);
        EXPECT_NEAR (g.y, 100, 40);
        moved = g;

        // Options, then its first item: the audio settings dialog. A slow start may miss the menu
        // the first time; the click is tried again then.
        unsigned long dialog = 0;
        for (int attempt = 0; attempt < 3 && dialog == 0; ++attempt)
        {
            x11.click (g.x + 30, g.y + 10);
            juce::Thread::sleep (1500);
            x11.click (g.x + 30 + 40, g.y + 10 + 12);
            dialog = waitForWindow (x11, "Audio/MIDI Settings", app, 8000);
        }
        ASSERT_NE (dialog, 0u) << app.log();
        juce::Thread::sleep (500);
        saveSnapshot (toImage (x11.grab (dialog)), "standalone-app-audio-settings");

        // The window's close button with the dialog still open: a clean quit (given time: a
        // sanitizer build on a busy machine paints and plays slowly).
        ASSERT_TRUE (closeAndWaitForExit (x11, window, app)) << app.log();
        EXPECT_TRUE (app.exitedCleanly()) << app.log();
        EXPECT_EQ (app.exitCode(), 0) << app.log();
        EXPECT_FALSE (app.log().contains ("AddressSanitizer")) << app.log();
        EXPECT_FALSE (app.log().contains ("ThreadSanitizer")) << app.log();
        EXPECT_FALSE (app.log().contains ("runtime error")) << app.log();
    }

    auto saved = readSettings();
    ASSERT_NE (saved, nullptr) << settingsFile().getFullPathName();
    EXPECT_EQ (settingValue (*saved, "windowX"), juce::String (moved.x));
    EXPECT_EQ (settingValue (*saved, "windowY"), juce::String (moved.y));
    EXPECT_TRUE (settingValue (*saved, "filterState").isNotEmpty());
    EXPECT_NE (saved->getChildByAttribute ("name", "audioSetup"), nullptr);
    EXPECT_EQ (settingValue (*saved, "shouldMuteInput"), "1");
    EXPECT_FLOAT_EQ (inputGainOf (settingValue (*saved, "filterState")), 0.0f);

    // A state changed while the application was not running is what the next start plays with.
    saved->getChildByAttribute ("name", "filterState")->setAttribute ("val", filterStateWithInputGain (6.0f));
    ASSERT_TRUE (saved->writeTo (settingsFile()));

    {
        App app (home().getChildFile ("second-run.log"));
        const auto window = waitForMainWindow (x11, app);
        ASSERT_NE (window, 0u) << app.log();
        const auto g = settledGeometry (x11, window);
        EXPECT_EQ (g.x, moved.x);
        EXPECT_EQ (g.y, moved.y);

        ASSERT_TRUE (closeAndWaitForExit (x11, window, app)) << app.log();
        EXPECT_EQ (app.exitCode(), 0) << app.log();
    }

    saved = readSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_FLOAT_EQ (inputGainOf (settingValue (*saved, "filterState")), 6.0f);
}

// Another instance (another start of the application, say) holds the application's settings
// folder's lock, stopped, as it quits: the settings are not saved, its window's position among
// them, and the log file names them, though the processor and its logger are gone by then.
TEST_F (StandaloneApp, QuitWithItsSettingsFolderLockedNamesWhatWasLostInTheLogFile)
{
    const auto folder = settingsFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const vorn_test::LogWatch productLog;
    juce::String output;

    {
        vorn_test::HeldFolderLock held (folder);
        ASSERT_TRUE (held.held);
        App app (home().getChildFile ("locked.log"));
        const auto window = waitForMainWindow (x11, app);
        ASSERT_NE (window, 0u) << app.log();
        ASSERT_TRUE (closeAndWaitForExit (x11, window, app)) << app.log();
        EXPECT_EQ (app.exitCode(), 0) << app.log();
        output = app.log();
    }

    EXPECT_FALSE (settingsFile().exists());
    const auto text = productLog.text();
    const auto line = text.fromFirstOccurrenceOf ("Couldn't save the settings file " + settingsFile().getFullPathName()
                                                  + ": its folder stayed locked by another process or instance for 2000 ms; these settings were not saved: ", false, false)
                          .upToFirstOccurrenceOf ("\r\n", false, false);
    const auto lost = juce::StringArray::fromTokens (line, ", ", {});
    EXPECT_TRUE (lost.contains ("windowX") && lost.contains ("windowY")) << text << "\noutput:\n" << output;
}

namespace
{
/** The openbox that run-on-own-display.sh started beside this test: a child of the test's parent. */
pid_t windowManagerBesideThisTest()
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto comm = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (comm == "openbox" && fields.size() > 2 && fields[2].getIntValue() == (int) getppid())
            return (pid_t) entry.getFileName().getIntValue();
    }
    return 0;
}
} // namespace

// Mended: a window manager slow to frame the window (it is mapped while it is built) took the
// position the application asked for as its frame's, and the window came back 20 pixels lower
// (and 1 to the right) than stored under openbox, where it was stored again at the end. Here
// the window manager is held until the application has placed its window.
TEST_F (StandaloneApp, AStoredPositionComesBackWhenTheWindowManagerFramesTheWindowLate)
{
    const auto wm = windowManagerBesideThisTest();
    if (wm == 0)
        GTEST_SKIP() << "no openbox of this test's own display to hold (scripts/test runs it on one)";

    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                 "  <VALUE name=\"windowX\" val=\"300\"/>\n  <VALUE name=\"windowY\" val=\"130\"/>\n"
                                                 "</PROPERTIES>\n"));
    {
        ASSERT_EQ (::kill (wm, SIGSTOP), 0);
        // Held no longer than the test, whatever ends it.
        const juce::ScopeGuard resume { [wm] { ::kill (wm, SIGCONT); } };

        App app (home().getChildFile ("late-frame.log"));
        // Placed where it was stored, at the editor's size, while nothing frames it: the requests
        // wait for the window manager, the window's hints say where it is to go.
        bool placed = false;
        for (int waited = 0; waited < 30000 * vorn_test::timeScale && app.running() && ! placed; waited += 50)
        {
            for (auto w : x11.findTopLevelWindows ("Vorn", (int) app.pid))
            {
                const auto g = x11.requestedGeometry (w);
                placed = placed || (g.width == 1128 && g.x == 300 && g.y == 130);
            }
            juce::Thread::sleep (50);
        }
        ASSERT_TRUE (placed) << app.log();
        ASSERT_EQ (::kill (wm, SIGCONT), 0);

        const auto window = waitForMainWindow (x11, app);
        ASSERT_NE (window, 0u) << app.log();
        const auto g = settledGeometry (x11, window);
        EXPECT_EQ (g.x, 300) << app.log();
        EXPECT_EQ (g.y, 130);

        ASSERT_TRUE (closeAndWaitForExit (x11, window, app)) << app.log();
        EXPECT_EQ (app.exitCode(), 0) << app.log();
    }

    auto saved = readSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (settingValue (*saved, "windowX"), "300");
    EXPECT_EQ (settingValue (*saved, "windowY"), "130");
}

TEST_F (StandaloneApp, WithoutADisplayItSaysSoAndQuits)
{
    const juce::String display (std::getenv ("DISPLAY"));
    unsetenv ("DISPLAY");
    App app (home().getChildFile ("no-display.log"));
    setenv ("DISPLAY", display.toRawUTF8(), 1);

    ASSERT_TRUE (app.waitForExit (20000));
    EXPECT_TRUE (app.exitedCleanly()) << app.log();
    EXPECT_EQ (app.exitCode(), 1);
    EXPECT_TRUE (app.log().contains ("no display")) << app.log();
}

//==============================================================================
// Each hostile settings file, the plug-in's "settings.settings" or the application's own
// "Vorn.settings": the application starts quickly (a loose hang check; a FIFO that blocks it is
// released by a watchdog), with the defaults (the window centred at the editor's size at scale 1),
// logs the file it ignored, quits cleanly and leaves the file as it was. A valid file is used.
namespace
{
juce::File pluginSettingsFile()   { return home().getChildFile (".config/Quorvane/Vorn/settings.settings"); }

class UntrustedSettingsApp : public StandaloneApp,
                             public testing::WithParamInterface<std::tuple<bool, int>>
{
protected:
    void SetUp() override
    {
        StandaloneApp::SetUp();
        pluginSettingsFile().deleteFile();
    }

    void TearDown() override
    {
        settingsFile().deleteFile();
        pluginSettingsFile().deleteFile();
    }
};
} // namespace

TEST_P (UntrustedSettingsApp, StartsQuicklyWithDefaultsALogLineAndTheFileKept)
{
    using namespace vorn_test;
    using namespace vorn_test::hostile_settings;

    const auto [applicationFile, index] = GetParam();
    const auto& c = cases()[(size_t) index];
    const bool isHostile = c.logged != nullptr;
    const auto file = applicationFile ? settingsFile() : pluginSettingsFile();
    ASSERT_TRUE (write (file, c.shape, applicationFile ? standaloneValues() : pluginValues()));
    const auto before = fingerprint (file);
    const LogWatch productLog;
    const auto screen = x11.screen();

    {
        const auto start = std::chrono::steady_clock::now();
        App app (home().getChildFile (juce::String ("untrusted-") + c.name + ".log"));

        // The window is on the desktop before the processor is built; it has the editor's size
        // once the application has started. The watchdog releases a start that blocks on a FIFO.
        unsigned long firstWindow = 0;
        bool blocked = false;
        {
            const hostile::Watchdog watchdog ({ file }, std::chrono::seconds (15));
            firstWindow = waitForEditorSizedWindow (x11, app, 30000.0 * vorn_test::timeScale);
            blocked = watchdog.fired;
        }
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        ASSERT_NE (firstWindow, 0u) << app.log();
        std::cout << "[ settings ] standalone " << (applicationFile ? "Vorn.settings " : "settings.settings ")
                  << c.name << ": window at the editor's size after " << ms << " ms\n";
        EXPECT_FALSE (blocked) << "the start blocked on the settings file";
        EXPECT_LT (ms, 10000.0 * vorn_test::timeScale);

        const auto window = waitForMainWindow (x11, app);
        ASSERT_NE (window, 0u) << app.log();
        const bool scaled = ! isHostile && ! applicationFile;
        const auto g = scaled ? settledGeometry (x11, window) : settledGeometry (x11, window, 1128, 860);

        if (scaled)
        {
            EXPECT_GT (g.width, 1128);    // the file's scale of 2
        }
        else
        {
            EXPECT_EQ (g.width, 1128);
            EXPECT_EQ (g.height, 860);
        }

        if (! isHostile && applicationFile)
        {
            EXPECT_NEAR (g.x, 150, 60);   // the file's window position
            EXPECT_NEAR (g.y, 100, 60);
        }
        else if (g.width == 1128)
        {
            EXPECT_EQ (g.x, screen.width / 2 - 1128 / 2);
            EXPECT_EQ (g.y, screen.height / 2 - 860 / 2);
        }

        ASSERT_TRUE (closeAndWaitForExit (x11, window, app)) << app.log();
        EXPECT_EQ (app.exitCode(), 0) << app.log();

        const auto log = productLog.text();
        if (isHostile)
            EXPECT_TRUE (log.contains ("Ignored the settings file " + file.getFullPathName() + ": " + c.logged)) << log << app.log();
        else
            EXPECT_FALSE (log.contains ("Ignored the settings file")) << log;
    }

    // The application writes its own file when it quits, unless it did not take it.
    if (isHostile || ! applicationFile)
        EXPECT_TRUE (fingerprint (file) == before) << fingerprint (file).describe() << " was " << before.describe();
}

INSTANTIATE_TEST_SUITE_P (Table, UntrustedSettingsApp,
                          testing::Combine (testing::Bool(), testing::Range (0, (int) vorn_test::hostile_settings::cases().size())),
                          [] (const auto& info)
                          {
                              return std::string (std::get<0> (info.param) ? "VornSettings_" : "PluginSettings_")
                                   + vorn_test::hostile_settings::cases()[(size_t) std::get<1> (info.param)].name;
                          });

//==============================================================================
// Each damaged or hostile loop file of the table as the default loop, "Drum Loop.wav" in the
// audio folder of a private /opt: the application shows its window at the editor's size without
// blocking (a loose hang check; a FIFO that blocks it is released by a watchdog), keeps running,
// logs the file and what was wrong with it, and quits cleanly. The resident memory is printed;
// bench_hostile_input holds the figures.
namespace
{
juce::File audioFolder()    { return juce::File ("/opt/Quorvane/Vorn/Audio"); }

/** What the application plays goes through ALSA's file plugin over its null device (which does
    not keep time, so it comes at once) into a pipe: its first megabyte is kept in one file and, of
    what follows, the first bytes that are not zero in another: the sound of a loop, which comes
    once the loop is read. Each opening of the device has files of its own (JUCE opens it more than
    once as it starts), named by the shell's process id. */
constexpr juce::int64 playedBytes = 1 << 20, soundBytes = 4096;
juce::File outputFolder()   { return home().getChildFile ("played"); }

/** The most bytes one opening of the device has put in its files of this kind. */
juce::int64 mostOutput (const juce::String& kind)
{
    juce::int64 most = 0;
    for (const auto& file : outputFolder().findChildFiles (juce::File::findFiles, false, kind + "-*.raw"))
        most = juce::jmax (most, file.getSize());
    return most;
}

/** True once the condition holds within the time, checked while the application runs. */
bool waitUntil (App& app, double limitMs, const std::function<bool()>& condition)
{
    const auto start = std::chrono::steady_clock::now();
    while (! condition())
    {
        if (! app.running() || std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() > limitMs)
            return condition();
        juce::Thread::sleep (20);
    }
    return true;
}

class LoopFileApp : public StandaloneApp,
                    public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        StandaloneApp::SetUp();
        if (IsSkipped())
            return;
        if (! vorn_test::inPrivateMountNamespace())
            GTEST_SKIP() << vorn_test::privateMountsSkipMessage();

        outputFolder().deleteRecursively();
        outputFolder().createDirectory();
        const auto folder = outputFolder().getFullPathName();
        const auto pipe = "head -c " + juce::String (playedBytes) + " > '" + folder + "'/played-$$.raw; tr -d '\\\\000' | head -c "
                          + juce::String (soundBytes) + " > '" + folder + "'/sound-$$.raw; exec cat > /dev/null";
        home().getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type file\n    slave.pcm \"null\"\n    format \"raw\"\n"
                                                           "    file \"|" + pipe + "\"\n}\n");
    }

    void TearDown() override
    {
        vorn_test::removeFromPrivateOpt (juce::File ("/opt/Quorvane"));
    }
};
} // namespace

TEST_P (LoopFileApp, StartsWithItsWindowKeepsRunningAndLogsTheFile)
{
    using namespace vorn_test::hostile_loops;
    const auto& c = cases()[(size_t) GetParam()];
    const auto file = audioFolder().getChildFile ("Drum Loop.wav");
    ASSERT_TRUE (c.make (file)) << file.getFullPathName();
    const vorn_test::LogWatch productLog;

    const auto start = std::chrono::steady_clock::now();
    App app (home().getChildFile (juce::String ("loop-") + c.name + ".log"));

    // The watchdog releases a start that blocks on a FIFO, and says it had to.
    unsigned long firstWindow = 0;
    bool blocked = false;
    {
        const vorn_test::hostile::Watchdog watchdog ({ file }, std::chrono::seconds (20));
        firstWindow = waitForEditorSizedWindow (x11, app, 40000.0 * vorn_test::timeScale);
        blocked = watchdog.fired;
    }
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    ASSERT_NE (firstWindow, 0u) << (app.running() ? "no window" : "the application ended") << "\n" << app.log();
    EXPECT_FALSE (blocked) << "the start blocked on the loop file, or took as long as a blocked one";

    const auto window = waitForMainWindow (x11, app);
    ASSERT_NE (window, 0u) << app.log();

    // It plays on: the loop it took, or silence when it took none.
    const auto taken = c.outcome != Outcome::refused;
    const auto played = waitUntil (app, 20000.0 * vorn_test::timeScale, [taken]
    {
        return taken ? mostOutput ("sound") >= soundBytes : mostOutput ("played") >= playedBytes;
    });
    ASSERT_TRUE (app.running()) << app.log();
    EXPECT_TRUE (played) << mostOutput ("played") << " bytes played, " << mostOutput ("sound") << " of them sound\n" << app.log();
    EXPECT_EQ (mostOutput ("sound") > 0, taken);
    std::cout << "[ loop ] standalone with " << c.name << ": window after " << ms << " ms, resident peak "
              << residentPeakKilobytes (juce::String (app.pid)) / 1024 << " MB\n";

    // The log line, which the holder writes as it reads the loop, before the window shows.
    const auto expected = c.outcome == Outcome::refused ? "Refused the loop file " + file.getFullPathName() + ": " + c.logged + "; no loop plays"
                        : c.outcome == Outcome::truncated ? "The loop file " + file.getFullPathName() + " is cut short: " + c.logged
                                                          : juce::String();
    if (expected.isNotEmpty())
        EXPECT_TRUE (waitUntil (app, 10000.0 * vorn_test::timeScale, [&] { return productLog.text().contains (expected); })) << productLog.text();
    else
        EXPECT_FALSE (productLog.text().contains (file.getFullPathName())) << productLog.text();

    ASSERT_TRUE (closeAndWaitForExit (x11, window, app)) << app.log();
    EXPECT_EQ (app.exitCode(), 0) << app.log();
}

INSTANTIATE_TEST_SUITE_P (Table, LoopFileApp,
                          testing::ValuesIn ([]
                          {
                              // The default loop is a WAV file; the AIFF case is the holder's.
                              std::vector<int> wav;
                              for (int i = 0; i < (int) vorn_test::hostile_loops::cases().size(); ++i)
                                  if (juce::String (vorn_test::hostile_loops::cases()[(size_t) i].fileName) == "Drum Loop.wav")
                                      wav.push_back (i);
                              return wav;
                          }()),
                          [] (const auto& info) { return std::string (vorn_test::hostile_loops::cases()[(size_t) info.param].name); });
