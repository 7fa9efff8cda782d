#pragma once

#include <juce_events/juce_events.h>

namespace quorvane
{
/** Polls a file's last-write time once a second and broadcasts a change whenever it differs from
    the last one seen; a file that appears or disappears counts as a change. */
class FileListener : public juce::ChangeBroadcaster,
                     public juce::Timer
{
public:
    explicit FileListener (const juce::File& fileToWatch);
    ~FileListener() override;

    void timerCallback() override;

    /** The file's last write in milliseconds since 1970, 0 when it cannot be read. */
    static juce::int64 readLastModified (const juce::File& f);

    juce::int64 getLastModified() const noexcept   { return lastModified; }

private:
    juce::File file;
    juce::int64 lastModified = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileListener)
};
} // namespace quorvane
