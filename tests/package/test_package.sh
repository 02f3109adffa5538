#!/usr/bin/env bash
# The Debian package: built with cpack from the build folder, its file list
# and dependencies checked, installed with dpkg -i, the installed program and
# manual page used, the example units verified when systemd-analyze is there.
# The package is removed again at the end. Needs root.
set -euo pipefail
build=$1
version=$2
fail() { echo "package test: $*" >&2; exit 1; }

cd "$build"
rm -f dvkplxmail_*.deb
cpack -G DEB >/dev/null || fail "cpack failed"
deb=dvkplxmail_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
expected="./usr/bin/DvkPlxMail
./usr/share/doc/dvkplxmail/examples/dvkplxmail.service
./usr/share/doc/dvkplxmail/examples/dvkplxmail.timer
./usr/share/man/man1/DvkPlxMail.1"
[ "$files" = "$expected" ] || fail "the files are not the expected ones:
$files"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6sql6-ibase libfbclient2 qt6-qpa-plugins libqt6core6 libqt6sql6 libqt6widgets6; do
  case ", $depends," in
    *", $needed"[\ ,]*) ;;
    *) fail "Depends lacks $needed: $depends" ;;
  esac
done

trap 'dpkg -r dvkplxmail >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
[ "$(/usr/bin/DvkPlxMail --version)" = "DvkPlxMail $version" ] || fail "the installed program says another version"
man -w DvkPlxMail >/dev/null || fail "man -w does not find the manual page"
man -l "$(man -w DvkPlxMail)" 2>/dev/null | grep -q -- '--unattended' || fail "the manual page does not render"
if command -v systemd-analyze >/dev/null; then
  examples=/usr/share/doc/dvkplxmail/examples
  systemd-analyze verify "$examples/dvkplxmail.service" "$examples/dvkplxmail.timer" \
    || fail "systemd-analyze verify refuses the example units"
else
  echo "package test: systemd-analyze is not installed; the units are not verified"
fi
echo "package test: $deb built, installed, used and removed"
