#!/usr/bin/env bash
# Installs the Debian 12 packages one set of tasks needs (as root, or through sudo):
#   scripts/install-packages.sh run    building and running the plug-ins and the Standalone meter
#                                      (xdg-open, from xdg-utils, opens the user manual)
#   scripts/install-packages.sh test   all of that, plus the test and benchmark libraries, the
#                                      sanitizer and fuzzing compiler, and the hosts the tests load
#                                      the plug-ins in
set -euo pipefail

run_packages=(
    cmake ninja-build g++ pkg-config ccache patch
    juce-modules-source
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev fonts-dejavu-core
    xdg-utils
)
test_packages=(
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth jackd2 jalv lilv-utils ardour
)

case "${1:-}" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
