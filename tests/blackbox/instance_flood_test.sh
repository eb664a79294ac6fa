# A burst of idle connections on the single-instance socket, more than the
# program may hold open files, does not take the channel down: each is
# closed (at once, or once it has sent no line in time), and a second start
# still hands over. A listener that does stop (an accept that fails for want
# of descriptors) is made again and says so in the diagnostic log.
. "$(dirname "$0")/lib.sh"
LOG="$DATA/chan-doan.log"
LIMIT=256

prlimit --nofile=$LIMIT:4096 "$BIN" --nen >"$ROOT/app.out" 2>"$ROOT/app.err" &
APP=$!
PIDS+=("$APP")
check "instance listens" wait_until 20 sock_ready

# <count> idle connections, held <seconds>: prints how many were opened and
# how many the program closed while they were held.
idle_burst() {
  python3 - "$SOCK" "$1" "$2" <<'PY'
import select, socket, sys, time
path, count, hold = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
socks = []
for _ in range(count):
    s = socket.socket(socket.AF_UNIX)
    s.setblocking(False)
    give_up = time.monotonic() + 5
    while True:
        try:
            s.connect(path)
            socks.append(s)
            break
        except BlockingIOError:  # a full backlog: try again
            if time.monotonic() > give_up:
                s.close()
                break
            time.sleep(0.001)
        except OSError:
            s.close()
            break
closed, end = set(), time.monotonic() + hold
while time.monotonic() < end and len(closed) < len(socks):
    poll = select.poll()
    for s in socks:
        if s.fileno() not in closed:
            poll.register(s.fileno(), select.POLLIN)
    for fd, _ in poll.poll(200):
        closed.add(fd)
print(len(socks), len(closed))
for s in socks:
    s.close()
PY
}

read -r opened closed < <(idle_burst $((LIMIT + 60)) 4)
check "every idle connection was taken ($opened)" [ "$opened" = $((LIMIT + 60)) ]
check "and closed by the program ($closed)" [ "$closed" = "$opened" ]
check "the listener is still there" sock_ready
timeout 20 "$BIN" --trang pin >/dev/null 2>&1
check "a second start after the burst hands over" [ $? -eq 0 ]
check "the window comes up" wait_until 10 mapped
check "one instance" [ "$(ours_count)" = 1 ]

# The lowest descriptor number the program does not use.
lowest_free() {
  python3 -c 'import os, sys
used = {int(n) for n in os.listdir("/proc/%s/fd" % sys.argv[1])}
n = 0
while n in used: n += 1
print(n)' "$APP"
}
connect_once() {
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(1)
try: s.connect(sys.argv[1])
except OSError: pass' "$SOCK"
}
# With no descriptor left, the next accept fails: the local server closes
# itself and removes the socket file. The limit goes back at once.
stopped=1
for _ in 1 2 3 4 5; do
  prlimit --pid "$APP" --nofile="$(lowest_free):4096"
  connect_once
  wait_until 2 bash -c "[ ! -S '$SOCK' ]"; stopped=$?
  prlimit --pid "$APP" --nofile=$LIMIT:4096
  [ $stopped -eq 0 ] && break
done
check "an accept without descriptors stops the listener" [ $stopped -eq 0 ]
check "the listener is made again" wait_until 10 sock_ready
check "the diagnostic log says so once" [ "$(grep -c 'listening again' "$LOG" 2>/dev/null)" = 1 ]
timeout 20 "$BIN" --trang canh-bao >/dev/null 2>&1
check "a second start then hands over" [ $? -eq 0 ]
check "still one instance" [ "$(ours_count)" = 1 ]
stop_app "$APP"
finish
