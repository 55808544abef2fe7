#!/usr/bin/env bash
# Builds the meters, installs the plug-ins for the current user (VST3 in ~/.vst3, LV2 in ~/.lv2)
# and starts the Standalone meter.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the plug-ins need, in a build folder of its own: the test build (build/) keeps its
# own options and cache, and neither run reconfigures the other.
scripts/install-packages.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIV_BUILD_TESTS=OFF -DQIV_BUILD_BENCH=OFF
cmake --build build-run --parallel "$(nproc)"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
for product in Brolt Tessil Gaskel Ondrel; do
    artefacts=build-run/${product,,}/Qiv${product}_artefacts/Release
    rm -rf "$HOME/.vst3/Qiv $product.vst3" "$HOME/.lv2/Qiv $product.lv2"
    cp -R "$artefacts/VST3/Qiv $product.vst3" "$HOME/.vst3/"
    cp -R "$artefacts/LV2/Qiv $product.lv2" "$HOME/.lv2/"
    echo "Installed Qiv $product to ~/.vst3 and ~/.lv2"
done

# Qiv Brolt's window holds the settings that Qiv Gaskel follows.
exec "build-run/brolt/QivBrolt_artefacts/Release/Standalone/Qiv Brolt"
