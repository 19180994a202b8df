#!/usr/bin/env bash
# Two Windows tray programs (the Halvex_on_cable test flavour), each in its own Wine prefix on its own
# X display, linked over one halvex-cable on TCP. Checks that both programs open the cable and that
# full transfer units move in both directions, and saves a screenshot of each display.
# two_halvex_on_cable.sh HALVEX_ON_CABLE.exe HALVEX_CABLE OUTPUT_DIR
set -uo pipefail
program=$1 cable_program=$2 out=$3
[ -x "$cable_program" ] || { echo "two_halvex_on_cable: no halvex-cable at $cable_program (build the linux preset)"; exit 77; }
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/halvex-on-cable.XXXXXX")
pids=()
cleanup() {
  for side in a b; do WINEPREFIX="$work/prefix-$side" wineserver -k 2>/dev/null; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "two_halvex_on_cable: $*" >&2; exit 1; }
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)

"$cable_program" --a tcp:127.0.0.1:0 --b tcp:127.0.0.1:0 --trace "$work/trace.txt" >"$work/cable.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/cable.log" && break; sleep 0.05; done
address_a=$(sed -n 's/.* a=\([^ ]*\) .*/\1/p' "$work/cable.log")
address_b=$(sed -n 's/.* b=\([^ ]*\)$/\1/p' "$work/cable.log")
[ -n "$address_a" ] && [ -n "$address_b" ] || fail "halvex-cable did not start: $(cat "$work/cable.log")"

declare -A display=([a]=":$(( 500 + RANDOM % 200 ))" [b]=":$(( 700 + RANDOM % 200 ))")
declare -A address=([a]=$address_a [b]=$address_b)
for side in a b; do
  Xvfb "${display[$side]}" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
done
sleep 1
booting=()
for side in a b; do
  DISPLAY=${display[$side]} openbox >/dev/null 2>&1 &
  pids+=($!)
  # Each PC a fresh prefix, prepared side by side.
  (export WINEPREFIX="$work/prefix-$side" WINEDEBUG=-all DISPLAY=${display[$side]}
   "$loader" wineboot -i >/dev/null 2>&1; wineserver -w) &
  booting+=($!)
done
wait "${booting[@]}"
for side in a b; do
  mkdir -p "$work/pc-$side"
  WINEPREFIX="$work/prefix-$side" WINEDEBUG=-all DISPLAY=${display[$side]} \
    HALVEX_PC_ROOT="Z:${work//\//\\}\\pc-$side" HALVEX_VIRTUAL_CABLE=${address[$side]} \
    "$loader" "$program" >"$work/halvex-$side.log" 2>&1 &
  pids+=($!)
done

# Linked: both hosts have read full units written by the other.
linked=0
for _ in $(seq 600); do
  if grep -q '^a .*dir=in len=65536 done.*moved=65536' "$work/trace.txt" 2>/dev/null &&
     grep -q '^b .*dir=in len=65536 done.*moved=65536' "$work/trace.txt" 2>/dev/null; then
    linked=1
    break
  fi
  sleep 0.1
done
sleep 2
for side in a b; do
  xwd -root -display "${display[$side]}" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$out/on-cable-$side.png" 2>/dev/null
done
[ "$linked" = 1 ] || fail "no units crossed in both directions; trace tail: $(tail -5 "$work/trace.txt" 2>/dev/null)"
echo "two_halvex_on_cable: both Windows programs linked over halvex-cable; screenshots in $out"
