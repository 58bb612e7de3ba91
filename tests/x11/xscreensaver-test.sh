#!/usr/bin/env bash
# Mosaira hosted by the X11 screen-saver daemon, as a user would run it: on a
# private Xvfb, the daemon (which starts no saver for root) runs as an
# ordinary user, is told to blank, must start Mosaira with
# XSCREENSAVER_WINDOW, show green glyphs, and see it end when it unblanks.
# Usage: xscreensaver-test.sh MOSAIRA_PROGRAM SAMPLE_DIR
set -euo pipefail

program=${1:?usage: $0 MOSAIRA_PROGRAM SAMPLE_DIR}
samples=${2:?usage: $0 MOSAIRA_PROGRAM SAMPLE_DIR}
user=mosaira-test

note() { printf 'xscreensaver-test: %s\n' "$*" >&2; }
fail() { note "FAIL: $*"; exit 1; }

# ctest would count the usual "skipped" code 77 as a failure here.
if [ "$(id -u)" -ne 0 ]; then
  note "skipped: creating the test user needs root"
  exit 0
fi
for tool in Xvfb xscreensaver xscreensaver-command xwd od runuser useradd; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (see scripts/install-deps)"
done
[ -x "$program" ] || fail "no program at $program"
[ -r "$samples/coffee.png" ] || fail "no coffee.png in $samples"

work=$(mktemp -d "${TMPDIR:-/tmp}/mosaira-xscreensaver-XXXXXX")
chmod 755 "$work"
xvfb_pid=
daemon_pid=
display=

# Polls the command every 0.2 s for at most $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 5))
  while [ "$tries" -gt 0 ]; do
    if "$@"; then
      return 0
    fi
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}

# Every process of the test user on this test's display: the daemon, its
# helpers and the saver. Other runs use other displays.
our_processes() {
  local pid
  for pid in $(pgrep -u "$user" 2>/dev/null || true); do
    # The daemon hands its savers DISPLAY with the screen number added.
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qE "^DISPLAY=${display}(\.[0-9]+)?\$"; then
      echo "$pid"
    fi
  done
}

none_left() { [ -z "$(our_processes)" ]; }

cleanup() {
  local status=$?
  set +e
  if [ -n "$display" ]; then
    DISPLAY=$display timeout 5 xscreensaver-command -exit >/dev/null 2>&1
    local signal
    for signal in TERM KILL; do
      wait_for 3 none_left && break
      # Word splitting wanted: a list of process ids.
      # shellcheck disable=SC2046
      kill -"$signal" $(our_processes) 2>/dev/null
    done
    wait_for 3 none_left || note "processes of $user on $display survived: $(our_processes | tr '\n' ' ')"
  fi
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null
    wait "$daemon_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ "$status" -ne 0 ] && [ -f "$work/daemon.log" ]; then
    note "daemon log:"
    grep -v -i -E 'dbus|systemd|system bus' "$work/daemon.log" | tail -n 40 >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the display: the server picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_known() { grep -q '^[0-9][0-9]*$' "$work/display"; }
wait_for 15 display_known || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(cat "$work/display")
note "display $display"

# --- the user, its home, the program and its photos.
if ! id "$user" >/dev/null 2>&1; then
  # A parallel run may have created it meanwhile.
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    id "$user" >/dev/null 2>&1 || fail "cannot create the user $user"
fi
home=$work/home
mkdir -p "$home/.config/mosaira" "$home/photos" "$work/bin"
cp "$samples/coffee.png" "$home/photos/"
printf '%s/photos/\r\n' "$home" >"$home/.config/mosaira/mosaira.T2I"
# The build folder may not be readable for the user: a copy it can run.
cp "$program" "$work/bin/mosaira"
chmod 755 "$work/bin" "$work/bin/mosaira"
saver=$work/bin/mosaira
cat >"$home/.xscreensaver" <<EOF
mode:		one
selected:	0
lock:		False
splash:		False
fade:		False
unfade:		False
timeout:	1:00:00
cycle:		0
programs:	\\
		$saver --root \n
EOF
chown -R "$user:" "$home"

# --- the daemon, as the user, with a plain PATH and a home it can read.
(
  cd "$home"
  exec runuser -u "$user" -- env -i DISPLAY="$display" HOME="$home" PATH=/usr/bin:/bin USER="$user" \
    LOGNAME="$user" xscreensaver -no-splash -verbose
) >"$work/daemon.log" 2>&1 &
daemon_pid=$!

daemon_answers() { DISPLAY=$display timeout 5 xscreensaver-command -version >/dev/null 2>&1; }
wait_for 20 daemon_answers || fail "the daemon never answered xscreensaver-command -version"
note "$(DISPLAY=$display xscreensaver-command -version 2>&1 | head -n 1)"

DISPLAY=$display xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate failed"

# --- the saver the daemon started: ours, as the user, in the daemon's window.
saver_pid=
find_saver() {
  local pid
  for pid in $(our_processes); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$saver" ] &&
      tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -q '^XSCREENSAVER_WINDOW=.'; then
      saver_pid=$pid
      return 0
    fi
  done
  return 1
}
wait_for 20 find_saver || fail "the daemon started no mosaira with XSCREENSAVER_WINDOW"
note "mosaira runs as pid $saver_pid: $(tr '\0' ' ' 2>/dev/null <"/proc/$saver_pid/cmdline")"

# --- the screen: green glyph pixels (green well above red, red equal to
# blue) in the root window's image. xwd writes a 100-byte big-endian header,
# the window name, 12 bytes per colour, then the pixels.
green_pixels() {
  DISPLAY=$display xwd -root -silent >"$work/screen.xwd" 2>/dev/null || { echo 0; return; }
  local header
  read -r -a header < <(od -An -v -N100 -tu4 --endian=big "$work/screen.xwd" | tr -s ' \n' ' ')
  local header_size=${header[0]} byte_order=${header[7]} bits=${header[11]} ncolors=${header[19]}
  if [ "$bits" -ne 32 ]; then
    echo 0
    return
  fi
  # byte_order 0 (LSBFirst): blue, green, red, pad; else pad, red, green, blue.
  od -An -v -tu1 -w4 -j $((header_size + ncolors * 12)) "$work/screen.xwd" |
    awk -v lsb=$((byte_order == 0)) '
      { if (lsb) { b = $1; g = $2; r = $3 } else { r = $2; g = $3; b = $4 }
        if (g > r + 30 && r == b) n++ }
      END { print n + 0 }'
}
many_green() {
  local count
  count=$(green_pixels)
  note "green pixels: $count"
  [ "$count" -gt 3000 ]
}
wait_for 20 many_green || fail "no mosaic of green glyphs on the screen"
kill -0 "$saver_pid" 2>/dev/null || fail "mosaira ended while blanking"
# The daemon passes the saver's stderr on: the preview rain instead of the
# photo would mean the settings in the user's home were not read.
if grep -q 'mosaira: no photos' "$work/daemon.log"; then
  fail "mosaira found no photos in $home/photos"
fi

# --- unblanking: the daemon sends SIGTERM, and the saver must go.
DISPLAY=$display xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate failed"
saver_gone() { ! kill -0 "$saver_pid" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$saver_pid/stat" 2>/dev/null)" = Z ]; }
wait_for 10 saver_gone || fail "mosaira still runs after the daemon unblanked"
grep -q "killing pid $saver_pid" "$work/daemon.log" || note "(the daemon's log does not say it sent SIGTERM)"
grep 'mosaira:' "$work/daemon.log" >&2 || true
note "passed: mosaira drew into the daemon's window and ended when it unblanked"
