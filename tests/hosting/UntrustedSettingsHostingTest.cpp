// The built plug-in, loaded as a host loads it through JUCE's VST3 and VST2 hosting, with each
// hostile "settings.settings" in the temporary HOME: it starts quickly (a loose hang check; a
// FIFO that blocks it is released by a watchdog), its editor comes up at the default scale, the
// log names the file, and closing it leaves the file as it was. A valid file's scale is used.
#include <gtest/gtest.h>

#include "quorvane/QuorvaneLogger.h"
#include "quorvane/SettingsFile.h"
#include "support/HostileSettings.h"
#include "support/PluginHost.h"

#include <iostream>

using namespace vorn_test;
using namespace vorn_test::hostile_settings;
using PluginHost::Format;

namespace
{
constexpr double looseBoundMs = 20000.0 * timeScale;

// The editor's size at scale 1; a valid file's scale of 2 doubles it.
constexpr int editorWidthAtScaleOne = 1068;

class UntrustedSettingsHosting : public testing::TestWithParam<std::tuple<Format, int>>
{
protected:
    void SetUp() override    { quorvane::SettingsFile::getFile().deleteFile(); }
    void TearDown() override { quorvane::SettingsFile::getFile().deleteFile(); }
};
} // namespace

TEST_P (UntrustedSettingsHosting, StartsQuicklyWithDefaultsALogLineAndTheFileKept)
{
    const auto [format, index] = GetParam();
    const auto& c = cases()[(size_t) index];
    const bool isHostile = c.logged != nullptr;
    const auto file = quorvane::SettingsFile::getFile();
    ASSERT_TRUE (write (file, c.shape, pluginValues()));
    const auto before = fingerprint (file);
    const LogWatch logWatch;

    {
        const hostile::Watchdog watchdog ({ file });
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        const auto ms = hostile::millisecondsOf ([&] { plugin = PluginHost::load (format, PluginHost::builtVorn (format)); });
        ASSERT_NE (plugin, nullptr);
        EXPECT_FALSE (watchdog.fired) << "creating the plug-in blocked on its settings file";
        EXPECT_LT (ms, looseBoundMs);
        std::cout << "[ settings ] " << PluginHost::name (format) << " " << c.name << ": created in " << ms << " ms\n";

        // The editor reads the file again as it opens, and shows the scale it holds.
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        const auto editorMs = hostile::millisecondsOf ([&] { editor.reset (plugin->createEditorIfNeeded()); });
        ASSERT_NE (editor, nullptr);
        PluginHost::pumpMessages (200);
        EXPECT_FALSE (watchdog.fired) << "opening the editor blocked on the settings file";
        EXPECT_LT (editorMs, looseBoundMs);
        EXPECT_EQ (editor->getWidth(), isHostile ? editorWidthAtScaleOne : 2 * editorWidthAtScaleOne);

        editor = nullptr;
        plugin = nullptr;
        PluginHost::pumpMessages (50);
    }

    const auto log = logWatch.text();
    if (isHostile)
        EXPECT_TRUE (log.contains ("Ignored the settings file " + file.getFullPathName() + ": " + c.logged)) << log;
    else
        EXPECT_FALSE (log.contains ("Ignored the settings file")) << log;

    EXPECT_TRUE (fingerprint (file) == before) << fingerprint (file).describe() << " was " << before.describe();
}

INSTANTIATE_TEST_SUITE_P (Table, UntrustedSettingsHosting,
                          testing::Combine (testing::Values (Format::vst3, Format::vst2), testing::Range (0, (int) cases().size())),
                          [] (const auto& info)
                          {
                              return std::string (PluginHost::name (std::get<0> (info.param))) + "_"
                                   + cases()[(size_t) std::get<1> (info.param)].name;
                          });
