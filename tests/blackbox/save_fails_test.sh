# The data folder replaced by a file: nothing can be saved. The program
# still comes up hidden and ends the ordinary way, says on standard error
# which files cannot be saved, once each rather than once per attempt (the
# machine file is tried again at the clean exit), and leaves the file in the
# folder's place as it was.
#   save_fails_test.sh <program> <close tool> <output folder>
. "$(dirname "$0")/lib.sh"

mkdir -p "$(dirname "$DATA")"
printf 'not a folder\n' >"$DATA"

said_count() { grep -c "^velmora: $1 could not be saved (a file is in the way); later saves keep trying$" "$ROOT/app.err"; }
said() { [ "$(said_count "$1")" -ge 1 ]; }

start_app --nen
check "the program comes up" wait_until 20 sock_ready
check "it says that may.ini cannot be saved" wait_until 20 said may.ini
check "it says that alerts.ini cannot be saved" wait_until 20 said alerts.ini
stop_app "$APP"
rc=$?
check "it ends with code 0" [ "$rc" -eq 0 ]
check "may.ini is said once" [ "$(said_count may.ini)" -eq 1 ]
check "alerts.ini is said once" [ "$(said_count alerts.ini)" -eq 1 ]
check "nothing says a file is saved again" bash -c "! grep -q 'is saved again' '$ROOT/app.err'"
check "the file in the folder's place is untouched" [ "$(cat "$DATA")" = "not a folder" ]
finish
