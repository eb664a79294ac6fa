# Pictures of the window for a person to look at: each page that a page code
# opens, in Vietnamese and in English; then every page through the sidebar at
# 1100 x 780 (the size the window opens at), 1280 x 800 and 700 x 800 (the
# narrow arrangement), light and dark.
# VL_SHOT_SETTLE (seconds, 2 unless set) is how long each sidebar run waits
# for data before its first picture; the README's pictures use 70, so the
# performance chart has a few points.
. "$(dirname "$0")/lib.sh"
TOOLS=$(dirname "$CLOSE")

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

# The sidebar's buttons sit one under another from y 98, 46 pixels apart; x 30
# is inside both the wide and the narrow sidebar.
size_is() {
  xwininfo -id "$(win_id)" 2>/dev/null | grep -q "Width: $1\$" &&
    xwininfo -id "$(win_id)" 2>/dev/null | grep -q "Height: $2\$"
}
for theme in 1 2; do
  for lang in vi en; do
    printf '[General]\nlang=%s\ntheme=%s\n' "$lang" "$theme" >"$CONF"
    start_app
    check "$lang theme $theme: window shown" wait_until 20 mapped
    sleep "${VL_SHOT_SETTLE:-2}"
    for size in 1100x780 1280x800 700x800; do
      w=${size%x*} h=${size#*x}
      "$TOOLS/vl_bb_resize" "$(win_id)" "$w" "$h"
      check "$lang theme $theme: resized to $size" wait_until 10 size_is "$w" "$h"
      for page in 0 1 2 3 4 5 6 7; do
        "$TOOLS/vl_bb_click" "$(win_id)" 30 $((98 + 46 * page))
        sleep 0.5
        shot "$lang-theme$theme-$size-page$page"
      done
    done
    stop_app "$APP"
  done
done
finish
