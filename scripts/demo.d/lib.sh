# Shared functions of the demo sections (sourced by scripts/demo). A section talks to a PC only
# through its control socket, as a user would act on that PC: clicks, keys, the clipboard.
#
#   pc_cmd A "tray"                  one control command on PC A; prints its data lines, fails on error
#   pc_field A tray index            one field of the command's first data line ("1")
#   wait_for A "tray" "index=1" 10   waits up to 10 s until the command's answer matches the pattern
#   user A "clicks ..."; shows B "..."; say "..."; section "..."   the narration
#   show_tray A, menu_items A        what the tray shows
#   push_past_right_edge             A's pointer pushed past A's right edge until it crosses
#   start_cable, stop_cable, start_pc A, stop_pc A, exit_pc A, wait_linked A B   what sections share
#
# Variables: $build (build/linux), $work (this run's folder), $cable_log, pid_cable, pid_A, pid_B,
# pid_ug (Halvex_UG); the demo's clean-up stops every process whose pid is set.

say() { printf '%s\n' "$*"; }
user() { local pc=$1; shift; printf '  [%s] user %s\n' "$pc" "$*"; }
shows() { local pc=$1; shift; printf '  [%s] shows %s\n' "$pc" "$*"; }
section() { printf '\n== %s\n' "$*"; }

pc_socket() { printf '%s/pc%s/control.sock' "$work" "$1"; }

# One command; data lines on standard output; status 1 on "error ..." or no answer.
pc_cmd() {
  local reply
  reply=$(printf '%s\n' "$2" | socat -t 5 - "UNIX-CONNECT:$(pc_socket "$1")" 2>/dev/null) || return 1
  [ "$(tail -n 1 <<<"$reply")" = ok ] || return 1
  sed '$d' <<<"$reply"
}

# The value of FIELD in the first line of COMMAND's answer.
pc_field() {
  pc_cmd "$1" "$2" | head -n 1 | tr ' ' '\n' | sed -n "s/^$3=//p"
}

# Waits until COMMAND's answer matches the extended regular expression; status 1 after TIMEOUT s.
wait_for() {
  local pc=$1 command=$2 pattern=$3 timeout=${4:-10}
  local end=$((SECONDS + timeout))
  while [ $SECONDS -lt $end ]; do
    pc_cmd "$pc" "$command" 2>/dev/null | grep -Eq -- "$pattern" && return 0
    sleep 0.2
  done
  return 1
}

# A's user moves the pointer to the right edge of A's screen and pushes on past it, again while it does
# not cross: a loaded PC passes the mouse hook over for a push its UI thread does not take within
# 300 ms, and that push only takes the pointer to the edge. Status 1 when it never crosses.
push_past_right_edge() {
  local _
  pc_cmd A "user-mouse-to 1900 540" >/dev/null
  for _ in 1 2 3 4 5; do
    pc_cmd A "user-mouse 40 0" >/dev/null
    # A push after the crossing would move B's pointer on: a hook that answered late may still cross.
    wait_for A forms "name=MouseHide visible=1" 2 && return 0
  done
  return 1
}

icon_meaning() {
  case $1 in
    0) echo "no cable" ;; 1) echo "cable ready" ;; 2) echo "picture-in-picture" ;;
    3) echo "file transfer" ;; 4) echo "keyboard and mouse shared" ;; 6) echo "busy" ;; *) echo "?" ;;
  esac
}
# The captions of the tray menu's usable items, without their accelerator marks.
menu_items() {
  pc_cmd "$1" menu | grep 'visible=1 enabled=1' | sed 's/.*caption=//; s/ visible=.*//; s/"//g; s/&//g' |
    paste -sd, - | sed 's/,/, /g'
}
show_tray() { local i; i=$(pc_field "$1" tray index); shows "$1" "tray icon $i ($(icon_meaning "$i"))"; }

start_cable() {
  "$build/cable/halvex-cable" --a "$work/a.sock" --b "$work/b.sock" "$@" >"$cable_log" 2>&1 &
  pid_cable=$!
  local i
  for i in $(seq 200); do
    grep -q ready "$cable_log" 2>/dev/null && break
    kill -0 "$pid_cable" 2>/dev/null || break
    sleep 0.05
  done
  grep -q ready "$cable_log" 2>/dev/null || { say "  the cable did not come up: $(tail -n 3 "$cable_log")"; return 1; }
  say "  cable: $(grep ready "$cable_log" | tail -n 1)"
}
stop_cable() {
  kill -TERM "$pid_cable" 2>/dev/null
  wait "$pid_cable" 2>/dev/null
}

# Halvex on virtual PC A or B, plugged into that end of the cable.
start_pc() {
  local pc=$1 end
  end=$(tr 'AB' 'ab' <<<"$pc")
  HALVEX_PC_ROOT="$work/pc$pc" HALVEX_VIRTUAL_CABLE="$work/$end.sock" \
    "$build/tray/Halvex" >>"$work/pc$pc.log" 2>&1 &
  eval "pid_$pc=$!"
  local i
  for i in $(seq 100); do pc_cmd "$pc" sync >/dev/null 2>&1 && return 0; sleep 0.05; done
  say "  PC $pc: Halvex did not come up"; return 1
}
stop_pc() {
  local pid
  pid=$(eval "echo \${pid_$1:-}")
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  eval "pid_$1="
}
# The user chooses "Exit" on PC's tray menu; the program must end within 5 s.
exit_pc() {
  user "$1" "chooses \"Exit\""
  pc_cmd "$1" "click-menu nExit" >/dev/null
  local i
  for i in $(seq 100); do pc_running "$1" || break; sleep 0.05; done
  pc_running "$1" && { fail "Halvex on $1 did not end"; return 1; }
  eval "wait \$pid_$1" 2>/dev/null
  eval "pid_$1="
  say "  Halvex on $1 has ended"
}
pc_running() { local pid; pid=$(eval "echo \${pid_$1:-}"); [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

# The two programs are linked once one acts on the other: the user switches keyboard and mouse
# on A ("KM Switch") and B's tray icon follows. Before the link is up, the click opens A's
# "Remote control" window instead; the user leaves it with Shift+Esc and tries again a moment later.
wait_linked() {
  local a=$1 b=$2 timeout=${3:-20}
  local end=$((SECONDS + timeout))
  wait_for "$a" tray "index=[1-6]" "$timeout" && wait_for "$b" tray "index=[1-6]" "$timeout" || return 1
  while [ $SECONDS -lt $end ]; do
    pc_cmd "$a" "click-menu nKMS" >/dev/null
    if wait_for "$b" tray "index=4" 2; then return 0; fi
    for key in "0xA0 down" "0x1B down" "0x1B up" "0xA0 up"; do pc_cmd "$a" "user-key $key" >/dev/null; done
    sleep 0.5
  done
  return 1
}
