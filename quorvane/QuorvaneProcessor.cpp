#include "quorvane/QuorvaneProcessor.h"

#include "quorvane/PresetKeys.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/SettingsFile.h"
#include "quorvane/StateReader.h"

#include <cmath>

namespace quorvane
{
namespace
{
    using ParameterValue = std::atomic<const juce::AudioParameterFloat*>;

    float parseNumber (const juce::String& text)
    {
        return text.trim().getFloatValue();
    }

    /** The parameter's range with the same mapping, whose every value is finite: a value that is
        no number (a host's NaN, "nan" or "inf" typed in) becomes the parameter's current value,
        so it changes nothing and is never stored, shown or saved. A normalised value beyond 0 to
        1, infinities among them, JUCE clamps before. The check runs on the audio thread with the
        host's automation: it reads two atomics, takes no lock and allocates nothing. (JUCE's
        parameter class of the tree is final, so its setValue cannot be the place.) */
    juce::NormalisableRange<float> finiteRange (const juce::NormalisableRange<float>& mapping, float defaultValue,
                                                std::shared_ptr<ParameterValue> current)
    {
        const auto fallback = juce::jlimit (mapping.start, mapping.end, defaultValue);

        juce::NormalisableRange<float> range (mapping.start, mapping.end,
            [mapping] (float, float, float proportion) { return mapping.convertFrom0to1 (proportion); },
            [mapping] (float, float, float value) { return mapping.convertTo0to1 (value); },
            [mapping, fallback, current = std::move (current)] (float, float, float value)
            {
                if (std::isfinite (value))
                    return mapping.snapToLegalValue (value);

                const auto* parameter = current->load();
                return parameter != nullptr ? parameter->get() : fallback;
            });

        // What the range says of itself stays as it was (the mapping above is what it does).
        range.interval = mapping.interval;
        range.skew = mapping.skew;
        range.symmetricSkew = mapping.symmetricSkew;
        return range;
    }
} // namespace

QuorvaneProcessor::QuorvaneProcessor (const juce::AudioProcessor::BusesProperties& buses,
                                      const ParameterRegistration& registerParameters)
    : QuorvaneProcessor (buses, [&registerParameters]
                                {
                                    ParameterRegistry parameters;
                                    if (registerParameters)
                                        registerParameters (parameters);
                                    return parameters;
                                }())
{
}

QuorvaneProcessor::QuorvaneProcessor (const juce::AudioProcessor::BusesProperties& buses, ParameterRegistry parameters)
    : juce::AudioProcessor (buses),
      // The tree starts its timer as it is built, and a host may build this processor on a thread
      // other than the message thread, where the timer walks the parameters and writes into the
      // state: both are handed to the tree's constructor, so they exist before its timer runs.
      apvts (*this, nullptr, ProductInfo::stateType(), std::move (parameters.layout)),
      presetManager (*this, &onBeforeStateReplaced, &toastManager),
      settings (SettingsFile::getFile(), SettingsFile::getOptions())
{
    for (const auto& id : parameters.listenedIDs)
    {
        apvts.addParameterListener (id, this);
        listenedParameterIDs.add (id);
    }

    parameterValues = std::move (parameters.values);

    settings.logReadProblem();
    presetManager.writePendingScanLog();
}

QuorvaneProcessor::~QuorvaneProcessor()
{
    for (const auto& id : listenedParameterIDs)
        apvts.removeParameterListener (id, this);

    // A copy of a parameter's range (a slider's) no longer reads the parameter it came from.
    for (auto& value : parameterValues)
        value->store (nullptr);
}

const juce::String QuorvaneProcessor::getName() const
{
    return ProductInfo::productName();
}

void QuorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudioBlock (buffer, midi);
}

bool QuorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in.size() > 2 || out.size() > 2)
        return false;
    if (in != out)
        return false;
    return ! in.isDisabled();
}

//==============================================================================
juce::dsp::ProcessSpec QuorvaneProcessor::getProcessSpec (double sampleRate, int blockSize) const
{
    const auto channels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };
}

bool QuorvaneProcessor::getBoolParameterValue (const juce::String& parameterID) const
{
    if (auto* value = apvts.getRawParameterValue (parameterID))
        return juce::roundToInt (value->load()) != 0;
    return false;
}

void QuorvaneProcessor::notifyAllParameters()
{
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameterChanged (ranged->paramID, ranged->convertFrom0to1 (ranged->getValue()));
}

//==============================================================================
void QuorvaneProcessor::ParameterRegistry::addParameter (const juce::String& parameterID, const juce::String& name,
                                                         juce::NormalisableRange<float> range, float defaultValue,
                                                         ValueToText valueToText, bool listen, TextToValue textToValue)
{
    range.interval = 0.0f;
    range.skew = 1.0f;
    addParameterWithRange (parameterID, name, range, defaultValue, std::move (valueToText), listen, std::move (textToValue));
}

void QuorvaneProcessor::ParameterRegistry::addParameterWithRange (const juce::String& parameterID, const juce::String& name,
                                                                  juce::NormalisableRange<float> range, float defaultValue,
                                                                  ValueToText valueToText, bool listen, TextToValue textToValue)
{
    auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                          .withLabel ({})
                          .withStringFromValueFunction ([fn = std::move (valueToText)] (float v, int) { return fn ? fn (v) : juce::String (v); })
                          .withValueFromStringFunction (textToValue ? std::move (textToValue) : TextToValue (parseNumber))
                          .withMeta (false)
                          .withAutomatable (true)
                          .withDiscrete (false)
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withBoolean (false);

    auto current = std::make_shared<ParameterValue> (nullptr);
    auto parameter = std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
        juce::ParameterID { parameterID, 1 }, name, finiteRange (range, defaultValue, current), defaultValue, attributes);
    current->store (parameter.get());
    values.push_back (std::move (current));
    layout.add (std::move (parameter));

    if (listen)
        listenedIDs.add (parameterID);
}

void QuorvaneProcessor::ParameterRegistry::addFloatParameter (const juce::String& parameterID, const juce::String& name,
                                                              float minimum, float maximum, float defaultValue, const juce::String& unit)
{
    addFloatParameter (parameterID, name, minimum, maximum, defaultValue, unit, 1.0f, 1, true);
}

void QuorvaneProcessor::ParameterRegistry::addFloatParameter (const juce::String& parameterID, const juce::String& name,
                                                              float minimum, float maximum, float defaultValue, const juce::String& unit,
                                                              float skew, int decimals, bool listen)
{
    juce::NormalisableRange<float> range (minimum, maximum, 0.0f, skew);
    addParameterWithRange (parameterID, name, range, defaultValue,
                           [unit, decimals] (float v) { return juce::String (v, decimals) + unit; },
                           listen,
                           [unit] (const juce::String& text)
                           {
                               auto t = text.trim();
                               if (unit.isNotEmpty() && t.endsWithIgnoreCase (unit))
                                   t = t.dropLastCharacters (unit.length());
                               return parseNumber (t);
                           });
}

void QuorvaneProcessor::ParameterRegistry::addFloatParameterWithText (const juce::String& parameterID, const juce::String& name,
                                                                      float minimum, float maximum, float defaultValue,
                                                                      ValueToText valueToText, TextToValue textToValue)
{
    addParameter (parameterID, name, { minimum, maximum }, defaultValue, std::move (valueToText), true, std::move (textToValue));
}

void QuorvaneProcessor::ParameterRegistry::addChoiceParameter (const juce::String& parameterID, const juce::String& name,
                                                               const juce::StringArray& choices, int defaultIndex)
{
    addParameter (parameterID, name, { 0.0f, (float) (choices.size() - 1) }, (float) defaultIndex,
                  [choices] (float v)
                  {
                      const auto index = juce::roundToInt (v);
                      return juce::isPositiveAndBelow (index, choices.size()) ? choices[index] : juce::String();
                  },
                  true,
                  [choices] (const juce::String& text)
                  {
                      const auto t = text.trim();
                      auto index = choices.indexOf (t, false);
                      if (index < 0)
                          index = choices.indexOf (t, true);
                      return index >= 0 ? (float) index : parseNumber (t);
                  });
}

void QuorvaneProcessor::ParameterRegistry::addBoolParameter (const juce::String& parameterID, const juce::String& name,
                                                             const juce::String& offText, const juce::String& onText,
                                                             bool defaultValue, bool listen)
{
    addParameter (parameterID, name, { 0.0f, 1.0f }, defaultValue ? 1.0f : 0.0f,
                  [offText, onText] (float v) { return juce::roundToInt (v) != 0 ? onText : offText; },
                  listen,
                  [offText, onText] (const juce::String& text)
                  {
                      const auto t = text.trim();
                      if (t.equalsIgnoreCase (onText))
                          return 1.0f;
                      if (t.equalsIgnoreCase (offText))
                          return 0.0f;
                      return parseNumber (t);
                  });
}

//==============================================================================
void QuorvaneProcessor::initialiseState()
{
    // The tree has its type since it was built.
    apvts.state.setProperty (presetkeys::versionProperty, ProductInfo::version(), nullptr);

    presetManager.captureDefaultState();
    if (! presetManager.factoryPresetsFound)
        toastManager.showError ("No factory presets found! Please reinstall the plugin.");

    notifyAllParameters();
}

//==============================================================================
int QuorvaneProcessor::getNumPrograms()
{
    // Hosts expect at least one program; with no preset at all it is the default state.
    return juce::jmax (1, presetManager.getNumPresets());
}

int QuorvaneProcessor::getCurrentProgram()
{
    return presetManager.getCurrentPresetIndex();
}

void QuorvaneProcessor::setCurrentProgram (int index)
{
    // Under the state lock, a program change waits for a restore that is under way and then
    // sees its time.
    const juce::ScopedLock sl (stateLock);

    // A host restoring a session often sends a program change right after the state; that must
    // not replace the restored parameters with a preset.
    if (lastRestoreTime.has_value() && getMillisecondCounter() - *lastRestoreTime < 1000)
        return;

    if (index == 0 && presetManager.getNumPresets() == 0)
        presetManager.loadDefaultState();
    else
        presetManager.loadPreset (index);
}

const juce::String QuorvaneProcessor::getProgramName (int index)
{
    if (index == 0 && presetManager.getNumPresets() == 0)
        return PresetManager::getDefaultStateName();

    return presetManager.getPresetByIndex (index).name;
}

void QuorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    if (! apvts.state.isValid())
        return;

    aboutToSaveState (false, false);

    // The tree's timer writes into the live state on the message thread, under the tree's own
    // lock; the host asks from a thread of its own, so what the chunk adds goes into a copy.
    auto state = apvts.copyState();
    state.setProperty (presetkeys::presetPathProperty, presetManager.getCurrentPreset().path, nullptr);
    state.setProperty (presetkeys::versionProperty, ProductInfo::version(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);

    stateSaved (false, false);
}

void QuorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl (stateLock);

    lastRestoreTime = getMillisecondCounter();

    // The chunk is checked before anything of it is parsed, and parsed into a clean state:
    // whatever a project file holds, the restore is quick and keeps only the state format.
    auto restored = StateReader::readChunk (data, sizeInBytes, apvts);

    if (restored.outcome == StateReader::Outcome::refused)
        juce::Logger::writeToLog ("Ignored the host's state chunk: " + restored.reason);

    if (restored.outcome != StateReader::Outcome::read)
        return;

    aboutToLoadState (false, false);

    auto newState = restored.state;

    if (onBeforeStateReplaced)
        onBeforeStateReplaced (newState.createCopy());

    // Taken out before the state is live, for the same reason as in getStateInformation.
    const auto presetPath = newState.getProperty (presetkeys::presetPathProperty).toString();
    newState.removeProperty (presetkeys::presetPathProperty, nullptr);
    apvts.replaceState (newState);
    presetManager.selectPresetByPath (presetPath);

    stateLoaded (false, false);
}
} // namespace quorvane
