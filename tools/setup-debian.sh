#!/bin/sh
# Installs what building, running and testing tq70-remote needs on Debian 12 (run as root).
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build ccache pkg-config \
    qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-svg-dev libgl-dev \
    libusb-1.0-0-dev libbluetooth-dev libserialport-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    libeigen3-dev \
    locales xvfb xauth x11-utils imagemagick python3 python3-pyftpdlib >/dev/null
# A comma-decimal locale for the locale tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi
