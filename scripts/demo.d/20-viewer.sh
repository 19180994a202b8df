# The picture-in-picture viewer: A watches B's screen while it moves, and the snapshots are kept.
section "A watches B's screen in the \"KVM PIP\" viewer"
viewer_out="${DEMO_VIEWER_DIR:-$root/build/demo-viewer}"
mkdir -p "$viewer_out" && rm -f "$viewer_out"/*.png

# B's desktop: a background, a window with its title bar, and a red square that will move.
background=3a6ea5
paint_desktop() {
  pc_cmd B "fill-screen 0 0 1920 1080 $background" >/dev/null &&
    pc_cmd B "fill-screen 300 200 900 600 f0f0f0" >/dev/null &&
    pc_cmd B "fill-screen 300 200 900 40 000080" >/dev/null &&
    pc_cmd B "fill-screen 330 280 500 20 000000" >/dev/null
}
paint_desktop || { fail "B's screen could not be painted"; return 1; }
user B "has a window open on the desktop"

user A "chooses \"KVM PIP\""
pc_cmd A "click-menu nPIP" >/dev/null
wait_for A forms "name=SCRForm visible=1" 5 || fail "A's viewer did not open" || return 1
wait_for A "pip-image $viewer_out/first.pgm" "pip width=1920 height=1080" 10 ||
  fail "A's viewer never got B's screen" || return 1
shows A "the viewer \"KVM PIP\" at $(pc_field A 'form SCRForm' width)x$(pc_field A 'form SCRForm' height), showing B's 1920x1080 screen"
rm -f "$viewer_out/first.pgm"

# The square moves across B's screen for a few seconds, as fast as the commands go; A's viewer
# follows. Each frame that brings a change is one block, whose changed rows are one repaint.
user B "drags a red square across the screen"
repaints_before=$(pc_field A "pip-pixel 0 0" repaints)
started=$(date +%s%N)
x=0 snapshot=1
for step in $(seq 0 59); do
  pc_cmd B "fill-screen $x 860 120 120 $background" >/dev/null
  x=$((step * 30))
  pc_cmd B "fill-screen $x 860 120 120 e01010" >/dev/null
  if [ $((step % 20)) = 19 ]; then
    pc_cmd A "pip-image $viewer_out/viewer-$snapshot.png" >/dev/null
    pc_cmd B "screen-image $viewer_out/screen-B-$snapshot.png" >/dev/null
    snapshot=$((snapshot + 1))
  fi
done
repaints_after=$(pc_field A "pip-pixel 0 0" repaints)
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
fps=$(awk -v r=$((repaints_after - repaints_before)) -v ms="$elapsed_ms" 'BEGIN { printf "%.0f", r * 1000 / ms }')
shows A "the viewer showed $fps changed frames per second while the square moved"
say "  snapshots of A's viewer beside B's screen, kept in $viewer_out:"
for n in 1 2 3; do
  say "    viewer-$n.png  screen-B-$n.png"
done

# How long a change on B takes to show in A's viewer: a square turns colour, and A's bitmap is
# looked at until its pixel there changes (each look is one control command, a few ms).
user B "turns a square on the desktop from red to blue and back, nine times"
times=()
for n in $(seq 1 9); do
  colour=e01010
  [ $((n % 2)) = 0 ] || colour=1010e0
  sleep 0.3  # the stream is still again
  before=$(pc_field A "pip-pixel 1500 300" index)
  started=$(date +%s%N)
  pc_cmd B "fill-screen 1400 200 200 200 $colour" >/dev/null
  shown=
  for look in $(seq 1 1000); do
    now=$(pc_field A "pip-pixel 1500 300" index)
    if [ -n "$now" ] && [ "$now" != "$before" ]; then shown=1; break; fi
  done
  [ -n "$shown" ] || { fail "A's viewer did not show the change"; return 1; }
  times+=($((($(date +%s%N) - started) / 1000000)))
done
median_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
shows A "each change within $median_ms ms (median of nine; every time: ${times[*]} ms)"
pc_cmd B "fill-screen 1400 200 200 200 $background" >/dev/null

# A click in the viewer lands on B: the viewer shows B's screen scaled to its own size.
pc_cmd B clear-input-events >/dev/null
read -r vw vh < <(pc_cmd A 'form SCRForm' | head -n 1 | tr ' ' '\n' | sed -n 's/^width=//p; s/^height=//p' | paste -sd ' ')
user A "clicks in the viewer at the middle of B's window title ($((750 * vw / 1920)),$((220 * vh / 1080)))"
pc_cmd A "form-mouse SCRForm SCRImage enter" >/dev/null
pc_cmd A "form-mouse SCRForm SCRImage down left $((750 * vw / 1920)) $((220 * vh / 1080))" >/dev/null
pc_cmd A "form-mouse SCRForm SCRImage up left $((750 * vw / 1920)) $((220 * vh / 1080))" >/dev/null
wait_for B input-events "mouse flags=4" 5 || fail "the click did not reach B" || return 1
shows B "its cursor at $(pc_field B cursor x),$(pc_field B cursor y), clicked"

user A "closes the viewer"
pc_cmd A "close-form SCRForm" >/dev/null
wait_for A forms "name=SCRForm visible=0" 5 || fail "A's viewer did not close" || return 1
paint_desktop
# Back to the mode section 10 left: A's keyboard and mouse shared with B.
user A "chooses \"KM Switch\" again"
pc_cmd A "click-menu nKMS" >/dev/null
wait_for B tray "index=4" 10 || fail "B did not follow A's keyboard and mouse" || return 1
show_tray B
