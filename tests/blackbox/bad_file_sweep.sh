# One data file (or the settings store) replaced in turn by garbage, an empty
# file, a file over its size limit, a newer version, random bytes, a FIFO, a
# folder, a link to /dev/zero and a file the program may not read; every
# other file is a good copy. Each time the program comes up, answers a second
# start by showing its window (a picture of the file's page lands in the
# output folder), quits with code 0 on SIGTERM and records the clean exit;
# the other files stay whole and unchanged. What it could not read it leaves
# as it was (a FIFO, folder, link or unreadable file, and a newer version);
# bad content it keeps, in place or set aside as "<name>.bad" next to a
# fresh file that loads whole.
#   bad_file_sweep.sh <program> <close tool> <output folder> <data check> <file>
. "$(dirname "$0")/lib.sh"
CHECK=$4
FILE=$5

# format, size limit in bytes and the page that shows the file
case "$FILE" in
  may.ini)         format=kv:may;      limit=65536;    page=tong-quan ;;
  cau-hinh.ini)    format=kv:cau-hinh; limit=65536;    page=cai-dat ;;
  noise.ini)       format=kv:noise;    limit=65536;    page=tong-quan ;;
  alerts.ini)      format=kv:alerts;   limit=65536;    page=canh-bao ;;
  canh-bao.csv)    format=alerts;      limit=16777216; page=canh-bao ;;
  pin.csv)         format=pin;         limit=1048576;  page=pin ;;
  noise.csv)       format=noise;       limit=1048576;  page=tong-quan ;;
  maintenance.log) format=maint;       limit=1048576;  page=may ;;
  quotes.txt)      format=quotes;      limit=65535;    page=tong-quan ;;
  # The settings store has no size limit of its own: a large file stands in.
  Velmora.conf)    format=conf;        limit=6291456;  page=cai-dat ;;
  *) echo "unknown file: $FILE" >&2; exit 2 ;;
esac
if [ "$format" = conf ]; then
  TARGET="$CONF"
else
  TARGET="$DATA/$FILE"
fi
SAVED="$ROOT/saved"
mkdir -p "$SAVED"

# A link to /dev/zero read to its end would take all the machine's memory:
# the program runs with a bound (2 GB of address space, or under
# AddressSanitizer, which reserves far more, 2 GB of memory in use), so such a
# read ends in a crash this test reports, not in the machine swapping.
if ldd "$BIN" 2>/dev/null | grep -q libasan; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:hard_rss_limit_mb=2048"
  MEMLIMIT=unlimited
else
  MEMLIMIT=2097152
fi

# --- the contents -----------------------------------------------------------

# fill <path> <size> <first lines> <line>: the first lines, then the line
# again and again until the file is just over <size> bytes. Each ends with a
# line feed.
fill() {
  python3 - "$@" <<'PY'
import sys
path, size, head, line = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
data = bytearray(head.encode() + (b"\n" if head else b""))
unit = line.encode() + b"\n"
while len(data) <= size:
    data += unit
open(path, "wb").write(data)
PY
}

good_line() {
  case "$format" in
    kv:*)   echo '# a remark that only takes room' ;;
    alerts) echo '# a remark that only takes room' ;;
    pin)    echo '# a remark that only takes room' ;;
    noise)  echo '1709800000,45.2,61.0,10' ;;
    maint)  echo '1709800000|check|ok' ;;
    quotes) echo 'chung | Một ngày an lành. | A calm day.' ;;
    conf)   echo '; a remark that only takes room' ;;
  esac
}

header() {
  case "$format" in
    kv:*)   printf '# vl-%s %s\n' "${format#kv:}" "$1" ;;
    alerts) printf '# vl-canh-bao %s\n# t,sk,id,loai,cap,bang_chung\n' "$1" ;;
    pin)    printf '# vl-pin %s\n# ngay,day_wh,thiet_ke_wh,chu_ky,uoc_tinh\n' "$1" ;;
    conf)   printf '[General]\n' ;;
  esac
}

# Versioned formats: the version this program writes.
version() {
  case "$format" in
    kv:*|alerts) echo 1 ;;
    pin) echo 2 ;;
  esac
}

make_garbage() {
  printf 'THIS IS NOT %s\n;;; ,,, ||| === ###\nKey With Blanks = 1\n[[section\n1,2\n|x|\n' "$FILE" >"$TARGET"
}

make_over() {
  fill "$TARGET" "$limit" "$(header "$(version)")" "$(good_line)"
}

make_newer() {
  local v
  v=$(( $(version) + 1 ))
  case "$format" in
    kv:*)   { header $v; echo 'run.clean=1'; echo 'enabled=1'; echo 'lang=en'; echo 'since=1709800000'; } >"$TARGET" ;;
    alerts) { header $v; echo '100,mo,3,pin-chai,can-xem,pct=80'; echo '100,later,3,a,b,c,d'; } >"$TARGET" ;;
    pin)    { header $v; echo '2024-03-07,52.30,58.000,123,0,extra'; } >"$TARGET" ;;
  esac
}

make_binary() {
  python3 - "$TARGET" "$FILE" <<'PY'
import random, sys
r = random.Random(sys.argv[2])
open(sys.argv[1], "wb").write(bytes(r.randrange(256) for _ in range(4096)))
PY
}

# The variants this file has; only versioned files have a newer version.
variants=(garbage empty over)
[ -n "$(version)" ] && variants+=(newer)
variants+=(binary fifo folder zero unreadable)

make_variant() {
  rm -rf "$TARGET"
  mkdir -p "$(dirname "$TARGET")"
  case "$1" in
    garbage) make_garbage ;;
    empty) : >"$TARGET" ;;
    over) make_over ;;
    newer) make_newer ;;
    binary) make_binary ;;
    fifo) mkfifo -m 600 "$TARGET" ;;
    folder) mkdir "$TARGET" ;;
    zero) ln -s /dev/zero "$TARGET" ;;
    unreadable)
      cp "$SAVED/good" "$TARGET"
      [ ${#AS[@]} -gt 0 ] && chown --reference="$HOME" "$TARGET"
      chmod 000 "$TARGET"
      stat -c '%s %Y %a' "$TARGET" >"$SAVED/variant.stat"
      return 0
      ;;
  esac
  [ -f "$TARGET" ] && [ ! -L "$TARGET" ] && cp "$TARGET" "$SAVED/variant"
  return 0
}

# --- running the program ----------------------------------------------------

# Without read permission only a user other than root is kept out: as root,
# that case runs the program as "nobody" (the private folders handed over).
AS=()
AS_SOCK="$SOCK"
unreadable_setup() {
  AS=()
  AS_SOCK="$SOCK"
  [ "$(id -u)" = 0 ] || return 0
  local u g
  if ! command -v setpriv >/dev/null || ! u=$(id -u nobody 2>/dev/null) || ! g=$(id -g nobody 2>/dev/null); then
    echo "skipped: $FILE unreadable (running as root, and no setpriv or user nobody)"
    return 1
  fi
  if ! setpriv --reuid="$u" --regid="$g" --clear-groups test -x "$BIN"; then
    echo "skipped: $FILE unreadable (running as root, and nobody cannot run $BIN)"
    return 1
  fi
  chmod 755 "$ROOT"
  chown -R "$u:$g" "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$ROOT/xauth"
    chown "$u:$g" "$ROOT/xauth"
  fi
  AS=(setpriv --reuid="$u" --regid="$g" --clear-groups env USER=nobody XAUTHORITY="$ROOT/xauth")
  AS_SOCK="$XDG_RUNTIME_DIR/quorvell-velmora-nobody"
}

accepts() {
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(1); s.connect(sys.argv[1])' "$AS_SOCK" 2>/dev/null
}

up_or_gone() { accepts || gone "$APP"; }

reset_home() {
  rm -rf "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  seed_data
  mkdir -p "$(dirname "$CONF")"
  printf '[General]\nnarrowHint=0\n' >"$CONF"
  chmod 600 "$CONF"
  rm -rf "$SAVED"/seed
  mkdir -p "$SAVED/seed"
  cp "$DATA"/* "$SAVED/seed/"
}

# The files nobody writes in such a run keep their bytes; the alert history
# keeps its lines; "may.ini" holds the clean exit.
others_intact() {
  local f ok=0
  for f in cau-hinh.ini pin.csv noise.csv noise.ini alerts.ini maintenance.log quotes.txt; do
    [ "$f" = "$FILE" ] && continue
    cmp -s "$SAVED/seed/$f" "$DATA/$f" || { echo "changed: $f" >&2; ok=1; }
  done
  if [ "$FILE" != canh-bao.csv ]; then
    cmp -s -n "$(stat -c %s "$SAVED/seed/canh-bao.csv")" "$SAVED/seed/canh-bao.csv" "$DATA/canh-bao.csv" ||
      { echo "lost lines: canh-bao.csv" >&2; ok=1; }
  fi
  return $ok
}

data_whole() {
  "$CHECK" "$DATA" "$STATUS" --no-tmp >"$ROOT/check.out" 2>&1 && return 0
  # The file under test may still hold what it was given.
  if [ "$1" = kept ] && ! grep -v "^bad: $FILE:" "$ROOT/check.out" | grep -q '^bad:'; then
    return 0
  fi
  cat "$ROOT/check.out" >&2
  return 1
}

# What became of the file under test.
left_alone() {
  case "$1" in
    fifo) [ -p "$TARGET" ] ;;
    folder) [ -d "$TARGET" ] && [ ! -L "$TARGET" ] && [ -z "$(ls -A "$TARGET")" ] ;;
    zero) [ -L "$TARGET" ] && [ "$(readlink "$TARGET")" = /dev/zero ] ;;
    unreadable) [ -f "$TARGET" ] && [ "$(stat -c '%s %Y %a' "$TARGET")" = "$(cat "$SAVED/variant.stat")" ] ;;
    *) [ -f "$TARGET" ] && cmp -s "$SAVED/variant" "$TARGET" ;;
  esac
}
set_aside() { [ -f "$TARGET.bad" ] && cmp -s "$SAVED/variant" "$TARGET.bad"; }
# Bytes up to the last line feed: what a torn last line leaves of a file.
complete_size() {
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d.rfind(b"\n") + 1)' "$1"
}
# Bad content survives: set aside whole as "<name>.bad", or in place, where
# an appended history may have dropped its torn last line and added lines.
content_kept() {
  set_aside && return 0
  [ -f "$TARGET" ] && cmp -s -n "$(complete_size "$SAVED/variant")" "$SAVED/variant" "$TARGET"
}
# What the program added after bad content it kept in place reads whole.
added_whole() {
  local d="$ROOT/added"
  rm -rf "$d"
  mkdir -p "$d"
  tail -c +$(($(complete_size "$SAVED/variant") + 1)) "$TARGET" >"$d/$FILE"
  "$CHECK" "$d" "$d/status" >"$ROOT/check.out" 2>&1 && return 0
  cat "$ROOT/check.out" >&2
  return 1
}
# The diagnostic log names the file.
logged() { grep -qF "$FILE" "$DATA/chan-doan.log" 2>/dev/null; }

run_case() {
  local v=$1 label="$FILE $1" how=kept
  reset_home
  cp "$TARGET" "$SAVED/good"
  if [ "$v" = unreadable ]; then
    unreadable_setup || return 0
    [ ${#AS[@]} -gt 0 ] && label="$label (as nobody)"
  fi
  make_variant "$v"

  (ulimit -v "$MEMLIMIT" && exec "${AS[@]}" "$BIN" --nen) >"$ROOT/app.out" 2>"$ROOT/app.err" &
  APP=$!
  PIDS+=("$APP")
  wait_until 20 up_or_gone
  if ! accepts; then
    running "$APP" && fail "$label: the program did not come up" || fail "$label: the program ended"
    reap "$APP"
    tail -5 "$ROOT/app.err" >&2
    return
  fi
  if [ ${#AS[@]} -gt 0 ]; then
    check "$label: the program runs as nobody" \
      grep -q "^Uid:[[:space:]]*$(id -u nobody)[[:space:]]" "/proc/$APP/status"
  fi
  # A second start that found no instance would become one: it is bounded.
  timeout 20 "${AS[@]}" "$BIN" --trang "$page" >/dev/null 2>&1
  check "$label: a second start is answered" [ $? -eq 0 ]
  check "$label: the window shows" wait_until 10 mapped
  mapped && shot "$FILE-$v"
  kill -TERM "$APP"
  check "$label: quits on SIGTERM" wait_until 20 gone "$APP"
  reap "$APP"; local rc=$?
  check "$label: exit code 0" [ $rc -eq 0 ]

  case "$v" in
    fifo|folder|zero|unreadable|newer)
      check "$label: left as it was" left_alone "$v"
      check "$label: nothing set aside" [ ! -e "$TARGET.bad" ]
      [ "$v" = newer ] || check "$label: the diagnostic log names it" logged
      ;;
    empty)
      how=fresh
      ;;
    *)
      check "$label: its content is kept" content_kept
      if set_aside; then
        how=fresh
        check "$label: the diagnostic log names it" logged
      elif ! left_alone "$v"; then
        check "$label: what was added to it reads whole" added_whole
      fi
      ;;
  esac
  # Saving resumes after bad content; only a file left alone keeps the run
  # from recording itself.
  case "$FILE:$v" in
    may.ini:fifo|may.ini:folder|may.ini:zero|may.ini:unreadable|may.ini:newer) ;;
    *) check "$label: the clean exit is recorded" clean_is 1 ;;
  esac
  check "$label: every other file whole" data_whole "$how"
  check "$label: every other file unchanged" others_intact
  # Hand the folders back for the next case.
  [ ${#AS[@]} -gt 0 ] && chown -R "$(id -u):$(id -g)" "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  AS=()
  AS_SOCK="$SOCK"
}

for v in "${variants[@]}"; do
  run_case "$v"
done
finish
