#!/usr/bin/env bash
# mosaira.scr for real under Wine on a virtual display (Xvfb), driven with
# xdotool and read back with xwd: the saver shows green glyph mosaics and a
# key ends it, six small movements do not; a second saver ends at once; the
# preview lives in a host window and ends with it; the configuration dialog
# writes the settings file; the password setting in Wine's registry gives
# the message that the password cannot be checked, and the saver stays; the
# password change ends quietly. Run by scripts/test-windows with WINEPREFIX set.
#   test-scr.sh BUILD-FOLDER
set -uo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
scr=$build/mosaira.scr
host_exe=$build/tests/win32/preview_host.exe
work=$(mktemp -d /tmp/mosaira-scr-XXXXXX)
failures=0
pass() { echo "PASS  $1"; }
fail() { echo "FAIL  $1${2:+: $2}"; failures=$((failures + 1)); }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
cleanup() {
  wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Wine's path of a file of the build machine.
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
settings_dir=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Mosaira
settings=$settings_dir/mosaira.T2I
mkdir -p "$work/photos" "$settings_dir"
cp "$root/.cache/samples/coffee.png" "$work/photos/"
# The image folder as the dialog stores it: Shift-JIS, a backslash, CR LF.
printf '%s\\\r\n' "$(winpath "$work/photos")" > "$settings"
password() {  # the value ScreenSaveUsePassword, or "none" to delete it
  if [ "$1" = none ]; then
    wine reg delete 'HKCU\Control Panel\desktop' /v ScreenSaveUsePassword /f >/dev/null 2>&1
  else
    wine reg add 'HKCU\Control Panel\desktop' /v ScreenSaveUsePassword /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  fi
}
password none

# Starts mosaira.scr with the arguments in the background; its exit code
# lands in $work/rc.
start() {
  rm -f "$work/rc"
  (wine "$scr" "$@" >"$work/scr.log" 2>&1; echo $? > "$work/rc") &
}
running() { [ ! -f "$work/rc" ]; }
wait_end() {  # seconds
  for _ in $(seq $(($1 * 10))); do running || return 0; sleep 0.1; done
  return 1
}
saver_window() {
  for _ in $(seq 100); do
    xdotool search --name '^Screen Saver$' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
glyphs() {  # X Y W H: pixels in the glyph colour there
  xwd -root -silent > "$work/screen.xwd"
  "$here/glyph-pixels.pl" "$work/screen.xwd" "$@" | cut -d' ' -f1
}

# 1. The saver: a mosaic of the photo, movements that do not end it, a key that does.
start /s
if saver_window; then
  # The most glyph pixels where the centred photo lies, over a few seconds
  # (the cycle shows the photo, reveals it, shimmers and fades).
  centre=0
  for _ in $(seq 12); do
    sleep 0.5
    n=$(glyphs 312 234 400 300)
    [ "$n" -gt "$centre" ] && centre=$n
  done
  if [ "$centre" -gt 6000 ]; then pass "/s shows a green glyph mosaic ($centre glyph pixels in the photo's area)"
  else fail "/s shows a green glyph mosaic" "$centre glyph pixels"; fi
  # 2. Another saver while this one runs ends at once, whatever its mode.
  begin=$(date +%s%N)
  timeout 20 wine "$scr" /s >/dev/null 2>&1
  second=$?
  ms=$((($(date +%s%N) - begin) / 1000000))
  if [ $second -eq 0 ] && running; then pass "a second /s ends at once (${ms} ms) and the first runs on"
  else fail "a second /s ends at once" "code $second"; fi
  for i in 1 2 3 4 5 6; do xdotool mousemove $((500 + 5 * i)) $((400 + 5 * i)); sleep 0.15; done
  sleep 1
  if running; then pass "six small movements do not end the saver"; else fail "six small movements do not end the saver"; fi
  xdotool key a
  if wait_end 5 && [ "$(cat "$work/rc")" = 0 ]; then pass "a key ends the saver"
  else fail "a key ends the saver"; fi
else
  fail "/s opens its window" "$(cat "$work/scr.log")"
fi
wineserver -k 2>/dev/null; wineserver -w

# 3. The preview inside a host window, ending with it.
out=$(MOSAIRA_TICK_REPORT="$(winpath "$work/ticks")" timeout 60 wine "$host_exe" "$(winpath "$scr")" 2000)
code=$?
ticks=$(sed -n 's/^ticks //p' "$work/ticks" 2>/dev/null | tr -d '\r')
if [ $code -eq 0 ] && [ "${ticks:-0}" -gt 50 ]; then
  pass "/p HWND runs as the host's child ($(echo "$out" | head -1 | tr -d '\r'), $ticks ticks) and ends with it"
else
  fail "/p HWND runs in the host window and ends with it" "$(echo "$out" | tr '\r\n' '  ') ticks ${ticks:-none}"
fi
wineserver -w
out=$(timeout 60 wine "$host_exe" "$(winpath "$scr")" 1000 close)
if [ $? -eq 0 ]; then pass "a WM_CLOSE ends the preview at once, its host still there"
else fail "a WM_CLOSE ends the preview" "$(echo "$out" | tr '\r\n' '  ')"; fi
wineserver -w

# 4. The dialog: its title, and OK writing the folder with its backslash,
# in code page 1252 (the W functions, texts converted from Shift-JIS) and in
# code page 932 (the A functions, the bytes as they are; scripts/test-windows
# builds the Japanese locale into the build folder). The folder ends with 表,
# whose trail byte is 0x5C: it is no separator, so a backslash is appended.
dialog_test() {  # code-page environment...
  printf 'Z:\\tmp\\\x95\x5c\r\n' > "$settings"
  rm -f "$work/rc"
  (env "$@" wine "$scr" /c >"$work/scr.log" 2>&1; echo $? > "$work/rc") &
  local dialog= page=${*: -1}
  for _ in $(seq 100); do
    dialog=$(xdotool search --name '^モザイラ　Version1.0$' 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  if [ -n "$dialog" ]; then
    pass "/c opens the dialog titled \"モザイラ　Version1.0\" ($page)"
    xdotool key --window "$dialog" Return
    wait_end 10
    local expected got
    expected=$(printf 'Z:\\tmp\\\x95\x5c\\\r\n' | od -An -tx1)
    got=$(od -An -tx1 "$settings")
    if [ "$got" = "$expected" ]; then pass "OK writes the folder in Shift-JIS with its backslash and CR LF ($page)"
    else fail "OK writes the settings file ($page)" "bytes $got"; fi
    # Typing, then Esc: Cancel stores nothing.
    rm -f "$work/rc"
    (env "$@" wine "$scr" /c >"$work/scr.log" 2>&1; echo $? > "$work/rc") &
    dialog=
    for _ in $(seq 100); do
      dialog=$(xdotool search --name '^モザイラ　Version1.0$' 2>/dev/null | head -1)
      [ -n "$dialog" ] && break
      sleep 0.1
    done
    xdotool key --window "$dialog" x y z Escape
    if wait_end 10 && [ "$(od -An -tx1 "$settings")" = "$expected" ]; then
      pass "Esc closes the dialog and leaves the settings file as it was ($page)"
    else
      fail "Esc leaves the settings file as it was ($page)" "$(od -An -tx1 "$settings")"
    fi
  else
    fail "/c opens the dialog titled \"モザイラ　Version1.0\" ($page)"
  fi
  wineserver -k 2>/dev/null; wineserver -w
}
dialog_test LC_ALL=C.UTF-8 MOSAIRA_CODE_PAGE=1252
dialog_test LC_ALL=ja_JP.UTF-8 LOCPATH="$build/locale" MOSAIRA_CODE_PAGE=932
printf '%s\\\r\n' "$(winpath "$work/photos")" > "$settings"

# 5. The password setting: PASSWORD.CPL is missing (as on today's Windows),
# so with the value on input shows the message and the saver stays; with
# the value 0 input ends it.
password 1
start /s
if saver_window; then
  sleep 2
  xdotool key a
  sleep 2
  # The message box is drawn in the middle of the saver, framed in (20, 160, 20).
  xwd -root -silent > "$work/screen.xwd"
  frame=$(perl -e '
    local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
    my @h = unpack("N25", $d); my $s = $h[0] + 12 * $h[19];
    my $n = 0;
    for my $y (300 .. 468) { for my $x (250 .. 774) {
      my ($b, $g, $r) = unpack("C3", substr($d, $s + $y * $h[12] + $x * 4, 3));
      ++$n if $r == 20 && $g == 160 && $b == 20; } }
    print $n;' "$work/screen.xwd")
  if running && [ "$frame" -gt 500 ]; then
    pass "password on, PASSWORD.CPL missing: a key shows the message ($frame frame pixels) and the saver stays"
  else
    fail "password on, PASSWORD.CPL missing: the message and the saver stays" "frame $frame, running $(running && echo yes || echo no)"
  fi
  xdotool key Return   # the message is dismissed; the saver still runs
  sleep 1
  xdotool key a
  sleep 1
  if running; then pass "every later key asks again and the saver stays"; else fail "a later key keeps the saver"; fi
else
  fail "/s with the password on opens its window"
fi
wineserver -k 2>/dev/null; wineserver -w
password 0
start /s
if saver_window; then
  sleep 1
  xdotool key a
  if wait_end 5; then pass "password value 0: a key ends the saver"; else fail "password value 0: a key ends the saver"; fi
else
  fail "/s with the password off opens its window"
fi
wineserver -k 2>/dev/null; wineserver -w
password none

# 6. /a: Wine's MPR.DLL has PwdChangePasswordA, so the change is handed to it
# and the program ends without a message of its own.
start /a
if wait_end 10 && [ "$(cat "$work/rc")" = 0 ] && ! xdotool search --name '^TAVIR$' >/dev/null 2>&1; then
  pass "/a hands the change to MPR.DLL and ends without a message"
else
  fail "/a ends without a message"
fi
wineserver -k 2>/dev/null; wineserver -w

echo "mosaira.scr under Wine: $failures failed"
[ $failures -eq 0 ]
