# The cable and both programs start; the programs find the cable and link.
section "The cable is plugged into both PCs; Halvex starts on each"
start_cable --trace "$work/cable-trace.log" || return 1
start_pc B || return 1
start_pc A || return 1
say "  Halvex runs on A and on B. Each finds the cable among its drives:"
wait_for A tray "index=1" 10 || fail "A's tray icon never showed the cable" || return 1
wait_for B tray "index=1" 10 || fail "B's tray icon never showed the cable" || return 1
show_tray A
show_tray B
user A "opens the tray icon's menu"
shows A "menu: $(menu_items A)"

link_started=$SECONDS
user A "chooses \"KM Switch\" to use A's keyboard and mouse on B"
wait_linked A B 20 || fail "the programs did not link" || return 1
say "  the programs are linked ($((SECONDS - link_started)) s after the click)"
show_tray A
show_tray B
shows B "its cursor parked in the corner at $(pc_field B cursor x),$(pc_field B cursor y)$(
  pc_cmd B forms | grep -q 'name=MouseHide visible=1' && echo ', under the mouse-hide window')"
