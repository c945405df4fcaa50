#!/usr/bin/env bash
# A file another program holds open for writing: a logger that opened log.txt for appending,
# waits a while, then appends a line every 30 ms. Were Zarn to put a changed copy in its place,
# every line written after that would go to the old text, which is gone with its last name. So
# a run made while the logger holds the file, before it writes and while it writes, passes the
# file over and names it on standard error (exit 1), changes the other files, and afterwards the
# log holds every line the logger wrote, in order, after its own text. Once the logger has let
# go, the next run changes it.
source "$(dirname "$0")/lib/robust.sh"

lines=40
changed_meanwhile=0

# logger DIR: holds DIR/log.txt open for appending, waits until DIR/.go appears, then appends
# the lines and ends.
logger() {
  (
    cd "$1" || exit 1
    exec 3>>log.txt
    touch .opened
    while [ ! -e .go ]; do sleep 0.01; done
    for ((i = 1; i <= lines; i++)); do
      printf 'written by the logger %d\n' "$i" >&3
      sleep 0.03
    done
  ) &
  logger_pid=$!
  while [ ! -e "$1/.opened" ]; do sleep 0.01; done
}

# expect_log_whole DIR WHAT: the log's own text, then every line the logger wrote. (The last
# run may have ended after the logger let go, and changed its own text then.)
expect_log_whole() {
  local want
  want=$(
    printf 'an old line\nanother old line\n'
    for ((i = 1; i <= lines; i++)); do printf 'written by the logger %d\n' "$i"; done
  )
  [ "$(sed '1,2s/new/old/' "$1/log.txt")" = "$want" ] ||
    robust_fail "$2: the log lost lines: $(diff <(echo "$want") "$1/log.txt" | head -5)"
}

# expect_passed_over WHAT: the run named the log and left it; the other file was changed. A
# line written while the run read the log is seen first: the log changed under the run.
expect_passed_over() {
  expect_status 1 "$1"
  expect_no_sanitizer_report "$1"
  if [[ $err == *"log.txt: it changed while Zarn was working on it"* ]]; then
    changed_meanwhile=$((changed_meanwhile + 1))
  else
    expect_err_contains "log.txt: another program has it open for writing, so it was left as it is" "$1"
  fi
  expect_bytes "$dir/other.txt" 'an new line\n' "$1: "
  expect_missing "$dir/$TEMP_NAME" "$1: "
  expect_missing "$dir/$SCRATCH_NAME" "$1: "
  printf 'an old line\n' >"$dir/other.txt"
}

dir=$(fresh log)
printf 'an old line\nanother old line\n' >"$dir/log.txt"
printf 'an old line\n' >"$dir/other.txt"
logger "$dir"

# While the logger waits with the file open.
run_zarn "$dir" /A "old=new" '/F*.txt'
expect_passed_over "while the logger waits"
[ "$changed_meanwhile" -eq 0 ] || robust_fail "while the logger waits: the log changed: $err"
grep -q new "$dir/log.txt" && robust_fail "while the logger waits: the log was changed"

# While it writes: several runs, each passing it over.
touch "$dir/.go"
runs=0
while kill -0 "$logger_pid" 2>/dev/null; do
  run_zarn "$dir" /A "old=new" '/F*.txt'
  kill -0 "$logger_pid" 2>/dev/null || break  # it may have let go during the run
  expect_passed_over "while the logger writes"
  runs=$((runs + 1))
done
wait "$logger_pid"
[ "$runs" -gt 0 ] || robust_fail "no run was made while the logger wrote"
expect_log_whole "$dir" "after the logger"

# Once it let go, the log is changed like any file.
run_zarn "$dir" /A "old=new" '/Flog.txt'
expect_status 0 "after the logger let go"
[ "$(head -2 "$dir/log.txt")" = "$(printf 'an new line\nanother new line')" ] ||
  robust_fail "after the logger let go: the log was not changed: $(head -2 "$dir/log.txt")"

echo "runs while the logger wrote: $runs ($changed_meanwhile of them met a line being written)"
robust_finish
