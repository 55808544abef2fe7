#!/usr/bin/env bash
# Loads a built product in hosts that share no code with the framework's wrappers:
#
#   independent_hosts.sh lv2info      <LV2 bundle> <URI> <product name>
#   independent_hosts.sh jalv         <LV2 bundle> <URI> <product name> <parameter ID>...
#   independent_hosts.sh vst3-scanner <VST3 bundle> <expected class ID> <product name>
#
# Exits 0 on success, 1 on failure and 77 (reported by CTest as skipped) when the host program
# is not installed. Everything runs in a private temporary folder with its own JACK server
# name, so parallel runs do not meet, and every background process is stopped on exit.

set -u -o pipefail

mode=${1:?mode}
bundle=${2:?bundle}
ident=${3:?URI or class ID}
product=${4:?product name}
parameters=("${@:5}")

work=$(mktemp -d "${TMPDIR:-/tmp}/qiv-hosts.XXXXXX") || exit 1
background_pids=()

cleanup()
{
    local pid
    for pid in "${background_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

need()
{
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1 && [[ ! -x $tool ]]; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

expect_in()
{
    local file=$1 pattern=$2 what=$3
    if grep -qE -- "$pattern" "$file"; then pass "$what"; else fail "$what (no match for /$pattern/)"; fi
}

[[ -d $bundle ]] || { echo "FAIL: no bundle at $bundle"; exit 1; }
bundle=$(cd "$bundle" && pwd)   # hosts want the bundle's own name, not a path through its inside

# Hosts look for plug-ins and settings under $HOME too; a user's installed copy must not count.
export HOME=$work/home
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# Only the folder holding the bundle under test.
export LV2_PATH=$work/lv2
mkdir -p "$LV2_PATH"
ln -s "$bundle" "$LV2_PATH/$(basename "$bundle")"

case $mode in
lv2info)
    need lv2ls lv2info
    # lilv names a plug-in's class only from the class definitions of the LV2 core vocabulary,
    # so that bundle goes on LV2_PATH too (the build passes the framework's copy).
    core=${QIV_LV2_CORE_BUNDLE:-}
    [[ -f $core/manifest.ttl ]] || { echo "FAIL: no LV2 core bundle at '$core' (QIV_LV2_CORE_BUNDLE)"; exit 1; }
    ln -s "$core" "$LV2_PATH/lv2core.lv2"
    out=$work/lv2info.txt
    timeout 30 lv2ls >"$work/lv2ls.txt" 2>&1 || fail "lv2ls exited with $?"
    expect_in "$work/lv2ls.txt" "^${ident}\$" "lv2ls lists $ident"

    if timeout 30 lv2info "$ident" >"$out" 2>&1; then pass "lv2info exits 0"; else fail "lv2info exited with $?"; fi
    cat "$out"
    expect_in "$out" "^[[:space:]]*Name:[[:space:]]+${product}\$" "name"
    expect_in "$out" "^[[:space:]]*Author:[[:space:]]+Qivzindrel\$" "author"
    # The e-mail is a mailto: URI (a bare address would be read as a file next to the bundle),
    # and a meter is classed as an analyser.
    expect_in "$out" "^[[:space:]]*Author Email:[[:space:]]+mailto:support@meters\.qivzindrel\.example\$" "author e-mail as mailto:"
    expect_in "$out" "^[[:space:]]*Class:[[:space:]]+Analyser( Plugin)?\$" "class Analyser"
    for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
        expect_in "$out" "Symbol:[[:space:]]+${port}\$" "port $port"
    done
    [[ $(grep -c 'lv2core#AudioPort' "$out") == 4 ]] && pass "four audio ports" || fail "not exactly four audio ports"
    # lilv does not print the version; hosts read it as minor/micro version from the bundle.
    expect_in "$bundle/dsp.ttl" 'lv2:minorVersion 0 ;' "minor version 0"
    expect_in "$bundle/dsp.ttl" 'lv2:microVersion 1 ;' "micro version 1"
    expect_in "$bundle/dsp.ttl" 'doap:revision "2\.0\.1"' "release 2.0.1"
    ;;

jalv)
    need jackd jack_wait jack_lsp jack_connect jalv
    export JACK_DEFAULT_SERVER=qiv-host-$$-$RANDOM
    export JACK_NO_AUDIO_RESERVATION=1
    client=qiv-$$
    # A jalv that died early must turn into a failed check, not a SIGPIPE of this script.
    trap '' PIPE

    # Each background program carries its own time limit, so that even a run killed without a
    # chance to clean up (SIGKILL from a test driver) leaves nothing running for long.
    timeout -k 5 60 jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.txt" 2>&1 &
    background_pids+=($!)
    if ! timeout 15 jack_wait -w -t 10 >/dev/null 2>&1; then
        cat "$work/jackd.txt"
        fail "JACK server $JACK_DEFAULT_SERVER did not start"
        exit 1
    fi

    # jalv reads console commands from stdin and exits cleanly at end of input: keep a pipe
    # open on fd 3 while it runs, and close it to end the session.
    mkfifo "$work/commands"
    timeout -k 5 50 jalv -n "$client" -x "$ident" <"$work/commands" >"$work/jalv.txt" 2>&1 &
    jalv_pid=$!
    background_pids+=($jalv_pid)
    exec 3>"$work/commands"

    # Wait for the client's ports, then feed it the dummy capture and let it run.
    for _ in $(seq 50); do
        jack_lsp 2>/dev/null | grep -q "^$client:audio_out_2\$" && break
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.2
    done
    jack_lsp >"$work/ports.txt" 2>&1
    for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
        expect_in "$work/ports.txt" "^$client:$port\$" "JACK port $port"
    done
    jack_connect system:capture_1 "$client:audio_in_1" && jack_connect system:capture_2 "$client:audio_in_2" \
        && jack_connect "$client:audio_out_1" system:playback_1 && jack_connect "$client:audio_out_2" system:playback_2 \
        && pass "ports connected" || fail "could not connect the ports"

    echo controls >&3
    sleep 2
    kill -0 "$jalv_pid" 2>/dev/null && pass "still running after 2 s" || fail "jalv stopped early"

    exec 3>&-
    status=timeout
    for _ in $(seq 100); do
        if ! kill -0 "$jalv_pid" 2>/dev/null; then
            wait "$jalv_pid"
            status=$?
            break
        fi
        sleep 0.1
    done
    cat "$work/jalv.txt"
    [[ $status == 0 ]] && pass "jalv exits cleanly at end of input" || fail "jalv exit status: $status"
    expect_in "$work/jalv.txt" "^Plugin:[[:space:]]+${ident}\$" "jalv instantiated $ident"
    expect_in "$work/jalv.txt" "^Sample rate:[[:space:]]+48000 Hz" "runs at 48 kHz"
    expect_in "$work/jalv.txt" "^Exiting\.\.\.\$" "orderly shutdown"
    # The product's parameters, at their defaults, as jalv's "controls" command lists them.
    ((${#parameters[@]} > 0)) || fail "no parameters given to look for"
    for parameter in "${parameters[@]}"; do
        expect_in "$work/jalv.txt" "${parameter} = 0\.0+\$" "$parameter listed at 0"
    done
    ;;

vst3-scanner)
    scanner=/usr/lib/ardour7/ardour-vst3-scanner
    need "$scanner"
    out=$work/scan.txt
    # The scanner exits 0 even when it cannot load a bundle; only its report says so.
    LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
        timeout 60 "$scanner" -v "$bundle" >"$out" 2>&1 || fail "scanner exited with $?"
    cat "$out"
    expect_in "$out" "Found Plugin: ${product}\$" "scanner found the plug-in"
    info=$(grep -o '<VST3Info [^>]*>' "$out")
    for attr in "uid=\"${ident}\"" "name=\"${product}\"" 'vendor="Qivzindrel"' 'version="2.0.1"' \
                'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
        [[ $info == *"$attr"* ]] && pass "$attr" || fail "scanner's VST3Info lacks $attr"
    done
    ;;

*)
    echo "unknown mode: $mode"
    exit 2
    ;;
esac

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
