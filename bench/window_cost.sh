#!/usr/bin/env bash
# The whole program's own cost, measured from outside under its own X server:
# shown for a while, then started hidden for a while. Prints CPU per thread as a
# percent of one core, private memory (RssAnon + VmSwap) and wake-ups (context
# switches) per minute. When htop is installed it runs `htop -d 20` in a
# detached terminal in the same run and prints the ratio. Never fails on speed.
#   bench/window_cost.sh [path/to/velmora] [seconds per phase]
set -u
BIN=$(realpath "${1:-build/ui/velmora}")
SECS=${2:-180}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$BIN" "$SECS"
fi
unset QT_QPA_PLATFORM
HZ=$(getconf CLK_TCK)
WARM=20

# utime+stime of one task, in clock ticks.
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "$1" 2>/dev/null || echo 0; }
switches() {
  awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }' "$1" 2>/dev/null || echo 0
}
private_kb() {
  awk '/^RssAnon:/ { a = $2 } /^VmSwap:/ { s = $2 } END { print a + s }' "/proc/$1/status"
}
proc_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# Snapshot every task of a process: "tid comm ticks switches" lines.
snap() {
  local pid=$1 t
  for t in /proc/"$pid"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' '_' < "$t/comm")" "$(ticks "$t/stat")" \
      "$(switches "$t/status")"
  done
}

start_htop() {
  command -v htop >/dev/null && command -v tmux >/dev/null || return 0
  tmux -L "vlbench$$" kill-server 2>/dev/null
  TERM=xterm-256color tmux -L "vlbench$$" new-session -d -x 200 -y 50 "htop -d 20"
  sleep 1
  tmux -L "vlbench$$" display -p '#{pane_pid}' 
}

measure() {
  local label=$1 shift_args=$2 root pid hpid a b h0 h1 t0 t1 secs
  root=$(mktemp -d)
  export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/rt"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  # shellcheck disable=SC2086
  "$BIN" $shift_args >/dev/null 2>&1 &
  pid=$!
  hpid=$(start_htop)
  sleep "$WARM"
  a=$(snap "$pid"); h0=${hpid:+$(proc_ticks "$hpid")}
  t0=$(date +%s.%N)
  sleep "$SECS"
  b=$(snap "$pid"); h1=${hpid:+$(proc_ticks "$hpid")}
  [ -n "$hpid" ] && [ "$(cat "/proc/$hpid/comm" 2>/dev/null)" != htop ] && hpid=""
  t1=$(date +%s.%N)
  secs=$(echo "$t1 - $t0" | bc -l)
  echo "== $label ($SECS s after ${WARM} s warm-up; pid $pid)"
  join <(sort <<<"$a") <(sort <<<"$b") | awk -v hz="$HZ" -v s="$secs" -v main="$pid" '
    { cpu = ($6 - $3) / hz / s * 100; wake = ($7 - $4) / s * 60
      name = ($1 == main) ? "GUI thread" : $2 " (" $1 ")"
      total += cpu; wakes += wake
      if (cpu >= 0.0005 || wake >= 1) printf "  %-28s %7.3f %% of a core  %7.1f wake-ups/min\n", name, cpu, wake }
    END { printf "  %-28s %7.3f %% of a core  %7.1f wake-ups/min\n", "total", total, wakes
          print total > "/dev/fd/3" }' 3>"$root/total"
  printf '  private memory (RssAnon+VmSwap) %.1f MB\n' "$(echo "$(private_kb "$pid") / 1024" | bc -l)"
  if [ -n "${hpid:-}" ] && [ -n "${h1:-}" ]; then
    local hcpu
    hcpu=$(echo "($h1 - $h0) / $HZ / $secs * 100" | bc -l)
    printf '  htop -d 20 in the same run   %7.3f %% of a core; Velmora / htop = %.2f\n' \
      "$hcpu" "$(echo "$(cat "$root/total") / $hcpu" | bc -l)"
  fi
  tmux -L "vlbench$$" kill-server 2>/dev/null
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  rm -rf "$root"
}

measure "shown" ""
measure "hidden" "--nen"
