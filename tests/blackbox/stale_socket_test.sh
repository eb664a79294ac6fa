# A socket left by a killed instance does not block the next start; without
# a private runtime folder the channel moves to the temporary folder.
. "$(dirname "$0")/lib.sh"

start_app --nen
check "instance listens" wait_until 20 sock_ready
kill -KILL "$APP"; reap "$APP"
check "killed instance left its socket" [ -S "$SOCK" ]

start_app --nen
second=$APP
check "next start becomes the instance" wait_until 20 bash -c "[ -S '$SOCK' ] && kill -0 $second"
sleep 1
check "next start still runs" running "$second"
"$BIN" --trang may >/dev/null 2>&1
check "hand-over to the new instance exits 0" [ $? -eq 0 ]
check "hand-over shows its window" wait_until 10 mapped
stop_app "$second"

# A runtime folder others may enter is not used.
chmod 755 "$XDG_RUNTIME_DIR"
export TMPDIR="$ROOT/tmp"; mkdir -p "$TMPDIR"
SOCK="$TMPDIR/quorvell-velmora-${USER:-$(id -un)}"
start_app --nen
check "channel in the temporary folder" wait_until 20 sock_ready
check "nothing in the shared runtime folder" [ ! -e "$XDG_RUNTIME_DIR/quorvell-velmora-${USER:-$(id -un)}" ]
"$BIN" --nen >/dev/null 2>&1
check "hand-over there exits 0" [ $? -eq 0 ]
check "one instance" running "$APP"
stop_app "$APP"
# A runtime folder whose path is too long for a socket: the channel falls
# back to the temporary folder, the start says so once and runs.
long="$ROOT/r$(printf 'x%.0s' $(seq 1 120))"
mkdir -p "$long"; chmod 700 "$long"
export XDG_RUNTIME_DIR="$long"
check "runtime folder path of ${#long} characters" [ ${#long} -gt 108 ]
start_app --nen
check "channel in the temporary folder after a failed listen" wait_until 20 sock_ready
check "still running" running "$APP"
"$BIN" --trang pin >/dev/null 2>&1
check "hand-over through the fallback exits 0" [ $? -eq 0 ]
check "one instance" [ "$(ours_count)" -eq 1 ]
check "said once on standard error" [ "$(grep -c 'single-instance' "$ROOT/app.err")" -eq 1 ]
stop_app "$APP"
finish
