# The terminal harness of the end-to-end tests: runs a program in a tmux pane of its own
# (80 x 25, UTF-8, TERM tmux-256color unless asked otherwise), types keys into it and reads
# the screen back. Every wait polls until the screen shows what it waits for, with a timeout
# (TERM_TIMEOUT seconds, 10 by default); none sleeps blindly. Each test has its own tmux
# server (its own socket), killed when the script ends, however it ends.
#
#   source "$(dirname "$0")/lib/terminal.sh"
#   term_start -- "$ZARN_TEST_BIN/kit_demo"
#   term_keys F1                        # tmux key names: Up, Home, F1, BTab, Escape, C-l, ...
#   term_wait_text "Last key: 3B00"
#   term_keys F10
#   term_wait_exit 0
#   term_expect_restored
#   term_pass
#
# Failures print the screen and the program's standard error, then end the script with 1.

set -euo pipefail

TERM_TIMEOUT=${TERM_TIMEOUT:-10}
_term_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
_term_root=$(mktemp -d "${TMPDIR:-/tmp}/zarn-e2e.XXXXXX")
# The harness's own notes (modes, status, standard error) apart from the test's files.
_term_dir=$_term_root/state
_term_work=$_term_root/work
mkdir "$_term_dir" "$_term_work"
# The journal of the test's runs is the test's own: tests run side by side, and a run that met
# another test's journal would tell of it (a stopped run recovered, an undo at work).
export XDG_STATE_HOME=$_term_root/journal
_term_socket="zarn-e2e-$$-$RANDOM"
_term_name=$(basename "$0" .sh)
# The harness reads UTF-8 from tmux; -u below tells tmux it may send it.
export LC_ALL=C.UTF-8
unset TMUX

_term_socket_path=""

_term_kill_server() {
  command tmux -L "$_term_socket" kill-server >/dev/null 2>&1 || true
  # A killed server leaves its socket file behind.
  [ -z "$_term_socket_path" ] || rm -f "$_term_socket_path"
}

_term_cleanup() {
  _term_kill_server
  rm -rf "$_term_root"
}
trap _term_cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

_tmux() { command tmux -u -L "$_term_socket" "$@"; }

# The folder for the test's own files, the program's working directory unless --cwd says
# otherwise (removed at the end; kept across term_stop).
term_dir() { echo "$_term_work"; }

# term_start [options] -- PROGRAM [ARGUMENT ...]
#   --size COLSxROWS   pane size (80x25)
#   --term NAME        TERM inside the pane (tmux-256color)
#   --lang LOCALE      LANG and LC_ALL inside the pane (C.UTF-8)
#   --cwd DIR          working directory of the program (the test's folder)
#   --env NAME=VALUE   an extra environment variable (repeatable)
#   --record-output    keep every byte the program writes to the terminal (term_output)
#   --stderr-to-pane   leave the program's standard error on the terminal (an interactive
#                      shell needs it there for job control)
# Returns once the program has started.
term_start() {
  local size=80x25 term=tmux-256color lang=C.UTF-8 cwd=$_term_work record=0 stderr=file
  local -a extra_env=()
  while [ $# -gt 0 ]; do
    case $1 in
      --size) size=$2; shift 2 ;;
      --term) term=$2; shift 2 ;;
      --lang) lang=$2; shift 2 ;;
      --cwd) cwd=$2; shift 2 ;;
      --env) extra_env+=("$2"); shift 2 ;;
      --record-output) record=1; shift ;;
      --stderr-to-pane) stderr=pane; shift ;;
      --) shift; break ;;
      *) term_fail "term_start: unknown option $1" ;;
    esac
  done
  [ $# -gt 0 ] || term_fail "term_start: no program given"
  local columns=${size%x*} rows=${size#*x}
  # Sanitizer reports end in abort(), so that the program's crash handler restores the
  # terminal before the process goes; the reports land in the stderr file.
  local asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1
  local ubsan=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:abort_on_error=1
  _tmux -f /dev/null new-session -d -s test -x "$columns" -y "$rows" -c "$cwd" \
    env TERM="$term" LANG="$lang" LC_ALL="$lang" LSAN_OPTIONS="${LSAN_OPTIONS:-}" \
    ASAN_OPTIONS="$asan" UBSAN_OPTIONS="$ubsan" TSAN_OPTIONS="${TSAN_OPTIONS:-}" \
    PANE_RUN_STDERR="$stderr" "${extra_env[@]}" \
    bash "$_term_lib/pane_run.sh" "$_term_dir" "$@"
  _term_socket_path=$(_tmux display-message -p '#{socket_path}')
  if [ $record -eq 1 ]; then
    _tmux pipe-pane -O -t test "cat >>'$_term_dir/output'"
  fi
  _term_wait_file "$_term_dir/ready" "the pane to start"
  # The sanitizers' settings must reach the program through tmux.
  if [ -n "${LSAN_OPTIONS:-}" ] &&
    ! grep -qxF "LSAN_OPTIONS=$LSAN_OPTIONS" "$_term_dir/environment"; then
    term_fail "LSAN_OPTIONS did not reach the pane"
  fi
  touch "$_term_dir/go"
  _term_wait_file "$_term_dir/pid" "the program to start"
}

# Ends the test's tmux server and forgets the program, so that term_start can run another;
# the test's files stay.
term_stop() {
  _term_kill_server
  rm -rf "${_term_dir:?}"/*
}

# Process id of the program.
term_pid() { cat "$_term_dir/pid"; }

# term_keys KEY ... : tmux key names (Up, Home, F1, BTab, Escape, Enter, C-l, a, ...).
term_keys() { _tmux send-keys -t test "$@"; }
# term_text TEXT : the characters of TEXT, typed literally.
term_text() { _tmux send-keys -t test -l "$1"; }
# term_bytes HEX ... : raw bytes, as another terminal would send them (1b 5b 48 for ESC [ H).
term_bytes() { _tmux send-keys -t test -H "$@"; }
# term_signal NAME : sends the signal to the program (TERM, HUP, SEGV, ...).
term_signal() { kill -s "$1" "$(term_pid)"; }
# term_resize COLS ROWS
term_resize() { _tmux resize-window -t test -x "$1" -y "$2"; }

# The screen as text, one line a row, trailing blanks kept.
term_screen() { _tmux capture-pane -p -N -t test; }
# The screen with its colours and attributes as SGR sequences.
term_screen_sgr() { _tmux capture-pane -p -e -N -t test; }
# term_row N : row N (1-based).
term_row() { term_screen | sed -n "${1}p"; }
# term_cell COL ROW : the character in a cell (1-based).
term_cell() {
  local line
  line=$(term_row "$2")
  printf '%s\n' "${line:$(($1 - 1)):1}"
}
# term_style COL ROW : the cell's look, as "fg=N bg=N bold=B reverse=R acs=A" (N a colour
# number or "default").
term_style() { term_screen_sgr | LC_ALL=C awk -v column="$1" -v row="$2" -f "$_term_lib/cell_style.awk"; }
# term_flag NAME : a tmux pane format value: alternate_on, cursor_flag, cursor_x, cursor_y, ...
term_flag() { _tmux display-message -p -t test "#{$1}"; }
# Every byte the program wrote to the terminal (with --record-output).
term_output() { cat "$_term_dir/output" 2>/dev/null || true; }

# term_wait_text TEXT : until the screen shows TEXT.
term_wait_text() {
  local text=$1 deadline=$((SECONDS + TERM_TIMEOUT))
  while :; do
    [[ $(term_screen) == *"$text"* ]] && return 0
    [ $SECONDS -lt $deadline ] || term_fail "timed out waiting for the screen to show: $text"
    sleep 0.02
  done
}

# term_wait_gone TEXT : until the screen no longer shows TEXT.
term_wait_gone() {
  local text=$1 deadline=$((SECONDS + TERM_TIMEOUT))
  while :; do
    [[ $(term_screen) != *"$text"* ]] && return 0
    [ $SECONDS -lt $deadline ] || term_fail "timed out waiting for the screen to lose: $text"
    sleep 0.02
  done
}

# term_wait_output BYTES : until the program has written BYTES to the terminal (with
# --record-output), e.g. $'\e[1 q'.
term_wait_output() {
  local bytes=$1 deadline=$((SECONDS + TERM_TIMEOUT))
  while :; do
    [[ $(term_output) == *"$bytes"* ]] && return 0
    [ $SECONDS -lt $deadline ] || term_fail "timed out waiting for the program to write: $(printf '%q' "$bytes")"
    sleep 0.02
  done
}

# Until the screen has not changed for a moment (0.2 s).
term_wait_stable() {
  local deadline=$((SECONDS + TERM_TIMEOUT)) last now unchanged=0
  last=$(term_screen_sgr)
  while [ $unchanged -lt 10 ]; do
    sleep 0.02
    now=$(term_screen_sgr)
    if [ "$now" = "$last" ]; then unchanged=$((unchanged + 1)); else unchanged=0; fi
    last=$now
    [ $SECONDS -lt $deadline ] || term_fail "timed out waiting for the screen to settle"
  done
}

# term_wait_flag NAME VALUE : until the tmux pane format NAME (see term_flag) has VALUE.
term_wait_flag() {
  local deadline=$((SECONDS + TERM_TIMEOUT))
  until [ "$(term_flag "$1")" = "$2" ]; do
    [ $SECONDS -lt $deadline ] || term_fail "timed out waiting for $1 to be $2"
    sleep 0.02
  done
}

# term_wait_exit [STATUS] : until the program has ended; fails unless it ended with STATUS
# when one is given. The status is in TERM_EXIT_STATUS afterwards.
term_wait_exit() {
  _term_wait_file "$_term_dir/status" "the program to end"
  TERM_EXIT_STATUS=$(cat "$_term_dir/status")
  if [ $# -gt 0 ] && [ "$TERM_EXIT_STATUS" != "$1" ]; then
    term_fail "the program ended with status $TERM_EXIT_STATUS, not $1"
  fi
  # The pane's shell prints this line once it has noted the terminal's state.
  term_wait_text "[pane_run: exit status $TERM_EXIT_STATUS]"
}

# After term_wait_exit: the terminal is as it was before the program: the same modes (echo,
# line editing, signals, flow control), the normal screen and a visible cursor.
term_expect_restored() {
  [ -e "$_term_dir/stty.after" ] || term_fail "term_expect_restored: the program has not ended"
  if ! cmp -s "$_term_dir/stty.before" "$_term_dir/stty.after"; then
    term_fail "terminal modes differ after the program:
before: $(cat "$_term_dir/stty_all.before")
after:  $(cat "$_term_dir/stty_all.after")"
  fi
  local mode
  for mode in echo icanon isig icrnl ixon opost; do
    grep -qw -- "-$mode" "$_term_dir/stty_all.after" && term_fail "stty shows -$mode after the program"
  done
  term_expect_eq "$(term_flag alternate_on)" 0 "alternate screen after the program"
  term_expect_eq "$(term_flag cursor_flag)" 1 "cursor visible after the program"
}

# term_end_with_a_key [STATUS]: a key at the final wait; the program ends with STATUS (0 unless
# given) and leaves the terminal as it was.
term_end_with_a_key() {
  term_wait_text "Press any key to exit"
  term_keys x
  term_wait_exit "${1:-0}"
  term_expect_restored
}

term_fail() {
  {
    echo "FAIL ($_term_name): $1"
    if command tmux -L "$_term_socket" has-session -t test 2>/dev/null; then
      echo "--- screen ---"
      term_screen || true
      echo "--------------"
    fi
    if [ -s "$_term_dir/stderr" ]; then
      echo "--- the program's standard error ---"
      cat "$_term_dir/stderr"
    fi
  } >&2
  exit 1
}

# term_expect_eq ACTUAL EXPECTED WHAT
term_expect_eq() {
  [ "$1" = "$2" ] || term_fail "$3: got '$1', expected '$2'"
}

# term_expect_row N TEXT : row N shows TEXT somewhere.
term_expect_row() {
  local line
  line=$(term_row "$1")
  [[ $line == *"$2"* ]] || term_fail "row $1 does not show '$2': '$line'"
}

# term_expect_style COL ROW "fg=15 bg=4 ..." : the cell has (at least) these properties.
term_expect_style() {
  local style item
  style=$(term_style "$1" "$2")
  for item in $3; do
    [[ " $style " == *" $item "* ]] || term_fail "cell ($1, $2) is '$style', expected $3"
  done
}

# The program's standard error (unless --stderr-to-pane).
term_stderr() { cat "$_term_dir/stderr" 2>/dev/null || true; }

# term_expect_clean_stderr : the program wrote no sanitizer report.
term_expect_clean_stderr() {
  if grep -qE 'Sanitizer|runtime error:' "$_term_dir/stderr" 2>/dev/null; then
    term_fail "sanitizer report on standard error"
  fi
}

# term_pass : the test's last line.
term_pass() {
  term_expect_clean_stderr
  echo "PASS ($_term_name)"
}

_term_wait_file() {
  local deadline=$((SECONDS + TERM_TIMEOUT))
  until [ -e "$1" ]; do
    [ $SECONDS -lt $deadline ] || term_fail "timed out waiting for $2"
    sleep 0.02
  done
}
