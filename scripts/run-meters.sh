#!/usr/bin/env bash
# Builds the meters, installs the plug-ins for the current user (VST3 in ~/.vst3, LV2 in ~/.lv2)
# and starts one product's Standalone application (Qiv Brolt unless another is named).
#
#   scripts/run-meters.sh [brolt|tessil|gaskel|ondrel]
#
# Without a reachable X display (e.g. over ssh without X forwarding) it installs the plug-ins,
# says where the Standalone applications are and exits with 0 without starting one.
set -euo pipefail
cd "$(dirname "$0")/.."

product=${1:-brolt}
case "$product" in
    brolt | tessil | gaskel | ondrel) ;;
    *)
        echo "usage: $0 [brolt|tessil|gaskel|ondrel]" >&2
        exit 2
        ;;
esac
Product=${product^}

# Whether the X display in $DISPLAY accepts connections: a local display through its socket, a
# remote or forwarded one (host:n) through its TCP port. The Standalone cannot open a window
# otherwise.
displayReachable()
{
    local display=${DISPLAY:-}
    [ -n "$display" ] || return 1
    local host=${display%:*} number=${display##*:}
    number=${number%%.*}
    [[ $number =~ ^[0-9]+$ ]] || return 1
    if [ -z "$host" ] || [ "$host" = unix ]; then
        [ -S "/tmp/.X11-unix/X$number" ]
    else
        (exec 3<> "/dev/tcp/$host/$((6000 + number))") 2> /dev/null
    fi
}

# Only what the plug-ins need, in a build folder of its own: the test build (build/) keeps its
# own options and cache, and neither run reconfigures the other.
scripts/install-packages.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIV_BUILD_TESTS=OFF -DQIV_BUILD_BENCH=OFF
cmake --build build-run --parallel "$(nproc)"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
for name in Brolt Tessil Gaskel Ondrel; do
    artefacts=build-run/${name,,}/Qiv${name}_artefacts/Release
    rm -rf "$HOME/.vst3/Qiv $name.vst3" "$HOME/.lv2/Qiv $name.lv2"
    cp -R "$artefacts/VST3/Qiv $name.vst3" "$HOME/.vst3/"
    cp -R "$artefacts/LV2/Qiv $name.lv2" "$HOME/.lv2/"
    echo "Installed Qiv $name to ~/.vst3 and ~/.lv2"
done

standalone="build-run/$product/Qiv${Product}_artefacts/Release/Standalone/Qiv $Product"
if ! displayReachable; then
    echo
    echo "The plug-ins are installed. The Standalone application needs a graphical display, and"
    echo "none is reachable here (DISPLAY=${DISPLAY:-<not set>}), so none was started."
    echo "From a desktop session, start one with 'scripts/run-meters.sh [brolt|tessil|gaskel|ondrel]',"
    echo "or run it directly:"
    for name in Brolt Tessil Gaskel Ondrel; do
        echo "  build-run/${name,,}/Qiv${name}_artefacts/Release/Standalone/Qiv $name"
    done
    exit 0
fi

# Qiv Brolt's and Qiv Tessil's windows hold the settings that Qiv Gaskel and Qiv Ondrel follow.
exec "$standalone"
