#!/usr/bin/env bash
# tools/scan: standard output is fvscan's alone, even while the build runs, and a second run
# with nothing changed starts fvscan without checking the build again (a cmake that fails
# would stop it). The build is played by a cmake of the test's own, so nothing is rebuilt.
#     scan-script.sh <source root> <preset>
set -euo pipefail
root="$1"
preset="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'FAKE'
#!/bin/sh
echo "ninja: no work to do."
echo "$@" >>"$FV_TEST_CMAKE_LOG"
exit "${FV_TEST_CMAKE_STATUS:-0}"
FAKE
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH" FV_SCAN_PRESET="$preset" FV_SCAN_STAMP="$work/stamp"
export FV_TEST_CMAKE_LOG="$work/cmake.log"

expected="$("$root/build/$preset/bin/fvscan" --help)"
first="$("$root/tools/scan" --help 2>"$work/first.err")" || {
    echo "first run: tools/scan failed:"
    cat "$work/first.err"
    exit 1
}
[ "$first" = "$expected" ] || { echo "first run: standard output is not fvscan's alone"; exit 1; }
[ -s "$work/cmake.log" ] || { echo "first run: the build was not checked"; exit 1; }

: >"$work/cmake.log"
export FV_TEST_CMAKE_STATUS=1
# The source tree must hold still meanwhile: an edit changes what the build depends on.
second="$("$root/tools/scan" --help 2>"$work/second.err")" || {
    echo "second run: tools/scan failed (the build was checked again?):"
    cat "$work/second.err"
    exit 1
}
[ "$second" = "$expected" ] || { echo "second run: standard output differs"; exit 1; }
[ ! -s "$work/cmake.log" ] || { echo "second run: the build was checked again"; exit 1; }

# A change in the tree checks the build again.
echo "x" >"$work/stamp"
if "$root/tools/scan" --help >/dev/null 2>&1; then
    echo "after a change: the build was not checked"
    exit 1
fi
echo "tools/scan: quiet and fast"
