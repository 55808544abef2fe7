#!/usr/bin/env bash
# A session in Ardour (its headless Lua host, ardour7-lua) with every product in both formats,
# whose stored states are damaged before it is opened again:
#
#   ardour_session.sh <qiv_saved_state> {<product name> <short name> <VST3 bundle> <VST3 class ID>
#                                        <LV2 bundle> <LV2 URI> <parameter IDs, comma separated>}...
#
# The session gets a track per product and format, each instance's parameters set away from their
# defaults, and is saved. It is opened again as it was saved, and then five copies are damaged
# (every VST3 chunk with one bit of the framework's private-data size flipped; every LV2 state
# string with the size before its dot made -1; both; the first VST3 chunk, and every VST3 chunk,
# with a private section crafted to make the framework's reader work far out of proportion to its
# size) and each is opened in a fresh Ardour process. Every copy must open, list every instance,
# and, saved again, hold the default block for each damaged instance (a refused block changes
# nothing, and the plug-in starts at its defaults) and the block it was saved with for every other
# one. A copy with crafted sections must open in about the time the undamaged session takes.
#
# Exits 0 on success, 1 on failure and 77 (reported by CTest as skipped) when Ardour is not
# installed. Everything runs in a private temporary folder with its own home, settings and caches.

set -u -o pipefail

tool=${1:?qiv_saved_state}
shift
(($# > 0 && $# % 7 == 0)) || { echo "usage: $0 <qiv_saved_state> {7 values per product}..."; exit 2; }

lua_host=ardour7-lua
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for program in "$lua_host" "$scanner"; do
    if ! command -v "$program" >/dev/null 2>&1 && [[ ! -x $program ]]; then
        echo "SKIP: $program is not installed"
        exit 77
    fi
done

script=$(cd "$(dirname "$0")" && pwd)/ardour_session.lua
work=$(mktemp -d "${TMPDIR:-/tmp}/qiv-ardour.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Ardour looks for plug-ins, settings and caches under the home folder too: only ours count.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache TMPDIR=$work/tmp
export LV2_PATH=$work/lv2 VST3_PATH=$work/vst3
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$LV2_PATH" "$VST3_PATH"

# The instances, as the build step takes them, and the lines the reopened session must list.
instances=()
expected_listing=()
while (($# > 0)); do
    product=$1 short=$2 vst3=$3 class_id=$4 lv2=$5 uri=$6 parameters=$7
    shift 7
    for bundle in "$vst3" "$lv2"; do
        [[ -d $bundle ]] || { echo "FAIL: no bundle at $bundle"; exit 1; }
    done
    # The bundles' own names, not paths through their insides.
    vst3=$(cd "$vst3" && pwd) lv2=$(cd "$lv2" && pwd)
    # The headless host reads VST3 plug-ins only from the scanner's cache, which counts a bundle
    # newer than its entry as stale, and keeps whole seconds: the copies are dated back.
    cp -R "$vst3" "$VST3_PATH/"
    ln -s "$lv2" "$LV2_PATH/$(basename "$lv2")"
    instances+=("$short-vst3" VST3 "$class_id" "$parameters" "$short-lv2" LV2 "$uri" "$parameters")
    expected_listing+=("instance	$short-vst3	$product	$class_id" "instance	$short-lv2	$product	$uri")
done
find "$VST3_PATH" -exec touch -h -d '2 minutes ago' {} +
for bundle in "$VST3_PATH"/*.vst3; do
    LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
        timeout 60 "$scanner" "$bundle" >"$work/scan.txt" 2>&1
    grep -q "Found Plugin:" "$work/scan.txt" || { cat "$work/scan.txt"; fail "the scanner did not take $bundle"; }
done

# run_ardour <log> <arguments...>: the Lua host with a time limit; says how it ended.
run_ardour()
{
    local log=$1
    shift
    timeout -k 10 180 stdbuf -oL -eL "$lua_host" "$script" "$@" >"$log" 2>&1
    local status=$?
    if ((status == 0)) && [[ $(tail -n 1 "$log") == done ]]; then
        return 0
    fi
    if ((status == 124)); then
        fail "Ardour did not finish within 180 seconds"
    elif ((status > 128)); then
        fail "Ardour ended by signal $((status - 128)) (exit status $status)"
    else
        fail "Ardour ended with exit status $status"
    fi
    echo "    its last lines:"
    grep -v 'new MIDI buffer' "$log" | tail -n 15 | sed 's/^/    /'
    return 1
}

session=$work/saved
if ! run_ardour "$work/build.txt" build "$session" meters "${instances[@]}"; then
    fail "the session could not be built"
    exit 1
fi
pass "a session with ${#expected_listing[@]} instances saved"
# What is damaged below must have been stored with the parameters set, or a refused block and a
# block restored from the stored bytes could not be told apart.
"$tool" session "$session/meters.ardour" changed changed || fail "the saved session lacks the instances' changed parameters"

# reopen <label> <what the VST3 instances must hold> <what the LV2 ones must hold> <damage...>
# Sets opened to the seconds the session took to open, save and close.
reopen()
{
    local label=$1 vst3_block=$2 lv2_block=$3
    shift 3
    local copy=$work/${label// /-} damage
    opened=
    cp -R "$session" "$copy"
    for damage in "$@"; do
        case $damage in
            craft-vst3-*) "$tool" craft-vst3 "$copy/meters.ardour" "${damage#craft-vst3-}" ;;
            *) "$tool" "$damage" "$copy/meters.ardour" ;;
        esac || { fail "$label: $damage"; return; }
    done

    local log=$copy.txt started=$SECONDS
    run_ardour "$log" reopen "$copy" meters reopened || { fail "$label: the session did not open"; return; }
    opened=$((SECONDS - started))
    pass "$label: the session opens (in $opened s)"
    local line missing=0
    for line in "${expected_listing[@]}"; do
        grep -qxF -- "$line" "$log" || { fail "$label: not listed: ${line//	/ }"; missing=1; }
    done
    ((missing == 0)) && pass "$label: all ${#expected_listing[@]} instances listed"
    "$tool" session "$copy/reopened.ardour" "$vst3_block" "$lv2_block" || fail "$label: the reopened instances' states"
}

reopen "undamaged" changed changed
undamaged=${opened:-0}
reopen "VST3 chunks damaged" default changed damage-vst3
reopen "LV2 states damaged" changed default damage-lv2
reopen "all damaged" default default damage-vst3 damage-lv2

# Crafted sections: before the framework's readers were bounded, one of them kept Ardour from
# opening the session for minutes. Three times the undamaged session's time, and half a minute,
# allow for a loaded machine.
allowed=$((3 * undamaged + 30))
for which in first every; do
    [[ $which == first ]] && label="crafted private section in the first VST3 chunk" \
        || label="crafted private section in every VST3 chunk"
    [[ $which == first ]] && blocks=default-first || blocks=default
    reopen "$label" "$blocks" changed "craft-vst3-$which"
    if [[ -n $opened ]] && ((opened > allowed)); then
        fail "$label: the session took $opened s to open, the undamaged one $undamaged s"
    fi
done

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
