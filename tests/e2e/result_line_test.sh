#!/usr/bin/env bash
# The run's result stays in the terminal: once the screen is gone, one line on standard output
# tells what the status window told (the changes, the files changed), then what was left as
# designed and what failed, told apart, and the exit code goes with it. Without the screen nothing is said there.
source "$(dirname "$0")/lib/terminal.sh"
: "${ZARN_FAULT_LIB:?ZARN_FAULT_LIB must name the fault injector}"

work=$(term_dir)
new_session() {
  term_stop
  rm -rf "${work:?}"/*
}
# What the program left in the terminal above the pane's own last line (its standard error
# goes to a file), with a line wider than the terminal joined again.
left_on_screen() {
  _tmux capture-pane -p -J -N -t test | sed '/^\[pane_run: exit status/,$d' | grep -v '^ *$' || true
}
expect_left() {  # expect_left LINE WHAT
  term_expect_eq "$(left_on_screen)" "$1" "$2"
}
confirm_form() {
  term_wait_text "Search for:"
  term_keys Tab Tab Tab Tab Tab Enter
}
make_files() {
  printf 'old old\n' >"$work/A.TXT"
  printf 'old\n' >"$work/B.TXT"
  printf 'other\n' >"$work/C.TXT"
}

# An automatic run: every occurrence changed, and the files counted as their changes reach the
# disk.
make_files
term_start -- "$ZARN" /A "old=new" /F*.TXT
term_wait_exit 0
term_expect_restored
expect_left "zarn: 3 changes, 2 files changed; zarn --undo takes the run back" "the result of an automatic run"

# Nothing reaches the disk: every file is passed over, and the line points to their list.
new_session
make_files
term_start --env "ASAN_OPTIONS=verify_asan_link_order=0" --env "LD_PRELOAD=$ZARN_FAULT_LIB" \
  --env ZARN_FAULT_FSYNC=EIO -- "$ZARN" /A "old=new" /F*.TXT
term_wait_exit 1
term_expect_restored
expect_left "zarn: 3 changes, no files changed; 2 failed (see standard error)" \
  "the result with files that failed"
[[ $(term_stderr) == *"2 files left unchanged"*A.TXT*B.TXT* ]] ||
  term_fail "standard error does not name the files: $(term_stderr)"

# A read-only file and a binary file that hold the text are left as designed: a notice, and 0;
# with a file that cannot reach the disk beside them, a failure too, and 1.
new_session
make_files
printf 'old\n' >"$work/R.TXT"
chmod 444 "$work/R.TXT"
printf 'old\0\n' >"$work/N.TXT"
term_start -- "$ZARN" /A "old=new" /F*.TXT
term_wait_exit 0
expect_left "zarn: 3 changes, 2 files changed; 2 left as designed (see standard error); zarn --undo takes the run back" \
  "the result with files left as designed"
new_session
make_files
printf 'old\n' >"$work/R.TXT"
chmod 444 "$work/R.TXT"
printf 'old\0\n' >"$work/N.TXT"
term_start --env "ASAN_OPTIONS=verify_asan_link_order=0" --env "LD_PRELOAD=$ZARN_FAULT_LIB" \
  --env ZARN_FAULT_FSYNC=EIO -- "$ZARN" /A "old=new" /F*.TXT
term_wait_exit 1
expect_left "zarn: 3 changes, no files changed; 2 left as designed, 2 failed (see standard error)" \
  "the result with notices and failures"

new_session
printf 'other\n' >"$work/C.TXT"
term_start -- "$ZARN" /A "old=new" /F*.TXT
term_wait_exit 0
expect_left "zarn: no changes" "the result without an occurrence"

# Interactive: the change accepted, the file declined; the user's answer is a run as asked.
new_session
make_files
term_start -- "$ZARN" "old=new" /FB.TXT
confirm_form
term_wait_text "Change this occurence?"
term_keys y
term_wait_text "Overwrite original file?"
term_keys n
term_end_with_a_key 0
expect_left "zarn: 1 change, no files changed" "the result of a declined file"

# Ctrl-C at a question.
new_session
make_files
term_start -- "$ZARN" "old=new" /F*.TXT
confirm_form
term_wait_text "Change this occurence?"
term_keys C-c
term_wait_exit 130
term_expect_restored
expect_left "zarn: no changes, interrupted" "the result of an interrupted run"

# The settings form left with Esc: no run, nothing to tell.
new_session
term_start -- "$ZARN"
term_wait_text "Search for:"
term_keys Escape
term_wait_exit 0
expect_left "" "after the settings form left without a run"

# Standard input not a terminal: no screen, so no line, as from any tool in a pipeline.
new_session
make_files
term_start -- bash -c 'exec "$0" "$@" </dev/null' "$ZARN" /A "old=new" /F*.TXT
term_wait_exit 0
expect_left "" "a run without the screen"
[ "$(cat "$work/B.TXT")" = new ] || term_fail "the run without the screen changed nothing"

term_pass
