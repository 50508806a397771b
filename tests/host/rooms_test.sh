#!/usr/bin/env bash
# The host's rooms keep their order: a room's file that includes a header of a room it does not
# stand on is refused by scripts/check-layers and does not compile against the room's include root,
# while the room that owns the header compiles it.
#   rooms_test.sh SOURCE_DIR BUILD_DIR CXX
set -euo pipefail
source=$1 build=$2 cxx=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# room  file of the room                       header of another room   include roots that own it
cases=(
  "places   records/places/civil_date.cpp     host/console/terminal/terminal.h    terminal panel"
  "synth    sound/synth/soundfont_search.cpp  host/sound/midi_systems/midi_host.h midi_systems \
                                              cycle_sound library_messages"
  "piano    console/piano/keyboard_piano.cpp  host/sound/synth/synth.h            synth \
                                              cycle_sound library_messages modules"
  "terminal console/terminal/render.cpp       host/records/places/civil_date.h    places"
)
# The wiring at the top, which may include every room, reaches a part only through its door: that
# is check-layers' alone to refuse.
wiring="port_list.cpp host/sound/midi_systems/midi_module.h"
# Of the program's headers, a room that stands on shared includes the answer record alone, and a
# room that does not, not even that: check-layers' to refuse too (the history's include root holds
# all of shared/).
shares=(
  "records/history/stats_csv.cpp shared/settings_record.h"
  "records/run_log/run_log.cpp   shared/answer_record.h"
)
# scripts/check-layers, once, on a copy of the tree with each case's include added.
mkdir -p "$scratch/tree/scripts"
cp "$source/scripts/check-layers" "$scratch/tree/scripts/"
cp -r "$source/src" "$scratch/tree/src"
cp -r "$source/docs" "$scratch/tree/docs"
for entry in "${cases[@]}" "- $wiring"; do
  read -r room file header owners <<<"$entry"
  echo "#include \"$header\"" >>"$scratch/tree/src/host/$file"
done
for entry in "${shares[@]}"; do
  read -r file header <<<"$entry"
  echo "#include \"$header\"" >>"$scratch/tree/src/host/$file"
done
if out=$("$scratch/tree/scripts/check-layers"); then
  echo "check-layers lets every case through"
  failed=1
fi
read -r file header <<<"$wiring"
if ! grep -q "^src/host/$file:.*the wiring includes $header of the sound part, not its door" \
  <<<"$out"; then
  echo "check-layers lets src/host/$file include $header past its part's door"
  failed=1
fi
for entry in "${shares[@]}"; do
  read -r file header <<<"$entry"
  if ! grep -q "^src/host/$file:.*the host includes $header: only its entry point" <<<"$out"; then
    echo "check-layers lets src/host/$file include $header, of the program"
    failed=1
  fi
done
# The compiler, against the room's include root and the PC's, and against the rooms that own the
# header (which must compile it: the refusal is the order's): every probe at once, each into files
# of its own, read in the cases' order once all have ended.
compile() {  # compile NAME INCLUDE-ROOT...
  local name=$1
  shift
  local status=0
  "$cxx" -std=c++20 -fsyntax-only "$@" -I "$build/layers/pc" "$scratch/$name.cpp" \
    2>"$scratch/$name.errors" || status=$?
  echo "$status" >"$scratch/$name.status"
}
# A probe's exit status; "none" when it left none.
status() { cat "$scratch/$1.status" 2>/dev/null || echo none; }
for i in "${!cases[@]}"; do
  read -r room file header owners <<<"${cases[$i]}"
  echo "#include \"$header\"" >"$scratch/probe$i.cpp"
  cp "$scratch/probe$i.cpp" "$scratch/owned$i.cpp"
  compile "probe$i" -I "$build/rooms/$room" &
  roots=()
  for owner in $owners; do roots+=(-I "$build/rooms/$owner"); done
  compile "owned$i" "${roots[@]}" &
done
wait
for i in "${!cases[@]}"; do
  read -r room file header owners <<<"${cases[$i]}"
  if ! grep -q "^src/host/$file:.*the host's $room room includes $header" <<<"$out"; then
    echo "check-layers lets src/host/$file include $header"
    failed=1
  fi
  probe=$(status "probe$i")
  if [ "$probe" = 0 ]; then
    echo "the $room room compiles an include of $header"
    failed=1
  elif [ "$probe" = none ] || ! grep -q "$header: No such file" "$scratch/probe$i.errors"; then
    echo "the $room room's probe fails for another reason:"
    cat "$scratch/probe$i.errors"
    failed=1
  fi
  if [ "$(status "owned$i")" != 0 ]; then
    echo "$header does not compile even in its own rooms:"
    cat "$scratch/owned$i.errors"
    failed=1
  fi
done
[ "$failed" -eq 0 ] &&
  echo "rooms: every include against the order refused, by check-layers and the compiler"
exit "$failed"
