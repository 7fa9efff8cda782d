/*
 * Several saturator curves are offered as switchable modes sharing one threshold, one shape and
 * one output gain. Each mode records its curve, name, knob label, category and an apply function.
 * Apply pushes the shared values into that curve in the form the curve takes. setMode and
 * setParameter both end by re-running the current mode's apply, so the active curve always holds
 * the latest values. process reads the current curve through an atomic pointer: it updates the
 * curve's envelope, runs the curve in place, then applies the output gain.
 */
#include "dsp/MultiModeClipper.h"

namespace
{
    // "Soft I" turns the shape amount into a knee half-width of 0 to 9 dB.
    float kneeWidthForShape (float shape)
    {
        // The range is linear, so shape 0.5 gives a 4.5 dB half-width; shapes outside 0 to 1 are
        // clamped first.
        const juce::NormalisableRange<float> kneeRange (0.0f, 9.0f);
        return kneeRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, shape));
    }
}

MultiModeClipper::MultiModeClipper()
{
    // The pointer is set before any mode exists, so getCurrentSaturator is never null.
    currentSaturator.store (&hardClipper, std::memory_order_relaxed);

    addMode (hardClipper, "Hard", "Shape", clipperCategory, [this]
    {
        pushParameter (hardClipper, thresholdParameter, threshold);
    });

    addMode (softClipper, "Soft I", "Shape", clipperCategory, [this]
    {
        pushParameter (softClipper, thresholdParameter, threshold);
        pushParameter (softClipper, shapeParameter, kneeWidthForShape (shape));
    });

    addMode (dough, "Soft II", "Shape", clipperCategory, [this]
    {
        pushParameter (dough, thresholdParameter, threshold);
    });

    addMode (inflatorClipper, "Pressure", "Pressure", enhancerCategory, [this]
    {
        pushParameter (inflatorClipper, thresholdParameter, threshold);
        pushParameter (inflatorClipper, shapeParameter, shape);
    });

    addMode (boost, "Boost", "Boost", enhancerCategory, [this]
    {
        pushParameter (boost, thresholdParameter, threshold);
        pushParameter (boost, shapeParameter, shape);
    });

    setMode (modes.getFirst().id);
}

MultiModeClipper::~MultiModeClipper() = default;

void MultiModeClipper::addMode (vesk::Saturator& saturator, const juce::String& name,
                                const juce::String& knobLabel, int category, std::function<void()> apply)
{
    // A mode's id is its index in the list, which lets getCurrentKnobLabel index modes by id.
    modes.add ({ modes.size(), &saturator, name, knobLabel, category, std::move (apply) });
}

void MultiModeClipper::pushParameter (vesk::Saturator& curve, int parameterId, float value)
{
    // Every change to a curve moves its counter, so its display draws it again.
    curve.setParameter (parameterId, value);
    curve.bumpChangeCounter();
}

void MultiModeClipper::setMode (int modeId)
{
    // An unknown id leaves the current curve in place, yet the mode is still re-applied and the
    // callback still fires.
    for (const auto& mode : modes)
        if (mode.id == modeId)
            currentSaturator.store (mode.saturator, std::memory_order_relaxed);

    // Parameters are pushed before the callback, so a listener sees the new curve already set up.
    applyCurrentMode();

    if (onModeChange)
        onModeChange();
}

void MultiModeClipper::applyCurrentMode()
{
    const auto* current = getCurrentSaturator();

    for (const auto& mode : modes)
    {
        // The mode is found by its curve pointer, and its id is stored only after apply has run.
        if (mode.saturator == current)
        {
            mode.apply();
            currentModeId.store (mode.id, std::memory_order_relaxed);
            return;
        }
    }
}

void MultiModeClipper::setParameter (int parameterId, float value)
{
    // The gain arrives in decibels and is kept as a factor applied in process, for example -6 dB
    // is about 0.501; an unrecognised parameter id changes nothing but still re-applies.
    if (parameterId == thresholdParameter)
        threshold = value;
    else if (parameterId == shapeParameter)
        shape = value;
    else if (parameterId == gainParameter)
        outputGain = juce::Decibels::decibelsToGain (value);

    applyCurrentMode();
}

void MultiModeClipper::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    for (const auto& mode : modes)
    {
        // Every curve is prepared, not just the current one, so a later mode switch needs no
        // prepare; its counter moves so its display redraws.
        mode.saturator->prepareEffect (spec);
        mode.saturator->bumpChangeCounter();
    }

    applyCurrentMode();
}

void MultiModeClipper::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // A disabled clipper leaves the block fully untouched, output gain included.
    if (! isEnabled())
        return;

    auto* curve = getCurrentSaturator();
    // The envelope is taken from the block before the curve rewrites it in place.
    curve->updateEnvelope (context.getOutputBlock());
    curve->processBlock (context);
    context.getOutputBlock().multiplyBy (outputGain);
}

juce::StringArray MultiModeClipper::getModeNames() const
{
    juce::StringArray names;

    for (const auto& mode : modes)
        names.add (mode.name);

    return names;
}

juce::String MultiModeClipper::getCurrentKnobLabel() const
{
    const auto index = getCurrentModeId();
    // An id outside the modes falls back to the label "Shape".
    return juce::isPositiveAndBelow (index, modes.size()) ? modes.getReference (index).knobLabel
                                                          : juce::String ("Shape");
}
