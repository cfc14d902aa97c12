#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libegl-dev libgles-dev libgbm-dev
  nlohmann-json3-dev libspng-dev libbrotli-dev libcurl4-openssl-dev libsodium-dev libtbb-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg yt-dlp
  chromium xvfb xauth xdotool webkit2gtk-driver fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  minisign clang libclang-rt-14-dev iproute2 gdb
  # The desktop tests' drag source: a small GTK window that offers files as a file manager does.
  python3-gi gir1.2-gtk-3.0
  # What the web view needs to decode what users bring (H.264, AAC, ...): WebKitGTK only recommends these.
  gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-gl
  # The bench's session bus (dbus-run-session), as a desktop session has one.
  dbus-daemon
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from another Debian repository (with npm inside its package): test for the commands.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
if [ "$(id -u)" != 0 ]; then
  echo "missing Debian packages (run as root to install them): ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
