// The guard that lets a test remove or mount anything below /opt: it believes it is inside the
// private mount namespace only when that is proven, and whatever it cannot read counts as not proven.
// And the one that fails a private-mount entry whose tests find themselves outside the namespace.
#include <gtest/gtest.h>

#include "support/FactoryContent.h"
#include "support/PresetFixture.h"

#include <functional>

using namespace vorn_test;

namespace
{
const juce::String tmpfsOverOpt = "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "36 25 0:31 / /opt rw,relatime - tmpfs tmpfs rw\n";
const juce::String optOnDisk = "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                               "36 25 0:31 / /tmp rw,relatime - tmpfs tmpfs rw\n";

/** As run-with-private-mounts.sh leaves it where PID 1's namespace cannot be read. */
MountNamespaceFacts inside()
{
    return { "1", "mnt:[4026531832]", "mnt:[4026532411]", "", tmpfsOverOpt };
}

/** A process started without the wrapper, in the machine's namespace. */
MountNamespaceFacts outside()
{
    return { "", "", "mnt:[4026531832]", "mnt:[4026531832]", optOnDisk };
}

struct GuardCase
{
    const char* name;
    std::function<void (MountNamespaceFacts&)> change;
    bool proven;
};
} // namespace

TEST (PrivateMountsGuard, BelievesOnlyWhatItCanRead)
{
    const GuardCase cases[] = {
        { "inside, PID 1's namespace unreadable", [] (auto&) {}, true },
        { "inside, PID 1's namespace readable and another", [] (auto& f) { f.pidOneNamespace = "mnt:[4026531832]"; }, true },
        { "no outer namespace given, PID 1's unreadable", [] (auto& f) { f.outerNamespace = ""; }, false },
        { "an outer namespace that is no namespace id", [] (auto& f) { f.outerNamespace = "unknown"; }, false },
        { "the outer namespace is this one", [] (auto& f) { f.outerNamespace = f.ownNamespace; }, false },
        { "this process's namespace unreadable", [] (auto& f) { f.ownNamespace = ""; }, false },
        { "this process's namespace unreadable, no outer one", [] (auto& f) { f.ownNamespace = f.outerNamespace = ""; }, false },
        { "PID 1's namespace is this one", [] (auto& f) { f.pidOneNamespace = f.ownNamespace; }, false },
        { "no flag", [] (auto& f) { f.flag = ""; }, false },
        { "the namespace could not be made", [] (auto& f) { f.flag = "unavailable"; }, false },
        { "/opt on the disk", [] (auto& f) { f.mountInfo = optOnDisk; }, false },
        { "no mount table", [] (auto& f) { f.mountInfo = ""; }, false },
    };

    for (const auto& c : cases)
    {
        auto facts = inside();
        c.change (facts);
        EXPECT_EQ (provesPrivateMounts (facts), c.proven) << c.name;
    }
}

// Outside the namespace a test binary runs as it is (the tests that need the namespace skip), unless it
// runs a private-mount entry's tests (the entry's mark) and the wrapper did not say the namespace cannot
// be made here: then the harness lost the namespace, and the entry fails rather than leave a row of
// skips that look like a machine without it.
TEST (PrivateMountsGuard, OnlyAPrivateMountEntryOutsideTheNamespaceIsMissed)
{
    struct PlaceCase
    {
        const char* name;
        MountNamespaceFacts facts;
        PrivateMountsPlace place;
    };
    auto with = [] (MountNamespaceFacts facts, std::function<void (MountNamespaceFacts&)> change)
    {
        change (facts);
        return facts;
    };
    auto markedAsEntry = [] (auto& f) { f.entry = "1"; };
    auto unavailable = [] (auto& f) { f.flag = "unavailable"; };

    const PlaceCase cases[] = {
        { "inside, started by its entry", with (inside(), markedAsEntry), PrivateMountsPlace::inside },
        { "inside, started by hand through the wrapper", inside(), PrivateMountsPlace::inside },
        { "a plain entry or started by hand", outside(), PrivateMountsPlace::notHere },
        { "a plain entry where the namespace cannot be made", with (outside(), unavailable), PrivateMountsPlace::notHere },
        { "its entry where the namespace cannot be made",
          with (outside(), [&] (auto& f) { markedAsEntry (f); unavailable (f); }), PrivateMountsPlace::notHere },
        { "its entry without the wrapper", with (outside(), markedAsEntry), PrivateMountsPlace::missed },
        { "its entry, the wrapper's /opt on the disk",
          with (inside(), [&] (auto& f) { markedAsEntry (f); f.mountInfo = optOnDisk; }), PrivateMountsPlace::missed },
        { "its entry, still in the namespace the wrapper started in",
          with (inside(), [&] (auto& f) { markedAsEntry (f); f.ownNamespace = f.outerNamespace; }), PrivateMountsPlace::missed },
        { "its entry, a mark that is not the entry's", with (outside(), [] (auto& f) { f.entry = "0"; }), PrivateMountsPlace::notHere },
    };

    for (const auto& c : cases)
        EXPECT_EQ (privateMountsPlace (c.facts), c.place) << c.name;
}

// The same through a real run of this binary outside the namespace, started with two private-mount
// tests (the guard's own, and a fixture's) as ctest would start them: as a private-mount entry that lost
// its wrapper it fails without running either; as a plain entry, or where the wrapper could not make the
// namespace, both skip. Outside the namespace neither touches /opt, whatever the outcome.
TEST (PrivateMountsGuard, AnEntryThatLostItsWrapperFails)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const juce::StringArray tests { "MountedNamespaceGuard.TheWrapperGivesTheNamespaceItStartedIn",
                                    "MountedPresetSave." };
    const struct
    {
        const char* name;
        juce::StringArray environment;
        bool fails;
    } cases[] = {
        { "a private-mount entry without the wrapper", { "VORN_PRIVATE_MOUNTS_ENTRY=1" }, true },
        { "a plain entry", {}, false },
        { "a private-mount entry where the namespace cannot be made",
          { "VORN_PRIVATE_MOUNTS_ENTRY=1", "VORN_PRIVATE_MOUNTS=unavailable" }, false },
    };

    for (const auto& c : cases)
    {
        juce::StringArray command { "env", "-u", "VORN_PRIVATE_MOUNTS", "-u", "VORN_OUTER_MOUNT_NAMESPACE",
                                    "-u", "VORN_PRIVATE_MOUNTS_ENTRY" };
        command.addArray (c.environment);
        command.addArray ({ self, "--gtest_filter=" + tests[0] + ":" + tests[1] + "*" });
        const auto result = runCommand (command);

        EXPECT_EQ (result.exitCode != 0, c.fails) << c.name << "\n" << result.output;
        if (c.fails)
        {
            EXPECT_TRUE (result.output.contains (missedPrivateMountsMessage())) << c.name << "\n" << result.output;
            EXPECT_FALSE (result.output.contains ("[ RUN      ]")) << c.name << "\n" << result.output;
        }
        else
        {
            for (const auto& test : tests)
                EXPECT_TRUE (result.output.contains ("[  SKIPPED ] " + test)) << c.name << ": " << test << "\n" << result.output;
        }
    }
}

// Runs through run-with-private-mounts.sh (the "Mounted*" filter): the wrapper gives the namespace it
// started in, so the guard holds there without reading PID 1's.
TEST (MountedNamespaceGuard, TheWrapperGivesTheNamespaceItStartedIn)
{
    const auto facts = MountNamespaceFacts::ofThisProcess();
    if (facts.flag != "1")
        GTEST_SKIP() << privateMountsSkipMessage();

    EXPECT_TRUE (facts.outerNamespace.rfind ("mnt:[", 0) == 0) << facts.outerNamespace;
    EXPECT_NE (facts.outerNamespace, facts.ownNamespace);
    EXPECT_TRUE (inPrivateMountNamespace());
}
