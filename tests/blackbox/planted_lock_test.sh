# Without a private runtime folder the channel lives in the shared temporary
# folder, where another user may plant files under the lock's and the
# socket's names. The instance lock is the data folder's, so two background
# starts still leave one instance: the second, finding the lock held and no
# socket to reach, says that Velmora runs and exits. Needs root, to plant as
# "nobody"; skipped otherwise.
. "$(dirname "$0")/lib.sh"

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
  echo "skipped: planting files as another user needs root, setpriv and the user nobody"
  exit 77
fi
unset XDG_RUNTIME_DIR
export TMPDIR="$ROOT/shared"
mkdir -p "$TMPDIR"
chmod 1777 "$TMPDIR"
chmod 755 "$ROOT"
NAME="$TMPDIR/quorvell-velmora-${USER:-$(id -un)}"
setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups \
  touch "$NAME.lock" "$NAME"
check "the names are planted by nobody" [ "$(stat -c %U "$NAME.lock" "$NAME" | sort -u)" = nobody ]

start_app --nen
first=$APP
check "the instance lock is taken in the data folder" wait_until 20 [ -f "$DATA/instance.lock" ]
sleep 3
"$BIN" --nen >"$ROOT/second.out" 2>"$ROOT/second.err" &
second=$!
PIDS+=("$second")
check "the second start ends" wait_until 15 gone "$second"
check "exactly one instance" [ "$(ours_count)" = 1 ]
check "the first still runs" running "$first"
reap "$second"; rc=$?
check "the second start exits 1" [ $rc -eq 1 ]
check "it says that Velmora is running" grep -q 'Velmora is running' "$ROOT/second.err"
check "the first says once that it runs without the socket" \
  [ "$(grep -c 'single-instance socket' "$ROOT/app.err")" = 1 ]
check "the planted files are left alone" [ "$(stat -c '%U %s' "$NAME.lock" "$NAME" | sort -u)" = "nobody 0" ]
stop_app "$first"
finish
