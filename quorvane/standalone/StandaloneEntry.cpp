#include "quorvane/standalone/QuorvaneStandaloneApp.h"

// The standalone build's application factory, called by JUCE's main().
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new quorvane::QuorvaneStandaloneApp();
}
