#pragma once

#include <juce_core/juce_core.h>

/** The parameter IDs that the framework itself acts on; the product's own IDs join the same
    namespace. */
namespace ParameterIDs
{
/** The plug-in's on/off switch: 1 processes, 0 bypasses. The top bar's bypass button drives it. */
inline const juce::String enable { "enable" };
} // namespace ParameterIDs
