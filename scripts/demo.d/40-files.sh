# Clipboard text and a file between the PCs: each user copies text and the other PC's clipboard has
# it; a file dropped on Halvex's hidden-pointer window lands on the other PC's Desktop.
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

# While the two PCs share one keyboard and mouse, the PC whose pointer is away shows Halvex's
# hidden-pointer window; a file dragged there is dropped on it and goes to the other PC.
from="" to=""
if pc_cmd A forms | grep -q 'name=MouseHide visible=1'; then from=A to=B
elif pc_cmd B forms | grep -q 'name=MouseHide visible=1'; then from=B to=A; fi
if [ -n "$from" ]; then
  mkdir -p "$work/pc$from/C/Users/User/Documents"
  printf 'Minutes of the meeting\n' >"$work/pc$from/C/Users/User/Documents/minutes.txt"
  user "$from" "drags Documents\\minutes.txt over the screen edge onto Halvex's hidden-pointer window"
  pc_cmd "$from" 'drop-files MouseHide "C:\\Users\\User\\Documents\\minutes.txt"' >/dev/null ||
    fail "the drop was refused" || return 1
  desktop="$work/pc$to/C/Users/User/Desktop"
  for _ in $(seq 100); do [ -f "$desktop/minutes.txt" ] && break; sleep 0.1; done
  wait_for "$to" "form Transfer" "visible=0" 10 || fail "$to's transfer window stayed open" || return 1
  cmp -s "$desktop/minutes.txt" "$work/pc$from/C/Users/User/Documents/minutes.txt" ||
    fail "the file on $to's Desktop is not the one dropped on $from" || return 1
  shows "$to" "minutes.txt on its Desktop, the same bytes as on $from; the transfer window has closed"
else
  say "  (neither PC shows the hidden-pointer window to drop on; the file part is left out)"
fi
