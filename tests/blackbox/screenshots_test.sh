# Pictures of the window for a person to look at: each page that a page code
# opens, in Vietnamese and in English.
. "$(dirname "$0")/lib.sh"

mkdir -p "$(dirname "$CONF")"
for lang in vi en; do
  printf '[General]\nlang=%s\n' "$lang" >"$CONF"
  start_app
  check "$lang: window shown" wait_until 20 mapped
  sleep 2
  shot "$lang-tong-quan"
  for code in may pin canh-bao cai-dat; do
    "$BIN" --trang "$code" >/dev/null 2>&1
    sleep 1
    shot "$lang-$code"
  done
  stop_app "$APP"
done
finish
