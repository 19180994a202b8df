#!/usr/bin/env bash
# Every window, seen: starts the Windows programs under Wine on private X displays with openbox,
# drives them as a user would (X clicks and keys through xdotool), saves a PNG of each window and
# checks its caption and size. Fails when a window does not show or has the wrong caption or size.
# It does so at each DPI of EVERY_WINDOW_DPIS (default "96 144 192": 100 %, 150 % and 200 %, Wine's
# LogPixels): every size is the 96-DPI one scaled, within two pixels.
# With PUBLISH_DIR and README the pictures are copied there and the README's list of them rewritten:
# every window at 100 %, and the About window and the viewer at 150 %.
#   every_window.sh BUILD_DIR HALVEX_CABLE OUT_DIR [PUBLISH_DIR README]
# BUILD_DIR is the windows build (tray/Halvex.exe, tests/windows_on_cable/Halvex_on_cable.exe,
# upgrade/Halvex_UG.exe, the upgrade stand-in and tests/screens/window_survey.exe).
set -uo pipefail
build=$1 cable_program=$2 out=$3 publish=${4:-} readme=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../wine_desktop.sh"
[ -x "$cable_program" ] || { echo "every_window: no halvex-cable at $cable_program (build the linux preset)"; exit 77; }
command -v xdotool >/dev/null || { echo "every_window: xdotool missing (scripts/setup)"; exit 77; }
wd_survey_program="$build/tests/screens/window_survey.exe"
mkdir -p "$out"
wd_init every-window
dpis=${EVERY_WINDOW_DPIS:-96 144 192}
failures=()
shots=()  # "file|what it shows", in the order the README lists them
dpi=96    # of the round being surveyed

# scaled N: N pixels at 96 DPI at this round's DPI (rounded as Windows' MulDiv rounds).
scaled() { echo $((($1 * dpi + 48) / 96)); }
# near GOT WANTED: within the two pixels that rounding and a frame's own rounding may differ by.
near() { (($1 - $2 <= 2 && $2 - $1 <= 2)); }
# shot_name FILE: FILE at 96 DPI, FILE with the round's scale before its extension at another.
shot_name() {
  [ "$dpi" = 96 ] && { echo "$1"; return; }
  echo "${1%.png}-$((dpi * 100 / 96)).png"
}

# check LINE NAME CAPTION (outer|client) WIDTH HEIGHT: the surveyed window has the caption and the
# size (given at 96 DPI, scaled to the round's).
check() {
  local line=$1 name="$2 at $dpi DPI" caption=$3 kind=$4 width height got_w got_h
  width=$(scaled "$5") height=$(scaled "$6")
  if [ -z "$line" ]; then
    failures+=("$name: the window did not show")
    return 1
  fi
  [ "$(wd_field "$line" caption)" = "$caption" ] || failures+=("$name: caption \"$(wd_field "$line" caption)\", not \"$caption\"")
  if [ "$kind" = outer ]; then
    got_w=$(wd_field "$line" width) got_h=$(wd_field "$line" height)
  else
    got_w=$(wd_field "$line" client_width) got_h=$(wd_field "$line" client_height)
  fi
  near "$got_w" "$width" && near "$got_h" "$height" ||
    failures+=("$name: $kind size ${got_w}x${got_h}, not ${width}x${height}")
  echo "every_window: $name: caption \"$(wd_field "$line" caption)\", $kind ${got_w}x${got_h} (${width}x${height} wanted)"
}

# check_caption LINE NAME CAPTION: the surveyed window shows with this caption.
check_caption() {
  local line=$1 name="$2 at $dpi DPI" caption=$3
  [ -n "$line" ] || { failures+=("$name: the window did not show"); return 1; }
  [ "$(wd_field "$line" caption)" = "$caption" ] || failures+=("$name: caption \"$(wd_field "$line" caption)\", not \"$caption\"")
  echo "every_window: $name: caption \"$(wd_field "$line" caption)\""
}

# listed FILE WHAT: the picture goes into the README's list: every window at 100 %, the About
# window and the viewer at 150 % as well.
listed() {
  local file=$1 what=$2
  case "$dpi:$file" in
    96:*) shots+=("$file|$what") ;;
    144:about-full-150.png | 144:pip-viewer-150.png) shots+=("$file|$what, at 150 %") ;;
  esac
}

# unpainted FILE: whether most of the picture is black, as a window is before it first paints.
unpainted() {
  local black all
  all=$(pngtopnm "$1" 2>/dev/null | pamfile 2>/dev/null | awk '{ print $4 * $6 }')
  black=$(pngtopnm "$1" 2>/dev/null | pamdepth 255 2>/dev/null | ppmhist -noheader 2>/dev/null |
    awk '$1 == 0 && $2 == 0 && $3 == 0 { print $5 }')
  [ -n "$all" ] && ((all > 0 && ${black:-0} * 2 > all))
}

# shoot SIDE CAPTION FILE WHAT: a picture of the window once it has painted, listed for the README.
shoot() {
  local side=$1 caption=$2 file what=$4
  file=$(shot_name "$3")
  # Above the others, so that the picture is of it: openbox may map a new window behind the active one.
  wd_on "$side" xdotool search --onlyvisible --name "^${caption}\$" windowraise >/dev/null 2>&1
  sleep 0.5  # the window paints after it maps
  for _ in $(seq 10); do
    wd_screenshot_window "$side" "$caption" "$out/$file" && ! unpainted "$out/$file" && break
    sleep 0.5  # a busy program paints later
  done
  if [ ! -s "$out/$file" ]; then
    failures+=("$file: no picture of \"$caption\"")
  elif unpainted "$out/$file"; then
    # Its size was checked, but the screen does not show it: the sending side's transfer window under
    # Wine, which opens wholly over the viewer of the same program the file was dropped on. The
    # program has painted it: its X window holds the picture (xwd -id), only the screen (xwd -root)
    # shows black there. Not the program's load: it stays so with the file's data held back, while
    # the window answers sent messages within milliseconds and holds no update region, and both Wine's
    # and openbox's stacking have it on top. It shows when the viewer lies elsewhere or only partly
    # under it, and at once when the viewer is moved away; another program's window at its place shows.
    # Said, and left out of the README rather than shown so.
    echo "every_window: note: $file: \"$caption\" was not painted within 5 s"
  else
    listed "$file" "$what"
  fi
}

# shoot_rect SIDE LINE FILE WHAT: a picture of the surveyed window's rectangle (windows without a
# frame, such as menus).
shoot_rect() {
  local side=$1 line=$2 file what=$4
  file=$(shot_name "$3")
  sleep 0.5
  if wd_screenshot "$side" "$out/$file" "$(wd_field "$line" left)" "$(wd_field "$line" top)" \
      "$(wd_field "$line" width)" "$(wd_field "$line" height)"; then
    listed "$file" "$what"
  else
    failures+=("$file: no picture")
  fi
}

wd_start_pc a
wd_start_pc b
wd_wait_pcs
# The first start's balloon (where the tray icon is) would lie over the windows taken below.
for side in a b; do
  wd_on "$side" wine reg add 'HKCU\Software\Halvex' /v IconHintShown /t REG_SZ /d 'Halvex 1.0.7.1' /f \
    >/dev/null 2>&1
done

# tray_at_left SIDE: Wine's tray, found and moved to the lower left corner, clear of the About window
# at 150 % (it grows to the right and down from where its small size was centred); prints its id.
tray_at_left() {
  local id width height
  id=$(wd_tray "$1") || return 1
  read -r width height < <(wd_on "$1" xdotool getdisplaygeometry)
  wd_on "$1" xdotool windowmove "$id" 0 $((height - 60))
  echo "$id"
}

# survey: every window once, at the DPI both PCs run at.
survey() {
# --- Halvex.exe without a cable: the About window, reached by clicking the tray icon.
wd_run a "$wd_work/halvex.log" "$build/tray/Halvex.exe"
halvex_pid=$wd_last_pid
tray_a=$(tray_at_left a) || wd_fail "no tray on display a"
sleep 1
wd_click_tray a "$tray_a" 1 11
line=$(wd_wait_window a 'caption="About Halvex"' 10)
check "$line" "About window (11th click)" "About Halvex" outer 220 160 &&
  shoot a "About Halvex" about-small.png 'The About window after eleven clicks on the icon with no cable: firmware labels and "Info"'
wd_click_tray a "$tray_a" 1 20
line=$(wd_wait_settled a 'caption="About Halvex"' "$(scaled 500)" "$(scaled 340)" 10)
check "$line" "About window (31st click)" "About Halvex" outer 500 340 &&
  shoot a "About Halvex" about-full.png 'The whole About window after thirty-one clicks'
wd_on a "$wd_loader" "$wd_survey_program" close "About Halvex" >/dev/null
wait "$halvex_pid" 2>/dev/null

# --- Halvex_UG.exe with the stand-in upgrade library, on its own simulated cable.
wd_start_cable "$cable_program" ug-cable
ug_folder="$wd_work/ug"
mkdir -p "$ug_folder"
cp "$build/upgrade/Halvex_UG.exe" "$ug_folder/"
cp "$build/upgrade/testing/Halvex_UG_standin.dll" "$ug_folder/Halvex_UG.dll"
head -c 8192 /dev/zero >"$ug_folder/Halvex_UG.dat"
wd_run a "$wd_work/ug.log" "$ug_folder/Halvex_UG.exe" HALVEX_VIRTUAL_CABLE="$wd_cable_a"
ug_pid=$wd_last_pid
line=$(wd_wait_window a 'caption="Halvex upgrade tool"' 30)
sleep 2  # the cable is found a moment later and the button turns to "Update"
check "$line" "Upgrade tool" "Halvex upgrade tool" client 594 309 &&
  shoot a "Halvex upgrade tool" upgrade-tool.png 'Halvex_UG, the firmware upgrade tool, with a cable plugged in'
wd_on a "$wd_loader" "$wd_survey_program" close "Halvex upgrade tool" >/dev/null
wait "$ug_pid" 2>/dev/null

# --- Halvex_on_cable alone on a cable (no program on the other PC): "KM Switch" is remote control,
# with the "Remote control" window and the window that hides the pointer; Shift+Esc ends it.
wd_start_cable "$cable_program" alone-cable
mkdir -p "$wd_work/pc-alone"
wd_run a "$wd_work/alone.log" "$build/tests/windows_on_cable/Halvex_on_cable.exe" \
  HALVEX_PC_ROOT="$(wd_windows_path "$wd_work/pc-alone")" HALVEX_VIRTUAL_CABLE="$wd_cable_a"
tray_a=$(tray_at_left a) || wd_fail "no tray on display a"
sleep 6  # the library's watcher lets the cable's drives settle for three polls, then the drive opens
line=$(wd_open_menu a "$tray_a")
if [ -n "$line" ]; then
  wd_click_menu_item a "$line" 3 5  # Switch KVM, Switch Audio, KVM PIP, KM Switch, Exit
  line=$(wd_wait_window a 'caption="Remote control"' 10)
  check "$line" "Remote control window" "Remote control" outer 494 168 &&
    shoot a "Remote control" remote-control.png 'Remote control of a PC that runs no Halvex: everything typed goes there until Shift+Esc'
  line=$(wd_wait_window a 'caption="KM Working..."' 5)
  # Its size only: the program places it with only its corner on the screen, but under Wine with
  # openbox the whole window lands on the screen (Windows leaves it where it was put).
  check "$line" "Hidden-pointer window" "KM Working..." outer 74 56 &&
    shoot_rect a "$line" hidden-pointer.png 'The window under the parked pointer (its corner in the lower right of the screen) while the input goes to the other PC'
  wd_on a xdotool key shift+Escape
  sleep 1
  wd_survey a | grep -q 'caption="Remote control"' && failures+=("Shift+Esc did not end remote control")
else
  failures+=("tray menu (alone on the cable): it did not show")
fi
wd_on a wineserver -k  # the program and the prefix's desktop; the pair below starts afresh

# --- Two Halvex_on_cable programs linked over one halvex-cable.
# At USB 2.0 speed, so that a transfer lasts long enough to be seen.
wd_start_cable "$cable_program" cable --cost
wd_start_on_cable_pair "$build/tests/windows_on_cable/Halvex_on_cable.exe"
wd_wait_linked 60 || failures+=("the two programs never linked")
sleep 2
tray_a=$(tray_at_left a) || wd_fail "no tray on display a"
sleep 0.5
line=$(wd_open_menu a "$tray_a")
if [ -n "$line" ]; then
  shoot_rect a "$line" tray-menu.png 'The tray menu while linked to the other PC'
  echo "every_window: tray menu: $(wd_field "$line" width)x$(wd_field "$line" height)"
else
  failures+=("tray menu: it did not show")
fi

# --- "KVM PIP" from the menu: the viewer of the other PC's screen.
# B's desktop in a colour of the stream's palette, so that the picture is plainly of B's screen; it is
# taken once the viewer shows it.
wd_paint_desktop b 33cc99
if [ -n "$line" ]; then
  wd_click_menu_item a "$line" 2 5  # Switch KVM, Switch Audio, KVM PIP, KM Switch, Exit
  line=$(wd_wait_window a 'caption="KVM PIP"' 10)
  if check_caption "$line" "PIP viewer" "KVM PIP"; then
    wd_wait_window_shows a "KVM PIP" 33cc99 20 || failures+=("PIP viewer: it does not show the other PC's screen")
    shoot a "KVM PIP" pip-viewer.png 'The "KVM PIP" viewer on one PC, showing the other PC'"'"'s screen'
  fi
fi

# --- A file dropped on the viewer: the transfer window on both PCs.
if [ -n "$(wd_x_window a "KVM PIP")" ]; then
  # Large enough to be still on its way after both pictures (the link moves about 28 MB a second); the
  # receiving window first, as the sending one may take its whole wait to be painted.
  head -c $((480 << 20)) /dev/urandom >"$wd_work/big file.bin"
  wd_drop a "KVM PIP" "$wd_work/big file.bin" || failures+=("the viewer refused a dropped file")
  sending=$(wd_wait_window a 'caption="Transfer"' 10)
  line=$(wd_wait_window b 'caption="Transfer"' 10)
  check "$line" "Transfer window (receiving)" "Transfer" client 288 136 &&
    shoot b "Transfer" transfer-receiving.png 'The transfer window on the receiving PC while a dropped file arrives'
  check "$sending" "Transfer window (sending)" "Transfer" client 288 136 &&
    shoot a "Transfer" transfer-sending.png 'The transfer window while a dropped file goes to the other PC'
fi
rm -f "$wd_work/big file.bin" "$(wd_desktop b)/big file.bin"
}

for dpi in $dpis; do
  wd_set_dpi a "$dpi"
  wd_set_dpi b "$dpi"
  # The query's output and exit code, and its errors when it fails.
  said=$(wd_on a "$wd_loader" "$wd_survey_program" dpi 2>"$wd_work/dpi-query.txt" | tr -d '\r'
    echo "exit ${PIPESTATUS[0]}")
  [ "$said" = "dpi value=$dpi"$'\n'"exit 0" ] ||
    failures+=("the desktop did not turn to $dpi DPI: the query said \"${said//$'\n'/, }\"; $(tr '\r\n' '  ' <"$wd_work/dpi-query.txt" | head -c 400)")
  echo "every_window: --- at $dpi DPI"
  survey
  wd_on a wineserver -k
  wd_on b wineserver -k
done

# --- The README's list of the pictures.
if [ -n "$publish" ] && [ ${#failures[@]} -eq 0 ]; then
  mkdir -p "$publish"
  block="$wd_work/readme-block"
  {
    echo "<!-- screens:begin (written by tests/screens/every_window.sh) -->"
    for shot in "${shots[@]}"; do
      file=${shot%%|*} what=${shot#*|}
      cp "$out/$file" "$publish/$file"
      echo
      echo "$what:"
      echo
      echo "![${what//\"/}](docs/screens/$file)"
    done
    echo
    echo "<!-- screens:end -->"
  } >"$block"
  awk -v block="$block" '
    /^<!-- screens:begin/ { while ((getline line < block) > 0) print line; skip = 1; next }
    /^<!-- screens:end/ { skip = 0; next }
    !skip { print }' "$readme" >"$wd_work/readme" && cat "$wd_work/readme" >"$readme"
fi

if [ ${#failures[@]} -ne 0 ]; then
  printf 'every_window: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "every_window: ${#shots[@]} windows seen and checked; pictures in $out"
