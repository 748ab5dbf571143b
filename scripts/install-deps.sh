#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test. Safe to run again.
set -eu
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  dpf-source libgl-dev libgl1-mesa-dri libx11-dev libxext-dev libxrandr-dev libxcursor-dev
  libdbus-1-dev libasound2-dev libpulse-dev librtaudio-dev libjack-jackd2-dev
  libflac-dev libmpg123-dev libstb-dev librubberband-dev libsamplerate0-dev libtag1-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  jackd2 xvfb xdotool x11-utils imagemagick
  sox flac lame mpg123 vorbis-tools rubberband-cli soundstretch time bc python3 python3-fonttools aubio-tools
  python3-numpy python3-mutagen id3v2
  dpkg-dev fakeroot file lintian patchelf xz-utils lilv-utils jalv ardour qtractor strace bash-completion man-db
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
# jackd2 asks about real-time priority; answer no without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
