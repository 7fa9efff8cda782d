#pragma once

#include "quorvane/QuorvaneProcessor.h"

/** The framework's processor with a stereo input and a stereo output, as Vorn has: the base of
    the tests' own processors and plug-ins. */
class StereoTestProcessor : public quorvane::QuorvaneProcessor
{
protected:
    explicit StereoTestProcessor (const ParameterRegistration& registerParameters = {})
        : QuorvaneProcessor (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             registerParameters)
    {
    }
};
