#!/usr/bin/env bash
# Silent install and uninstall of the Halvex installer under Wine, in a fresh private prefix:
# the shipped files land in "Program Files\Halvex" byte for byte, with the Start-menu entry and the
# logon entry; the uninstaller removes them and keeps the user's settings.
# installer_test.sh SETUP.exe SHIPPED_FILE...
set -euo pipefail
setup=$1
shift
prefix=$(dirname "$setup")/installer-test-prefix
rm -rf "$prefix"
# Its shell folders inside it, and no menu entries in $HOME for the Start-menu shortcut.
source "$(dirname "$0")/../cmake/wine-prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=$wine_prefix_overrides
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
fail() { echo "installer_test: $*" >&2; wineserver -k 2>/dev/null || true; exit 1; }
wine_prefix_make "$prefix" || fail "no Wine prefix"
wineserver -w
program_files="$prefix/drive_c/Program Files/Halvex"
start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Halvex"
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'

# The user's settings before the install: the uninstaller must keep them.
"$loader" reg add 'HKCU\SOFTWARE\Halvex' /v Mode /t REG_DWORD /d 1 /f >/dev/null 2>&1

"$loader" "$setup" /S >/dev/null 2>&1 || fail "setup /S failed"
wineserver -w
for file in "$@"; do
  name=$(basename "$file")
  [ -f "$program_files/$name" ] || fail "$name not installed"
  cmp -s "$file" "$program_files/$name" || fail "$name differs from the build's"
done
[ -f "$program_files/Uninstall.exe" ] || fail "no uninstaller"
[ -f "$start_menu/Halvex.lnk" ] || fail "no Start-menu entry"
"$loader" reg query "$run_key" /v Halvex 2>/dev/null | grep -qi 'Halvex.exe' || fail "no logon entry"
ls "$program_files" | grep -qi -e testing -e stand -e '_UG.dll' && fail "a test stand-in was installed"

"$loader" "C:\\Program Files\\Halvex\\Uninstall.exe" /S >/dev/null 2>&1 || fail "uninstall /S failed"
wineserver -w
[ ! -e "$program_files" ] || fail "files left in Program Files: $(ls "$program_files")"
[ ! -e "$start_menu" ] || fail "Start-menu entry left"
if "$loader" reg query "$run_key" /v Halvex >/dev/null 2>&1; then fail "logon entry left"; fi
"$loader" reg query 'HKCU\SOFTWARE\Halvex' /v Mode >/dev/null 2>&1 || fail "the user's settings were removed"
wineserver -k 2>/dev/null || true
rm -rf "$prefix" "$prefix.lock"
echo "installer_test: install and uninstall clean"
