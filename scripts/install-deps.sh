#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Quick when all are present.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  libpugixml-dev libexpat1-dev libsqlite3-dev libsodium-dev libicu-dev nlohmann-json3-dev
  unixodbc unixodbc-dev tdsodbc libsqliteodbc freetds-bin
  libxcb1-dev xvfb xauth xclip xdotool x11-utils imagemagick openbox
  fonts-dejavu-core python3 python3-jsonschema tmux
  clang libclang-rt-14-dev clang-format-14 clang-tidy-14
  ansible systemd
  librsvg2-bin dpkg-dev file lintian desktop-file-utils man-db
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root: run this script as root, or install sudo, or run" >&2
      echo "  apt-get install ${missing[*]}" >&2
      echo "as root, then run the command again as yourself." >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  # sudo clears the environment: the setting reaches apt-get through env.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
