#!/usr/bin/env bash
# scripts/bootstrap on a copy of the project in a temporary folder, with the Debian packages it
# already fetched (it must fetch and install nothing: apt-get is a stub that fails), one case per
# ctest entry:
#   fresh    an empty .deps: the tree is unpacked and patched, stamped, and the same file for file
#            as the tree the build compiles
#   again    a second run on the stamped tree changes nothing
#   older    a tree stamped with other patches is unpacked and patched again
#   differs  JUCE's text differs where a patch changes it (the package rebuilt with that line
#            changed): bootstrap stops with the patch's name and a failure, leaves the file as the
#            package has it and writes no stamp
#
#   bootstrap.sh CASE SOURCE_DIR DEBS_DIR BUILT_TREE
# SOURCE_DIR is the project (scripts/bootstrap and patches/ are taken from it), DEBS_DIR the
# fetched packages (.deps/debs), BUILT_TREE the unpacked tree the build uses (.deps/root).
set -euo pipefail
case=$1 source=$2 debs=$3 built_tree=$4

if ! compgen -G "$debs/juce-modules-source_*.deb" > /dev/null; then
  echo "SKIPPED: no fetched JUCE package in $debs"
  exit 77
fi

work=$(mktemp -d /tmp/vorn-bootstrap-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
project="$work/project" deps="$work/project/.deps"
mkdir -p "$HOME" "$project/scripts" "$deps/debs" "$work/bin"
cp "$source/scripts/bootstrap" "$project/scripts/"
cp -R "$source/patches" "$project/patches"
cp "$debs"/*.deb "$deps/debs/"
printf '#!/bin/sh\necho "apt-get $*" >> "%s/apt-get.log"\nexit 1\n' "$work" > "$work/bin/apt-get"
chmod +x "$work/bin/apt-get"
export PATH="$work/bin:$PATH"

failures=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failures=$((failures + 1)); fi
}

status=0
bootstrap() { status=0; "$project/scripts/bootstrap" > "$work/out.log" 2> "$work/err.log" || status=$?; }
succeeded() { [ "$status" = 0 ] || { cat "$work/out.log" "$work/err.log" >&2; return 1; }; }
stamps() { (cd "$deps" && ls -A | grep '^\.stamp-' || true); }
one_stamp() { [ "$(stamps | wc -l)" = 1 ] || { echo "  stamps: $(stamps | tr '\n' ' ')" >&2; return 1; }; }
same_as_built() { diff -r "$built_tree" "$deps/root" >&2; }
fetched_nothing() { [ ! -e "$work/apt-get.log" ] || { cat "$work/apt-get.log" >&2; return 1; }; }
fingerprint() { find "$deps" -path "$deps/apt" -prune -o -printf '%i %T@ %s %p\n' | LC_ALL=C sort -k 4; }

case $case in
  fresh)
    bootstrap
    check "bootstrap succeeds on an empty .deps" succeeded
    check "the tree is stamped once" one_stamp
    check "the tree is the one the build compiles, file for file" same_as_built
    check "nothing was fetched or installed" fetched_nothing
    ;;

  again)
    bootstrap
    check "the first run succeeds" succeeded
    before=$(fingerprint)
    bootstrap
    check "the second run succeeds" succeeded
    check "the second run says nothing" test ! -s "$work/out.log" -a ! -s "$work/err.log"
    check "the second run changes no file" test "$(fingerprint)" = "$before"
    ;;

  older)
    bootstrap
    check "the first run succeeds" succeeded
    stamp=$(stamps)
    mv "$deps/$stamp" "$deps/${stamp%-patches-*}-patches-0000000000000000"
    # What an older set of patches left: a patched file as it was before it.
    wrapper=$(find "$deps/root" -name juce_audio_plugin_client_VST3.cpp)
    echo "// older" >> "$wrapper"
    bootstrap
    check "the run on the older tree succeeds" succeeded
    check "only the current stamp is left" one_stamp
    check "the tree is patched again, file for file the build's" same_as_built
    ;;

  differs)
    # A file that one JUCE patch changes in more than one place and no patch before it changes,
    # and a line of text around the last of those changes: the patch is refused although its
    # other changes would apply.
    read -r patch_file target line < <(find "$project/patches/juce" -name '*.patch' | LC_ALL=C sort | xargs awk '
      function pick() { if (hunks > 1 && ! (file in earlier)) { print patch, file, context; found = 1; exit } }
      FNR == 1 { pick(); for (f in changed) earlier[f] = 1; delete changed; patch = FILENAME; file = "" }
      /^\+\+\+ b\// { pick(); file = substr ($2, 3); sub (/\r$/, "", file); changed[file] = 1; hunks = 0; next }
      /^@@ / { ++hunks; context = ""; next }
      file != "" && context == "" && /^ .*[^ \r]/ { context = substr ($0, 2); sub (/\r$/, "", context) }
      END { if (! found) pick() }')
    [ -n "${line:-}" ] || { echo "FAILED: no JUCE patch changes a file of its own in two places" >&2; exit 1; }

    # The JUCE package that holds the file, rebuilt with that line changed.
    package=""
    for deb in "$deps"/debs/juce-*.deb; do
      if dpkg-deb -c "$deb" | grep -F "./$target" > /dev/null; then package=$deb; fi
    done
    [ -n "$package" ] || { echo "FAILED: no JUCE package holds $target" >&2; exit 1; }
    unpacked="$work/package"
    dpkg-deb -R "$package" "$unpacked"
    LINE="$line" perl -0pi -e 's/\Q$ENV{LINE}\E/$ENV{LINE} \/\/ changed/g or die "line not found\n"' "$unpacked/$target"
    cp "$unpacked/$target" "$work/expected"
    dpkg-deb -Znone -b "$unpacked" "$package" > /dev/null

    bootstrap
    name=${patch_file#"$project"/}
    check "bootstrap fails (exit status $status)" test "$status" != 0
    check "it names the patch that does not apply ($name)" grep -qF "$name" "$work/err.log"
    check "the file is as the package has it" cmp "$work/expected" "$deps/root/$target"
    check "no stamp is written" test -z "$(stamps)"
    [ "$failures" = 0 ] || cat "$work/err.log" >&2
    ;;

  *)
    echo "usage: $0 fresh|again|older|differs SOURCE_DIR DEBS_DIR BUILT_TREE" >&2
    exit 2
    ;;
esac

echo "$case: $failures failed"
[ "$failures" = 0 ]
