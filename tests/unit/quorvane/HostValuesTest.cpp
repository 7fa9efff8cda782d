// What a host hands the processor and the locale it runs the process in: a value that is no
// number changes no parameter on any road (allocating nothing on the audio thread's), and every
// number the framework writes or shows is the same in any global locale.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/HostLocale.h"

#include "PluginProcessor.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

using namespace vorn_test;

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
        // Where JUCE's assertions are on (a Debug build), its range asserts that a value that is no
        // number lies outside 0 to 1, and logging that allocates; the plug-in's builds have none.
       #if ! (JUCE_ASSERTIONS_ENABLED || JUCE_LOG_ASSERTIONS)
        EXPECT_EQ (scope.count(), 0u);
       #endif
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

//==============================================================================
class LocaleFreeNumbers : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        const auto& hostLocale = hostLocales[GetParam()];
        locale = hostLocale.make();
        if (! locale.has_value())
            GTEST_SKIP() << missingLocaleReason (hostLocale);
    }

    std::optional<std::locale> locale;
};

TEST_P (LocaleFreeNumbers, AreWrittenAsJuceWritesThemInTheClassicLocale)
{
    const double values[] = { 0.0, -0.0, 1.0, -16.2f, 0.25, 0.137f, 1.5, 160.0, 3500.0, 4250.5f, 12345.678, -1234567.5,
                              1.0e-7, 2.5e-5, 9.99e5, 1.0e6, 3.0e21, -18.0, 0.1f, (double) std::nextafter (1.0f, 2.0f) };

    // And floats of every size the stored form tells apart, as the parameters hold them.
    std::vector<double> numbers (std::begin (values), std::end (values));
    juce::Random random (17);
    for (int i = 0; i < 3000; ++i)
        numbers.push_back ((float) ((random.nextDouble() * 2.0 - 1.0) * std::pow (10.0, random.nextInt ({ -7, 8 }))));

    struct Written { juce::String stored, plain, oneDecimal, twoDecimals; };
    std::vector<Written> classic;
    for (auto v : numbers)
        classic.push_back ({ juce::var (v).toString(), juce::String (v), juce::String (v, 1), juce::String (v, 2) });

    const ScopedGlobalLocale host (*locale);

    // The locale plays a host that would change them: a stream made now writes a number its way.
    std::ostringstream stream;
    stream << std::fixed << std::setprecision (1) << 4250.5;
    ASSERT_NE (stream.str(), "4250.5");

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        const auto v = numbers[i];
        EXPECT_EQ (juce::var (v).toString(), classic[i].stored) << classic[i].stored;
        EXPECT_EQ (juce::String (v), classic[i].plain) << classic[i].plain;
        EXPECT_EQ (juce::String (v, 1), classic[i].oneDecimal) << classic[i].oneDecimal;
        EXPECT_EQ (juce::String (v, 2), classic[i].twoDecimals) << classic[i].twoDecimals;
    }
}

TEST_P (LocaleFreeNumbers, PresetsAndTheDefaultStateHoldTheNumbersOfTheClassicLocale)
{
    juce::String classicPreset;
    {
        TamrickAudioProcessor p;
        setAwayFromDefaults (p);
        classicPreset = p.presetManager.createPresetXml ("Name", "Description", "Clip", "Author")->toString();
    }

    const ScopedGlobalLocale host (*locale);

    // Built here, the processor captures its default state in this locale.
    TamrickAudioProcessor p;
    setAwayFromDefaults (p);
    EXPECT_EQ (p.presetManager.createPresetXml ("Name", "Description", "Clip", "Author")->toString(), classicPreset);

    ASSERT_TRUE (p.presetManager.loadDefaultState());
    for (auto* parameter : parametersOf (p))
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->paramID;
    EXPECT_EQ (p.apvts.getParameter ("crossover_high")->getCurrentValueAsText(), "3500.0Hz");
}

TEST_P (LocaleFreeNumbers, ParameterTextsTypedBackAreTheValuesTheyShow)
{
    const ScopedGlobalLocale host (*locale);
    TamrickAudioProcessor p;

    for (auto* parameter : parametersOf (p))
    {
        for (int tenth = 0; tenth <= 10; ++tenth)
        {
            const auto text = parameter->getText ((float) tenth / 10.0f, 64);
            EXPECT_EQ (parameter->getText (parameter->getValueForText (text), 64), text) << parameter->paramID;
        }
    }

    auto* threshold = p.apvts.getParameter ("threshold_single");
    EXPECT_EQ (threshold->getText (threshold->convertTo0to1 (-16.2f), 64), "-16.2dB");
    EXPECT_FLOAT_EQ (threshold->convertFrom0to1 (threshold->getValueForText ("-16.2dB")), -16.2f);
}

INSTANTIATE_TEST_SUITE_P (HostLocales, LocaleFreeNumbers, testing::Range (0, (int) std::size (hostLocales)),
                          hostLocaleName<testing::TestParamInfo<int>>);
