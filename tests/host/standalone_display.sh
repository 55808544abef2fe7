#!/usr/bin/env bash
# Starts a product's Standalone application with and without an X display:
#
#   standalone_display.sh <Standalone executable> <product name>
#
# Without a display (DISPLAY unset, DISPLAY naming a display that does not exist) it must say
# that it needs a graphical display and which display it tried (and why), end with its own exit
# status 69 (not a crash signal, not hanging) and create no file at all, not even the framework's settings under ~/.config. With a
# display (a private Xvfb, when installed) it must start and keep running. Every run gets a
# private home, configuration and temporary folder, so nothing of the user's is read or written.

set -u -o pipefail

app=${1:?Standalone executable}
product=${2:?product name}
[[ -x $app ]] || { echo "FAIL: no executable at $app"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qiv-standalone.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# run <label> <env assignments...>: the application in a clean environment and empty folders;
# sets status and out (its stdout and stderr together), and lists in created what it left behind.
run()
{
    local label=$1
    shift
    local root=$work/$label
    mkdir -p "$root/home" "$root/config" "$root/tmp"
    out=$root/output.txt
    env -i PATH="$PATH" HOME="$root/home" XDG_CONFIG_HOME="$root/config" TMPDIR="$root/tmp" "$@" \
        timeout -s KILL 30 "$app" >"$out" 2>&1
    status=$?
    created=$(cd "$root" && find home config tmp -mindepth 1)
}

# expectNoDisplay <label> <what the message says was tried> <env assignments...>
expectNoDisplay()
{
    local label=$1 tried=$2
    shift 2
    run "$label" "$@"
    if [[ $status -eq 69 ]]; then
        pass "$label: exit status 69"
    elif [[ $status -ge 128 ]]; then
        fail "$label: ended by signal $((status - 128)) (exit status $status)"
    else
        fail "$label: exit status $status, not 69"
    fi
    if grep -q "^$product needs a graphical display" "$out" && grep -q "ssh -X" "$out"; then
        pass "$label: says that it needs a display"
    else
        fail "$label: no message about the display; it printed:"
        sed 's/^/    /' "$out"
    fi
    if grep -qF "needs a graphical display, and none can be opened here ($tried)." "$out"; then
        pass "$label: says ($tried)"
    else
        fail "$label: does not say ($tried); it printed:"
        sed 's/^/    /' "$out"
    fi
    if [[ -z $created ]]; then
        pass "$label: created no file"
    else
        fail "$label: created files:"
        sed 's/^/    /' <<< "$created"
    fi
}

expectNoDisplay "DISPLAY=:99999" "DISPLAY=:99999" DISPLAY=:99999
# With DISPLAY unset or empty the framework opens display :0, so these cases mean "no display"
# only where no display :0 runs.
if [[ -e /tmp/.X11-unix/X0 ]]; then
    echo "note: display :0 exists here; the runs with DISPLAY unset and empty are left out"
else
    expectNoDisplay "DISPLAY unset" "DISPLAY is not set, so :0.0 was tried"
    expectNoDisplay "DISPLAY empty" "DISPLAY is empty, so :0.0 was tried" DISPLAY=
fi

# With a display the check must let the application start: still running after 5 seconds.
if command -v xvfb-run >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1; then
    root=$work/xvfb
    mkdir -p "$root/home" "$root/config" "$root/tmp"
    env -i PATH="$PATH" HOME="$root/home" XDG_CONFIG_HOME="$root/config" TMPDIR="$root/tmp" \
        xvfb-run -a timeout 5 "$app" >"$root/output.txt" 2>&1
    status=$?
    if [[ $status -eq 124 ]]; then
        pass "under Xvfb: still running after 5 seconds"
    else
        fail "under Xvfb: ended with exit status $status; it printed:"
        sed 's/^/    /' "$root/output.txt"
    fi
else
    echo "note: Xvfb is not installed; the run with a display is left out"
fi

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
