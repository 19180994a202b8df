# Shell functions for tests that run the Windows programs under Wine on private X displays, as their
# users would see them: one Xvfb with openbox and one Wine prefix per PC, the simulated cable
# halvex-cable on TCP, screenshots and a survey of the windows. Sourced, not run:
#   source tests/wine_desktop.sh; wd_init NAME; wd_start_cable; wd_start_pc a; ...
# Every process started here is ended by the EXIT trap, with the wineservers of the prefixes; the
# scratch folder goes even when the shell is killed outright.

wd_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$wd_here/../cmake/wine-prefix"
wd_loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
wd_pids=()
declare -A wd_display=() wd_prefix=()

# wd_init NAME: a scratch folder in $wd_work, and the clean-up at exit.
wd_init() {
  wd_name=$1
  wd_work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap wd_cleanup EXIT
  [ -n "${HALVEX_KEEP_WORK:-}" ] || wd_watch_for_kill
}

# ctest's time-out kills a test and its children with SIGKILL, which no trap sees, and the folder (two
# Wine prefixes, over a GiB) would stay. A watcher that is no child of this shell, so outside what
# that kill reaches, stops the prefixes' wineservers and removes the folder once this shell is gone.
wd_watch_for_kill() {
  local owner=$$ work=$wd_work
  ( (
    while kill -0 "$owner" 2>/dev/null; do sleep 1; done
    for prefix in "$work"/prefix-*; do [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k; done
    rm -rf "$work"
  ) </dev/null >/dev/null 2>&1 & )
}

wd_cleanup() {
  local side pid
  for side in "${!wd_prefix[@]}"; do WINEPREFIX=${wd_prefix[$side]} wineserver -k 2>/dev/null; done
  for pid in "${wd_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${HALVEX_KEEP_WORK:-}" ] && echo "$wd_name: kept $wd_work" >&2 || rm -rf "$wd_work"
}

wd_fail() {
  echo "$wd_name: $*" >&2
  exit 1
}

# wd_start_cable PROGRAM [NAME [OPTION...]]: halvex-cable with both ends on free TCP ports; sets
# wd_cable_a / wd_cable_b (the addresses) and wd_cable_trace (its trace file).
wd_start_cable() {
  local program=$1 name=${2:-cable}
  shift $(($# < 2 ? $# : 2))
  wd_cable_trace="$wd_work/$name-trace.txt"
  # A cable of this name may have run before (the survey at another DPI), and the start below empties
  # the log only a moment later: the earlier cable's "ready" line must not answer the poll.
  rm -f "$wd_work/$name.log"
  "$program" --a tcp:127.0.0.1:0 --b tcp:127.0.0.1:0 --trace "$wd_cable_trace" "$@" >"$wd_work/$name.log" 2>&1 &
  wd_pids+=($!)
  for _ in $(seq 100); do grep -qs ready "$wd_work/$name.log" && break; sleep 0.05; done
  wd_cable_a=$(sed -n 's/.* a=\([^ ]*\) .*/\1/p' "$wd_work/$name.log")
  wd_cable_b=$(sed -n 's/.* b=\([^ ]*\)$/\1/p' "$wd_work/$name.log")
  [ -n "$wd_cable_a" ] && [ -n "$wd_cable_b" ] || wd_fail "halvex-cable did not start: $(cat "$wd_work/$name.log")"
}

# wd_start_pc SIDE [WIDTHxHEIGHT]: an Xvfb on a free display (Xvfb picks it) with openbox, and a Wine
# prefix for the side. The prefix boots in the background: wd_wait_pcs waits for all of them.
wd_start_pc() {
  local side=$1 screen=${2:-1280x800} fifo="$wd_work/display-$1"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  wd_pids+=($!)
  local number
  read -r -t 20 number <"$fifo" || wd_fail "Xvfb did not start for $side"
  wd_display[$side]=":$number"
  wd_prefix[$side]="$wd_work/prefix-$side"
  # Its log in the scratch folder, not in $HOME/.cache.
  DISPLAY=${wd_display[$side]} XDG_CACHE_HOME=$wd_work/cache openbox >/dev/null 2>&1 &
  wd_pids+=($!)
  # Each PC's shell folders are its own (wine-prefix): what a test receives stays in its prefix.
  (DISPLAY=${wd_display[$side]} wine_prefix_make "${wd_prefix[$side]}") &
  wd_booting+=($!)
}

wd_wait_pcs() {
  wait "${wd_booting[@]}"
  wd_booting=()
  # Nothing a test saves may land in the host's home folder.
  local side link
  for side in "${!wd_prefix[@]}"; do
    link=$(find "${wd_prefix[$side]}/drive_c/users" -type l -print -quit 2>/dev/null)
    [ -z "$link" ] || wd_fail "PC $side's shell folder $link links out of its prefix"
  done
}

# wd_set_dpi SIDE DPI: the side's desktop at DPI (Wine's LogPixels: 96 is 100 %, 144 is 150 %); ends
# every program of the side first, since Wine reads it when its desktop starts.
wd_set_dpi() {
  local side=$1 dpi=$2
  wd_on "$side" wineserver -k 2>/dev/null
  wd_on "$side" wineserver -w 2>/dev/null
  wd_on "$side" "$wd_loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1 || wd_fail "could not set PC $side to $dpi DPI"
  wd_on "$side" wineserver -w 2>/dev/null
}

# wd_on SIDE COMMAND...: runs a command with the side's display and prefix.
wd_on() {
  local side=$1
  shift
  WINEPREFIX=${wd_prefix[$side]} WINEDEBUG=-all WINEDLLOVERRIDES=$wine_prefix_overrides \
    DISPLAY=${wd_display[$side]} "$@"
}

# wd_run SIDE LOG PROGRAM.exe [VAR=VALUE...]: starts a Windows program on the side in the background;
# sets wd_last_pid.
wd_run() {
  local side=$1 log=$2 program=$3
  shift 3
  env "$@" WINEPREFIX=${wd_prefix[$side]} WINEDEBUG=-all WINEDLLOVERRIDES=$wine_prefix_overrides \
    DISPLAY=${wd_display[$side]} \
    "$wd_loader" "$program" >"$log" 2>&1 &
  wd_last_pid=$!
  wd_pids+=($!)
}

# wd_windows_path PATH: the host path as the Windows programs see it (drive Z:).
wd_windows_path() {
  local path=$1
  echo "Z:${path//\//\\}"
}

# wd_survey SIDE: the visible top-level windows as window_survey lists them ($wd_survey_program).
wd_survey() {
  wd_on "$1" "$wd_loader" "$wd_survey_program" list 2>/dev/null | tr -d '\r'
}

# wd_wait_window SIDE CLASS_AND_CAPTION [SECONDS]: waits until a visible window's survey line holds
# the given text (for example 'caption="KVM PIP"'); prints that line.
wd_wait_window() {
  local side=$1 pattern=$2 seconds=${3:-20} line
  for _ in $(seq $((seconds * 2))); do
    line=$(wd_survey "$side" | grep -F -- "$pattern" | head -1)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.5
  done
  return 1
}

# wd_wait_settled SIDE CLASS_AND_CAPTION WIDTH HEIGHT [SECONDS]: waits until the window has this
# outer size, then looks again a second later: the window manager answers a resize after the program
# made it, and an answer to an older request would undo it. Prints the last survey line of the window.
wd_wait_settled() {
  local side=$1 pattern=$2 width=$3 height=$4 seconds=${5:-20} line
  for _ in $(seq $((seconds * 2))); do
    line=$(wd_survey "$side" | grep -F -- "$pattern" | head -1)
    [ "$(wd_field "$line" width)x$(wd_field "$line" height)" = "${width}x$height" ] && break
    sleep 0.5
  done
  sleep 1
  wd_survey "$side" | grep -F -- "$pattern" | head -1
}

# wd_field LINE KEY: a key=value field of a survey line (quoted values without their quotes).
wd_field() {
  local line=$1 key=$2
  if [[ $line =~ (^|\ )$key=\"(([^\"\\]|\\.)*)\" ]]; then
    echo "${BASH_REMATCH[2]}"
  elif [[ $line =~ (^|\ )$key=([^ ]*) ]]; then
    echo "${BASH_REMATCH[2]}"
  fi
}

# wd_screenshot SIDE FILE [LEFT TOP WIDTH HEIGHT]: a PNG of the side's screen, or of a part of it
# (clipped to the screen).
wd_screenshot() {
  local side=$1 file=$2
  if [ $# -eq 6 ]; then
    local left=$3 top=$4 width=$5 height=$6
    ((left < 0)) && { width=$((width + left)); left=0; }
    ((top < 0)) && { height=$((height + top)); top=0; }
    xwd -root -display "${wd_display[$side]}" 2>/dev/null | xwdtopnm 2>/dev/null |
      pamcut -left "$left" -top "$top" -width "$width" -height "$height" -pad 2>/dev/null |
      pnmtopng >"$file" 2>/dev/null
  else
    xwd -root -display "${wd_display[$side]}" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$file" 2>/dev/null
  fi
  [ -s "$file" ]
}

# wd_paint_desktop SIDE RRGGBB: the side's desktop (the X root window, behind every window) in one
# colour, as xsetroot -solid paints it.
wd_paint_desktop() {
  wd_on "$1" /usr/bin/python3 -c '
import sys
from Xlib import display
d = display.Display()
screen = d.screen()
rgb = int(sys.argv[1], 16)
colour = screen.default_colormap.alloc_color((rgb >> 16) * 257, (rgb >> 8 & 255) * 257, (rgb & 255) * 257)
screen.root.change_attributes(background_pixel=colour.pixel)
screen.root.clear_area()
d.sync()' "$2"
}

# wd_colour_percent SIDE LEFT TOP WIDTH HEIGHT RRGGBB: how many of the pixels in that part of the
# side's screen have exactly this colour, in percent (rounded down). In 8 bits a channel: xwdtopnm
# writes 16 once Wine has run on the display.
wd_colour_percent() {
  local side=$1 left=$2 top=$3 width=$4 height=$5 rgb=$6
  xwd -root -display "${wd_display[$side]}" 2>/dev/null | xwdtopnm 2>/dev/null |
    pamcut -left "$left" -top "$top" -width "$width" -height "$height" 2>/dev/null |
    pamdepth 255 2>/dev/null | ppmhist -noheader 2>/dev/null |
    awk -v r=$((16#${rgb:0:2})) -v g=$((16#${rgb:2:2})) -v b=$((16#${rgb:4:2})) -v all=$((width * height)) \
      '$1 == r && $2 == g && $3 == b { n = $5 } END { print int(100 * n / all) }'
}

# wd_screenshot_window SIDE CAPTION FILE: a PNG of the X window named CAPTION with the window
# manager's frame around it.
wd_screenshot_window() {
  local side=$1 caption=$2 file=$3 id
  id=$(wd_on "$side" xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -1)
  [ -n "$id" ] || return 1
  local x y width height
  read -r x y width height < <(wd_x_origin "$side" "$id")
  local extents left=0 right=0 top=0 bottom=0
  extents=$(wd_on "$side" xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] && IFS=, read -r left right top bottom <<<"$extents"
  wd_screenshot "$side" "$file" $((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))
}

# wd_x_origin SIDE X_WINDOW: "X Y WIDTH HEIGHT" of an X window, X and Y on the screen.
wd_x_origin() {
  wd_on "$1" xwininfo -id "$2" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }'
}

# wd_tray SIDE: the X window of Wine's own system tray, moved to the lower right corner so that
# the programs' windows never cover it; prints its id.
wd_tray() {
  local side=$1 id
  for _ in $(seq 60); do
    id=$(wd_on "$side" xdotool search --name '^Wine System Tray$' 2>/dev/null | head -1)
    [ -n "$id" ] && break
    sleep 0.5
  done
  [ -n "$id" ] || return 1
  local width height
  read -r width height < <(wd_on "$side" xdotool getdisplaygeometry)
  wd_on "$side" xdotool windowmove "$id" $((width - 200)) $((height - 60))
  echo "$id"
}

# wd_click_tray SIDE TRAY_ID BUTTON [COUNT]: clicks the first icon in the tray, as a user would.
wd_click_tray() {
  local side=$1 tray=$2 button=$3 count=${4:-1}
  for _ in $(seq "$count"); do
    wd_on "$side" xdotool mousemove --window "$tray" 10 10 click "$button"
    sleep 0.25
  done
}

# wd_click_menu_item SIDE SURVEY_LINE INDEX VISIBLE_ITEMS: clicks the INDEX-th (from 0) of the visible
# items of the pop-up menu the survey line describes (items of equal height, a 3-pixel edge).
wd_click_menu_item() {
  local side=$1 line=$2 index=$3 items=$4 left top height
  left=$(wd_field "$line" left) top=$(wd_field "$line" top) height=$(wd_field "$line" height)
  local item_height=$(((height - 6) / items))
  wd_on "$side" xdotool mousemove $((left + 30)) $((top + 3 + item_height * index + item_height / 2)) click 1
}

# wd_x_window SIDE CAPTION: the X window of the visible Windows window with this caption.
wd_x_window() {
  wd_on "$1" xdotool search --onlyvisible --name "^${2}\$" 2>/dev/null | head -1
}

# wd_wait_window_shows SIDE CAPTION RRGGBB [SECONDS]: waits until the middle half of the X window
# named CAPTION is (at least 90 % of it) in this colour; fails when it never is.
wd_wait_window_shows() {
  local side=$1 caption=$2 rgb=$3 seconds=${4:-10} id x y width height
  for _ in $(seq $((seconds * 2))); do
    id=$(wd_x_window "$side" "$caption")
    if [ -n "$id" ]; then
      read -r x y width height < <(wd_x_origin "$side" "$id")
      (($(wd_colour_percent "$side" $((x + width / 4)) $((y + height / 4)) $((width / 2)) $((height / 2)) "$rgb") >= 90)) &&
        return 0
    fi
    sleep 0.5
  done
  return 1
}

# wd_start_on_cable_pair PROGRAM: the test flavour Halvex_on_cable on PCs a and b, each on its end of
# the cable wd_start_cable started; each PC's virtual folder (for the cable's drive letters) is
# $wd_work/pc-SIDE.
wd_start_on_cable_pair() {
  local program=$1 side address
  for side in a b; do
    mkdir -p "$wd_work/pc-$side"
    address=$wd_cable_a
    [ "$side" = b ] && address=$wd_cable_b
    wd_run "$side" "$wd_work/halvex-$side.log" "$program" \
      HALVEX_PC_ROOT="$(wd_windows_path "$wd_work/pc-$side")" HALVEX_VIRTUAL_CABLE="$address"
  done
}

# wd_wait_linked [SECONDS]: both hosts have read full units the other wrote (the cable's trace).
wd_wait_linked() {
  local seconds=${1:-60}
  for _ in $(seq $((seconds * 10))); do
    grep -q '^a .*dir=in len=65536 done.*moved=65536' "$wd_cable_trace" 2>/dev/null &&
      grep -q '^b .*dir=in len=65536 done.*moved=65536' "$wd_cable_trace" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# wd_desktop SIDE: the Desktop folder of the Wine user on the side.
wd_desktop() {
  echo "${wd_prefix[$1]}/drive_c/users/$(id -un)/Desktop"
}

# wd_drop SIDE CAPTION FILE...: drops files in the middle of the window with this caption, with the
# pointer there, as a file manager would.
wd_drop() {
  local side=$1 caption=$2 id x y width height
  shift 2
  id=$(wd_x_window "$side" "$caption")
  [ -n "$id" ] || return 1
  read -r x y width height < <(wd_x_origin "$side" "$id")
  x=$((x + width / 2)) y=$((y + height / 2))
  wd_on "$side" xdotool mousemove "$x" "$y"
  wd_on "$side" /usr/bin/python3 "$wd_here/xdnd_drop.py" "$id" "$x" "$y" "$@"
}

# wd_open_menu SIDE TRAY_ID: right-clicks the tray icon; prints the survey line of the menu.
wd_open_menu() {
  wd_click_tray "$1" "$2" 3
  wd_wait_window "$1" 'class="#32768"' 10
}
