#!/usr/bin/env bash
# The shown window's private memory over a long run, under its own X server:
# one line a minute with RssAnon + VmSwap, then the first, lowest, highest
# and last figures after the first ten minutes. Never fails on memory.
#   bench/memory_watch.sh [path/to/velmora] [minutes]
set -u
BIN=$(realpath "${1:-build/ui/velmora}")
MINUTES=${2:-60}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$BIN" "$MINUTES"
fi
unset QT_QPA_PLATFORM
private_kb() {
  awk '/^RssAnon:/ { a = $2 } /^VmSwap:/ { s = $2 } END { print a + s }' "/proc/$1/status" 2>/dev/null
}
root=$(mktemp -d)
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/rt"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
"$BIN" >/dev/null 2>&1 &
pid=$!
for m in $(seq 1 "$MINUTES"); do
  sleep 60
  kb=$(private_kb "$pid")
  [ -n "$kb" ] || { echo "the program ended after $((m - 1)) min"; break; }
  printf '%3d min  %.1f MB\n' "$m" "$(echo "$kb / 1024" | bc -l)"
done | tee "$root/log"
awk '$1 >= 10 { v = $3; if (!n++) first = v; if (n == 1 || v < lo) lo = v; if (v > hi) hi = v; last = v }
     END { if (n) printf "from 10 min on: first %.1f MB, lowest %.1f, highest %.1f, last %.1f\n", first, lo, hi, last }' "$root/log"
kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
rm -rf "$root"
