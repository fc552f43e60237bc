#!/usr/bin/env bash
# Installs everything Ortivex needs to build, test and run on Debian 12.
# Run as root. Idempotent: packages already present are skipped.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh must run as root (try: sudo $0)" >&2
    exit 1
fi

PACKAGES=(
    cmake ninja-build ccache g++ lld pkg-config
    qt6-base-dev qt6-declarative-dev libqt6opengl6-dev qt6-svg-dev qt6-webengine-dev
    qt6-httpserver-dev qt6-websockets-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-dialogs
    qml6-module-qtqml-workerscript
    libvtk9-dev libcgal-dev libeigen3-dev libgmp-dev libmpfr-dev qtkeychain-qt6-dev
    libsodium-dev libtbb-dev libgl-dev libgl1-mesa-dri
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-inter fonts-dejavu-core poppler-utils imagemagick
    zip unzip openssl file
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps.sh: all ${#PACKAGES[@]} packages are already installed."
    exit 0
fi

echo "install-deps.sh: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
for pkg in "${missing[@]}"; do
    if ! apt-cache show "$pkg" >/dev/null 2>&1; then
        echo "install-deps.sh: package '$pkg' cannot be found in the configured Debian sources." >&2
        exit 1
    fi
done
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
    echo "install-deps.sh: apt-get could not install: ${missing[*]}" >&2
    exit 1
fi
echo "install-deps.sh: done."
