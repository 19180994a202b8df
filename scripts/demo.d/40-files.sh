# Clipboard text and a file between the PCs: each user copies text and the other PC's clipboard has
# it; B's user drops a file on Halvex's window and it lands on A's Desktop.
section "Copying text and a file to the other PC"
clipboard_text() { pc_cmd "$1" clipboard | sed -n 's/^clipboard text=//p' | sed 's/^"//; s/"$//'; }

user A "copies the text \"Meeting at 10\" (Ctrl+C)"
pc_cmd A "set-clipboard Meeting at 10" >/dev/null || fail "A's clipboard is busy" || return 1
wait_for B clipboard "Meeting at 10" 10 || fail "the text did not reach B" || return 1
shows B "on its clipboard: \"$(clipboard_text B)\" (the user can paste it with Ctrl+V)"

user B "copies the text \"Done, thanks\""
pc_cmd B "set-clipboard Done, thanks" >/dev/null || fail "B's clipboard is busy" || return 1
wait_for A clipboard "Done, thanks" 10 || fail "the text did not reach A" || return 1
shows A "on its clipboard: \"$(clipboard_text A)\""

# While A's user shares A's keyboard and mouse, B's screen is covered by Halvex's hidden-pointer
# window; what B's user drops on it goes to A.
mkdir -p "$work/pcB/C/Users/User/Documents"
printf 'Minutes of the meeting\n' >"$work/pcB/C/Users/User/Documents/minutes.txt"
if pc_cmd B forms | grep -q 'name=MouseHide visible=1'; then
  user B "drags Documents\\minutes.txt onto Halvex's window on B's screen"
  pc_cmd B 'drop-files MouseHide "C:\\Users\\User\\Documents\\minutes.txt"' >/dev/null ||
    fail "B's drop was refused" || return 1
  desktop_a="$work/pcA/C/Users/User/Desktop"
  for _ in $(seq 100); do [ -f "$desktop_a/minutes.txt" ] && break; sleep 0.1; done
  wait_for A "form Transfer" "visible=0" 10 || fail "A's transfer window stayed open" || return 1
  cmp -s "$desktop_a/minutes.txt" "$work/pcB/C/Users/User/Documents/minutes.txt" ||
    fail "the file on A's Desktop is not the one B dropped" || return 1
  shows A "minutes.txt on its Desktop, the same bytes as on B; the transfer window has closed"
else
  say "  (B shows no hidden-pointer window to drop on; the file part is left out)"
fi
