#!/usr/bin/env bash
# Start-up of the whole program, measured from outside under its own X
# server: from the start to the single-instance socket listening and to the
# window mapped, and the shut-down after SIGTERM. Prints figures; never fails.
#   bench/startup_bench.sh [path/to/velmora] [runs]
set -u
BIN=${1:-build/ui/velmora}
RUNS=${2:-5}
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$BIN" "$RUNS"; fi
unset QT_QPA_PLATFORM
now() { date +%s%N; }
for r in $(seq "$RUNS"); do
  root=$(mktemp -d)
  export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/rt"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  sock="$XDG_RUNTIME_DIR/quorvell-velmora-${USER:-$(id -un)}"
  t0=$(now)
  "$BIN" >/dev/null 2>&1 &
  pid=$!
  while [ ! -S "$sock" ]; do sleep 0.005; done
  t1=$(now)
  until xwininfo -root -tree 2>/dev/null | grep -q '("velmora" "Velmora")'; do sleep 0.005; done
  id=$(xwininfo -root -tree | grep '("velmora" "Velmora")' | awk '{print $1}' | head -1)
  until xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; do sleep 0.005; done
  t2=$(now)
  sleep 3
  t3=$(now)
  kill -TERM "$pid"; wait "$pid"
  t4=$(now)
  printf 'run %d: socket %6.1f ms  window mapped %6.1f ms  shut-down %6.1f ms\n' "$r" \
    "$(echo "($t1-$t0)/1000000" | bc -l)" "$(echo "($t2-$t0)/1000000" | bc -l)" \
    "$(echo "($t4-$t3)/1000000" | bc -l)"
  rm -rf "$root"
done
