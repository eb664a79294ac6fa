# Installs the build into a temporary DESTDIR and checks what a desktop
# needs: every file in its place and nothing else, one id shared by the menu
# entry, the icon and the AppStream data, both validators content, and the
# installed binary running from there.
#   staged_install_test.sh <cmake> <build folder> <bin folder> <data folder>
set -u
CMAKE=$1
BUILD=$2
BINDIR=$3
DATADIR=$4
ID=com.quorvell.Velmora
SIZES="16 22 24 32 48 64 128 256"

for tool in desktop-file-validate appstreamcli identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./dev.sh test installs it)"
    exit 77
  fi
done

ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
STAGE="$ROOT/stage"
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

if ! DESTDIR="$STAGE" "$CMAKE" --install "$BUILD" >"$ROOT/install.log" 2>&1; then
  cat "$ROOT/install.log" >&2
  fail "cmake --install into DESTDIR"
  exit 1
fi

# Exactly these files, all under DESTDIR: a rule with a path of its own or a
# stray file shows up as a difference.
APPS="$STAGE$DATADIR/applications/$ID.desktop"
META="$STAGE$DATADIR/metainfo/$ID.metainfo.xml"
{
  echo "$STAGE$BINDIR/velmora"
  echo "$APPS"
  echo "$META"
  for s in $SIZES; do echo "$STAGE$DATADIR/icons/hicolor/${s}x${s}/apps/$ID.png"; done
} | sort >"$ROOT/want"
find "$STAGE" -type f -o -type l | sort >"$ROOT/got"
if ! diff -u "$ROOT/want" "$ROOT/got" >"$ROOT/diff"; then
  cat "$ROOT/diff" >&2
  fail "installed files are exactly the expected ones"
fi

check "the binary is executable" [ -x "$STAGE$BINDIR/velmora" ]
for s in $SIZES; do
  png="$STAGE$DATADIR/icons/hicolor/${s}x${s}/apps/$ID.png"
  [ -f "$png" ] || continue
  dims=$(identify -format '%wx%h %m' "$png" 2>/dev/null)
  check "the ${s}x${s} icon is a ${s}x${s} PNG" [ "$dims" = "${s}x${s} PNG" ]
done

# One id for the three, and the entry starts the installed program.
if [ -f "$APPS" ]; then
  key() { sed -n "s/^$1=//p" "$APPS" | head -1; }
  check "the entry's icon is the id" [ "$(key Icon)" = "$ID" ]
  exe=$(key Exec)
  check "the entry runs velmora" [ "${exe%% *}" = velmora ]
  check "the entry's categories" [ "$(key Categories)" = "System;Monitor;" ]
  for k in 'GenericName\[vi\]' 'Comment\[vi\]' 'Name\[vi\]'; do
    check "the entry has $k" [ -n "$(key "$k")" ]
  done
  out=$(desktop-file-validate "$APPS" 2>&1); rc=$?
  [ -n "$out" ] && echo "$out" >&2
  check "desktop-file-validate passes with nothing to say" [ $rc -eq 0 -a -z "$out" ]
fi
if [ -f "$META" ]; then
  check "the metainfo's id" grep -qx "  <id>$ID</id>" "$META"
  check "the metainfo launches the installed entry" \
    grep -qx "  <launchable type=\"desktop-id\">$ID.desktop</launchable>" "$META"
  check "the metainfo has a Vietnamese summary and description" \
    [ "$(grep -c 'xml:lang="vi"' "$META")" -ge 2 ]
  out=$(appstreamcli validate --no-net "$META" 2>&1); rc=$?
  check "appstreamcli validate passes" [ $rc -eq 0 ] || echo "$out" >&2
  # The whole installed tree: the entry and the icon the metainfo leads to.
  out=$(appstreamcli validate-tree --no-net "$STAGE${DATADIR%/share}" 2>&1); rc=$?
  check "appstreamcli validate-tree passes" [ $rc -eq 0 ] || echo "$out" >&2
fi

# The staged binary runs on its own, with a private home and no display.
# Its exit is checked, not its leaks: Qt's platform plugin is unloaded
# before the leak check could attribute what it keeps.
mkdir -p "$ROOT/home" "$ROOT/config"
v=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$ROOT/home" XDG_CONFIG_HOME="$ROOT/config" \
      ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
      "$STAGE$BINDIR/velmora" --version 2>"$ROOT/version.err"); rc=$?
check "the installed binary prints its version" [ $rc -eq 0 -a "$v" = "Velmora 0.1.0" ] || cat "$ROOT/version.err" >&2

[ $FAILED -eq 0 ] && echo PASS
exit $FAILED
