#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
PKGS=(g++ cmake ninja-build pkg-config qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n
      libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
      fonts-liberation2 fonts-dejavu-core poppler-utils imagemagick clang libclang-rt-14-dev
      locales)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
