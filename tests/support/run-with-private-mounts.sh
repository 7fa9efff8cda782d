#!/bin/sh
# Runs a test binary in a private mount namespace with a fresh tmpfs over /opt, so the tests of
# the factory preset folder (/opt/Quorvane/Vorn/Presets) and the tests that mount read-only or
# tiny file systems never touch the machine's own. Mounts made inside vanish with the namespace.
# Where unshare or mount is not permitted the binary runs as it is and those tests skip.
if unshare -m sh -c 'mount -t tmpfs tmpfs /opt' 2>/dev/null; then
    exec unshare -m sh -c 'mount -t tmpfs tmpfs /opt && VORN_PRIVATE_MOUNTS=1 exec "$0" "$@"' "$@"
fi
echo "run-with-private-mounts: unshare/mount not permitted; the tests that need them skip" >&2
exec "$@"
