#!/usr/bin/env bash
# Starts a product's Standalone application with damaged settings files, on a private Xvfb:
#
#   standalone_settings.sh <Standalone executable> <product name> <qiv_saved_state> <qiv_x11_window>
#
# The framework's Standalone keeps its settings in ~/.config/<product name>.settings, the
# plug-in's state as "filterState" in the framework's text form of a block ("<size>.<text>"),
# and reads that file with the framework's XML reader at every start. For each damaged file
# below (a damaged filterState, a damaged file, or a file crafted to make a reader work without
# bound) the application must start and open its window, and when the window is closed as a user
# closes it (the window manager's close
# message), quit and save a settings file that parses, whose filterState is the meter's block
# with every parameter at its default. A sound filterState with the parameters changed must come
# back exactly. Every start gets a private home, configuration and temporary folder.
#
# Exits 0 on success, 1 on failure and 77 (reported by CTest as skipped) when Xvfb is not
# installed.

set -u -o pipefail

app=${1:?Standalone executable}
product=${2:?product name}
tool=${3:?qiv_saved_state}
window=${4:?qiv_x11_window}
[[ -x $app ]] || { echo "FAIL: no executable at $app"; exit 1; }

# All starts share one display. The window's close message only works when the window-manager
# atoms exist before the application starts (see tests/tools/X11Window.cpp); -noreset keeps them
# on the server between the clients.
if [[ -z ${QIV_ON_PRIVATE_XVFB:-} ]]; then
    if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
        echo "SKIP: Xvfb is not installed"
        exit 77
    fi
    QIV_ON_PRIVATE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qiv-standalone-settings.XXXXXX") || exit 1
app_pid=
cleanup()
{
    [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

"$window" find "$product" >/dev/null 2>&1   # creates the window-manager atoms
(($? == 2)) && { echo "FAIL: the display cannot be opened"; exit 1; }

# start <label> <expected block: default|changed> <settings file to start with, or "">
# Sets root to the start's folder; its settings file is $root/home/.config/<product>.settings.
start()
{
    local label=$1 expected=$2 settings=$3
    root=$work/start-$((++starts))
    mkdir -p "$root/home/.config" "$root/config" "$root/tmp"
    local file="$root/home/.config/$product.settings"
    [[ -n $settings ]] && cp "$settings" "$file"

    # The application needs about 160 MB of address space. With at most 1 GB, a few characters of
    # settings that make it reserve far more fail here as they would on a machine short of memory.
    (
        ulimit -v 1048576
        exec env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$root/home" \
            XDG_CONFIG_HOME="$root/config" TMPDIR="$root/tmp" "$app" >"$root/output.txt" 2>&1
    ) &
    app_pid=$!

    local i shown=0
    for ((i = 0; i < 300; i++)); do
        "$window" find "$product" && { shown=1; break; }
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ((shown)); then
        pass "$label: its window opens"
    elif kill -0 "$app_pid" 2>/dev/null; then
        fail "$label: no window within 30 seconds"
    else
        fail "$label: ended before its window opened"
    fi

    # Closed as a user would; the message is sent again every two seconds, in case the first one
    # came before the window listened.
    local quit=0
    for ((i = 0; i < 300; i++)); do
        kill -0 "$app_pid" 2>/dev/null || { quit=1; break; }
        ((i % 20 == 0)) && "$window" close "$product"
        sleep 0.1
    done
    ((quit)) || kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid"
    local status=$?
    app_pid=
    if ((status == 0)); then
        pass "$label: quits when its window is closed"
    else
        if ((! quit)); then
            fail "$label: still running 30 seconds after its window was closed; it printed:"
        elif ((status > 128)); then
            fail "$label: ended by signal $((status - 128)) (exit status $status); it printed:"
        else
            fail "$label: ended with exit status $status; it printed:"
        fi
        sed 's/^/    /' "$root/output.txt"
        return
    fi
    "$tool" settings "$product" "$file" "$expected" | while IFS= read -r line; do echo "$label: $line"; done \
        || failures=$((failures + 1))
}

# A settings file holding just the given filterState, as the application writes it.
with_filter_state()
{
    local file=$work/filter-state.settings
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' \
        "$1" >"$file"
    echo "$file"
}

# random_text <characters> <n>: sets random to n pseudo-random characters from the set, the same
# ones at every run (the seed below; drawn in this shell, as a subshell may draw others).
random_text()
{
    local set=$1 n=$2 i
    random=
    for ((i = 0; i < n; i++)); do random+=${set:RANDOM % ${#set}:1}; done
}
RANDOM=27

starts=0
changed=$("$tool" block "$product" changed) || { echo "FAIL: no block of $product"; exit 1; }
[[ $changed =~ ^[0-9]+\.[^.]+ ]] || { echo "FAIL: '$changed' is not a block's text form"; exit 1; }
size=${changed%%.*} text=${changed#*.}
base64_set='.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'

start "no settings file" default ""
start "its own filterState, parameters changed" changed "$(with_filter_state "$changed")"
own_file=$root/home/.config/$product.settings   # a whole file as the application writes it

# Damaged filterState values: the block's size and its text disagree, or are no block at all.
random_text "$base64_set" 120
random_value=$random
random_size=$((RANDOM * RANDOM))
random_text "$base64_set" 60
while IFS='|' read -r label value; do
    start "filterState $label" default "$(with_filter_state "$value")"
done <<EOF
of a negative size|-1.AAAAAAAAAAAAAAAA
of an oversized size|2000000000.AAAA
of a size smaller than its text|4.$text
cut short|${changed:0:${#changed} / 2}
cut inside its size|${changed:0:1}
of random text|$random_value
of random text after a random size|$random_size.$random
EOF

# Damaged files: the framework's XML reader (or its reader of the binary form, for a file
# starting with that form's mark) meets them before any value is read.
cut_file=$work/cut.settings
head -c "$(($(wc -c <"$own_file") / 2))" "$own_file" >"$cut_file"
start "settings file cut short" default "$cut_file"

random_file=$work/random.settings
for ((i = 0; i < 4096; i++)); do
    printf -v byte '\\x%02x' $((RANDOM % 256))
    printf "$byte"
done >"$random_file"
start "settings file of random bytes" default "$random_file"

entity_file=$work/entity.settings
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="&#x\0\xff\xff\xff' >"$entity_file"
start "settings file ending in an unfinished character reference" default "$entity_file"

binary_file=$work/binary.settings
{
    printf 'PROP\xff\xff\xff\x7f'
    printf 'filterState\0%s\0' "-1.AAAAAAAAAAAAAAAA"
    random_text "$base64_set" 100
    printf "%s" "$random"
} >"$binary_file"
start "binary settings file with a negative size and a huge count" default "$binary_file"

# Crafted files: each makes one of the framework's readers work without bound, or recurse until
# the stack runs out, unless that reader is bounded. The reader takes the name of an entity inside
# another's text from a place that depends on the entity's place in the DTD: the entities below
# are spelt so that it finds the names intended (a of itself; a of b and b of a).
xml_header='<?xml version="1.0" encoding="UTF-8"?>'
crafted() # crafted <name> <text>: the text as a file of that name; prints its path
{
    printf '%s' "$2" >"$work/$1.settings"
    echo "$work/$1.settings"
}
properties_with() # properties_with <DOCTYPE line> <VALUE elements>
{
    printf '%s\n%s\n<PROPERTIES>\n%s\n</PROPERTIES>\n' "$xml_header" "$1" "$2"
}
mute_of() { printf '  <VALUE name="shouldMuteInput" val="%s"/>' "$1"; }
nested=$(printf '<a>%.0s' {1..50000})$(printf '</a>%.0s' {1..50000})
many_names=$(for ((i = 0; i < 100000; i++)); do printf '<VALUE name="n%d" val="1"/>' "$i"; done)
mask=$(printf '10%.0s' {1..200000})

start "settings file with an entity of itself" default \
    "$(crafted self-entity "$(properties_with '<!DOCTYPE PROPERTIES [<!ENTITY a "&Xa;">]>' "$(mute_of '&a;')")")"
start "settings file with two entities of each other" default \
    "$(crafted mutual-entities "$(properties_with $'<!DOCTYPE PROPERTIES [\n<!ENTITY a "&Xb;">\n<!ENTITY b "&XXXXa;">\n]>' "$(mute_of '&a;')")")"
start "settings file with an external DTD naming /dev/zero" default \
    "$(crafted external-dtd "$(properties_with '<!DOCTYPE PROPERTIES SYSTEM "/dev/zero">' "$(mute_of '&u;')")")"
start "settings file with a value of 50000 nested elements" default \
    "$(crafted nested "$(properties_with '' "  <VALUE name=\"audioSetup\">$nested</VALUE>")")"
start "settings file with a processing instruction inside a value's text" default \
    "$(crafted instruction "$(properties_with '' '  <VALUE name="x">a<?p?>b</VALUE>')")"
start "settings file ending in a character reference" default \
    "$(crafted reference-at-end "$(printf '%s\n<PROPERTIES>\n  <VALUE name="x" val="&#x' "$xml_header")")"
start "settings file with a ten-digit exponent in the sample rate" default \
    "$(crafted exponent "$(properties_with '' '  <VALUE name="audioSetup"><DEVICESETUP deviceType="ALSA" audioDeviceRate="1e9999999999"/></VALUE>')")"
start "settings file of 100000 distinct names" default \
    "$(crafted many-names "$(properties_with '' "$many_names")")"
start "settings file with a channel mask of 400000 digits" default \
    "$(crafted channel-mask "$(properties_with '' "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\" audioDeviceInChans=\"$mask\" audioDeviceOutChans=\"$mask\"/></VALUE>")")"
compressed_file=$work/compressed.settings
"$tool" compressed-settings "$compressed_file" 1073741824 || fail "no compressed settings file written"
start "compressed settings file inflating to a gigabyte" default "$compressed_file"

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
