#!/usr/bin/env bash
# A private PipeWire for the tests and benchmarks, as desktops run it:
# pipewire, wireplumber and pipewire-pulse (PulseAudio's protocol) in a D-Bus
# session of their own, with three null sinks made through that protocol (the
# show's, and two for what a benchmark plays beside it). Everything
# is under DIR: runtime folder, home, configuration, sockets, logs and pids.
# It never talks to a user's own servers, and no client started with the
# exported settings spawns a PulseAudio daemon.
#
# Usage: scripts/pipewire-daemon.sh start DIR   starts it (stopping one left
#                                               there before), waits until it
#                                               answers, and prints the
#                                               variables its clients need as
#                                               shell `export` lines
#        scripts/pipewire-daemon.sh stop DIR    stops the servers started there,
#                                               by their pids
#
#   eval "$(scripts/pipewire-daemon.sh start build-test/pipewire)"
#   trap 'scripts/pipewire-daemon.sh stop build-test/pipewire' EXIT
set -euo pipefail

sink=dawn_null
beside_sink=dawn_null_beside
third_sink=dawn_null_3
rate_hz=48000
servers=(pipewire wireplumber pipewire-pulse)

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

(($# == 2)) || usage
command=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)

# True when pid $1 is still a process of the servers started in DIR.
ours() {
  tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$dir/runtime"
}

stop() {
  local name pid pids=()
  for name in "${servers[@]}" session; do
    [[ -f "$dir/$name.pid" ]] || continue
    pid=$(<"$dir/$name.pid")
    rm -f "$dir/$name.pid"
    [[ "$pid" =~ ^[0-9]+$ ]] && ours "$pid" && pids+=("$pid")
  done
  ((${#pids[@]} > 0)) || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    local alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    ((alive)) || return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
}

start() {
  stop
  rm -rf "$dir/runtime" "$dir/home"
  mkdir -p "$dir/runtime" "$dir/home/.config"
  chmod 700 "$dir/runtime"
  cat >"$dir/client.conf" <<EOF
autospawn = no
EOF
  # The session: the three servers, each one's pid written down, and the
  # session's own shell, which ends (and with it the D-Bus daemon) once they
  # have. Their output goes to their logs.
  (
    export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_RUNTIME_DIR=$dir/runtime
    export PIPEWIRE_RUNTIME_DIR=$dir/runtime PULSE_RUNTIME_PATH=$dir/runtime/pulse
    export PULSE_CLIENTCONFIG=$dir/client.conf
    unset PULSE_SERVER PULSE_SINK PULSE_SOURCE DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
    unset PIPEWIRE_REMOTE
    # WirePlumber looks for hardware and Bluetooth and finds none: no failure.
    exec dbus-run-session -- bash -c '
      dir=$1
      echo $$ >"$dir/session.pid"
      for name in pipewire wireplumber pipewire-pulse; do
        "$name" >"$dir/$name.log" 2>&1 </dev/null &
        echo $! >"$dir/$name.pid"
        # The graph first, then its session manager, then the protocol.
        sleep 0.2
      done
      wait
    ' session "$dir" </dev/null >/dev/null 2>&1
  ) &

  export PULSE_SERVER=unix:$dir/runtime/pulse/native PULSE_CLIENTCONFIG=$dir/client.conf
  for _ in $(seq 100); do
    if timeout 2 pactl info >/dev/null 2>&1; then
      local name
      for name in "$sink" "$beside_sink" "$third_sink"; do
        timeout 5 pactl load-module module-null-sink "sink_name=$name" "rate=$rate_hz" \
          channels=1 format=float32le >/dev/null
      done
      local sinks
      sinks=$(timeout 2 pactl list short sinks)
      for name in "$sink" "$beside_sink" "$third_sink"; do
        if ! grep -q "^[0-9]*[[:space:]]$name[[:space:]]" <<<"$sinks"; then
          stop
          echo "pipewire-daemon.sh: no sink $name was made; logs in $dir" >&2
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
  echo "pipewire-daemon.sh: pipewire-pulse did not answer within 10 s; its log:" >&2
  cat "$dir/pipewire-pulse.log" >&2 2>/dev/null || true
  exit 1
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
