#!/usr/bin/env bash
# A burst of idle connections on the single-instance socket, under its own X
# server: the program runs hidden under `prlimit --nofile=1024:4096`; 1,100
# connections that send nothing are opened and held 15 s, then closed.
# Prints the private memory (Private_Dirty of smaps_rollup: what the program
# itself wrote; clean library pages count as private only while no other
# process maps them, so they come and go with what else runs)
# before, at its highest during and after the burst, what became of the
# connections, and how long a second start then takes to hand over.
# Never fails on a figure.
#   bench/instance_flood.sh [path/to/velmora] [connections] [hold seconds]
set -u
BIN=$(realpath "${1:-build/ui/velmora}")
COUNT=${2:-1100}
HOLD=${3:-15}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$BIN" "$COUNT" "$HOLD"
fi
unset QT_QPA_PLATFORM
root=$(mktemp -d)
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/rt"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
sock="$XDG_RUNTIME_DIR/quorvell-velmora-${USER:-$(id -un)}"
log="$HOME/Library/Application Support/Quorvell/velmora/chan-doan.log"

private_mb() {
  awk '/^Private_Dirty:/ { kb += $2 } END { printf "%.1f", kb / 1024 }' "/proc/$1/smaps_rollup" 2>/dev/null
}

prlimit --nofile=1024:4096 "$BIN" --nen >"$root/app.out" 2>"$root/app.err" &
pid=$!
for _ in $(seq 1 200); do [ -S "$sock" ] && break; sleep 0.1; done
[ -S "$sock" ] || { echo "the program did not come up"; cat "$root/app.err"; kill -TERM "$pid"; exit 0; }
# Let start-up settle before the first figure.
sleep 5
echo "before:        $(private_mb "$pid") MB private, $(ls "/proc/$pid/fd" | wc -l) open files"

python3 - "$sock" "$COUNT" "$HOLD" "$pid" <<'PY'
import resource, select, socket, sys, time
path, count, hold, pid = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
want = count + 64
if soft < want:
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard) if hard != resource.RLIM_INFINITY else want, hard))

def private_mb():
    kb = 0
    try:
        for line in open("/proc/%s/smaps_rollup" % pid):
            if line.startswith("Private_Dirty:"):
                kb += int(line.split()[1])
    except OSError:
        return None
    return kb / 1024.0

def connect():
    # A full backlog answers "try again" at once: retry for up to 5 s.
    s = socket.socket(socket.AF_UNIX)
    s.setblocking(False)
    give_up = time.monotonic() + 5
    while True:
        try:
            s.connect(path)
            return s
        except BlockingIOError:
            if time.monotonic() > give_up:
                break
            time.sleep(0.001)
        except OSError:
            break
    s.close()
    return None

socks, failed = [], 0
for _ in range(count):
    s = connect()
    if s is None:
        failed += 1
    else:
        socks.append(s)
peak, opened_at, closed_early = 0.0, time.monotonic(), {}
while time.monotonic() - opened_at < hold:
    m = private_mb()
    if m is not None:
        peak = max(peak, m)
    # Which of ours the program has closed, and when.
    poll = select.poll()
    for s in socks:
        if s.fileno() not in closed_early:
            poll.register(s.fileno(), select.POLLIN)
    for fd, _ in poll.poll(500):
        try:
            data = socket.socket(fileno=socket.dup(fd)).recv(1)
        except OSError:
            data = b""
        if not data:
            closed_early[fd] = time.monotonic() - opened_at
print("during:        %.1f MB private at most" % peak)
at_once = sum(1 for t in closed_early.values() if t < 1.0)
print("connections:   %d opened, %d refused; closed by the program: %d within 1 s, %d later, %d still open after %.0f s"
      % (len(socks), failed, at_once, len(closed_early) - at_once, len(socks) - len(closed_early), hold))
for s in socks:
    s.close()
PY

sleep 3
echo "after (3 s):   $(private_mb "$pid") MB private, $(ls "/proc/$pid/fd" | wc -l) open files"
[ -S "$sock" ] && echo "socket:        listening" || echo "socket:        gone"
start=$(date +%s.%N)
timeout 30 "$BIN" --trang pin >/dev/null 2>"$root/second.err"; rc=$?
end=$(date +%s.%N)
printf 'second start:  exit %d after %.2f s\n' "$rc" "$(echo "$end - $start" | bc -l)"
sleep 7
echo "after (10 s):  $(private_mb "$pid") MB private"
if [ -f "$log" ]; then
  echo "chan-doan.log:"; sed 's/^/  /' "$log"
else
  echo "chan-doan.log: none"
fi
kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
rm -rf "$root"
