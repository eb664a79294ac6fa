# A second start hands its line to the running instance and exits 0: "nen"
# changes nothing, "mo <page>" brings the window to the front. Two starts at
# once leave exactly one instance. What the instance reports about the
# settings file, second starts do not report again.
. "$(dirname "$0")/lib.sh"

start_app --nen
first=$APP
check "instance listens" wait_until 20 sock_ready
check "socket is user-only" [ "$(stat -c %a "$SOCK")" = 700 ]
check "started with --nen: no window shown" not_mapped

"$BIN" --nen >/dev/null 2>&1; rc=$?
check "second --nen exits 0" [ $rc -eq 0 ]
sleep 1
check "--nen hand-over shows nothing" not_mapped

python3 - "$SOCK" <<'PY'
import socket, sys
for line in (b"garbage\n", b"n\x00mo pin\n"):
    s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(line); s.recv(1); s.close()
PY
sleep 1
check "lines not starting with mo change nothing" not_mapped

"$BIN" --trang pin >/dev/null 2>&1; rc=$?
check "second --trang pin exits 0" [ $rc -eq 0 ]
check "hand-over brings the window up" wait_until 10 mapped
check "first instance still runs" running "$first"
check "only one instance" [ "$(ours_count)" = 1 ]

"$BIN" --trang canh-bao >/dev/null 2>&1
check "another hand-over exits 0" [ $? -eq 0 ]
stop_app "$first"

# Two starts at the same moment: one becomes the instance, the other hands over.
start_app --nen; a=$APP
start_app --nen; b=$APP
check "a listener appears" wait_until 20 sock_ready
sleep 2
alive=$(ours_count)
check "exactly one of two quick starts stays" [ $alive -eq 1 ]
for p in $a $b; do
  if ! running $p; then reap $p; check "the other exited 0" [ $? -eq 0 ]; fi
done
for p in $a $b; do running $p && stop_app $p; done

# A settings file that cannot be read is reported once, by the instance that
# runs, not again by every second start that hands over.
mkdir -p "$(dirname "$CONF")"
mkfifo -m 600 "$CONF"
start_app --nen
check "an instance with an unreadable settings file listens" wait_until 20 sock_ready
conf_lines() { grep -c 'Velmora.conf' "$DATA/chan-doan.log" 2>/dev/null; }
check "the settings file is reported" wait_until 10 [ "$(conf_lines)" = 1 ]
"$BIN" --nen >/dev/null 2>&1
"$BIN" --trang pin >/dev/null 2>&1
check "second starts do not report it again" [ "$(conf_lines)" = 1 ]
stop_app "$APP"
rm -f "$CONF"
finish
