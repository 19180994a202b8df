# Files and clipboard text. A's keyboard and mouse are shared with B (section 10): the user drags a
# folder from A's Documents across A's right edge and lets go over B's screen. On A the pointer is then
# parked under A's mouse-hide window, so the release is a drop on that window. The folder arrives on
# B's Desktop; the files' hashes on both PCs are compared. Then text copied on either PC appears on the
# other one.
section "A folder dragged from A to B, and clipboard text both ways"

# The Windows path a PC's answer names ("C:\\Users\\User\\Desktop") as a folder of this machine.
host_path() {
  local pc=$1 windows
  windows=$(sed 's/^"//; s/"$//; s/\\\\/\\/g' <<<"$2")
  printf '%s/pc%s/%s/%s' "$work" "$pc" "${windows:0:1}" "$(tr '\\' '/' <<<"${windows:3}")"
}
# A PC's clipboard text, as its answer quotes it.
clipboard_of() { pc_cmd "$1" clipboard | sed 's/^clipboard text=//'; }
# "hash  relative/path" for every file below a folder, in name order.
tree_hashes() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sed 's| \./| |'); }

# A's user has a small tree of files (made here as the user once saved them).
documents="$work/pcA/C/Users/User/Documents"
mkdir -p "$documents/Holiday/Photos/Day 1" "$documents/Holiday/Empty folder"
printf 'Flights on the 3rd, back on the 17th.\n' >"$documents/Holiday/notes.txt"
head -c 300000 /dev/urandom >"$documents/Holiday/Photos/Day 1/beach.jpg"
head -c 65281 /dev/urandom >"$documents/Holiday/Photos/harbour.jpg"
printf 'Caf\xc3\xa9 \xe2\x98\x95, Stra\xc3\x9fe\n' >"$documents/Holiday/Photos/"$'Caf\xc3\xa9 list.txt'
: >"$documents/Holiday/packing list.txt"
say "  A's Documents hold the folder Holiday: $(find "$documents/Holiday" -type f | wc -l) files, $(
  find "$documents/Holiday" -mindepth 1 -type d | wc -l) folders, $(du -sb "$documents/Holiday" | cut -f1) bytes"

desktop_b=$(host_path B "$(pc_field B desktop path)")
mouse_hide_shown() { pc_cmd "$1" forms | grep -q 'name=MouseHide visible=1'; }
user A "drags Holiday from the Documents window across A's right edge onto B's screen"
pointer_was_on_b=0
if mouse_hide_shown A; then
  pointer_was_on_b=1
else
  push_past_right_edge
  wait_for A forms "name=MouseHide visible=1" 5 || fail "A's pointer did not cross to B" || return 1
fi
user A "lets go of the mouse button over B's screen"
pc_cmd A 'drop-files MouseHide "C:\\Users\\User\\Documents\\Holiday"' >/dev/null ||
  fail "A refused the drop" || return 1
shows A "the transfer window: $(pc_cmd A "form Transfer" | head -n 1 | grep -o 'visible=[01]' | sed 's/visible=1/open/; s/visible=0/closed already/')"
sent=$(tree_hashes "$documents/Holiday")
for _ in $(seq 100); do
  [ "$(tree_hashes "$desktop_b/Holiday" 2>/dev/null)" = "$sent" ] && break
  sleep 0.2
done
# TransferDone closes B's window; B's answer closes A's.
wait_for B "form Transfer" "visible=0" 10 || fail "B's transfer window stayed open" || return 1
wait_for A "form Transfer" "visible=0" 10 || fail "A's transfer window stayed open" || return 1
shows B "on its Desktop ($(pc_field B desktop path | sed 's/^"//; s/"$//; s/\\\\/\\/g')):"
(cd "$desktop_b" && find Holiday | sort | sed 's/^/      /')
arrived=$(tree_hashes "$desktop_b/Holiday")
say "  sha256 on A and on B:"
paste -d'|' <(cut -c1-16 <<<"$sent") <(cut -c1-16 <<<"$arrived") <(cut -c67- <<<"$sent") |
  awk -F'|' '{printf "      %s  %s  %s %s\n", $1, $2, ($1 == $2 ? "same" : "DIFFERENT"), $3}'
[ "$sent" = "$arrived" ] || fail "the files on B differ from A's" || return 1
[ -d "$desktop_b/Holiday/Empty folder" ] || fail "the empty folder did not arrive" || return 1
say "  every file arrived with the same bytes, the empty folder too"
show_tray A
show_tray B
if [ "$pointer_was_on_b" = 0 ]; then
  user A "moves the mouse left until the pointer is back on A's screen"
  for _ in $(seq 12); do
    mouse_hide_shown A || break
    pc_cmd A "user-mouse -125 0" >/dev/null
    sleep 0.3
  done
  mouse_hide_shown A && { fail "A's pointer did not come back from B"; return 1; }
fi

text_a=$'Meeting moved to 3 pm (Raum 2.04, caf\xc3\xa9 downstairs)'
user A "copies the text \"$text_a\""
pc_cmd A "set-clipboard $text_a" >/dev/null || fail "A's clipboard refused the text" || return 1
wait_for B clipboard "text=\"Meeting moved" 10 || fail "the text did not reach B's clipboard" || return 1
shows B "on its clipboard: $(clipboard_of B)"
text_b="Tickets: HX-7781, HX-7782"
user B "copies the text \"$text_b\""
pc_cmd B "set-clipboard $text_b" >/dev/null || fail "B's clipboard refused the text" || return 1
wait_for A clipboard "text=\"$text_b\"" 10 || fail "the text did not reach A's clipboard" || return 1
shows A "on its clipboard: $(clipboard_of A)"
# A text that came from the peer is not sent back: B's clipboard still holds B's own copy.
sleep 0.5
[ "$(clipboard_of B)" = "\"$text_b\"" ] || fail "B's clipboard changed after A received it"
shows B "on its clipboard still its own copy: $(clipboard_of B)"
