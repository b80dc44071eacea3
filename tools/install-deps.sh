#!/bin/sh
# Installs, once, every Debian package the build, the programs and the tests need.
# Idempotent: when everything is present it only runs dpkg-query and exits.
set -eu

PACKAGES="
build-essential
cmake
ninja-build
pkg-config
qt6-base-dev
qt6-base-dev-tools
qt6-translations-l10n
libqt6opengl6-dev
libgl-dev
zlib1g-dev
libgtest-dev
libgmock-dev
googletest
libbenchmark-dev
libicu-dev
unicode-data
python3
python3-protobuf
unzip
zip
util-linux
tzdata
poppler-utils
imagemagick
icc-profiles-free
fonts-dejavu-core
fonts-dejavu-extra
fonts-liberation2
python3-fonttools
xkb-data
x11proto-dev
xvfb
xauth
openbox
xdotool
x11-utils
clang-14
libclang-rt-14-dev
mingw-w64-common
"

missing=""
for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "install-deps: installing:$missing"
SUDO=""
if [ "$(id -u)" != "0" ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
