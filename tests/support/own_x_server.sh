#!/bin/bash
# own_x_server.sh COMMAND [ARGS...]: runs COMMAND on a virtual X server of its own (Xvfb,
# 1920x1080, 24 bits), which ends with it; COMMAND's exit status is this script's.
# Tests that go full screen, move the pointer or read the screen back run this way, so they
# need not wait for each other. Xvfb picks a free display number itself and tells it on a
# file descriptor (-displayfd): several servers started at the same moment never take the same.
set -u
XVFB_SCREEN=${XVFB_SCREEN:-1920x1080x24}
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$XVFB_SCREEN" -noreset -nolisten tcp 3>"$number_file" 2>/dev/null &
server=$!
stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$number_file"
}
trap 'stop_server; exit 143' TERM INT
for _ in $(seq 100); do
  [[ -s $number_file ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s $number_file ]]; then
  echo "own_x_server.sh: Xvfb did not start" >&2
  stop_server
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
"$@" &
child=$!
trap 'kill "$child" 2>/dev/null; wait "$child"; stop_server; exit 143' TERM INT
wait "$child"
status=$?
stop_server
exit "$status"
