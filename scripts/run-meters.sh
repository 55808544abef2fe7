#!/usr/bin/env bash
# Builds the meters, installs the plug-ins for the current user (VST3 in ~/.vst3, LV2 in ~/.lv2)
# and starts the Standalone meter.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"

artefacts=build/brolt/QivBrolt_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Qiv Brolt.vst3" "$HOME/.lv2/Qiv Brolt.lv2"
cp -R "$artefacts/VST3/Qiv Brolt.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Qiv Brolt.lv2" "$HOME/.lv2/"
echo "Installed Qiv Brolt to ~/.vst3 and ~/.lv2"

exec "$artefacts/Standalone/Qiv Brolt"
