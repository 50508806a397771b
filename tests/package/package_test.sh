#!/usr/bin/env bash
# Checks the Debian package in OUTDIR as a user's system would take it: lintian, pedantic, finds
# nothing but the findings known below, the desktop entry and the AppStream file validate (the
# latter pedantic, with its one known note), apt resolves its dependencies on this system,
# and the packaged binary, unpacked, runs. The package is the build's (its target deb, which
# scripts/test builds before the tests); where it is missing or older than the source tree, this
# builds it first, with scripts/package --update, so that it is always the tree's as it is.
#   package_test.sh OUTDIR
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "$1")
checks="$out/checks"
rm -rf "$checks"
mkdir -p "$checks"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

deb=$("$top/scripts/package" --update "$out") || { echo "FAILED: scripts/package"; exit 1; }
echo "checking $deb"
case "$(basename "$deb")" in
  tonaril_*_*.deb) ;;
  *) fail "the package is named $(basename "$deb"), not tonaril_VERSION_ARCH.deb" ;;
esac

# lintian and apt, the slow checks, run beside the others; their outcome is read at the end.
# Every tag down to the pedantic ones is a finding, but these (README, "The package", says why):
# the compiler's two stores of " more" that lintian reads as a misspelt word.
lintianKnown='^I: tonaril: spelling-error-in-binary mor more '
(lintian --fail-on error --pedantic --display-level '>=pedantic' "$deb" >"$checks/lintian.out" 2>&1
 echo $? >"$checks/lintian.rc") &
lintian=$!
# Resolves against this system's packages: every dependency can be installed.
(cd "$(dirname "$deb")" && apt-get install --simulate "./$(basename "$deb")" >"$checks/apt.txt" 2>&1
 echo $? >"$checks/apt.rc") &
apt=$!

root="$checks/unpacked"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
# The synthesizer's engine and the MIDI systems are modules the binary opens from ../lib/tonaril/.
for f in usr/bin/tonaril usr/lib/tonaril/tonaril-fluidsynth.so usr/lib/tonaril/tonaril-midi.so \
         usr/share/man/man1/tonaril.1.gz \
         usr/share/doc/tonaril/copyright \
         usr/share/doc/tonaril/changelog.gz usr/share/applications/org.tonaril.Tonaril.desktop \
         usr/share/metainfo/org.tonaril.Tonaril.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/tonaril.svg; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
desktop-file-validate "$root/usr/share/applications/org.tonaril.Tonaril.desktop" ||
  fail "desktop-file-validate"
grep -qx 'Terminal=true' "$root/usr/share/applications/org.tonaril.Tonaril.desktop" ||
  fail "the desktop entry does not open a terminal"
# Its one note: the upper-case letter of the id, which is the desktop entry's name as well.
metainfo="$root/usr/share/metainfo/org.tonaril.Tonaril.metainfo.xml"
appstreamcli validate --pedantic --no-net "$metainfo" >"$checks/appstream.txt" 2>&1 ||
  { cat "$checks/appstream.txt"; fail "appstreamcli validate"; }
if grep -E '^[EWIP]: ' "$checks/appstream.txt" | grep -qv 'cid-contains-uppercase-letter'; then
  cat "$checks/appstream.txt"
  fail "appstreamcli validate --pedantic has findings"
fi
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
  fail "the AppStream file names no GPL-3.0-or-later licence"
grep -qx 'License: GPL-3+' "$root/usr/share/doc/tonaril/copyright" ||
  fail "debian/copyright grants no GPL-3+ licence"
zcat "$root/usr/share/man/man1/tonaril.1.gz" | grep -q '^\.SH KEYS' ||
  fail "the man page has no KEYS"

control=$(dpkg-deb -f "$deb" Depends Recommends Suggests)
echo "$control"
grep -q '^Depends: .*libfluidsynth' <<<"$control" || grep -q '^Depends: .*libjack' <<<"$control" ||
  fail "no library dependencies computed from the binary"
grep -q '^Recommends: .*soundfont' <<<"$control" || fail "no soundfont recommended"
grep -q '^Suggests: .*jackd2.*pipewire-jack' <<<"$control" ||
  fail "jackd2 and pipewire-jack not suggested"

binary="$root/usr/bin/tonaril"
# The start-up maps neither alsa-lib nor libjack: only the MIDI module links them.
if readelf -d "$binary" | grep -Eq 'NEEDED.*(libjack|libasound)'; then
  fail "the binary itself links libjack or alsa-lib"
fi
version=$("$binary" --version) || fail "--version"
packaged=$(dpkg-deb -f "$deb" Version)
[ "$version" = "tonaril $packaged" ] || fail "--version says '$version', the package $packaged"
# --list-ports: the ports, or the line saying there is no MIDI system (exit 1); in either case only
# Tonaril's own lines, never a library's.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state \
  JACK_DEFAULT_SERVER=tonaril-package-none "$binary" --list-ports) >"$checks/ports.txt" 2>&1
code=$?
cat "$checks/ports.txt"
case $code in
  0) ;;
  1) grep -qx 'tonaril: no MIDI system: .*' "$checks/ports.txt" ||
       fail "--list-ports ended 1 without saying why"
     # The packaged module opened: what is missing is a MIDI system, not the module.
     ! grep -q 'MIDI module' "$checks/ports.txt" || fail "--list-ports found no MIDI module" ;;
  *) fail "--list-ports ended with $code" ;;
esac
grep -qx "Settings: $scratch/config/tonaril/Tonaril.ini (.*)" "$checks/ports.txt" ||
  fail "--list-ports does not name the user's settings file"
if grep -Eq '^(JACK|ALSA|FluidSynth):|Cannot connect|the sound libraries' "$checks/ports.txt"; then
  fail "--list-ports passed a library's message on"
fi

wait "$lintian" "$apt"
grep -v 'running with root privileges' "$checks/lintian.out" | tee "$checks/lintian.txt"
[ "$(cat "$checks/lintian.rc" 2>/dev/null)" = 0 ] || fail "lintian reports an error"
if grep -E '^[EWIPX]: ' "$checks/lintian.txt" | grep -Ev "$lintianKnown" | grep -q .; then
  fail "lintian --pedantic has findings"
fi
[ "$(cat "$checks/apt.rc" 2>/dev/null)" = 0 ] ||
  { cat "$checks/apt.txt"; fail "apt-get install --simulate"; }

[ $failed -eq 0 ] && echo "the package passed every check"
exit $failed
