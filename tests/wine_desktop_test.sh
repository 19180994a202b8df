#!/usr/bin/env bash
# The Wine tests' desktop helpers, the part that needs no Wine: a cable started again under the same
# name while the earlier one still runs (each DPI's survey starts its cables anew) is found by its own
# "ready" line, never by the earlier cable's.
#   wine_desktop_test.sh HALVEX_CABLE
set -uo pipefail
source "$(dirname "$0")/wine_desktop.sh"
wd_init wine_desktop_test
failures=0
# Counted here instead of ending the test at the first.
wd_fail() {
  echo "wine_desktop_test: $*" >&2
  failures=$((failures + 1))
  return 1
}
starts=500 previous=""
for start in $(seq "$starts"); do
  wd_start_cable "$1" ug-cable || continue
  if [ "$wd_cable_a" = "$previous" ]; then
    echo "wine_desktop_test: start $start took the earlier cable's address $previous" >&2
    failures=$((failures + 1))
  fi
  previous=$wd_cable_a
  # The one before stays running; older ones go.
  while ((${#wd_pids[@]} > 2)); do
    kill "${wd_pids[0]}"
    wd_pids=("${wd_pids[@]:1}")
  done
done
echo "wine_desktop_test: $failures of $starts cable starts under one name went wrong"
((failures == 0))
