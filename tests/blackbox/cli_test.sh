# Help and version print and exit 0 without a window, a channel or a lock.
. "$(dirname "$0")/lib.sh"

v=$("$BIN" --version 2>/dev/null); rc=$?
check "--version exits 0" [ $rc -eq 0 ]
check "--version prints name and version" [ "$v" = "Velmora 0.1.0" ]

h=$("$BIN" --help 2>/dev/null); rc=$?
check "--help exits 0" [ $rc -eq 0 ]
for opt in --trang --nen --throttle-test --help --version "tong-quan | may | pin | canh-bao | cai-dat"; do
  check "--help lists $opt" grep -qF -- "$opt" <<<"$h"
done

both=$("$BIN" --version --help 2>/dev/null)
check "help wins over version" grep -qF -- "--trang" <<<"$both"

psn=$("$BIN" -psn_0_12345 --version 2>/dev/null); rc=$?
check "a launch argument -psn... is dropped" [ $rc -eq 0 -a "$psn" = "Velmora 0.1.0" ]

unknown=$("$BIN" --no-such-option --version 2>/dev/null); rc=$?
check "an unknown option is ignored" [ $rc -eq 0 -a "$unknown" = "Velmora 0.1.0" ]

nodisp=$(env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --version 2>/dev/null); rc=$?
check "--version works with no display" [ $rc -eq 0 -a "$nodisp" = "Velmora 0.1.0" ]
nodisp=$(env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --help 2>/dev/null); rc=$?
check "--help works with no display" [ $rc -eq 0 ] && check "--help with no display lists --trang" grep -qF -- "--trang" <<<"$nodisp"

check "no channel was made" [ ! -e "$SOCK" ]
check "no instance lock was taken" [ ! -e "$DATA/instance.lock" ]
finish
