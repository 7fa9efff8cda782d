#pragma once

// How a test process knows where it stands with the private mount namespace that
// tests/support/run-with-private-mounts.sh makes (a tmpfs over /opt, mounts of its own): inside it,
// outside it where that is as it should be, or outside it although ctest meant it to be inside. Kept
// apart from the preset fixtures so that the tests' main can refuse to run a private-mount entry's
// tests outside the namespace.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vorn_test
{
/** What the guards below read about the process: run-with-private-mounts.sh's flag, the mount
    namespace it ran in before unsharing ("mnt:[id]"), this process's and PID 1's namespaces (empty
    where the link cannot be read) and /proc/self/mountinfo; and the mark that ctest's private-mount
    entries give the tests they run (VORN_PRIVATE_MOUNTS_ENTRY=1), which says they are meant to be
    inside whether or not the wrapper was started. */
struct MountNamespaceFacts
{
    std::string flag, outerNamespace, ownNamespace, pidOneNamespace;
    juce::String mountInfo;
    std::string entry;

    static MountNamespaceFacts ofThisProcess()
    {
        auto variable = [] (const char* name)
        {
            const char* value = std::getenv (name);
            return value != nullptr ? std::string (value) : std::string();
        };
        auto namespaceOf = [] (const char* link)
        {
            char target[128] {};
            const auto length = ::readlink (link, target, sizeof (target) - 1);
            return length > 0 ? std::string (target, (size_t) length) : std::string();
        };
        return { variable ("VORN_PRIVATE_MOUNTS"), variable ("VORN_OUTER_MOUNT_NAMESPACE"),
                 namespaceOf ("/proc/self/ns/mnt"), namespaceOf ("/proc/1/ns/mnt"),
                 juce::File ("/proc/self/mountinfo").loadFileAsString(), variable ("VORN_PRIVATE_MOUNTS_ENTRY") };
    }
};

/** True only when the facts prove the private namespace: the flag is set; this process's namespace
    can be read and differs from the one the wrapper started in, which must be given; it differs from
    PID 1's too where that can be read; and /opt is a tmpfs. Whatever cannot be read counts as not
    proven, since a test that believed it by mistake would remove the user's installation. */
inline bool provesPrivateMounts (const MountNamespaceFacts& facts)
{
    auto isNamespaceId = [] (const std::string& id) { return id.size() > 6 && id.rfind ("mnt:[", 0) == 0 && id.back() == ']'; };

    if (facts.flag != "1" || ! isNamespaceId (facts.ownNamespace) || ! isNamespaceId (facts.outerNamespace)
        || facts.ownNamespace == facts.outerNamespace || facts.ownNamespace == facts.pidOneNamespace)
        return false;

    // mountinfo: "id parent major:minor root mount-point options ... - type source options"
    for (const auto& line : juce::StringArray::fromLines (facts.mountInfo))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        const auto separator = fields.indexOf ("-");
        if (fields.size() > 4 && fields[4] == "/opt" && separator > 4 && separator + 1 < fields.size()
            && fields[separator + 1] == "tmpfs")
            return true;
    }
    return false;
}

/** Where a process that runs tests stands: inside the private namespace; outside it as it may be (a
    plain ctest entry, a binary started by hand, a machine where the wrapper could not make the
    namespace), where the tests that need the namespace skip and say why; or outside it although it runs
    a private-mount entry's tests and the wrapper did not say the namespace cannot be made here. That last
    is a fault of the harness (the entry did not start the wrapper, or the wrapper did not make the
    namespace): there the tests would skip, or run against the machine's own /opt, so none runs and the
    entry fails. */
enum class PrivateMountsPlace { inside, notHere, missed };

inline PrivateMountsPlace privateMountsPlace (const MountNamespaceFacts& facts)
{
    if (provesPrivateMounts (facts))
        return PrivateMountsPlace::inside;
    if (facts.entry == "1" && facts.flag != "unavailable")
        return PrivateMountsPlace::missed;
    return PrivateMountsPlace::notHere;
}

inline const char* missedPrivateMountsMessage()
{
    return "this ctest entry runs the tests that need a private mount namespace (a tmpfs over /opt, own mounts), "
           "but they are outside it and run-with-private-mounts.sh did not say it cannot be made here: the entry "
           "did not start them through the wrapper (see vorn_discover_tests in tests/CMakeLists.txt), or the "
           "wrapper did not make the namespace. No test runs.";
}
} // namespace vorn_test
