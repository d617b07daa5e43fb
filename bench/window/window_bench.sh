#!/usr/bin/env bash
# What the game costs in a window at 60 Hz without a GPU: the whole
# program's CPU time over wall time (its own --stats line), in several 10 s
# runs on a private Xvfb screen with openbox: the still title screen at
# scale 2, play (the autopilot) at scales 2 and 1; for each run also each
# thread's share, read from /proc just before the run ends. Prints the
# spread, the load average and whether the median meets the goal (on a quiet
# machine; other programs add to every figure).
#
#   window_bench [RUNS]        (default 5 runs per scale)
# Environment: WUMBLEZ (the program, default: wumblez beside this folder).
set -uo pipefail

runs=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
program=${WUMBLEZ:-$(cd "$here/.." && pwd)/wumblez}
goal=3.0
frames=600  # 10 s at 60 Hz

[ -x "$program" ] || { echo "window_bench: no program at $program (set WUMBLEZ)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "window_bench: needs Xvfb (package xvfb)" >&2; exit 2; }

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=
stop() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap stop EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  # A window made before the manager is up may never be mapped (SDL then
  # waits for good); on a busy machine it takes a while.
  sleep 2
  manager=openbox
else
  manager="no window manager (package openbox)"
fi
work=$(mktemp -d)
trap 'stop; rm -rf "$work"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
echo "window_bench: $program, Xvfb $DISPLAY with $manager, $runs runs of $frames frames per scale; load average at start $(load)"

# One run of a case ("title 2": the still title at scale 2, "play 1": the
# autopilot at scale 1): prints "CPU% | thread:ticks ..." (ticks of 1/100 s,
# user+system).
run() {
  local input=()
  [ "$1" = play ] && input=(--autoplay)
  "$program" "${input[@]}" --frames "$frames" --stats --scale "$2" >"$work/out" 2>&1 &
  local pid=$! threads=""
  sleep 9.6
  for task in /proc/$pid/task/*; do
    local stat name
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    name=${stat#*(}; name=${name%%)*}
    set -- ${stat##*) }
    threads="$threads $name:$((${12} + ${13}))"
  done
  # A run that does not end (its window never mapped) is said, not waited for.
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    echo "window_bench: a run of $1 at scale $2 did not end 30 s after its frames; stopped it" >&2
    exit 2
  fi
  wait "$pid"
  local cpu
  cpu=$(sed -n 's/^process CPU: \([0-9.]*\)%.*/\1/p' "$work/out")
  [ -n "$cpu" ] || { echo "window_bench: the run printed no CPU figure:" >&2; cat "$work/out" >&2; exit 2; }
  echo "$cpu |$threads"
}

for case in "title 2" "play 2" "play 1"; do
  results=()
  for r in $(seq "$runs"); do
    line=$(run $case) || exit 2
    echo "  $case run $r: ${line%% |*}% of one core (load $(load)); per thread:${line#*|}"
    results+=("${line%% |*}")
  done
  sorted=$(printf '%s\n' "${results[@]}" | sort -g)
  median=$(echo "$sorted" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}')
  low=$(echo "$sorted" | head -1)
  high=$(echo "$sorted" | tail -1)
  met=$(awk -v m="$median" -v g="$goal" 'BEGIN {print (m <= g) ? "met" : "NOT MET"}')
  echo "${case% *} at scale ${case#* }: median $median% of one core (from $low to $high); goal at most $goal%: $met"
done
echo "load average at the end $(load) (other programs on the machine add to every figure)"
exit 0
