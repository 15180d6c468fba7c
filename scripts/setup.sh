#!/usr/bin/env bash
# Installs the Debian packages that are missing, only those.
#   scripts/setup.sh run    what building and running the program and varnok-cli need
#   scripts/setup.sh package that and what making the Debian package needs
#   scripts/setup.sh test   all of that and what the tests, sanitizers, fuzzers and the package check need (default)
set -euo pipefail
RUN_PKGS=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n libsqlite3-dev
          fonts-liberation2 fonts-dejavu-core libxlsxwriter-dev libminizip-dev zlib1g-dev libpq-dev libpq5)
PACKAGE_PKGS=(dpkg-dev file)
TEST_PKGS=(libqt6sql6-sqlite sqlite3 libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
           poppler-utils imagemagick clang libclang-rt-14-dev locales fakeroot lintian
           python3-openpyxl postgresql-15 x11-utils)
case "${1:-test}" in
  run) PKGS=("${RUN_PKGS[@]}") ;;
  package) PKGS=("${RUN_PKGS[@]}" "${PACKAGE_PKGS[@]}") ;;
  test) PKGS=("${RUN_PKGS[@]}" "${PACKAGE_PKGS[@]}" "${TEST_PKGS[@]}") ;;
  *) echo "Использование: $0 [run|package|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  # The tests start throwaway clusters of their own: installing the server must not create and
  # start the system's cluster.
  if [[ " ${missing[*]} " == *" postgresql-15 "* ]] && [ ! -e /etc/postgresql-common/createcluster.conf ]; then
    $SUDO mkdir -p /etc/postgresql-common
    echo "create_main_cluster = false" | $SUDO tee /etc/postgresql-common/createcluster.conf >/dev/null
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The tests run under the Russian locale users have, and one workbook test under an English one:
# generate both when the system lacks them, so that the C library follows them as on a desktop.
if [ "${1:-test}" = test ]; then
  need=()
  locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' || need+=("ru_RU.UTF-8 UTF-8")
  locale -a 2>/dev/null | grep -qix 'en_US.utf8' || need+=("en_US.UTF-8 UTF-8")
  if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    for l in "${need[@]}"; do
      grep -qx "$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
    done
    $SUDO locale-gen >/dev/null
  fi
fi
