#!/usr/bin/env bash
# The framework patch is applied exactly: configure must stop, with the message that says the
# patch does not apply, for a copy of the framework's modules in which one line of a hunk's
# context differs (as it would in another version of the framework). Applied with fuzz, such a
# hunk would go in at a place its author never saw.
#
#   framework_patch_exact.sh <source folder> <framework modules folder>
#
# Exits 0 when configure stops as it should, 1 otherwise.

set -u -o pipefail

repo=${1:?source folder}
modules=${2:?framework modules folder}
patch_file=$repo/cmake/juce-7.0.5-outside-bytes.patch

work=$(mktemp -d "${TMPDIR:-/tmp}/qiv-patch-exact.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

cp -R "$modules" "$work/modules" || exit 1

# The first hunk of the patch: its file and the line where its context starts, the first line of
# the hunk, which is context (the patch keeps three lines of it before every change).
file=$(sed -n 's|^--- a/\([^[:space:]]*\).*|\1|p' "$patch_file" | head -n 1)
line=$(sed -n 's/^@@ -\([0-9]*\),.*/\1/p' "$patch_file" | head -n 1)
[[ -n $file && -n $line && -f $work/modules/$file ]] || { echo "FAIL: no first hunk found in $patch_file"; exit 1; }
sed -i "${line}s|^|// another version's line |" "$work/modules/$file"

log=$work/configure.log
cmake -S "$repo" -B "$work/build" -DQIV_JUCE_MODULES_SOURCE="$work/modules" -DQIV_BUILD_TESTS=OFF \
    -DQIV_BUILD_BENCH=OFF -DQIV_BUILD_PLUGINS=OFF -DQIV_BUILD_RENDER_TOOLS=OFF >"$log" 2>&1
status=$?
# The message is wrapped over several lines: read it as one.
if ((status != 0)) && tr -s ' \n' '  ' <"$log" | grep -q "does not apply"; then
    echo "ok: configure stops when line $line of $file differs"
    exit 0
fi
echo "FAIL: configure ended with status $status for a copy whose line $line of $file differs; it printed:"
sed 's/^/    /' "$log"
exit 1
