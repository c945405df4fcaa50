#!/usr/bin/env bash
# Runs inside a test's tmux pane: notes the terminal's modes, waits for the harness to say go,
# runs the program in the foreground of the pane's terminal (standard error to a file unless
# PANE_RUN_STDERR is "pane"; its process id noted), then notes the modes and the exit status again and keeps the pane open.
#   pane_run.sh STATE_DIR PROGRAM [ARGUMENT ...]
dir=$1
shift
# Ctrl-C belongs to the program; this shell must outlive it to note the terminal afterwards.
# (A trap, not an ignore: an ignored signal would stay ignored in the program too.)
trap ':' INT
stty -g >"$dir/stty.before"
stty -a >"$dir/stty_all.before"
env >"$dir/environment"
touch "$dir/ready"
until [ -e "$dir/go" ]; do sleep 0.01; done
stderr=$dir/stderr
[ "${PANE_RUN_STDERR:-}" = pane ] && stderr=/dev/stderr
bash -c 'echo $$ >"$1/pid"; shift; exec "$@"' pane_run "$dir" "$@" 2>"$stderr"
status=$?
stty -g >"$dir/stty.after"
stty -a >"$dir/stty_all.after"
echo "$status" >"$dir/status.tmp" && mv "$dir/status.tmp" "$dir/status"
echo "[pane_run: exit status $status]"
exec sleep 86400
