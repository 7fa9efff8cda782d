#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quorvane
{
/** Numbers written as text in the same form in every locale: a point before the decimals and no
    digit grouping, whatever locale the host has made the process's global one.

    JUCE writes a double (juce::String from a number, a double in a value tree or an XML attribute,
    a properties file's value) through a stream that takes the process's global C++ locale, so a
    host that sets a German one would have the state say "3.500,0", which reads back as 3.5. Every
    number the framework writes for itself or for a host goes through here instead; the texts are
    those JUCE writes in the classic locale. Parsing needs nothing: JUCE's getFloatValue and
    getDoubleValue read the classic form in any locale. */
struct NumberText
{
    /** As juce::String (value, decimals) writes it in the classic locale: that many decimals, or
        with decimals 0 (as juce::String (value)) at most six significant digits. */
    static juce::String format (double value, int decimals = 0);

    /** As JUCE writes a double in a value tree, an XML attribute or a properties file in the
        classic locale: "3500.0", "-16.2", "0.25". */
    static juce::String forStorage (double value);

    /** juce::ValueTree::createXml of the tree with every double property written forStorage. */
    static std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree);
};
} // namespace quorvane
