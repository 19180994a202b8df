# The firmware upgrade tool on PC A, run against the stand-in upgrade library of the tests (the real
# upgrade library is not part of this software and is never installed by it).
section "Updating the cable's firmware with Halvex_UG on PC A"
ug_folder="$work/pcA/C/Program Files/Halvex"
mkdir -p "$ug_folder"
cp "$build/upgrade/testing/libHalvex_UG_standin.so" "$ug_folder/Halvex_UG.dll"
head -c 65536 /dev/urandom >"$ug_folder/Halvex_UG.bin"
head -c 8192 /dev/urandom >"$ug_folder/Halvex_UG.dat"
say "  (the firmware image Halvex_UG.bin, its parameters Halvex_UG.dat and the stand-in upgrade library are beside the tool)"
start_cable || return 1
user A "starts Halvex_UG"
HALVEX_PC_ROOT="$work/pcA" HALVEX_VIRTUAL_CABLE="$work/a.sock" \
  HALVEX_PC_EXE='C:\Program Files\Halvex\Halvex_UG.exe' "$build/upgrade/Halvex_UG" >>"$work/ug.log" 2>&1 &
pid_ug=$!
wait_for A "form up_Form" "name=Be_upgrade .*enabled=1" 15 || { fail "Halvex_UG did not find the cable"; return 1; }
ug_button() { pc_cmd A "form up_Form" | grep 'name=Be_upgrade' | sed 's/.*text=//; s/ enabled=.*//; s/"//g'; }
shows A "the window \"$(pc_cmd A "form up_Form" | head -n 1 | sed 's/.*caption="\([^"]*\)".*/\1/')\" with \"$(ug_button)\" ready: the cable is found"
user A "clicks \"Update\""
pc_cmd A "click-button up_Form Be_upgrade" >/dev/null
shows A "the button reads \"$(ug_button)\" while the image is written"
wait_for A "form up_Form" "UpdateNorA return" 30 || { fail "the update did not finish"; return 1; }
shows A "the button reads \"$(ug_button)\" at the end; the tool's log, as the update went:"
pc_cmd A "form up_Form" | grep '^memo name=Memo1' | sed 's/^memo name=Memo1 text="//; s/"$//; s/\\n/\n/g' |
  grep -v '^<klydevice' | sed 's/^/      /' | head -n 30
user A "unplugs the cable"
stop_cable
pid_cable=""
for _ in $(seq 100); do kill -0 "$pid_ug" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid_ug" 2>/dev/null; then
  kill "$pid_ug"; fail "Halvex_UG stayed open without its cable"; return 1
fi
wait "$pid_ug" 2>/dev/null
pid_ug=""
shows A "Halvex_UG closed itself when the cable went"
