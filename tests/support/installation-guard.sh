#!/bin/sh
# Takes a fingerprint of what the tests must never change, the machine's installation and the
# user's own files, before the test run (record) and compares it after (check):
#   /opt/Quorvane                    the installed factory presets, manual and loops
#   ~/.config/Quorvane, ~/.config/Vorn   the user's settings, log, presets and standalone state
#   ~/.vst3/Vorn.vst3, ~/.vst/Vorn.so, ~/.local/bin/Vorn   the installed plug-ins and application
# Every test runs with a temporary HOME and, where it needs one, a private /opt; a test that
# reaches the real ones instead makes the check fail with the difference.
#
#   installation-guard.sh record|check STATE_FILE
set -eu
mode=$1 state=$2

fingerprint() {
    for path in /opt/Quorvane "$HOME/.config/Quorvane" "$HOME/.config/Vorn" \
                "$HOME/.vst3/Vorn.vst3" "$HOME/.vst/Vorn.so" "$HOME/.local/bin/Vorn"; do
        if [ ! -e "$path" ] && [ ! -L "$path" ]; then
            echo "absent $path"
            continue
        fi
        find "$path" -printf '%y %m %s %p\n' | LC_ALL=C sort
        find "$path" -type f -exec sha256sum {} + | LC_ALL=C sort -k 2
    done
}

case $mode in
    record)
        fingerprint > "$state"
        echo "recorded $(wc -l < "$state") lines of the installation and the user's files"
        ;;
    check)
        if fingerprint | diff -u "$state" - ; then
            echo "the installation and the user's files are as they were before the tests"
        else
            echo "a test changed the installation or the user's own files (above: - before, + after)" >&2
            exit 1
        fi
        ;;
    *)
        echo "usage: $0 record|check STATE_FILE" >&2
        exit 2
        ;;
esac
