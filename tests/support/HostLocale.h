#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>

/*  A host may make any locale the process's global C++ locale, at any time and from any thread.
    These are the locales the tests play such a host with: one made here with a decimal comma and
    thousands grouped by a point, which needs nothing from the machine, and German as the system
    names it, which the global C++ locale also hands to the C library. The German one is the
    machine's, or, where the machine has none, generated with localedef from the "locales"
    package's sources into the test's temporary HOME (nothing system-wide), which LOCPATH then
    names for this test process.
*/
namespace vorn_test
{
/** "3.500,0": a decimal comma, and a point between groups of three digits. */
inline std::locale decimalCommaLocale()
{
    struct DecimalComma final : std::numpunct<char>
    {
        char do_decimal_point() const override  { return ','; }
        char do_thousands_sep() const override  { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    return std::locale (std::locale::classic(), new DecimalComma);
}

inline std::optional<std::locale> namedLocale (const char* name)
{
    try
    {
        return std::locale (name);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

/** "de_DE.UTF-8", or nothing when the machine has no such locale and it cannot be generated. */
inline std::optional<std::locale> germanLocale()
{
    static const auto german = []
    {
        constexpr const char* name = "de_DE.UTF-8";

        if (auto locale = namedLocale (name))
            return locale;

        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("locales");
        if (! folder.createDirectory())
            return std::optional<std::locale>();

        juce::ChildProcess localedef;
        const juce::StringArray command { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                          folder.getChildFile (name).getFullPathName() };
        if (! localedef.start (command, 0) || ! localedef.waitForProcessToFinish (60000))
            return std::optional<std::locale>();

        // glibc reads LOCPATH whenever it loads a locale by name: std::locale::global does so too.
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        return namedLocale (name);
    }();

    return german;
}

struct HostLocale
{
    const char* name;
    std::optional<std::locale> (*make)();
};

/** Every test that plays a host with its own locale runs with each of these. */
inline const HostLocale hostLocales[] {
    { "DecimalComma", [] { return std::optional<std::locale> (decimalCommaLocale()); } },
    { "German", germanLocale },
};

/** Why a test cannot play a host with this locale here. */
inline std::string missingLocaleReason (const HostLocale& hostLocale)
{
    return std::string ("the machine has no locale ") + hostLocale.name + " and it could not be generated";
}

/** A test's name for the locale of its parameter, an index into hostLocales. */
template <typename ParameterInfo>
std::string hostLocaleName (const ParameterInfo& info)
{
    return hostLocales[info.param].name;
}

/** The host's locale, made the process's global one for as long as this lives; then the
    locales, C++ and C, are the ones there were before. */
class ScopedGlobalLocale
{
public:
    explicit ScopedGlobalLocale (const std::locale& locale)
        : previousC (std::setlocale (LC_ALL, nullptr)), previous (std::locale::global (locale))
    {
    }

    ~ScopedGlobalLocale()
    {
        std::locale::global (previous);
        std::setlocale (LC_ALL, previousC.c_str());
    }

private:
    std::string previousC;
    std::locale previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedGlobalLocale)
};
} // namespace vorn_test
