#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Program material made up on the spot: the factory presets' tests run it through every preset,
    and the manual's pictures show the editor playing it. Stereo, the same for the same arguments. */
namespace DemoSignals
{
/** A drum pattern at 120 bpm (kick on one and three, snare on two and four, closed hats on the
    eighths, the hats a little to the right), scaled so its highest peak is exactly peakGain. */
juce::AudioBuffer<float> makeDrums (double sampleRate, double seconds, float peakGain);

/** A logarithmic sine sweep, the same on both channels. */
juce::AudioBuffer<float> makeSineSweep (double sampleRate, double seconds, float amplitude,
                                        double fromHz = 20.0, double toHz = 20000.0);

/** The drums with a bass line under them, peaking at peakGain: something that looks like music on
    the meters, the waveform and the spectrum. */
juce::AudioBuffer<float> makeGroove (double sampleRate, double seconds, float peakGain);

/** A dense, finished-sounding mix: drums, a sustained bass, a wide chord pad and a little noise
    wash, through a gentle bus saturation, with no DC. Near -14 LUFS at a -1 dBFS peak. */
juce::AudioBuffer<float> makeDenseMix (double sampleRate, double seconds, float peakGain);

/** A sparse plucked melody, one note at a time with room between the notes, spread across the
    stereo field, with no DC. Near -26 LUFS at a -1 dBFS peak. */
juce::AudioBuffer<float> makeSparsePlucks (double sampleRate, double seconds, float peakGain);

/** A bass-heavy mix: a long sub kick, a sustained, slightly lopsided sub bass and a dark, wide
    pad, with little on top, with no DC. Near -14 LUFS at a -1 dBFS peak. */
juce::AudioBuffer<float> makeBassHeavyMix (double sampleRate, double seconds, float peakGain);

/** A bright mix: sixteenth hats, an open hat and a ride, a noisy clap and a band-limited
    pulse lead over a thin kick, with no DC. Near -18 LUFS at a -1 dBFS peak. */
juce::AudioBuffer<float> makeBrightMix (double sampleRate, double seconds, float peakGain);
} // namespace DemoSignals
