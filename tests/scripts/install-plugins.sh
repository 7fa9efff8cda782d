#!/usr/bin/env bash
# scripts/install-plugins into a temporary HOME, one case per ctest entry:
#   fresh      nothing installed yet: the VST3 bundle, the VST2 file and the application land
#   in_use     an older installation in use: a host renders through the older VST3 and VST2 it
#              loaded and the older application runs while the new build is installed; both keep
#              running on their own copies and the installed files are new files
#   disk_full  the disk fills up while the new bundle is copied: the older installation stays as
#              it was (in a private mount namespace, with a small tmpfs as HOME; skips with 77
#              where mounting is not permitted)
#   concurrent two builds install into one HOME at once, round after round: both runs succeed and
#              the installation is whole and from one of the two builds
#   concurrent_factory
#              the same for two factory contents installed at once with install-factory-content
#              (in a private mount namespace, with a tmpfs as /opt; skips with 77 like disk_full)
# In every case nothing but the three deliverables is left in the folders installed into.
#
#   install-plugins.sh CASE INSTALL_SCRIPT RENDERING_HOST BUILT_VST3 BUILT_VST2 BUILT_APP OLDER_VST2 FACTORY_CONTENT
# OLDER_VST2 stands in for an older Vorn.so (another plug-in, so that its code differs); a copy of
# sleep(1) stands in for the older application. FACTORY_CONTENT is the built factory folder;
# install-factory-content is taken from beside INSTALL_SCRIPT.
set -euo pipefail
case=$1 install_script=$2 rendering_host=$3 built_vst3=$4 built_vst2=$5 built_app=$6 older_vst2=$7 factory_content=$8
scale=${VORN_TEST_TIME_SCALE:-1}

if { [ "$case" = disk_full ] || [ "$case" = concurrent_factory ]; } && [ -z "${VORN_INSTALL_TEST_NAMESPACE:-}" ]; then
  probe=$(mktemp -d /tmp/vorn-install-probe-XXXXXX)
  if ! unshare -m sh -c 'mount -t tmpfs tmpfs "$0"' "$probe" 2>/dev/null; then
    rmdir "$probe"
    echo "SKIPPED: unshare -m or a tmpfs mount is not permitted here, and this case needs a mount of its own"
    exit 77
  fi
  rmdir "$probe"
  exec unshare -m env VORN_INSTALL_TEST_NAMESPACE=1 "$0" "$@"
fi

work=$(mktemp -d /tmp/vorn-install-test-XXXXXX)
export HOME="$work/home"
mkdir -p "$HOME"
children=()
finish() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if mountpoint -q "$HOME"; then umount "$HOME"; fi
  rm -rf "$work"
}
trap finish EXIT

failures=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failures=$((failures + 1)); fi
}

# The build folder the script installs from, laid out as scripts/build leaves it.
release="$work/build/Plugins/Vorn/Vorn_artefacts/Release"
mkdir -p "$release/VST3" "$release/VST" "$release/Standalone"
cp -R "$built_vst3" "$release/VST3/Vorn.vst3"
cp "$built_vst2" "$release/VST/Vorn.so"
cp "$built_app" "$release/Standalone/Vorn"

installed_vst3="$HOME/.vst3/Vorn.vst3" installed_vst2="$HOME/.vst/Vorn.so" installed_app="$HOME/.local/bin/Vorn"
library_in() { find "$1/Contents" -name '*.so' -print -quit; }
inode() { stat -c %i "$1"; }

install_older_vorn() {
  mkdir -p "$HOME/.vst3" "$HOME/.vst" "$HOME/.local/bin"
  cp -R "$built_vst3" "$installed_vst3"
  echo "from the older version" > "$installed_vst3/older-version.txt"
  cp "$older_vst2" "$installed_vst2"
  cp "$(command -v sleep)" "$installed_app"
}

# Every file below the installed places with its inode, size and checksum.
fingerprint() {
  for path in "$installed_vst3" "$installed_vst2" "$installed_app"; do
    find "$path" -printf '%i %y %s %p\n' | LC_ALL=C sort -k 4
    find "$path" -type f -exec sha256sum {} + | LC_ALL=C sort -k 2
  done
}

exactly() { # exactly FOLDER NAME: the folder holds that one entry and nothing else, hidden or not
  [ "$(ls -A "$1")" = "$2" ] || { echo "  $1 holds: $(ls -A "$1" | tr '\n' ' ')" >&2; return 1; }
}
nothing_left_behind() {
  exactly "$HOME/.vst3" Vorn.vst3 && exactly "$HOME/.vst" Vorn.so && exactly "$HOME/.local/bin" Vorn
}
is_the_new_build() {
  diff -r "$built_vst3" "$installed_vst3" >&2 && cmp "$built_vst2" "$installed_vst2" >&2 &&
    cmp "$built_app" "$installed_app" >&2 && [ -x "$installed_app" ]
}
wait_for() { # wait_for FILE PID SECONDS: the file appears while the process runs
  local deadline=$((SECONDS + $3))
  until [ -e "$1" ]; do
    kill -0 "$2" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
running() { # alive, and not a zombie (the state follows the command's name in /proc/PID/stat)
  kill -0 "$1" 2>/dev/null && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]
}
maps_the_deleted() { # maps_the_deleted PID INODE: the process maps that file, whose name is gone
  awk -v inode="$2" '$5 == inode && $NF == "(deleted)" { found = 1 } END { exit !found }' "/proc/$1/maps"
}
installs() { "$install_script" "$work/build" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; return 1; }; }
said_where() {
  grep -qxF "Installed $installed_vst3" "$work/install.log" && grep -qxF "Installed $installed_vst2" "$work/install.log" &&
    grep -qxF "Installed $installed_app" "$work/install.log"
}
# both_at_once SCRIPT FIRST SECOND: runs SCRIPT FIRST and SCRIPT SECOND at the same time; both must
# exit with success without a warning (install-factory-content warns and exits 0 when it fails).
both_at_once() {
  "$1" "$2" > "$work/install-a.log" 2>&1 & local first=$!
  "$1" "$3" > "$work/install-b.log" 2>&1 & local second=$!
  local first_status=0 second_status=0
  wait "$first" || first_status=$?
  wait "$second" || second_status=$?
  if [ "$first_status$second_status" != 00 ] || grep -q WARNING "$work/install-a.log" "$work/install-b.log"; then
    echo "  exit statuses $first_status and $second_status" >&2
    cat "$work/install-a.log" "$work/install-b.log" >&2
    return 1
  fi
}
# The host loads the installed plug-ins, renders and stops at once: what the next start of a host gets.
a_new_host_renders_them() {
  touch "$work/stop-at-once"
  "$rendering_host" "$work/ready-at-once" "$work/stop-at-once" "$installed_vst3" "$installed_vst2" >&2
}

case $case in
  fresh)
    check "installs into an empty HOME" installs
    check "says where it put each deliverable" said_where
    check "the installed files are the build's" is_the_new_build
    check "nothing but the deliverables is left" nothing_left_behind
    check "a host loads and renders the installed plug-ins" a_new_host_renders_them
    ;;

  in_use)
    install_older_vorn
    older_vst3_library=$(library_in "$installed_vst3")
    "$rendering_host" "$work/ready" "$work/stop" "$installed_vst3" "$installed_vst2" > "$work/host.log" 2>&1 &
    host=$!; children+=("$host")
    "$installed_app" 3600 &
    app=$!; children+=("$app")
    if ! wait_for "$work/ready" "$host" $((60 * scale)); then
      cat "$work/host.log" >&2
      echo "FAILED: the host did not start rendering the older plug-ins" >&2
      exit 1
    fi
    before_vst3=$(inode "$installed_vst3") before_vst3_library=$(inode "$older_vst3_library")
    before_vst2=$(inode "$installed_vst2") before_app=$(inode "$installed_app")

    check "installs while the older plug-ins render and the older application runs" installs
    sleep 1 # the host renders on through whatever it has mapped
    check "says where it put each deliverable" said_where
    check "the host still runs" running "$host"
    check "the older application still runs" running "$app"
    check "the host keeps its own copy of the older VST2" maps_the_deleted "$host" "$before_vst2"
    check "the host keeps its own copy of the older VST3's library" maps_the_deleted "$host" "$before_vst3_library"
    check "the installed VST3 bundle is a new folder" test "$(inode "$installed_vst3")" != "$before_vst3"
    check "the installed VST3 library is a new file" test "$(inode "$(library_in "$installed_vst3")")" != "$before_vst3_library"
    check "the installed VST2 is a new file" test "$(inode "$installed_vst2")" != "$before_vst2"
    check "the installed application is a new file" test "$(inode "$installed_app")" != "$before_app"
    check "the installed files are the build's, nothing of the older bundle stays" is_the_new_build
    check "nothing but the deliverables is left" nothing_left_behind

    touch "$work/stop"
    host_status=0
    wait "$host" || host_status=$?
    cat "$work/host.log"
    check "the host rendered on and stopped cleanly (exit status $host_status)" test "$host_status" = 0
    check "a newly started host loads and renders the new plug-ins" a_new_host_renders_them
    ;;

  disk_full)
    # Room for the older installation and half of the new bundle.
    older_kib=$(( $(du -sk "$built_vst3" | cut -f1) + $(du -sk "$older_vst2" | cut -f1) + $(du -sk "$(command -v sleep)" | cut -f1) ))
    mount -t tmpfs -o "size=$(( older_kib + $(du -sk "$built_vst3" | cut -f1) / 2 + 64 ))k" tmpfs "$HOME"
    install_older_vorn
    before=$(fingerprint)
    install_status=0
    "$install_script" "$work/build" > "$work/install.log" 2>&1 || install_status=$?
    cat "$work/install.log"
    check "the install fails when the disk is full (exit status $install_status)" test "$install_status" != 0
    check "the older installation is as it was, file for file" test "$(fingerprint)" = "$before"
    check "nothing but the deliverables is left" nothing_left_behind
    ;;

  concurrent)
    # A second build that differs in every deliverable.
    other="$work/other-build/Plugins/Vorn/Vorn_artefacts/Release"
    mkdir -p "$other/VST3" "$other/VST" "$other/Standalone"
    cp -R "$built_vst3" "$other/VST3/Vorn.vst3"
    echo "from the other build" > "$other/VST3/Vorn.vst3/other-build.txt"
    cp "$older_vst2" "$other/VST/Vorn.so"
    cp "$(command -v sleep)" "$other/Standalone/Vorn"
    is_the_other_build() {
      diff -r "$other/VST3/Vorn.vst3" "$installed_vst3" >/dev/null && cmp -s "$other/VST/Vorn.so" "$installed_vst2" &&
        cmp -s "$other/Standalone/Vorn" "$installed_app"
    }
    whole_and_from_one_build() { is_the_new_build 2>/dev/null || is_the_other_build; }
    for round in $(seq 1 10); do
      check "round $round: both runs succeed" both_at_once "$install_script" "$work/build" "$work/other-build"
      check "round $round: the installation is whole and from one build" whole_and_from_one_build
      check "round $round: nothing but the deliverables is left" nothing_left_behind
    done
    ;;

  concurrent_factory)
    factory_script="$(dirname "$install_script")/install-factory-content"
    mount -t tmpfs tmpfs /opt
    other_content="$work/other-content"
    cp -R "$factory_content" "$other_content"
    echo "from the other build" > "$other_content/Presets/other-build.txt"
    other_manual=$(find "$other_content" -maxdepth 1 -name 'Vorn Manual *.pdf' -print -quit)
    echo "%from the other build" >> "$other_manual"
    installed_content=/opt/Quorvane/Vorn
    is_content() { # is_content FOLDER: the installation holds exactly what that content holds
      diff -r "$1/Presets" "$installed_content/Presets" >/dev/null &&
        { [ ! -d "$1/Audio" ] || diff -r "$1/Audio" "$installed_content/Audio" >/dev/null; } &&
        [ "$(cd "$installed_content" && ls -A)" = "$(cd "$1" && ls -A | grep -E '^(Presets|Audio|Vorn Manual .*\.pdf)$')" ] &&
        cmp -s "$(find "$1" -maxdepth 1 -name 'Vorn Manual *.pdf' -print -quit)" \
               "$(find "$installed_content" -maxdepth 1 -name 'Vorn Manual *.pdf' -print -quit)"
    }
    whole_and_from_one_content() { is_content "$factory_content" || is_content "$other_content"; }
    for round in $(seq 1 10); do
      check "round $round: both runs install" both_at_once "$factory_script" "$factory_content" "$other_content"
      check "round $round: the installation is whole and from one content" whole_and_from_one_content
    done
    ;;

  *)
    echo "usage: $0 fresh|in_use|disk_full|concurrent|concurrent_factory INSTALL_SCRIPT RENDERING_HOST BUILT_VST3 BUILT_VST2 BUILT_APP OLDER_VST2 FACTORY_CONTENT" >&2
    exit 2
    ;;
esac

echo "$case: $failures failed"
[ "$failures" = 0 ]
