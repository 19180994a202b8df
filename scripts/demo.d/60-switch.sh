# The KVM switch commands: the menu sends a vendor command through the cable.
section "Switching the monitor with the KVM switch"
before=$(grep -c 'cdb=f013' "$work/cable-trace.log" 2>/dev/null)
user A "chooses \"Switch KVM\""
pc_cmd A "click-menu SW_KVM" >/dev/null && pc_cmd A sync >/dev/null
for _ in $(seq 50); do
  [ "$(grep -c 'cdb=f013' "$work/cable-trace.log" 2>/dev/null)" -gt "$before" ] && break
  sleep 0.1
done
if [ "$(grep -c 'cdb=f013' "$work/cable-trace.log" 2>/dev/null)" -gt "$before" ]; then
  say "  the cable got the switch command: $(grep 'cdb=f013' "$work/cable-trace.log" | tail -n 1 | cut -c1-60)"
else
  fail "no switch command reached the cable"
fi
