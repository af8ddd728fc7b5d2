#!/usr/bin/env bash
# Runs a test program against a PulseAudio server of its own:
#   with-pulseaudio.sh PROGRAM [ARGS...]
# The server has one sink, a pipe that carries what it plays (16-bit mono
# 44.1 kHz, paced by the clock) to KB_PULSE_FIFO; the program finds the server
# in PULSE_SERVER and its process id in KB_PULSE_PID. No user's server is
# touched: runtime and config folders are fresh, and modules are given
# explicitly (-n), so no default script runs.
#
# A test that kills its server starts another on the same socket and pipe
# with the command in KB_PULSE_START, which prints the new server's process
# id once it is up (with-pulseaudio.sh --serve DIR); the server is ended
# with the rest when the program ends.
set -u
command -v pulseaudio >/dev/null || {
  echo "with-pulseaudio.sh: pulseaudio is not installed (apt-get install pulseaudio; ./setup.sh test installs it)" >&2
  exit 1
}

# Starts a server in $dir, on $dir/native and $dir/sound.fifo, and waits
# until it is up, or gone: the limit only turns a hang into a failure, 30 s
# stretched as the tests' own (KB_TEST_TIME_SCALE). Sets pid.
serve() {
  # What a killed server left behind: the new one makes them afresh.
  rm -f "$dir/native" "$dir/sound.fifo"
  # As root, pulseaudio only warns that it is meant for --system; the user
  # mode with explicit folders works all the same.
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/xdg" XDG_CONFIG_HOME="$dir/home" \
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
    --disable-shm=yes --use-pid-file=no --log-target=stderr \
    --load="module-pipe-sink sink_name=kbtest file=$dir/sound.fifo format=s16le rate=44100 channels=1 use_system_clock_for_timing=yes" \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    </dev/null >>"$dir/pulse.log" 2>&1 &
  pid=$!
  echo "$pid" >"$dir/pid"
  local scale=${KB_TEST_TIME_SCALE:-1}
  case $scale in '' | *[!0-9]* | 0) scale=1 ;; esac
  for _ in $(seq $((600 * scale))); do
    [ -S "$dir/native" ] && [ -p "$dir/sound.fifo" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "with-pulseaudio.sh: the server did not start:" >&2
  cat "$dir/pulse.log" >&2
  return 1
}

if [ "${1:-}" = --serve ]; then
  dir=$2
  serve || exit 1
  echo "$pid"
  exit 0
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/kb-pulse.XXXXXX")
mkdir -p "$dir/xdg" "$dir/home"
chmod 700 "$dir/xdg"
cleanup() {
  # The server now running, which a test may have started; one that a test
  # stopped takes no other signal until it goes on.
  local p
  p=$(cat "$dir/pid" 2>/dev/null)
  [ -n "$p" ] && kill -CONT "$p" 2>/dev/null
  [ -n "$p" ] && kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
serve || exit 1

PULSE_SERVER="unix:$dir/native" KB_PULSE_FIFO="$dir/sound.fifo" KB_PULSE_PID="$pid" \
  KB_PULSE_START="'$0' --serve '$dir'" \
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/xdg" "$@"
rc=$?
[ $rc -eq 0 ] || { echo "== server log"; tail -n 30 "$dir/pulse.log"; } >&2
exit $rc
