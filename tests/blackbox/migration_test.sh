# The keys an earlier version kept in the settings store are copied once into
# "cau-hinh.ini" and "may.ini" at start, before the command line is looked at.
. "$(dirname "$0")/lib.sh"

mkdir -p "$(dirname "$CONF")"
cat >"$CONF" <<'INI'
[General]
lang=en
theme=2
notify=false
cleanExit=false
lastPercent=57
lastOnAc=true

[cal]
step=2
INI

"$BIN" --version >/dev/null 2>&1
check "start with a prepared store exits 0" [ $? -eq 0 ]
cfg="$DATA/cau-hinh.ini"
may="$DATA/may.ini"
check "cau-hinh.ini written" [ -f "$cfg" ]
check "may.ini written" [ -f "$may" ]
check "cau-hinh.ini header" grep -qx "# vl-cau-hinh 1" "$cfg"
check "lang migrated" grep -qx "lang=en" "$cfg"
check "theme 2 becomes dark" grep -qx "theme=dark" "$cfg"
check "notify false becomes 0" grep -qx "notify.enabled=0" "$cfg"
check "battery percent migrated" grep -qx "bat.last_percent=57" "$may"
check "on mains migrated" grep -qx "bat.last_on_ac=1" "$may"
check "clean flag migrated" grep -qx "run.clean=0" "$may"
check "grouped key cal/step migrated" grep -qx "cal.step=2" "$may"
check "cau-hinh.ini is user-only" [ "$(stat -c %a "$cfg")" = 600 ]
check "may.ini is user-only" [ "$(stat -c %a "$may")" = 600 ]

# Only once: a later change in the store is not copied again.
before=$(md5sum "$cfg" | cut -d' ' -f1)
sed -i 's/^lang=en/lang=vi/' "$CONF"
"$BIN" --version >/dev/null 2>&1
check "second start migrates nothing" [ "$(md5sum "$cfg" | cut -d' ' -f1)" = "$before" ]
finish
