#!/usr/bin/env bash
# The main window opens usable on a real desktop (Xvfb, 1600 x 1024) whatever
# "FormInfo.ini" holds, and what is written back is where the window really
# stood, which only a real window manager (or none) shows:
#   tiny   a stored size of 1 x 400: at least the designed 300 x 200, mapped
#   clamp  a stored Left of 1550: openbox keeps such a frame partly on the
#          screen, so the place written must be the frame's, not the file's
#   edge   a stored Left of 1600, touching the screen's right edge: wholly on
#          the screen
#   nowm   no window manager, a stored size that covers the screen: the
#          window cannot be maximized, and the size it had is written back
# In every case the title bar is on the screen far enough to drag it (100
# pixels, or the whole width) and closing writes the frame as it stood.
#   reachable.sh CASE PATH/TO/kb_stepwm PATH/TO/Kitebench
# kb_stepwm only asks the window to close where there is no window manager.
# With KB_SCREENSHOT_DIR set, a picture of the screen is saved there.
set -u
usage="usage: reachable.sh tiny|clamp|edge|nowm PATH/TO/kb_stepwm PATH/TO/Kitebench"
case_=${1:?$usage}
closer=${2:?$usage}
exe=${3:?$usage}
opener=""
title=Kitebench
case $case_ in
  tiny) stored=(100 100 1 400) ;;
  clamp) stored=(1550 100 600 400) ;;
  edge) stored=(1600 100 600 400) ;;
  nowm) stored=(0 0 1600 1024) ;;
  *) echo "$usage"; exit 2 ;;
esac
tools="Xvfb openbox xdotool xwininfo xprop"
. "$(dirname "$0")/desktop.sh"
printf '[TfmMain]\nLeft=%s\nTop=%s\nWidth=%s\nHeight=%s\n' "${stored[@]}" >"$ini"

if [ "$case_" != nowm ]; then
  xdotool key shift || fail "xdotool could not send a key"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  until_true wm_up || fail "openbox did not start"
  shown() {
    win=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    [ -n "$win" ] && xprop -id "$win" _NET_FRAME_EXTENTS | grep -q =
  }
else
  # No frame: the window is all there is.
  frame() { xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'; }
  shown() {
    win=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    [ -n "$win" ]
  }
fi

"${app[@]}" >>"$work/app.log" 2>&1 &
pid=$!
pids+=($pid)
until_true shown || { cat "$work/app.log"; fail "no mapped window titled $title"; }
settle || fail "the window never settled"
read -r x y w h < <(frame)
echo "stored ${stored[*]}: frame $x $y $w $h"
[ -n "${KB_SCREENSHOT_DIR:-}" ] && command -v import >/dev/null && import -window root "$KB_SCREENSHOT_DIR/$case_.png"
[ "$w" -ge 300 ] && [ "$h" -ge 200 ] || fail "the frame is $w x $h, less than 300 x 200"
need=$((w < 100 ? w : 100))
[ "$y" -ge 0 ] && [ "$y" -le $((1024 - 30)) ] && [ "$x" -le $((1600 - need)) ] && [ $((x + w)) -ge "$need" ] \
  || fail "the title bar of a frame at $x $y $w $h cannot be reached"
case $case_ in
  edge) [ "$x" -ge 0 ] && [ $((x + w)) -le 1600 ] || fail "a window touching the edge stays off the screen: $x $y $w $h" ;;
esac

if [ "$case_" = nowm ]; then
  "$closer" --close "$win" || fail "could not ask the window to close"
else
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  sleep 0.3
  xdotool key --clearmodifiers alt+F4
fi
until_true ended || fail "the program did not end when asked to close"
read -r -a kept < <(awk -F= '$0=="[TfmMain]"{on=1;next} /^\[/{on=0}
  on&&$1=="Left"{l=$2} on&&$1=="Top"{t=$2} on&&$1=="Width"{w=$2} on&&$1=="Height"{h=$2} END{print l, t, w, h}' "$ini")
echo "written: ${kept[*]}"
[ "${kept[*]}" = "$x $y $w $h" ] || fail "the frame stood at $x $y $w $h, but ${kept[*]} was written"
echo "PASS"
