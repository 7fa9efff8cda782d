// The guard that lets a test remove or mount anything below /opt: it believes it is inside the
// private mount namespace only when that is proven, and whatever it cannot read counts as not proven.
#include <gtest/gtest.h>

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
