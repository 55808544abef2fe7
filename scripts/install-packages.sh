#!/usr/bin/env bash
# Installs what building and testing the meters needs on Debian 12 (as root, or through sudo).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev fonts-dejavu-core
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth jackd2 jalv lilv-utils ardour
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
