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

artefacts=build-run/brolt/QivBrolt_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Qiv Brolt.vst3" "$HOME/.lv2/Qiv Brolt.lv2"
cp -R "$artefacts/VST3/Qiv Brolt.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Qiv Brolt.lv2" "$HOME/.lv2/"
echo "Installed Qiv Brolt to ~/.vst3 and ~/.lv2"

exec "$artefacts/Standalone/Qiv Brolt"
