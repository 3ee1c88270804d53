#!/usr/bin/env bash
# A private PulseAudio daemon for the tests and benchmarks, with seven null
# sinks (the show's; a second one for what a benchmark plays beside it; and
# more, so that the tests' shows each play at one of their own), kept entirely under DIR: its runtime folder, home, configuration, socket, log
# and pid. It never talks to a user's own daemon, and no client started with
# the exported settings autospawns one.
#
# Usage: scripts/pulse-daemon.sh start DIR   starts it (stopping one left there
#                                            before), waits until it answers, and
#                                            prints the variables its clients need
#                                            as shell `export` lines
#        scripts/pulse-daemon.sh stop DIR    stops the daemon started there, by its pid
#        scripts/pulse-daemon.sh wait-for-stream DIR SECONDS
#                                            waits until a stream plays at the
#                                            daemon, or at most SECONDS (then says so)
#
#   eval "$(scripts/pulse-daemon.sh start build-test/pulse)"
#   trap 'scripts/pulse-daemon.sh stop build-test/pulse' EXIT
set -euo pipefail

sink=dawn_null
beside_sink=dawn_null_beside
more_sinks=(dawn_null_3 dawn_null_4 dawn_null_5 dawn_null_6 dawn_null_7)
rate_hz=48000

usage() {
  echo "usage: $0 start|stop DIR, or $0 wait-for-stream DIR SECONDS" >&2
  exit 2
}

(($# == 2)) || [[ $# == 3 && $1 == wait-for-stream ]] || usage
command=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
pid_file=$dir/pid

# Stops the daemon whose pid was recorded in DIR, if it is still that daemon.
stop() {
  [[ -f "$pid_file" ]] || return 0
  local pid
  pid=$(<"$pid_file")
  rm -f "$pid_file"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  # A pid left from an earlier boot may name another process by now.
  if ! tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "$dir/"; then
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

start() {
  stop
  rm -rf "$dir/runtime" "$dir/home"
  mkdir -p "$dir/runtime" "$dir/home/.config/pulse"
  chmod 700 "$dir/runtime"

  # Float samples, one channel, 48 kHz: what the show plays, so nothing is
  # converted between the show, the sink and the recording of its monitor.
  cat >"$dir/home/.config/pulse/daemon.conf" <<EOF
default-sample-format = float32le
default-sample-rate = $rate_hz
alternate-sample-rate = $rate_hz
default-sample-channels = 1
exit-idle-time = -1
EOF
  cat >"$dir/client.conf" <<EOF
autospawn = no
cookie-file = $dir/home/.config/pulse/cookie
EOF

  local socket=$dir/runtime/native name more_sink_modules=()
  for name in "${more_sinks[@]}"; do
    more_sink_modules+=(-L "module-null-sink sink_name=$name rate=$rate_hz format=float32le channels=1")
  done
  # Run as root it only warns ("not intended to be run as root"): a daemon of
  # one's own, not the --system one, needs no further flag. -n skips the
  # default script, so no hardware, D-Bus or X11 modules are loaded; the
  # daemon's own stdout never holds up the caller's `$(...)`. Its log is at
  # debug level, with times: a few hundred lines a show, among them each
  # stream's buffer sizes and every underrun.
  (
    export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_RUNTIME_DIR=$dir/runtime
    # Nor on the user's D-Bus session or display.
    unset PULSE_SERVER PULSE_SINK PULSE_SOURCE DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
    exec pulseaudio -n --daemonize=no --system=no --use-pid-file=no \
      --exit-idle-time=-1 --log-level=debug --log-time=1 --log-target="file:$dir/daemon.log" \
      -L "module-native-protocol-unix socket=$socket auth-anonymous=1 auth-cookie-enabled=0" \
      -L "module-null-sink sink_name=$sink rate=$rate_hz format=float32le channels=1" \
      -L "module-null-sink sink_name=$beside_sink rate=$rate_hz format=float32le channels=1" \
      "${more_sink_modules[@]}" \
      </dev/null >/dev/null 2>&1
  ) &
  local pid=$!
  echo "$pid" >"$pid_file"

  export PULSE_SERVER=unix:$socket PULSE_CLIENTCONFIG=$dir/client.conf
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$pid_file"
      echo "pulse-daemon.sh: the daemon ended at start; its log ($dir/daemon.log):" >&2
      cat "$dir/daemon.log" >&2 2>/dev/null || true
      exit 1
    fi
    if timeout 2 pactl info >/dev/null 2>&1; then
      local sinks name
      sinks=$(timeout 2 pactl list short sinks)
      for name in "$sink" "$beside_sink" "${more_sinks[@]}"; do
        if ! grep -q "^[0-9]*[[:space:]]$name[[:space:]]" <<<"$sinks"; then
          stop
          echo "pulse-daemon.sh: the daemon has no sink $name; its log ($dir/daemon.log):" >&2
          cat "$dir/daemon.log" >&2 2>/dev/null || true
          exit 1
        fi
      done
      echo "export PULSE_SERVER='$PULSE_SERVER'"
      echo "export PULSE_CLIENTCONFIG='$PULSE_CLIENTCONFIG'"
      echo "export DAWN_PULSE_SINK='$sink'"
      echo "export DAWN_PULSE_BESIDE_SINK='$beside_sink'"
      return 0
    fi
    sleep 0.1
  done
  stop
  echo "pulse-daemon.sh: the daemon did not answer within 10 s; its log ($dir/daemon.log):" >&2
  cat "$dir/daemon.log" >&2 2>/dev/null || true
  exit 1
}

# A stream at the daemon: one already there, or the next one it announces.
wait_for_stream() {  # seconds
  export PULSE_SERVER=unix:$dir/runtime/native PULSE_CLIENTCONFIG=$dir/client.conf
  local event fd pid
  playing() { [[ -n $(timeout 5 pactl list short sink-inputs) ]]; }
  coproc events { exec timeout "$1" pactl subscribe 2>/dev/null; }
  pid=$events_PID
  exec {fd}<&"${events[0]}"
  if ! playing; then
    while read -r event <&"$fd"; do
      if [[ $event == *"'new' on sink-input"* ]] && playing; then break; fi
    done
  fi
  kill "$pid" 2>/dev/null || true
  if playing; then
    timeout 5 pactl list short sink-inputs | sed 's/^/a stream plays: /'
  else
    echo "no stream after $1 s"
  fi
}

case "$command" in
  start) start ;;
  stop) stop ;;
  wait-for-stream) wait_for_stream "$3" ;;
  *) usage ;;
esac
