# The cable unplugged and plugged in again: the halvex-cable process stops and starts again on the
# same addresses; both PCs plug it in again by themselves and the programs link again.
section "The cable is unplugged and plugged in again"
say "  the cable is pulled out (halvex-cable stops)"
stop_cable
wait_for A tray "index=0" 10 || fail "A did not notice the unplug" || return 1
wait_for B tray "index=0" 10 || fail "B did not notice the unplug" || return 1
show_tray A
show_tray B
say "  the user plugs it straight back in (halvex-cable starts again on the same sockets)"
replugged=$SECONDS
start_cable --trace "$work/cable-trace.log" || return 1
wait_for A tray "index=[1-6]" 15 || fail "A did not find the cable again" || return 1
show_tray A
# B's icon went to 0 at the unplug and to 1 when its drives came back; it shows A's keyboard-and-mouse
# mode again only once A's program reaches B's through the cable.
wait_for B tray "index=4" 20 || fail "the programs did not link again" || return 1
say "  linked again, $((SECONDS - replugged)) s after the plug went back in: B follows A's mode again"
show_tray B
