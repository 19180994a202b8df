#!/usr/bin/env bash
# Two Windows tray programs (the Halvex_on_cable test flavour), each in its own Wine prefix on its own
# X display, linked over one halvex-cable on TCP, used as their users would:
#  - full transfer units move in both directions (linked);
#  - A's "KVM PIP" viewer shows B's screen (its desktop painted in a known colour) and follows it when
#    the colour changes;
#  - a text copied on A's X clipboard is on B's X clipboard;
#  - a file dropped on A's "KVM PIP" window arrives whole on B's Desktop;
#  - a double click on A's tray icon at the PIP index sends one switch command 4 and one 2;
#  - with "KM Switch" the pointer pushed over A's screen edge crosses to B, A's mouse then moves B's
#    pointer and keys typed on A arrive in B's notepad, and the pointer comes back over B's edge;
# and a screenshot of each display is saved.
# two_halvex_on_cable.sh HALVEX_ON_CABLE.exe HALVEX_CABLE OUTPUT_DIR
set -uo pipefail
program=$1 cable_program=$2 out=$3
source "$(cd "$(dirname "$0")" && pwd)/../wine_desktop.sh"
[ -x "$cable_program" ] || { echo "two_halvex_on_cable: no halvex-cable at $cable_program (build the linux preset)"; exit 77; }
for tool in xdotool xclip; do
  command -v $tool >/dev/null || { echo "two_halvex_on_cable: $tool missing (scripts/setup)"; exit 77; }
done
wd_survey_program="$(dirname "$program")/../screens/window_survey.exe"
mkdir -p "$out"
wd_init two_halvex_on_cable
failures=()
passed=()

screenshots() {
  for side in a b; do wd_screenshot "$side" "$out/on-cable-$1-$side.png"; done
}

wd_start_cable "$cable_program"
wd_start_pc a
wd_start_pc b
wd_wait_pcs
wd_start_on_cable_pair "$program"
wd_wait_linked 60 || { screenshots linked; wd_fail "no units crossed in both directions; trace tail: $(tail -5 "$wd_cable_trace")"; }
passed+=("linked")
sleep 2
screenshots linked

# The clipboard: a text copied on A (an X program's copy, which Wine hands to the Windows clipboard)
# is pasted on B.
text="Halvex clipboard $RANDOM$RANDOM über"
printf '%s' "$text" | wd_on a xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
wd_pids+=($!)
pasted=""
for _ in $(seq 40); do
  pasted=$(wd_on b timeout 5 xclip -selection clipboard -o 2>/dev/null)
  [ "$pasted" = "$text" ] && break
  sleep 0.5
done
if [ "$pasted" = "$text" ]; then passed+=("clipboard"); else failures+=("clipboard: B has \"$pasted\", not \"$text\""); fi

# A's viewer shows B's screen, and a file dropped on it arrives on B's Desktop.
tray_a=$(wd_tray a) || wd_fail "no tray on display a"
sleep 0.5
menu=$(wd_open_menu a "$tray_a")
[ -n "$menu" ] && wd_click_menu_item a "$menu" 2 5  # Switch KVM, Switch Audio, KVM PIP, KM Switch, Exit
# B's desktop in a colour of the stream's palette (which carries it exactly), unlike anything on A's.
wd_paint_desktop b 33cc99
if wd_wait_window a 'caption="KVM PIP"' 10 >/dev/null; then
  if wd_wait_window_shows a "KVM PIP" 33cc99 20; then
    passed+=("viewer")
    # A change on B's screen reaches the viewer too: the stream keeps running.
    wd_paint_desktop b cc3366
    wd_wait_window_shows a "KVM PIP" cc3366 20 && passed+=("viewer follows") ||
      failures+=("viewer: B's desktop turned #cc3366, A's viewer did not follow")
  else
    failures+=("viewer: A's \"KVM PIP\" does not show B's #33cc99 desktop")
  fi
  screenshots pip
  head -c $((3 << 20)) /dev/urandom >"$wd_work/dropped file.bin"
  wd_drop a "KVM PIP" "$wd_work/dropped file.bin" || failures+=("drop: A's viewer refused the file")
  arrived="$(wd_desktop b)/dropped file.bin"
  for _ in $(seq 60); do
    cmp -s "$wd_work/dropped file.bin" "$arrived" && break
    sleep 0.5
  done
  if cmp -s "$wd_work/dropped file.bin" "$arrived"; then passed+=("file"); else
    failures+=("drop: the file is not whole on B's Desktop ($(ls -l "$(wd_desktop b)" 2>&1 | tail -n +2 | tr '\n' ' '))")
  fi
  screenshots dropped
  # A double click on A's tray icon while the viewer shows (TrayIconSwitch is set by default): Windows
  # reports button-up, double click, button-up; the first closes the viewer and switches the KVM (4),
  # the double click switches the KVM only (2), and the second button-up is not a click of its own.
  traced=$(wc -l <"$wd_cable_trace")
  wd_on a xdotool mousemove --window "$tray_a" 10 10 click --repeat 2 --delay 80 1
  sleep 3
  switches() { tail -n +$((traced + 1)) "$wd_cable_trace" | grep -c "^a .*cdb=f013ffaa$1"; }
  kvm=$(switches 04) kvm_only=$(switches 02)
  if [ "$kvm" = 1 ] && [ "$kvm_only" = 1 ]; then passed+=("tray double click"); else
    failures+=("tray double click: switch commands 4 x$kvm and 2 x$kvm_only, not one of each")
  fi
else
  failures+=("\"KVM PIP\" did not open on A")
fi

# "KM Switch": the pointer pushed past A's edge crosses to B (the crossing goes over the link; B
# takes its pointer out of its parked corner and puts it at its edge).
# B runs a notepad, for the keys typed on A below.
wd_run b "$wd_work/notepad-b.log" "C:\\windows\\notepad.exe"
wd_wait_window b 'caption="Untitled - Notepad"' 20 >/dev/null || failures+=("B's notepad did not open")
wd_on a "$wd_loader" "$wd_survey_program" close "KVM PIP" >/dev/null
sleep 1
menu=$(wd_open_menu a "$tray_a")
[ -n "$menu" ] && wd_click_menu_item a "$menu" 3 5
sleep 1
read -r width height < <(wd_on a xdotool getdisplaygeometry)
# pointer SIDE: "X Y" of the side's pointer on its display.
pointer() { wd_on "$1" xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ' | sed 's/ $//'; }
# push SIDE DX DY COUNT: the side's mouse moves COUNT times by (DX, DY).
push() { wd_on "$1" "$wd_loader" "$wd_survey_program" push "$2" "$3" "$4"; }
# wait_until SECONDS TEST...: polls the test until it holds (the link's answers take as long as a
# loaded machine makes them).
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.25
  done
}
a_parked() { wd_survey a | grep -q 'caption="KM Working..."'; }
a_back() { ! a_parked; }
pointer_is() { [ "$(pointer "$1")" = "$2" ]; }
crossed_to_b() { a_parked && ! pointer_is b "$before_b"; }
before_b=$(pointer b)
crossed=""
for edge_x in $((width - 1)) 0; do
  wd_on a xdotool mousemove "$edge_x" $((height / 2))
  sleep 0.3
  [ "$edge_x" = 0 ] && step=-8 || step=8
  push a "$step" 0 10
  if wait_until 10 crossed_to_b; then
    crossed=$edge_x
    break
  fi
done
# The pushes after the one that crossed move B's pointer on: it is read once they have all arrived.
b_settled() {
  local now
  now=$(pointer b)
  [ "$now" = "$b_last" ] && return 0
  b_last=$now
  sleep 0.75
  return 1
}
b_settles() {
  b_last=""
  wait_until 15 b_settled
}
[ -n "$crossed" ] && b_settles
if [ -z "$crossed" ]; then
  failures+=("pointer: it did not cross to B (B's pointer stays at $before_b)")
else
  passed+=("pointer crosses")
  # A's mouse now moves B's pointer (reports through the cable's mouse function, fed on B as the
  # PC's input): steps below the acceleration threshold, so B's pointer moves by exactly their sum,
  # while A's stays parked in its corner.
  [ "$crossed" = 0 ] && sign=-1 || sign=1
  # A forwards its mouse once B's answer to the crossing is in; moves before it are dropped, as a
  # user's are while the pointer changes PCs. A first step shows when that is.
  b_moved_from() { ! pointer_is b "$1"; }
  for _ in $(seq 10); do
    start_b=$(pointer b)
    push a $((sign * 4)) 3 1
    wait_until 3 b_moved_from "$start_b" && break
  done
  b_settles
  read -r bx by < <(pointer b)
  parked_a=$(pointer a)
  push a $((sign * 4)) 3 10
  want="$((bx + sign * 40)) $((by + 30))"
  if wait_until 15 pointer_is b "$want" && [ "$(pointer a)" = "$parked_a" ]; then passed+=("pointer follows"); else
    failures+=("pointer: after A's mouse moved by ($((sign * 40)), 30) B's pointer is at $(pointer b), not $want (A's at $(pointer a), parked at $parked_a)")
  fi

  # Keys typed on A (whose keyboard is on a Windows window of A's) arrive on B: in B's notepad.
  typed="Halvex 42"
  wd_on a xdotool windowfocus --sync "$tray_a"
  wd_on a xdotool type --delay 150 "$typed"
  notepad_has_typed() {
    got=$(wd_on b "$wd_loader" "$wd_survey_program" text "Untitled - Notepad" 2>&1 | tr -d '\r')
    [ "$got" = "$typed" ]
  }
  if wait_until 15 notepad_has_typed; then passed+=("keys"); else
    failures+=("keys: typed \"$typed\" on A, B's notepad has \"$got\"")
  fi
  screenshots crossed

  # Back over B's edge to A: A's pointer comes back at its edge, its hidden-pointer window goes. A's
  # mouse takes B's pointer to two steps short of B's edge, then one step at a time until a step
  # does not move it (the one over the edge): no step after it, which would move A's pointer on.
  step=$((-sign * 4))
  read -r b_width _ < <(wd_on b xdotool getdisplaygeometry)
  read -r b_x b_y < <(pointer b)
  [ "$sign" = 1 ] && to_edge=$b_x || to_edge=$((b_width - 1 - b_x))
  steps=$((to_edge / 4 - 2))
  if [ $steps -gt 0 ]; then
    push a $step 0 $steps
    b_x=$((b_x + step * steps))
    wait_until 15 pointer_is b "$b_x $b_y"
  fi
  # B's pointer took the step (or what was left of it to the screen's edge), on the same row.
  b_stepped() {
    local x y
    read -r x y < <(pointer b)
    [ "$y" = "$b_y" ] && [ $(((x - b_x) * step)) -gt 0 ] && [ $(((x - b_x) * step)) -le 16 ] && b_x=$x
  }
  singles=0
  for _ in $(seq 8); do
    push a $step 0 1
    singles=$((singles + 1))
    wait_until 5 b_stepped || break
  done
  wait_until 15 a_back
  read -r ax _ < <(pointer a)
  [ "$crossed" = 0 ] && back_x=8 || back_x=$((width - 12))
  if [ "$ax" = "$back_x" ] && a_back; then passed+=("pointer back"); else
    failures+=("pointer: it did not come back to A (A's at $(pointer a), not at x=$back_x; B's at $(pointer b) after $steps steps and $singles single ones)")
  fi
fi

if [ ${#failures[@]} -ne 0 ]; then
  printf 'two_halvex_on_cable: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "two_halvex_on_cable: ${passed[*]} — both ways over halvex-cable; screenshots in $out"
