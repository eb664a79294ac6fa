# The program killed with SIGKILL at random moments, round after round: while
# it starts, while it runs and writes (this build rewrites "may.ini" every
# 300 ms), and while it flushes on the way out after SIGTERM. After every
# kill each data file still loads whole and no alert id is opened twice; the
# alert history keeps every complete line it had; each next start comes up
# and answers; at the end a clean run leaves no temporary file behind.
#   VL_KILL_ROUNDS (default 50) rounds; VL_KILL_SEED repeats a run's choices.
. "$(dirname "$0")/lib.sh"
CHECK=$4
ROUNDS=${VL_KILL_ROUNDS:-50}
SEED=${VL_KILL_SEED:-$$}
RANDOM=$SEED
export QT_QPA_PLATFORM=offscreen
echo "rounds: $ROUNDS, seed: $SEED"

seed_data
# An open alert this machine does not have (a worn battery), as an earlier
# run may leave it: the run closes it and appends that line. One goes in
# before every start, with the next free id, while the file ends whole.
add_open_alert() {
  local f="$DATA/canh-bao.csv" id
  [ -f "$f" ] && [ -z "$(tail -c1 "$f")" ] || return 0
  id=$(grep -o '^[0-9]*,mo,[0-9]*,' "$f" | cut -d, -f3 | sort -n | tail -1)
  printf '%s,mo,%s,pin-chai,can-xem,pct=60\n' "$(($(date +%s) - 60))" "$((${id:-0} + 1))" >>"$f"
}

data_whole() {
  "$CHECK" "$DATA" "$STATUS" "$@" >"$ROOT/check.out" 2>&1 && return 0
  cat "$ROOT/check.out" >&2
  return 1
}
# The complete lines of the alert history; a torn last line may be dropped.
alert_lines() {
  local f="$DATA/canh-bao.csv"
  [ -f "$f" ] || return 0
  if [ -n "$(tail -c1 "$f")" ]; then head -n -1 "$f"; else cat "$f"; fi
}
kept_lines() {
  local n
  n=$(stat -c %s "$ROOT/alerts.before")
  cmp -s -n "$n" "$ROOT/alerts.before" "$DATA/canh-bao.csv"
}
# The channel takes connections: a killed run's socket stays behind, so its
# mere presence says nothing.
accepts() {
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(1); s.connect(sys.argv[1])' "$SOCK" 2>/dev/null
}
# Polls without pause for the temporary file of "may.ini" (at most 3 s) and
# kills the program the moment it is there: between the write and the rename.
kill_mid_write() {
  local end=$((SECONDS + 3))
  while [ $SECONDS -lt $end ]; do
    if [ -e "$DATA/may.ini.tmp" ]; then
      kill -KILL "$APP" 2>/dev/null
      return 0
    fi
  done
  return 1
}
# A random pause of 0 to $1 milliseconds.
pause_ms() { sleep "$(printf '0.%03d' $((RANDOM % $1)))"; }

caught=0
lines_at_start=$(wc -l <"$DATA/canh-bao.csv")
for ((r = 1; r <= ROUNDS; r++)); do
  add_open_alert
  alert_lines >"$ROOT/alerts.before"
  start_app --nen
  how=$((RANDOM % 5))
  if [ $how -eq 0 ]; then
    # While it starts: loading, migrating, the first writes.
    pause_ms 800
  else
    if ! wait_until 20 accepts; then
      fail "round $r: the start did not come up"
      break
    fi
    if [ $how -eq 1 ]; then
      timeout 20 "$BIN" --nen >/dev/null 2>&1 || fail "round $r: a second start got no answer"
    fi
    if [ $how -eq 2 ]; then
      # On the way out: the clean-exit save and the writer's last flush.
      pause_ms 999
      kill -TERM "$APP"
      pause_ms 300
    elif [ $how -eq 3 ]; then
      kill_mid_write || fail "round $r: no write of may.ini seen in 3 s"
    else
      pause_ms 999
    fi
  fi
  kill -KILL "$APP" 2>/dev/null
  reap "$APP"
  if compgen -G "$DATA/*.tmp" >/dev/null || compgen -G "$STATUS/*.tmp" >/dev/null; then
    caught=$((caught + 1))
  fi
  data_whole || { fail "round $r: a data file is damaged (kind $how)"; break; }
  kept_lines || { fail "round $r: the alert history lost lines"; break; }
done
echo "kills that caught a write in progress: $caught of $ROUNDS"
echo "alert history: $lines_at_start lines at the start, $(wc -l <"$DATA/canh-bao.csv") after the kills"

# A last, clean run: it starts, answers, quits on SIGTERM and leaves nothing
# half-written.
start_app --nen
check "start after the kills comes up" wait_until 20 accepts
# (A second start that found no instance would become one: it is bounded.)
timeout 20 "$BIN" --nen >/dev/null 2>&1
check "and answers a second start" [ $? -eq 0 ]
stop_app "$APP"; rc=$?
check "and quits on SIGTERM with exit code 0" [ $rc -eq 0 ]
check "the clean exit is recorded" clean_is 1
check "every file whole, no temporary file left" data_whole --no-tmp
finish
