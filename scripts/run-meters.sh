#!/usr/bin/env bash
# Builds the meters, installs the plug-ins for the current user (VST3 in ~/.vst3, LV2 in ~/.lv2)
# and starts one product's Standalone application (Qiv Brolt unless another is named).
#
#   scripts/run-meters.sh [brolt|tessil|gaskel|ondrel]
#
# Without an X display (e.g. over ssh without X forwarding) the Standalone says that it needs
# one; the script then prints the commands that start the Standalone applications and exits
# with 0.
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

# Qiv Brolt's and Qiv Tessil's windows hold the settings that Qiv Gaskel and Qiv Ondrel follow.
# The application itself finds out whether a display can be opened: without one it says so and
# ends with exit status 69, having touched nothing.
standalone="build-run/$product/Qiv${Product}_artefacts/Release/Standalone/Qiv $Product"
status=0
"./$standalone" || status=$?
if [ "$status" -eq 69 ]; then
    echo
    echo "The plug-ins are installed. On the desktop (or over ssh -X), start a Standalone with"
    echo "'scripts/run-meters.sh [brolt|tessil|gaskel|ondrel]', or directly:"
    for name in Brolt Tessil Gaskel Ondrel; do
        printf '  %q\n' "$PWD/build-run/${name,,}/Qiv${name}_artefacts/Release/Standalone/Qiv $name"
    done
    exit 0
fi
exit "$status"
