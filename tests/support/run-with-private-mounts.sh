#!/bin/sh
# Runs a test binary in a private mount namespace with a fresh tmpfs over /opt, so the tests of
# the factory preset folder (/opt/Quorvane/Vorn/Presets) and the tests that mount read-only or
# tiny file systems never touch the machine's own. Mounts made inside vanish with the namespace.
# The tests believe they are inside only when their own mount namespace differs from the one this
# script started in (VORN_OUTER_MOUNT_NAMESPACE; PID 1's cannot always be read) and /opt is a tmpfs.
# Where unshare or mount is not permitted the binary runs as it is, told so by
# VORN_PRIVATE_MOUNTS=unavailable, and the tests that need the namespace skip with that reason. A
# private-mount ctest entry (VORN_PRIVATE_MOUNTS_ENTRY=1) whose tests are outside the namespace without
# that word from here fails before any test runs (support/TestMain.cpp): the entry did not start this
# script, or this script did not make the namespace.
outer=$(readlink /proc/self/ns/mnt 2>/dev/null)
if [ -n "$outer" ] && unshare -m sh -c 'mount -t tmpfs tmpfs /opt' 2>/dev/null; then
    VORN_OUTER_MOUNT_NAMESPACE=$outer \
        exec unshare -m sh -c 'mount -t tmpfs tmpfs /opt && VORN_PRIVATE_MOUNTS=1 exec "$0" "$@"' "$@"
fi
echo "run-with-private-mounts: unshare/mount not permitted; the tests that need them skip" >&2
unset VORN_OUTER_MOUNT_NAMESPACE
VORN_PRIVATE_MOUNTS=unavailable exec "$@"
