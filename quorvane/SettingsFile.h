#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quorvane
{
/** The user's interface settings, shared by every instance of the product. */
struct SettingsFile
{
    static constexpr const char* scaleKey = "scale";
    static constexpr const char* themeKey = "theme";
    static constexpr const char* defaultTheme = "Default";

    /** "settings.settings" in the product's folder under the user's application data. */
    static juce::File getFile();

    /** The options the product's settings file is opened with (XML, saved 3000 ms after a change). */
    static juce::PropertiesFile::Options getOptions();

    /** The interface scale; anything that is not a positive finite number reads as 1, so a damaged
        file can never make an editor invisible. */
    static double readScale (const juce::PropertySet& settings);

    static juce::String readTheme (const juce::PropertySet& settings);
};
} // namespace quorvane
