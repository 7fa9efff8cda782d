#pragma once

#include <juce_core/juce_core.h>

/** Text that the build writes into the manual's groff source. */
namespace ManualText
{
/** One line of plain text made safe for groff: backslashes kept, a leading "." or "'" kept as text,
    and a minus before a number set as a minus sign rather than a hyphen. */
inline juce::String escape (const juce::String& text)
{
    juce::String out;
    const auto plain = text.replace ("\\", "\\e").replace ("\n", " ");

    for (int i = 0; i < plain.length(); ++i)
    {
        const auto c = plain[i];
        if (c == '-' && juce::CharacterFunctions::isDigit (plain[i + 1]) && (i == 0 || ! juce::CharacterFunctions::isLetterOrDigit (plain[i - 1])))
            out << "\\-";
        else
            out << juce::String::charToString (c);
    }

    return "\\&" + out;
}
} // namespace ManualText
