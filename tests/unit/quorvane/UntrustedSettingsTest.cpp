// The plug-in's "settings.settings" and the standalone's "Vorn.settings" as hostile files: each is
// read quickly, without blocking or crashing, with the defaults, a log line and the file left as it
// was; a valid file still loads. The time bounds are loose hang checks; a FIFO that blocks a read is
// released by a watchdog, so a regression fails instead of hanging.
#include <gtest/gtest.h>

#include "quorvane/BoundedPropertiesFile.h"
#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/SettingsFile.h"
#include "quorvane/SettingsModal.h"
#include "quorvane/standalone/QuorvaneStandaloneApp.h"
#include "quorvane/standalone/StandaloneSettingsKeys.h"
#include "support/CapturingLogger.h"
#include "support/HostileSettings.h"
#include "support/TestProcessor.h"

#include <functional>

using namespace vorn_test;
using namespace vorn_test::hostile_settings;
using quorvane::BoundedPropertiesFile;

namespace
{
constexpr double looseBoundMs = 10000.0 * timeScale;

juce::File standaloneFile()
{
    return quorvane::QuorvaneStandaloneApp::getSettingsOptions().getDefaultFile();
}

juce::String expectedLine (const juce::File& file, const Case& c)
{
    return "Ignored the settings file " + file.getFullPathName() + ": " + juce::String (c.logged);
}

int occurrences (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
        ++n;
    return n;
}

void removeSettings()
{
    quorvane::SettingsFile::getFile().deleteFile();
    standaloneFile().deleteFile();
}

class UntrustedSettings : public testing::TestWithParam<int>
{
protected:
    void SetUp() override    { removeSettings(); }
    void TearDown() override { removeSettings(); }

    const Case& theCase() const { return cases()[(size_t) GetParam()]; }
    bool isHostile() const        { return theCase().logged != nullptr; }
};

std::string caseName (const testing::TestParamInfo<int>& info)
{
    return cases()[(size_t) info.param].name;
}
} // namespace

//==============================================================================
// The plug-in's file, through the processor that owns it.
TEST_P (UntrustedSettings, PluginFileGivesDefaultsALogLineAndStaysAsItWas)
{
    const auto& c = theCase();
    const auto file = quorvane::SettingsFile::getFile();
    ASSERT_TRUE (write (file, c.shape, pluginValues()));
    const auto before = fingerprint (file);
    const LogWatch log;

    {
        const hostile::Watchdog watchdog ({ file }, std::chrono::seconds (10));
        std::unique_ptr<TestProcessor> processor;
        const auto ms = hostile::millisecondsOf ([&] { processor = std::make_unique<TestProcessor>(); });
        EXPECT_FALSE (watchdog.fired) << "creating the processor blocked on the settings file";
        EXPECT_LT (ms, looseBoundMs);

        auto& settings = processor->getSettings();
        EXPECT_EQ (quorvane::SettingsFile::readScale (settings), isHostile() ? 1.0 : 2.0);
        EXPECT_EQ (quorvane::SettingsFile::readTheme (settings), isHostile() ? "Default" : "Ice");
        EXPECT_EQ (settings.isValidFile(), ! isHostile());

        // An editor opening reads the file again, as does the settings dialog when it changes.
        const auto reloadMs = hostile::millisecondsOf ([&] { EXPECT_EQ (settings.reload(), ! isHostile()); });
        EXPECT_FALSE (watchdog.fired) << "reading the settings file again blocked";
        EXPECT_LT (reloadMs, looseBoundMs);
        EXPECT_EQ (quorvane::SettingsFile::readScale (settings), isHostile() ? 1.0 : 2.0);
    }

    if (isHostile())
    {
        // Once when the processor was built, once for the second read.
        EXPECT_EQ (occurrences (log.text(), expectedLine (file, c)), 2) << log.text();
    }
    else
    {
        EXPECT_FALSE (log.text().contains ("Ignored the settings file")) << log.text();
    }

    // Opening and closing the plug-in writes nothing over the file.
    EXPECT_TRUE (fingerprint (file) == before) << fingerprint (file).describe() << " was " << before.describe();
}

// Once the user changes a setting, the file is replaced by a good one holding the choice.
TEST_P (UntrustedSettings, PluginFileIsReplacedWhenTheUserChangesASetting)
{
    const auto& c = theCase();
    const auto file = quorvane::SettingsFile::getFile();
    ASSERT_TRUE (write (file, c.shape, pluginValues()));

    {
        const hostile::Watchdog watchdog ({ file }, std::chrono::seconds (10));
        TestProcessor processor;
        processor.getSettings().setValue (quorvane::SettingsFile::scaleKey, 1.5);
        EXPECT_TRUE (quorvane::SettingsModal::saveSettingsNow (processor.getSettings()));
        EXPECT_FALSE (processor.getSettings().isKeepingUnreadFile());
        EXPECT_FALSE (watchdog.fired);
    }

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_LT (file.getSize(), 4096);
    TestProcessor next;
    EXPECT_TRUE (next.getSettings().isValidFile());
    EXPECT_EQ (quorvane::SettingsFile::readScale (next.getSettings()), 1.5);
    EXPECT_EQ (quorvane::SettingsFile::readTheme (next.getSettings()), isHostile() ? "Default" : "Ice");
}

//==============================================================================
// The standalone's file, read with the application's own options.
TEST_P (UntrustedSettings, StandaloneFileGivesDefaultsALogLineAndStaysAsItWas)
{
    const auto& c = theCase();
    const auto file = standaloneFile();
    ASSERT_TRUE (write (file, c.shape, standaloneValues()));
    const auto before = fingerprint (file);

    {
        const hostile::Watchdog watchdog ({ file }, std::chrono::seconds (10));
        std::unique_ptr<BoundedPropertiesFile> settings;
        const auto ms = hostile::millisecondsOf ([&] {
            settings = std::make_unique<BoundedPropertiesFile> (quorvane::QuorvaneStandaloneApp::getSettingsOptions());
        });
        EXPECT_FALSE (watchdog.fired) << "opening the settings blocked";
        EXPECT_LT (ms, looseBoundMs);
        EXPECT_EQ (settings->getFile(), file);

        EXPECT_EQ (settings->getIntValue ("windowX", -100), isHostile() ? -100 : 150);
        EXPECT_EQ (settings->getIntValue ("windowY", -100), isHostile() ? -100 : 100);
        EXPECT_EQ (settings->getAllProperties().size(), isHostile() ? 0 : 3);
        EXPECT_EQ (settings->isKeepingUnreadFile(), isHostile());

        const CapturingLogger logger;
        settings->logReadProblem();
        if (isHostile())
        {
            ASSERT_EQ (logger.lines.size(), 1);
            EXPECT_TRUE (logger.lines[0].startsWith (expectedLine (file, c))) << logger.lines[0];
        }
        else
        {
            EXPECT_TRUE (logger.lines.isEmpty());
        }
    }

    EXPECT_TRUE (fingerprint (file) == before) << fingerprint (file).describe() << " was " << before.describe();
}

// What the window and the holder store as they close (its position, the processor state, the
// default device setup) is not the user's choice: the application leaves a file it did not take
// as it was. A state file the user chose is a choice, and the file is then written.
TEST_P (UntrustedSettings, StandaloneQuitKeepsAFileItDidNotTakeUnlessTheUserChoseASetting)
{
    namespace keys = quorvane::standalonekeys;
    const auto& c = theCase();
    const auto file = standaloneFile();

    for (const bool userChose : { false, true })
    {
        ASSERT_TRUE (write (file, c.shape, standaloneValues()));
        const auto before = fingerprint (file);

        {
            const hostile::Watchdog watchdog ({ file }, std::chrono::seconds (10));
            quorvane::QuorvaneStandaloneApp app;
            auto* settings = app.getUserSettings();
            ASSERT_NE (settings, nullptr);
            EXPECT_FALSE (watchdog.fired);

            // As the holder does at the start and on its way out, and the window as it closes.
            const auto storeSession = [settings]
            {
                settings->setValue (keys::filterState, "AAAA");
                settings->setValue (keys::audioSetup, (const juce::XmlElement*) nullptr);
                settings->setValue (keys::shouldMuteInput, true);
            };
            storeSession();
            settings->markSessionStart();

            if (userChose)
                settings->setValue (keys::lastStateFile, "/tmp/chosen.vornstate");

            storeSession();
            settings->setValue (keys::windowX, 7);
            settings->setValue (keys::windowY, 9);
            app.shutdown();
        }

        if (isHostile() && ! userChose)
        {
            EXPECT_TRUE (fingerprint (file) == before) << fingerprint (file).describe() << " was " << before.describe();
            continue;
        }

        ASSERT_TRUE (file.existsAsFile());
        const BoundedPropertiesFile saved (file, quorvane::QuorvaneStandaloneApp::getSettingsOptions());
        EXPECT_TRUE (saved.isValidFile()) << saved.getReadProblem();
        EXPECT_EQ (saved.getIntValue (keys::windowX), 7);
        EXPECT_EQ (saved.getValue (keys::filterState), "AAAA");
        EXPECT_EQ (saved.getValue (keys::lastStateFile), userChose ? "/tmp/chosen.vornstate" : "");
    }
}

// Which of the values a session leaves behind are the user's own, for a file that was not taken:
// a chosen device setup, unmuted input, a state file, or a processor state other than the one it
// started with; the window position alone is not. Only the user's own make a save write over the
// file, whenever the save comes (the timer's, or the application's at quitting).
TEST (StandaloneUserChoices, AChangedStateIsTheUsersOwnTheWindowPositionIsNot)
{
    namespace keys = quorvane::standalonekeys;
    struct Case { const char* name; std::function<void (juce::PropertySet&)> session; bool chosen; };
    const auto leftAsStarted = [] (juce::PropertySet& s)
    {
        s.setValue (keys::filterState, "STATE0");
        s.setValue (keys::windowX, 7);
        s.setValue (keys::shouldMuteInput, true);
    };
    const Case cases[] = {
        { "nothing touched", leftAsStarted, false },
        { "window moved", [&] (juce::PropertySet& s) { leftAsStarted (s); s.setValue (keys::windowX, 70); s.setValue (keys::windowY, 9); }, false },
        { "state changed", [&] (juce::PropertySet& s) { leftAsStarted (s); s.setValue (keys::filterState, "STATE1"); }, true },
        { "state reset", [&] (juce::PropertySet& s) { leftAsStarted (s); s.removeValue (keys::filterState); }, true },
        { "state file", [&] (juce::PropertySet& s) { leftAsStarted (s); s.setValue (keys::lastStateFile, "/tmp/a.vornstate"); }, true },
        { "input unmuted", [&] (juce::PropertySet& s) { leftAsStarted (s); s.setValue (keys::shouldMuteInput, false); }, true },
        { "device chosen", [&] (juce::PropertySet& s) { leftAsStarted (s); s.setValue (keys::audioSetup, "<DEVICESETUP/>"); }, true },
    };

    const auto file = standaloneFile();

    for (const auto& c : cases)
    {
        for (const bool timerFirst : { false, true })
        {
            ASSERT_TRUE (write (file, Shape::fifo, standaloneValues()));
            const auto before = fingerprint (file);

            {
                quorvane::QuorvaneStandaloneApp app;
                auto& settings = *app.getUserSettings();
                ASSERT_TRUE (settings.isKeepingUnreadFile());
                settings.setValue (keys::filterState, "STATE0");
                settings.setValue (keys::windowX, 7);
                settings.setValue (keys::shouldMuteInput, true);
                settings.markSessionStart();

                c.session (settings);

                // The 3 s timer may save before the application does.
                if (timerFirst)
                    EXPECT_TRUE (settings.saveIfNeeded()) << c.name;
                app.shutdown();
            }

            const auto written = ! (fingerprint (file) == before);
            EXPECT_EQ (written, c.chosen) << c.name << (timerFirst ? ", timer first" : "");
            if (written)
                EXPECT_TRUE (BoundedPropertiesFile (file, quorvane::QuorvaneStandaloneApp::getSettingsOptions()).isValidFile()) << c.name;
        }
    }

    file.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (Table, UntrustedSettings, testing::Range (0, (int) cases().size()), caseName);

//==============================================================================
// The format stays JUCE's: what juce::PropertiesFile writes is read back to the same values,
// an XML value (the standalone's device setup) included, and what is saved is what JUCE saves.
TEST (BoundedPropertiesFile, ReadsAndWritesJuceFormatAsJuceDoes)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("vorn-properties", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto written = folder.getChildFile ("juce.settings");
    const auto ours = folder.getChildFile ("ours.settings");
    auto options = quorvane::SettingsFile::getOptions();

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "Out & \"Loud\" <1>");
    setup.createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", "hw:1,0");

    const Values plain { { "scale", "1.25" }, { "theme", "Ice" }, { "path", "/home/a b/<x> & y.vornstate" },
                         { "text", "line one\nline two \xc3\xa9" }, { "empty", "" }, { "filterState", "VkMyIQ==" } };
    {
        juce::PropertiesFile juceFile (written, options);
        for (const auto& [name, value] : plain)
            juceFile.setValue (name, value);
        juceFile.setValue ("audioSetup", &setup);
        ASSERT_TRUE (juceFile.save());
    }

    juce::PropertiesFile juceRead (written, options);
    BoundedPropertiesFile read (written, options);
    ASSERT_TRUE (read.isValidFile()) << read.getReadProblem();
    EXPECT_EQ (read.getAllProperties().size(), juceRead.getAllProperties().size());
    for (const auto& key : juceRead.getAllProperties().getAllKeys())
        EXPECT_EQ (read.getValue (key), juceRead.getValue (key)) << key;

    auto device = read.getXmlValue ("audioSetup");
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isEquivalentTo (&setup, false));

    {
        BoundedPropertiesFile copy (ours, options);
        copy.addAllPropertiesFrom (read);
        ASSERT_TRUE (copy.save());
    }
    EXPECT_EQ (ours.loadFileAsString(), written.loadFileAsString());

    folder.deleteRecursively();
}

// A value's XML is held to the bounds too, and the file's own shape must be JUCE's.
TEST (BoundedPropertiesFile, RefusesWhatJuceWouldParseBeyondTheBounds)
{
    using Outcome = BoundedPropertiesFile::Contents::Outcome;
    struct Row { const char* name; std::string text; Outcome outcome; };

    std::string deepValue = "<PROPERTIES><VALUE name=\"x\" val=\"";
    for (int i = 0; i < 40; ++i)
        deepValue += "&lt;g&gt;";
    deepValue += "\"/></PROPERTIES>";

    const Row rows[] {
        { "plain", "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", Outcome::read },
        { "text that is no XML", "<PROPERTIES><VALUE name=\"a\" val=\"x &lt;g&gt;\"/></PROPERTIES>", Outcome::read },
        { "XML value in bounds", "<PROPERTIES><VALUE name=\"a\" val=\"&lt;g/&gt;\"/></PROPERTIES>", Outcome::read },
        { "XML value too deep", deepValue, Outcome::refused },
        { "XML value with a document type", "<PROPERTIES><VALUE name=\"a\" val=\" &lt;!DOCTYPE g&gt;&lt;g/&gt;\"/></PROPERTIES>", Outcome::refused },
        { "XML value not well-formed", "<PROPERTIES><VALUE name=\"a\" val=\"&lt;g&gt;&amp;q;&lt;g&gt;\"/></PROPERTIES>", Outcome::refused },
        { "another root", "<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>", Outcome::malformed },
        { "empty", "", Outcome::malformed },
        { "binary", std::string ("PROP\x01\0\0\0", 8), Outcome::malformed },
    };

    for (const auto& row : rows)
        EXPECT_EQ (BoundedPropertiesFile::readText (row.text).outcome, row.outcome) << row.name;

    // Names compare as JUCE's reader compares them; a value without a name is dropped.
    const auto values = BoundedPropertiesFile::readText ("<properties><value name=\"a\" val=\"1\"/><VALUE val=\"2\"/>"
                                                         "<VALUE name=\"a\" val=\"3\"/><other name=\"b\" val=\"4\"/></properties>").values;
    EXPECT_EQ (values.size(), 1);
    EXPECT_EQ (values["a"], "3");
}

//==============================================================================
// The settings dialog watches the file by its write time and reads it again when it changes:
// a file swapped for a FIFO is seen, read without blocking and changes nothing.
TEST (UntrustedSettingsDialog, SeesAFileSwappedForAFifoWithoutBlocking)
{
    removeSettings();
    const auto file = quorvane::SettingsFile::getFile();
    ASSERT_TRUE (write (file, Shape::valid, { { "scale", "1.25" } }));

    TestProcessor processor;
    quorvane::SettingsModal dialog (processor.getSettings(), nullptr);
    EXPECT_EQ (dialog.getScaleBox().getSelectedId(), 4);

    juce::Thread::sleep (20);
    ASSERT_TRUE (write (file, Shape::fifo, {}));
    const LogWatch log;
    {
        const hostile::Watchdog watchdog ({ file }, std::chrono::seconds (10));
        const auto ms = hostile::millisecondsOf ([&]
        {
            dialog.getFileListener().timerCallback();   // its poll, as its timer runs it
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        });
        EXPECT_FALSE (watchdog.fired) << "the dialog blocked on the settings file";
        EXPECT_LT (ms, looseBoundMs);
    }

    EXPECT_EQ (dialog.getScaleBox().getSelectedId(), 4);
    EXPECT_EQ (quorvane::SettingsFile::readScale (processor.getSettings()), 1.25);
    EXPECT_TRUE (log.text().contains ("Ignored the settings file " + file.getFullPathName() + ": not a regular file")) << log.text();
    EXPECT_EQ (fingerprint (file).type, (mode_t) S_IFIFO);
    removeSettings();
}
