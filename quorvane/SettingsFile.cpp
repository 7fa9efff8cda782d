/*
 * Locates and reads the product's per-user settings: the file's fixed path in the user product
 * folder, the fixed PropertiesFile options it is opened with, and readers that turn stored values
 * into ones the interface can use.
 */
#include "quorvane/SettingsFile.h"

#include "quorvane/ProductInfo.h"

#include <cmath>

namespace quorvane
{
juce::File SettingsFile::getFile()
{
    return AppFolders::userProductFolder().getChildFile ("settings.settings");
}

juce::PropertiesFile::Options SettingsFile::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

double SettingsFile::readScale (const juce::PropertySet& settings)
{
    // A value must hold only number characters and at least one digit to be parsed at all: " 1.5 "
    // reads 1.5, while "big", "e" or "-2" all read 1.0, the last because it is not positive.
    const auto text = settings.getValue (scaleKey, "1").trim();
    if (! text.containsOnly ("0123456789.-+eE") || ! text.containsAnyOf ("0123456789"))
        return 1.0;

    const auto scale = text.getDoubleValue();
    return (std::isfinite (scale) && scale > 0.0) ? scale : 1.0;
}

juce::String SettingsFile::readTheme (const juce::PropertySet& settings)
{
    return settings.getValue (themeKey, defaultTheme);
}
} // namespace quorvane
