# Shared by the black-box scripts: a private home for one run of the
# program, starting and finding it, and waiting without fixed sleeps where
# a condition can be polled.
set -u
BIN=$1
CLOSE=$2
OUT=$3
mkdir -p "$OUT"
ROOT=$(mktemp -d)
export HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/config" XDG_RUNTIME_DIR="$ROOT/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# Under AddressSanitizer the whole program's exit is checked here, not its leaks:
# the X and platform plugins are unloaded before the leak check runs, so what
# they keep cannot be attributed (the unit tests look for our own leaks).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
DATA="$HOME/Library/Application Support/Quorvell/velmora"
CONF="$XDG_CONFIG_HOME/Quorvell/Velmora.conf"
SOCK="$XDG_RUNTIME_DIR/quorvell-velmora-${USER:-$(id -un)}"
PIDS=()
FAILED=0

cleanup() {
  for p in "${PIDS[@]:-}"; do
    [ -n "$p" ] && kill -0 "$p" 2>/dev/null && kill -KILL "$p" 2>/dev/null
  done
  rm -rf "$ROOT"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; FAILED=1; }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

# wait_until <seconds> <command...>: polls every 0.1 s.
wait_until() {
  local limit=$1; shift
  local n=$((limit * 10))
  while [ $n -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    n=$((n - 1))
  done
  return 1
}

start_app() {
  "$BIN" "$@" >"$ROOT/app.out" 2>"$ROOT/app.err" &
  APP=$!
  PIDS+=("$APP")
}

sock_ready() { [ -S "$SOCK" ]; }
running() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }
clean_is() { grep -qx "run.clean=$1" "$DATA/may.ini" 2>/dev/null; }

# The program's top-level window (class "velmora").
win_id() {
  xwininfo -root -tree 2>/dev/null | grep '("velmora" "Velmora")' | awk '{print $1}' | head -1
}
has_window() { [ -n "$(win_id)" ]; }
# Never call xwininfo -id without an id: it would wait for a mouse click.
mapped() {
  local id
  id=$(win_id)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'
}
not_mapped() { ! mapped; }

shot() {
  local name=$1 id
  id=$(win_id)
  [ -n "$id" ] || { fail "no window for $name"; return; }
  # Let the page paint before taking the picture.
  sleep 0.5
  xwd -silent -id "$id" | convert xwd:- "$OUT/$name.png" && echo "shot: $OUT/$name.png"
}

finish() {
  [ $FAILED -eq 0 ] && echo "PASS" || echo "see $ROOT/app.err" >&2
  [ -f "$ROOT/app.err" ] && [ $FAILED -ne 0 ] && cat "$ROOT/app.err" >&2
  exit $FAILED
}

# reap <pid>: its exit code; a process still running is killed first, so a
# failed check never leaves the script waiting.
reap() {
  running "$1" && kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
# stop_app <pid>: ends it the ordinary way and waits (at most 20 s).
stop_app() {
  kill -TERM "$1" 2>/dev/null
  wait_until 20 gone "$1"
  reap "$1"
}

# How many copies of the program run with this script's HOME (other tests may
# run the same binary at the same time).
ours_count() {
  local n=0 p
  for p in $(pgrep -f "^$BIN" 2>/dev/null); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "HOME=$HOME" && n=$((n + 1))
  done
  echo $n
}

# The companion status folder, beside the data folder.
STATUS="$HOME/Library/Application Support/Quorvell/trang-thai"
FIXTURES="$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)"
# seed_data: a good copy of every data file the program reads.
seed_data() {
  mkdir -p "$DATA"
  cp "$FIXTURES/state/good.ini" "$DATA/may.ini"
  printf '# vl-cau-hinh 1\nlang=en\ntheme=light\nnotify.enabled=1\nsample.level=medium\n' >"$DATA/cau-hinh.ini"
  cp "$FIXTURES/history/alerts_good.csv" "$DATA/canh-bao.csv"
  cp "$FIXTURES/history/pin_good.csv" "$DATA/pin.csv"
  printf '1709800000,45.2,61.0,10\n1709803600,38.0,40.5,10\n' >"$DATA/noise.csv"
  printf '# vl-noise 1\nenabled=0\nliveminutes=5\n' >"$DATA/noise.ini"
  printf '# vl-alerts 1\nsince=1709800000\n' >"$DATA/alerts.ini"
  printf '1709800000|check|ok\n1709800100|memory|done|512\n' >"$DATA/maintenance.log"
  printf 'chung | Một ngày an lành. | A calm day.\non | Bình yên. | Calm.\n' >"$DATA/quotes.txt"
  chmod 600 "$DATA"/*
}
