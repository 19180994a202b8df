#!/usr/bin/env bash
# The Halvex installer under Wine, in a fresh private prefix:
#  - a silent install puts the shipped files in "Program Files\Halvex" byte for byte, the Start-menu
#    entry and the logon task (every user, their highest rights) and no Run-key entry;
#  - installing again over an older version whose Halvex runs ends that Halvex through its close steps,
#    replaces the files, drops the old Run-key entry and starts Halvex again;
#  - the uninstaller ends the running Halvex, removes all it installed and the task, and keeps the
#    user's settings;
#  - the installer and the uninstaller carry the version block and the product's icon.
# installer_test.sh SETUP.exe ICON.ico SHIPPED_FILE...   (needs DISPLAY: Halvex runs during the test)
set -euo pipefail
setup=$1 icon=$2
shift 2
prefix=$(dirname "$setup")/installer-test-prefix
rm -rf "$prefix"
# Its shell folders inside it, and no menu entries in $HOME for the Start-menu shortcut.
source "$(dirname "$0")/../cmake/wine-prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=$wine_prefix_overrides
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
fail() {
  echo "installer_test: $*" >&2
  wineserver -k 2>/dev/null || true
  exit 1
}
wine_prefix_make "$prefix" || fail "no Wine prefix"
wineserver -w
program_files="$prefix/drive_c/Program Files/Halvex"
start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Halvex"
task_file="$prefix/drive_c/windows/system32/tasks/Halvex"
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
settings_key='HKCU\SOFTWARE\Halvex'

# until SECONDS COMMAND...: true once COMMAND succeeds, false when SECONDS pass first.
until_true() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The Halvex.exe processes of this prefix (another test's Wine may run its own).
halvex_pids() {
  local pid
  for pid in $(pgrep -f 'Halvex\.exe' || true); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done
  return 0
}
halvex_running() { [ -n "$(halvex_pids)" ]; }
halvex_ended() { [ -z "$(halvex_pids)" ]; }
has_value() { "$loader" reg query "$1" /v "$2" >/dev/null 2>&1; }
# Starts the installed Halvex and waits until its main form is being made (the first thing it does
# there is to write the DirectDraw values).
start_halvex() {
  "$loader" reg delete 'HKCU\SOFTWARE\Microsoft\DirectDraw' /f >/dev/null 2>&1 || true
  "$loader" 'C:\Program Files\Halvex\Halvex.exe' >/dev/null 2>&1 &
  until_true 30 has_value 'HKCU\SOFTWARE\Microsoft\DirectDraw' EmulationOnly || fail "the installed Halvex did not start"
  sleep 2
}
check_installed() {
  local file name
  for file in "$@"; do
    name=$(basename "$file")
    [ -f "$program_files/$name" ] || fail "$name not installed"
    cmp -s "$file" "$program_files/$name" || fail "$name differs from the build's"
  done
  [ -f "$program_files/Uninstall.exe" ] || fail "no uninstaller"
  [ -f "$start_menu/Halvex.lnk" ] || fail "no Start-menu entry"
  ls "$program_files" | grep -qi -e testing -e stand -e '_UG.dll' && fail "a test stand-in was installed"
  # The logon task: registered, for every user (the group Users) with their highest rights, at logon.
  [ -f "$task_file" ] || fail "no logon task registered"
  local task
  task=$(iconv -f UTF-16 -t UTF-8 "$program_files/Halvex-logon-task.xml") || fail "no logon task file"
  for part in '<LogonTrigger>' '<GroupId>S-1-5-32-545</GroupId>' '<RunLevel>HighestAvailable</RunLevel>' \
    '<MultipleInstancesPolicy>Parallel</MultipleInstancesPolicy>' '<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>' \
    '<Command>"C:\Program Files\Halvex\Halvex.exe"</Command>'; do
    grep -qF "$part" <<<"$task" || fail "the logon task lacks $part"
  done
  if has_value "$run_key" Halvex; then fail "a Run-key logon entry (it cannot start a program that asks for rights)"; fi
  return 0
}
# check_resources FILE WHAT: the version block (1.0.7.1, product Halvex) and the product's icon, image
# for image.
check_resources() {
  local file=$1 what=$2 strings
  strings=$(strings -el "$file")
  grep -qx '1.0.7.1' <<<"$strings" || fail "$what has no version 1.0.7.1"
  grep -qx 'Halvex' <<<"$strings" || fail "$what has no product name"
  wrestool -x -t 14 "$file" >"$prefix/icon.ico" 2>/dev/null || fail "$what has no icon"
  [ "$(icotool -l "$prefix/icon.ico" 2>/dev/null | sed 's/--index=[0-9]* //' | sort)" = \
    "$(icotool -l "$icon" | sed 's/--index=[0-9]* //' | sort)" ] || fail "$what does not show the product's icon"
}

check_resources "$setup" "the installer"

# The user's settings before the install: the uninstaller must keep them.
"$loader" reg add "$settings_key" /v Mode /t REG_DWORD /d 1 /f >/dev/null 2>&1

"$loader" "$setup" /S >/dev/null 2>&1 || fail "setup /S failed"
wineserver -w
check_installed "$@"
check_resources "$program_files/Uninstall.exe" "the uninstaller"
halvex_ended || fail "setup started a Halvex that was not running before"

# --- An older version, running: its logon entry in the Run key, an old upgrade tool, Halvex started.
"$loader" reg add "$run_key" /v Halvex /d '"C:\Program Files\Halvex\Halvex.exe"' /f >/dev/null 2>&1
echo "an older version" >"$program_files/Halvex_UG.exe"
start_halvex
old_pid=$(halvex_pids)
[ -n "$old_pid" ] || fail "the started Halvex is not seen"
# Its close steps write its settings again: a value taken away now comes back only if they ran.
"$loader" reg delete "$settings_key" /v PIPW /f >/dev/null 2>&1 || true
"$loader" "$setup" /S >/dev/null 2>&1 || fail "setup /S over a running Halvex failed"
kill -0 "$old_pid" 2>/dev/null && fail "the running Halvex was not ended"
has_value "$settings_key" PIPW || fail "the running Halvex was not ended through its close steps"
check_installed "$@"
until_true 30 halvex_running || fail "Halvex was not started again after the update"
[ "$(halvex_pids)" != "$old_pid" ] || fail "the old Halvex still runs"

# --- Uninstalling while Halvex runs ends it first.
"$loader" reg delete "$settings_key" /v PIPW /f >/dev/null 2>&1 || true
"$loader" 'C:\Program Files\Halvex\Uninstall.exe' /S >/dev/null 2>&1 || fail "uninstall /S failed"
# The uninstaller runs on in a copy of itself.
until_true 60 test ! -e "$program_files" || fail "files left in Program Files: $(ls "$program_files")"
halvex_ended || fail "Halvex still runs after the uninstall"
has_value "$settings_key" PIPW || fail "the uninstaller did not end Halvex through its close steps"
wineserver -w
[ ! -e "$start_menu" ] || fail "Start-menu entry left"
[ ! -e "$task_file" ] || fail "the logon task is left"
if has_value "$run_key" Halvex; then fail "logon entry left"; fi
has_value "$settings_key" Mode || fail "the user's settings were removed"
wineserver -k 2>/dev/null || true
rm -rf "$prefix" "$prefix.lock"
echo "installer_test: install, update over a running Halvex and uninstall clean"
