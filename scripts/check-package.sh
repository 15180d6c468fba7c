#!/usr/bin/env bash
# Checks the Debian package made in a build folder (default build/): its fields and dependencies,
# that it holds exactly the files it should, that they work when unpacked into a scratch root,
# and that lintian finds no error.
set -euo pipefail
export LC_ALL=C.UTF-8
BUILD="${1:-build}"
VERSION=$("$BUILD/src/app/varnok" --version | sed -n 's/^varnok //p')
DEB="$BUILD/varnok_${VERSION}_$(dpkg --print-architecture).deb"
fail() { echo "ОШИБКА пакета: $*" >&2; exit 1; }
[ -f "$DEB" ] || fail "нет файла $DEB"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = varnok ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version), а программа говорит $VERSION"
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libsqlite3-0 libpq5 libxlsxwriter4 fonts-liberation2; do
  grep -qxF "$dep" <<<"$names" || fail "в Depends нет $dep: $depends"
done
grep -q qt6-translations-l10n <<<"$(field Recommends)" || fail "в Recommends нет qt6-translations-l10n"

# Exactly these files, nothing more (a stray install rule would ship a test or a header).
expected=(
  usr/bin/varnok usr/bin/varnok-cli
  usr/share/applications/varnok.desktop
  usr/share/doc/varnok/changelog.gz usr/share/doc/varnok/copyright
  usr/share/man/man1/varnok.1.gz usr/share/man/man1/varnok-cli.1.gz)
sizes=(16 22 24 32 48 64 128 256)
for n in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${n}x${n}/apps/varnok.png"); done
actual=$(dpkg-deb --fsys-tarfile "$DEB" | tar -t | sed 's|^\./||' | grep -v '/$' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$want" ] || fail "состав пакета не тот:
$(diff <(echo "$want") <(echo "$actual") || true)"

ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
dpkg -x "$DEB" "$ROOT"
echo "Пакет $DEB, распакованный во временный корень:"
(cd "$ROOT" && find . -type f | sort | sed 's|^\./|  /|')

[ "$("$ROOT/usr/bin/varnok" --version)" = "varnok $VERSION" ] || fail "varnok --version"
[ "$("$ROOT/usr/bin/varnok-cli" --version)" = "varnok-cli $VERSION" ] || fail "varnok-cli --version"
# The stripped tool still does its work: a new database passes its own check.
export VARNOK_DB="$ROOT/db"
mkdir "$VARNOK_DB"
"$ROOT/usr/bin/varnok-cli" init >/dev/null || fail "varnok-cli init"
"$ROOT/usr/bin/varnok-cli" check >/dev/null || fail "varnok-cli check"

desktop="$ROOT/usr/share/applications/varnok.desktop"
for line in 'Type=Application' 'Exec=varnok' 'Icon=varnok' 'Categories=Office;Finance;'; do
  grep -qxF "$line" "$desktop" || fail "в varnok.desktop нет строки $line"
done
for key in Name Comment; do
  grep -Pq "^$key=.*\p{Cyrillic}" "$desktop" || fail "в varnok.desktop нет русского $key"
done

for n in "${sizes[@]}"; do
  png="$ROOT/usr/share/icons/hicolor/${n}x${n}/apps/varnok.png"
  file -b "$png" | grep -q "^PNG image data, $n x $n," || fail "значок $n: $(file -b "$png")"
  # A blank or one-colour square would mean the picture was not drawn.
  colours=$(identify -format '%k' "$png")
  [ "$colours" -ge 16 ] || fail "значок $n: всего $colours цветов"
done

for page in varnok varnok-cli; do
  man="$ROOT/usr/share/man/man1/$page.1.gz"
  gzip -t "$man" || fail "$page.1.gz не сжат gzip"
  zcat "$man" | grep -q "^\.TH ${page^^} 1 .*$VERSION" || fail "$page(1): нет заголовка с версией $VERSION"
done
grep -q '^Copyright:' "$ROOT/usr/share/doc/varnok/copyright" || fail "copyright без строки Copyright:"

lintian --fail-on error "$DEB" 2> >(grep -v 'root privileges' >&2) || fail "lintian нашёл ошибки"
echo "Пакет проверен: $DEB"
