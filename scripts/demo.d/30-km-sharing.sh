# Keyboard and mouse sharing: A's user pushes the pointer past A's right edge onto B, moves it and
# types there, then brings it back while still holding Shift — B must not keep the Shift.
section "One keyboard and mouse for both PCs"
cursor_of() { printf '%s,%s' "$(pc_field "$1" cursor x)" "$(pc_field "$1" cursor y)"; }
held_on() { pc_field "$1" "key-state $2" held; }

mouse_hide_on() { pc_cmd "$1" forms | grep -q 'name=MouseHide visible=1'; }
# Brings the pointer from B back to A: A's mouse moves left, a step at a time, until B's pointer
# leaves B's left edge (B parks its own under the mouse-hide window); then the user waits for it on A.
# Each step waits until B's pointer has followed the last one: a step more after B let go would move
# A's pointer on from where it came back, once the crossing reached A.
pointer_back_to_A() {
  local _ before end
  for _ in $(seq 20); do
    mouse_hide_on B && break
    before=$(cursor_of B)
    pc_cmd A "user-mouse -125 0" >/dev/null
    end=$((SECONDS + 5))
    while [ $SECONDS -lt $end ] && [ "$(cursor_of B)" = "$before" ]; do sleep 0.1; done
  done
  wait_for A cursor "x=1908 " 5
}

# Sharing is on from the link-up (A chose "KM Switch").
wait_for B tray "index=4" 5 || fail "B does not share the keyboard and mouse" || return 1
if mouse_hide_on A; then
  say "  the link came up while A was in remote control, so A's pointer is on B already"
  user A "moves the mouse left until the pointer comes back over B's left edge"
  pointer_back_to_A || fail "the pointer did not come back to A (A's at $(cursor_of A), B's at $(cursor_of B))" ||
    return 1
  shows A "the pointer at its right edge: $(cursor_of A)"
fi
user A "moves the mouse to the right edge of A's screen and on past it"
push_past_right_edge
wait_for B cursor "x=8 " 5 || fail "B's pointer did not appear at its left edge" || return 1
shows A "its pointer parked in the corner at $(cursor_of A), under the mouse-hide window"
shows B "the pointer, entered at its left edge: $(cursor_of B)"

user A "moves the mouse right and down"
# The crossing is over when B's answer reaches A: until then A keeps its moves to itself. The user
# nudges the mouse until B's pointer moves.
for _ in $(seq 30); do
  [ "$(pc_field B cursor x)" != 8 ] && break
  pc_cmd A "user-mouse 1 0" >/dev/null
  sleep 0.1
done
start_x=$(pc_field B cursor x)
pc_cmd A "user-mouse 100 30" >/dev/null
pc_cmd A "user-mouse 100 30" >/dev/null
wait_for B cursor "x=$((start_x + 200)) " 5 || fail "B's pointer did not follow A's mouse" || return 1
shows A "its pointer still parked at $(cursor_of A)"
shows B "the pointer at $(cursor_of B): A's relative moves, sent as mouse reports through the cable"

user A "holds down the H key"
pc_cmd A "user-key 0x48 down" >/dev/null
wait_for B "key-state 0x48" "held=1" 5 || fail "the key did not reach B" || return 1
shows B "H held: $(held_on B 0x48)   (on A: $(held_on A 0x48))"
pc_cmd A "user-key 0x48 up" >/dev/null
wait_for B "key-state 0x48" "held=0" 5 || fail "the key stayed down on B" || return 1
shows B "H let go: held $(held_on B 0x48)"

user A "holds Shift and moves the mouse left until the pointer leaves B's screen"
pc_cmd A "user-key 0xA0 down" >/dev/null
wait_for B "key-state 0x10" "held=1" 5 || fail "Shift did not reach B" || return 1
shows B "Shift held: $(held_on B 0x10)"
pointer_back_to_A || fail "the pointer did not come back to A (A's at $(cursor_of A), B's at $(cursor_of B))" ||
  return 1
shows A "the pointer back at its right edge: $(cursor_of A); mouse-hide window $(
  pc_cmd A forms | grep -q 'name=MouseHide visible=1' && echo shown || echo hidden)"
wait_for B "key-state 0x10" "held=0" 5 || fail "B still holds the Shift that A had sent" || return 1
shows B "Shift held: $(held_on B 0x10) — A sent a report with nothing held when the pointer came back"
pc_cmd A "user-key 0xA0 up" >/dev/null
user A "moves the mouse a little"
pc_cmd A "user-mouse -20 10" >/dev/null
shows A "its own pointer moves again: $(cursor_of A)"
