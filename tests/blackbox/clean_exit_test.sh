# "may.ini" says run.clean=0 while the program runs and run.clean=1 after it
# ended through closing its window or a termination signal.
. "$(dirname "$0")/lib.sh"

start_app
check "running marks run.clean=0" wait_until 20 clean_is 0
check "window shown" wait_until 20 mapped
"$CLOSE" "$(win_id)"
check "closing the last window (no tray) ends the program" wait_until 20 gone "$APP"
reap "$APP"; rc=$?
check "exit code 0 after close" [ $rc -eq 0 ]
check "closed window marks run.clean=1" clean_is 1

for sig in TERM INT HUP; do
  start_app --nen
  check "SIG$sig run: run.clean=0" wait_until 20 clean_is 0
  kill -$sig "$APP"
  check "SIG$sig ends the program" wait_until 20 gone "$APP"
  reap "$APP"; rc=$?
  check "SIG$sig exit code 0" [ $rc -eq 0 ]
  check "SIG$sig marks run.clean=1" clean_is 1
  check "SIG$sig leaves no socket behind" [ ! -e "$SOCK" ]
done
finish
