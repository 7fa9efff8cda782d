/*
 * Makes number text that ignores the locale by formatting with std::to_chars and then shaping the
 * digits like JUCE's stored text. format gives fixed or general notation. forStorage uses
 * scientific notation for very large or very small magnitudes, one decimal for whole numbers, and
 * otherwise a count of fixed decimals that depends on the magnitude, trimming surplus zeros.
 * createXml applies forStorage to every double property of a deep copy before serialising it.
 */
#include "quorvane/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace quorvane
{
namespace
{
    /** printf's "%.*f", "%.*e" or "%g" in the C locale, as JUCE's stream writes a double in the
        classic one; std::to_chars never looks at a locale. */
    std::string write (double value, int decimals, bool scientific)
    {
        // Room for every digit of the largest double in fixed notation and its decimals.
        std::string text (330 + (size_t) juce::jmax (0, decimals), '\0');
        auto* first = text.data();
        auto* last = first + text.size();

        // Only a positive decimals count uses fixed or scientific notation with that precision;
        // zero or a negative count falls back to general notation with six significant digits.
        const auto written = decimals > 0
            ? std::to_chars (first, last, value, scientific ? std::chars_format::scientific : std::chars_format::fixed, decimals)
            : std::to_chars (first, last, value, std::chars_format::general, 6);

        // A failed conversion yields an empty string; otherwise the buffer is cut to the
        // characters written.
        text.resize (written.ec == std::errc() ? (size_t) (written.ptr - first) : 0);
        return text;
    }

    /** JUCE's trimming of a stored double's text: trailing zeros of the decimals (one is kept after
        the point) and of the exponent, and an exponent of zero, are dropped. */
    std::string withoutTrailingZeros (const std::string& input)
    {
        const auto* start = input.data();
        const auto* end = start + input.size();
        auto trimStart = end, trimEnd = trimStart;
        auto exponentTrimStart = end, exponentTrimEnd = exponentTrimStart;
        char currentChar = '\0';

        // Scans backwards down to the second character. trimStart..trimEnd marks the mantissa's
        // trailing zeros, and exponentTrimStart..exponentTrimEnd marks the exponent's plus sign
        // and leading zeros.
        for (auto c = end - 1; c > start; --c)
        {
            currentChar = *c;

            if (currentChar == '0' && c + 1 == trimStart)
            {
                --trimStart;
            }
            else if (currentChar == '.')
            {
                // When every decimal was zero the run starts right after the point, so one zero is
                // kept: "3.000" becomes "3.0".
                if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                    ++trimStart;

                break;
            }
            else if (currentChar == 'e' || currentChar == 'E')
            {
                auto next = c + 1;

                if (next != end)
                {
                    if (*next == '-')
                        ++next;

                    exponentTrimStart = next;

                    if (next != end && *next == '+')
                        ++next;

                    exponentTrimEnd = next;
                }

                // Leading exponent zeros are skipped; an exponent that is all zeros loses its 'e'
                // and sign as well.
                while (next != end && *next++ == '0')
                    exponentTrimEnd = next;

                if (exponentTrimEnd == end)
                    exponentTrimStart = c;

                trimStart = c;
                trimEnd = trimStart;
            }
        }

        // Mantissa zeros are cut only once a point has been found, so "100" keeps its zeros.
        // Example: "1.500000000000000e+06" becomes "1.5e6" and "2.5e-07" becomes "2.5e-7".
        if ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd)
        {
            if (trimStart == trimEnd)
                return std::string (start, exponentTrimStart) + std::string (exponentTrimEnd, end);

            if (exponentTrimStart == exponentTrimEnd)
                return std::string (start, trimStart) + std::string (trimEnd, end);

            if (trimEnd == exponentTrimStart)
                return std::string (start, trimStart) + std::string (exponentTrimEnd, end);

            return std::string (start, trimStart) + std::string (trimEnd, exponentTrimStart) + std::string (exponentTrimEnd, end);
        }

        return input;
    }

    /** The decimals JUCE gives a stored double of this size, enough for its float and double digits. */
    int decimalsToStore (double magnitude)
    {
        // Example: 0.25 gets 16 decimals, 3.7 gets 15 and 350.5 gets 13.
        if (magnitude < 1.0)
        {
            if (magnitude >= 1.0e-1) return 16;
            if (magnitude >= 1.0e-2) return 17;
            if (magnitude >= 1.0e-3) return 18;
            if (magnitude >= 1.0e-4) return 19;
            return 20;
        }

        if (magnitude < 1.0e1) return 15;
        if (magnitude < 1.0e2) return 14;
        if (magnitude < 1.0e3) return 13;
        if (magnitude < 1.0e4) return 12;
        if (magnitude < 1.0e5) return 11;
        return 10;
    }

    juce::String toJuceString (const std::string& text)
    {
        return juce::String (text.data(), text.size());
    }

    void writeDoublesForStorage (juce::ValueTree tree)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            // Only double values are rewritten, and each one becomes a string property; other
            // types keep their value.
            if (const auto& value = tree.getProperty (name); value.isDouble())
                tree.setProperty (name, NumberText::forStorage ((double) value), nullptr);
        }

        // The tree is a shared handle, so recursing into each child edits the copy in place.
        for (const auto& child : tree)
            writeDoublesForStorage (child);
    }
} // namespace

juce::String NumberText::format (double value, int decimals)
{
    return toJuceString (write (value, decimals, false));
}

juce::String NumberText::forStorage (double value)
{
    // NaN and infinities skip the storage rules and use general notation.
    if (! std::isfinite (value))
        return format (value);

    const auto magnitude = std::abs (value);

    // Zero lands here too: "0.000000000000000e+00" trims to "0.0".
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return toJuceString (withoutTrailingZeros (write (value, 15, true)));

    // Whole values below a million get one decimal: 3500.0 gives "3500.0".
    if ((double) (int) value == value)
        return format (value, 1);

    // Example: -16.2 lies in the tens, so 14 decimals give "-16.20000000000000", which trims to
    // "-16.2".
    return toJuceString (withoutTrailingZeros (write (value, decimalsToStore (magnitude), false)));
}

std::unique_ptr<juce::XmlElement> NumberText::createXml (const juce::ValueTree& tree)
{
    // The caller's tree is left as it is; only the copy's doubles become text.
    const auto copy = tree.createCopy();
    writeDoublesForStorage (copy);
    return copy.createXml();
}
} // namespace quorvane
