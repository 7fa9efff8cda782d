// What a host hands the processor: a value that is no number changes no parameter on any road,
// and allocates nothing on the audio thread's.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include "PluginProcessor.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<juce::RangedAudioParameter*> parametersOf (TamrickAudioProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> list;
    for (auto* parameter : p.getParameters())
        list.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));
    return list;
}

/** Every parameter away from its default, at a value with decimals. */
void setAwayFromDefaults (TamrickAudioProcessor& p)
{
    int i = 0;
    for (auto* parameter : parametersOf (p))
        parameter->setValueNotifyingHost (0.137f + 0.011f * (float) (i++ % 7));
    parametersOf (p)[0]->setValueNotifyingHost (1.0f);  // "enable" on
}

std::vector<float> valuesOf (TamrickAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : parametersOf (p))
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

//==============================================================================
TEST (ParameterValues, NotANumberChangesNothingOnAnyRoad)
{
    TamrickAudioProcessor p;
    setAwayFromDefaults (p);
    const auto values = valuesOf (p);
    const auto parameters = parametersOf (p);

    // A host's automation, on the audio thread: nothing is allocated.
    {
        AllocationCounter::Scope scope;
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (notANumber);
        scope.stop();
        EXPECT_EQ (scope.count(), 0u);
    }

    struct Road { const char* name; std::function<void (juce::RangedAudioParameter&)> send; };
    const Road roads[] = {
        { "automation", [] (auto& parameter) { parameter.setValueNotifyingHost (notANumber); } },
        { "a value set without telling anyone", [] (auto& parameter) { parameter.setValue (-notANumber); } },
        { "\"nan\" typed in", [] (auto& parameter) { parameter.setValueNotifyingHost (parameter.getValueForText ("nan")); } },
        { "\"-inf\" typed in", [] (auto& parameter) { parameter.setValueNotifyingHost (parameter.getValueForText ("-inf")); } },
    };

    for (const auto& road : roads)
    {
        for (auto* parameter : parameters)
        {
            road.send (*parameter);
            EXPECT_TRUE (std::isfinite (p.apvts.getRawParameterValue (parameter->paramID)->load())) << road.name << " " << parameter->paramID;
            // A text asked for a value that is no number is the text of the value there is.
            EXPECT_EQ (parameter->getText (notANumber, 64), parameter->getCurrentValueAsText()) << road.name << " " << parameter->paramID;
        }
        EXPECT_EQ (valuesOf (p), values) << road.name;
    }
}
