# The users close both programs from the tray menu.
section "The users close Halvex"
exit_pc A || return 1
sleep 0.5
show_tray B
exit_pc B || return 1
stop_cable
pid_cable=""
